#pragma once

// TvtnCsvSaveThread: writes a document's sheet to the document's file as delimited text in the
// document's text format: its byte-order mark first, UTF-16 documents encoded from their UTF-8
// cells block by block, single-byte documents as the bytes the cells hold. The used rectangle is
// written row by row, each value quoted as the quoting setting asks (FormatRow), every row ended
// by the document's line ending, with the delimiter before it when AppendDelimiterAtEOL is on.
//
// Keeping unchanged rows (the file info's KeepUnchangedRows): a row still packed as the load
// stored it is written as the bytes it was read from (its quoting, spacing and line ending), copied
// from the source the load read. The copy needs the source unchanged since the load (or the last
// save: size, modification time, inode, device), read with the same encoding class, delimiter and
// quote character, and the column map unchanged; otherwise, and for rows the user changed or
// inserted, rows are formatted as above, so the content is right either way. Rows lying back to
// back in the source go out as one copy; a copied row without a line break (a file's last row)
// gets the line ending when another row follows it. Copied rows keep their own number of values;
// unchanged empty rows after the last used row are written too. The spans of the packed rows are
// moved to their place in the new file as the rows are written (a rebase of the store, put in
// force on the main thread after the commit and undone after a failure), so the next save copies
// again from the written file, which is then the source.
//
// The file is written through TvtnSafeFileWriter, so a failure leaves the previous file as it
// was. The worker reads the sheet's store directly while the sheet is held in a batch update and
// the document is marked saving; the used counts are taken on the main thread beforehand.
//
// Notifications, in this order ((sync): on the main thread while the worker waits):
//  1. FileInfo: IsSaving = true (worker thread)
//  2. (sync) SetProgress(0), BeginProgress
//  3. (sync) the sheet: BeginUpdate, SuspendUndo
//  4. rows are written; (sync) SetProgress(percent) at most once a second
//  5. success: (sync) the moved row spans are put in force and the source identity updated;
//     FileInfo's Modified and IsNew = false;
//     failure: (sync) ShowError(FileCreateError or SaveError, error)
//  6. (sync) the sheet: ResumeUndo, EndUpdate
//  7. (sync) SetProgress(100)   8. (sync) EndProgress
//  9. FileInfo: IsSaving = false (worker thread)   10. the completion event (main thread)

#include "csv/TextEncoding.h"
#include "workers/FileWorker.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CellStore;
class TCsvRowFormatter;
class TvtnRowSpanWorker;
class TvtnSafeFileWriter;
class TvtnSourceImage;

class TvtnCsvSaveThread : public TvtnFileWorker
{
public:
    explicit TvtnCsvSaveThread(QObject* parent = nullptr);
    ~TvtnCsvSaveThread() override;

    // Valid from the completion event on.
    int64_t BytesWritten() const { return FBytesWritten; }
    int32_t RowsWritten() const { return FRowsWritten; }
    // Rows written as their original bytes.
    int32_t RowsCopied() const { return FRowsCopied; }

    // Output is handed to the file in blocks of this size (formatting one row per write call
    // would cost a system call per row). A copy of adjacent rows is read in pieces of about this
    // size too.
    static constexpr size_t WriteBlockSize = size_t(1) << 20;

protected:
    void Execute() override;

private:
    // A run of rows copied to a new place: their spans moved by Delta (the last row's grew by
    // Extra when a line ending was added), undone if the save fails.
    struct TSpanRun
    {
        int32_t FirstRow = 0;
        int32_t Count = 0;
        int64_t Delta = 0;
        int64_t Extra = 0;
    };
    struct TCopyRun
    {
        int32_t FirstRow = 0;
        int32_t Count = 0;
        int64_t Offset = 0;
        int64_t Length = 0;
    };

    void WriteRows(const CellStore& store, int32_t columns, int32_t rows);
    void FormatRow(const CellStore& store, int32_t row, std::span<std::string_view> values);
    void FlushCopy(const CellStore& store, TCopyRun& run, bool rowFollows, std::span<std::string_view> values);
    void EmitBlock();
    // The save failed: the spans of the copied rows go back to the source's.
    void RestoreSpans(const CellStore& store) const;

    int64_t FBytesWritten = 0;
    int32_t FRowsWritten = 0;
    int32_t FRowsCopied = 0;

    // State of one run of Execute.
    TvtnSafeFileWriter* FWriter = nullptr;
    TvtnSourceImage* FSource = nullptr; // null: every row is formatted
    const TCsvRowFormatter* FFormatter = nullptr;
    TvtnTextFormat FFormat;
    std::string FLineEnding;
    char FDelimiter = ',';
    bool FAppendDelimiter = false;
    bool FRecordSpans = false; // the spans of written packed rows are moved to the new file
    bool FSpansValid = true; // the output's text reads back to exactly the bytes recorded
    bool FOpenQuoteAtEnd = false; // the source ended inside a quoted value
    int64_t FImageBase = 0; // where the image of the output starts in the file (the mark)
    int64_t FEmitted = 0; // bytes of in-memory text handed to the writer
    int32_t FRowCount = 0;
    std::string FBlock;
    std::string FEncoded;
    std::vector<TSpanRun> FSpanRuns;
    TvtnRowSpanWorker* FSpanWorker = nullptr; // WriteRows' own, while it runs
};
