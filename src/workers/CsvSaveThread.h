#pragma once

// TvtnCsvSaveThread: writes a document's sheet to the document's file as delimited text: the used
// rectangle, row by row, each value quoted as the quoting setting asks (FormatRow), every row ended
// by the line ending (CR LF), with the delimiter before it when AppendDelimiterAtEOL is on.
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
//  5. success: (sync) FileInfo's Modified and IsNew = false;
//     failure: (sync) ShowError(FileCreateError or SaveError, error)
//  6. (sync) the sheet: ResumeUndo, EndUpdate
//  7. (sync) SetProgress(100)   8. (sync) EndProgress
//  9. FileInfo: IsSaving = false (worker thread)   10. the completion event (main thread)

#include "workers/FileWorker.h"

#include <cstdint>

class CellStore;
class TvtnSafeFileWriter;

class TvtnCsvSaveThread : public TvtnFileWorker
{
public:
    explicit TvtnCsvSaveThread(QObject* parent = nullptr);
    ~TvtnCsvSaveThread() override;

    // Valid from the completion event on.
    int64_t BytesWritten() const { return FBytesWritten; }
    int32_t RowsWritten() const { return FRowsWritten; }

    // Output is handed to the file in blocks of this size (formatting one row per write call
    // would cost a system call per row).
    static constexpr size_t WriteBlockSize = size_t(1) << 20;

protected:
    void Execute() override;

private:
    void WriteRows(TvtnSafeFileWriter& writer, const CellStore& store, int32_t columns, int32_t rows);

    int64_t FBytesWritten = 0;
    int32_t FRowsWritten = 0;
};
