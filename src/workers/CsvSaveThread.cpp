#include "workers/CsvSaveThread.h"

#include "csv/CsvFormat.h"
#include "csv/FileInfo.h"
#include "csv/FileStatistics.h"
#include "sheet/CellStore.h"
#include "sheet/Sheet.h"
#include "workers/RowSpanWorker.h"
#include "workers/SafeFileWriter.h"
#include "workers/SourceImage.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

namespace {

// Whether rows read from source can be copied into a document now saved with these settings:
// the cells in memory must be the same kind of bytes (UTF-8 for every Unicode encoding, the file's
// own bytes for a single-byte one), and the rows must split and quote the same way.
bool CanCopyFrom(const TvtnSourceIdentity& source, TTextEncoding encoding, char delimiter, char quote)
{
    if (!source.Valid || source.Delimiter != delimiter || source.QuoteChar != quote)
        return false;
    if (IsUnicode(source.Encoding) && IsUnicode(encoding))
        return true;
    return source.Encoding == encoding;
}

// FileCreateError makes the window say that the file is read-only or open elsewhere, with no name
// and no reason: only where that may be so. A folder, a symlink loop, a full disk and the like
// are save errors, whose messages name the file and the reason.
bool ShownAsReadOnly(int errorNumber)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case ENOENT: // a folder that has gone, as the window has always told it
        return true;
    default:
        return false;
    }
}

} // namespace

TvtnCsvSaveThread::TvtnCsvSaveThread(QObject* parent)
    : TvtnFileWorker(parent)
{
}

TvtnCsvSaveThread::~TvtnCsvSaveThread() = default;

void TvtnCsvSaveThread::Execute()
{
    Throttle().Restart(TvtnProgressThrottle::NowMs());
    const std::shared_ptr<IFileInfo> fileInfo = FileInfo();
    TSheet* sheet = Sheet();
    fileInfo->SetIsSaving(true);

    DisplayProgress([](IvtnProgressDisplay& display) {
        display.SetProgress(0);
        display.BeginProgress();
    });

    int32_t columns = 0;
    int32_t rows = 0;
    bool identityMap = true;
    bool sheetHeld = false;
    const QString fileName = fileInfo->FileName();
    const bool keepRows = fileInfo->KeepUnchangedRows();
    const TvtnSourceIdentity source = fileInfo->SourceIdentity();
    const char quote = static_cast<char>(fileInfo->QuoteChar());
    FFormat = fileInfo->TextFormat();
    FDelimiter = fileInfo->Delimiter();
    FLineEnding = fileInfo->SaveLineEnding();
    FAppendDelimiter = fileInfo->AppendDelimiterAtEOL();
    const TCsvRowFormatter formatter(FDelimiter, quote, fileInfo->QuoteWhen());
    FFormatter = &formatter;
    TvtnSafeFileWriter writer(fileName);
    FWriter = &writer;
    TvtnSourceImage image;
    const CellStore* rebased = nullptr; // a rebase of its spans is under way
    std::unique_ptr<EvtnError> failure;
    int32_t failureKind = SaveError;
    try {
        // Refused before the file is touched: the bytes written would not be the characters meant.
        const QString separatorProblem = SeparatorCodeProblem(FFormat.Encoding, FDelimiter, quote);
        if (!separatorProblem.isEmpty())
            throw EvtnError(QStringLiteral("Cannot save file \"%1\". %2").arg(fileName, separatorProblem));
        // The used counts refresh a cache; they are taken where the sheet lives.
        Synchronize(sheet, [&]() {
            sheet->BeginUpdate();
            sheet->SuspendUndo();
            sheetHeld = true;
            const CellStore& store = sheet->Store();
            columns = store.UsedColumnCount();
            rows = store.UsedRowCount();
            identityMap = store.HasIdentityColumnMap();
            if (keepRows) {
                // Empty rows the file had at its end were not changed either.
                for (int32_t row = store.StoredRowExtent() - 1; row >= rows; --row) {
                    if (store.IsRowPacked(row)) {
                        rows = row + 1;
                        break;
                    }
                }
            }
        });

        // Whether this write replaces the file the row spans point into (the same file, also by
        // another name): its spans are gone afterwards unless they are moved.
        const TvtnSourceIdentity target = SourceIdentityOf(fileName);
        const bool replacesSource
            = source.Valid && target.Valid && target.Device == source.Device && target.Inode == source.Inode;

        FRecordSpans = keepRows && identityMap;
        if (FRecordSpans && CanCopyFrom(source, FFormat.Encoding, FDelimiter, quote))
            image.Open(source);
        writer.Open();
        if (image.IsOpen() && writer.IsInPlace()) {
            // Written in place, the source's own bytes are being replaced: read the writer's backup.
            const TvtnSourceIdentity written = SourceIdentityOf(writer.TargetFileName());
            if (written.Valid && image.IsFile(written.Device, written.Inode))
                image.UseCopy(writer.BackupFileName());
        }
        FSource = image.IsOpen() ? &image : nullptr;
        FOpenQuoteAtEnd = FSource != nullptr && fileInfo->Statistics().EndsInOpenQuote;
        const CellStore& store = sheet->Store();
        if (keepRows) {
            store.BeginFileSpanRebase();
            rebased = &store;
        }

        const std::string_view mark = FFormat.ByteOrderMark ? ByteOrderMarkBytes(FFormat.Encoding) : std::string_view();
        writer.Write(mark);
        FImageBase = IsUtf16(FFormat.Encoding) ? 0 : int64_t(mark.size());
        WriteRows(store, columns, rows);
        FSource = nullptr;
        image.Close();
        writer.Commit();

        TvtnSourceIdentity written;
        if (keepRows) {
            written = SourceIdentityOf(fileName);
            written.Path = QFileInfo(fileName).absoluteFilePath();
            written.Encoding = FFormat.Encoding;
            written.Delimiter = FDelimiter;
            written.QuoteChar = quote;
        }
        Synchronize(sheet, [&]() {
            if (rebased != nullptr) {
                if (!FSpansValid) {
                    // The new file does not read back as the bytes written: no span fits it.
                    store.CancelFileSpanRebase();
                    store.BeginFileSpanRebase();
                }
                store.EndFileSpanRebase();
                rebased = nullptr;
                fileInfo->SetSourceIdentity(written);
            } else if (replacesSource) {
                store.BeginFileSpanRebase();
                store.EndFileSpanRebase();
                fileInfo->SetSourceIdentity(TvtnSourceIdentity());
            }
            // The file now holds what was written; its rows and line endings were not counted.
            const TvtnFileStatistics read = fileInfo->Statistics();
            TvtnFileStatistics saved;
            saved.Valid = true;
            saved.FileSize = writer.BytesWritten();
            saved.FirstLineEnding = FRowsCopied == rows ? read.FirstLineEnding : FLineEnding;
            saved.EndsInOpenQuote = read.EndsInOpenQuote;
            fileInfo->SetStatistics(saved);
            fileInfo->SetModified(false);
            fileInfo->SetIsNew(false);
            // Whatever the document lacked, the file now holds exactly the document.
            fileInfo->SetIsIncomplete(false);
            fileInfo->SetDiskIdentity(SourceIdentityOf(fileName));
        });
    } catch (const EFCreateError& error) {
        failure = std::make_unique<EvtnError>(error.Message());
        failureKind = ShownAsReadOnly(error.ErrorNumber()) ? FileCreateError : SaveError;
    } catch (const EvtnError& error) {
        failure = std::make_unique<EvtnError>(error.Message());
    } catch (const std::bad_alloc&) {
        failure = std::make_unique<EvtnError>(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, OutOfMemoryReason()));
    } catch (const std::exception& error) {
        failure = std::make_unique<EvtnError>(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, QString::fromLocal8Bit(error.what())));
    }
    FSource = nullptr;
    FSpanWorker = nullptr; // WriteRows' worker finished its moves as it went
    image.Close();
    if (rebased != nullptr)
        RestoreSpans(*rebased);
    if (failure) {
        if (!writer.Discard()) {
            failure = std::make_unique<EvtnError>(failure->Message()
                + QStringLiteral("\nThe file could not be restored; its previous content is in \"%1\".")
                      .arg(writer.BackupFileName()));
        }
        ShowError(failureKind, *failure);
    }
    FBytesWritten = writer.BytesWritten();
    FWriter = nullptr;
    FFormatter = nullptr;
    FBlock = std::string();
    FEncoded = std::string();
    FSpanRuns = std::vector<TSpanRun>();

    if (sheetHeld) {
        Synchronize(sheet, [sheet]() {
            sheet->ResumeUndo();
            sheet->EndUpdate();
        });
    }
    ShowProgress(100);
    DisplayProgress([](IvtnProgressDisplay& display) { display.EndProgress(); });
    fileInfo->SetIsSaving(false);
}

void TvtnCsvSaveThread::WriteRows(const CellStore& store, int32_t columns, int32_t rows)
{
    std::vector<std::string_view> values(static_cast<size_t>(columns));
    FRowCount = rows;
    FBlock.reserve(WriteBlockSize + (WriteBlockSize >> 4));
    // The spans are read a batch of rows at a time, on a thread of their own where there is one
    // (which then also moves the spans of copied rows); here otherwise.
    std::unique_ptr<TvtnRowSpanWorker> spanWorker;
    if (FSource != nullptr) {
        try {
            spanWorker = std::make_unique<TvtnRowSpanWorker>(store, rows);
        } catch (const std::system_error&) {
        }
    }
    FSpanWorker = spanWorker.get();
    std::vector<CellStore::TFileSpan> ownSpans(
        FSource != nullptr && !spanWorker ? size_t(TvtnRowSpanWorker::BatchRows) : 0);
    std::span<const CellStore::TFileSpan> spans;
    int32_t spanBase = 0;
    TCopyRun run;
    for (int32_t row = 0; row < rows; ++row) {
        if (FSource != nullptr) {
            if (size_t(row - spanBase) >= spans.size()) {
                spanBase = row;
                if (spanWorker) {
                    spans = spanWorker->NextBatch();
                } else {
                    spans = std::span(ownSpans.data(), size_t(std::min(TvtnRowSpanWorker::BatchRows, rows - row)));
                    store.RowFileSpans(row, std::span(ownSpans.data(), spans.size()));
                }
            }
            const CellStore::TFileSpan span = spans[size_t(row - spanBase)];
            bool copy = span.Offset >= 0 && span.Length > 0;
            // A source that ended inside an open quote: its last row swallows whatever follows it
            // when read back, so it is copied only as the last row.
            if (copy && FOpenQuoteAtEnd && row + 1 < rows && span.Offset + span.Length == FSource->Size())
                copy = false;
            if (copy) {
                const bool adjacent = run.Count > 0 && span.Offset == run.Offset + run.Length
                    && run.Length + span.Length <= int64_t(WriteBlockSize);
                if (!adjacent) {
                    FlushCopy(store, run, true, values);
                    run.FirstRow = row;
                    run.Offset = span.Offset;
                }
                ++run.Count;
                run.Length += span.Length;
                continue;
            }
        }
        FlushCopy(store, run, true, values);
        FormatRow(store, row, values);
    }
    FlushCopy(store, run, false, values);
    EmitBlock();
    FRowsWritten = rows;
    // The span thread's queued moves are done once it is gone.
    FSpanWorker = nullptr;
    spanWorker.reset();
}

void TvtnCsvSaveThread::FormatRow(const CellStore& store, int32_t row, std::span<std::string_view> values)
{
    const size_t start = FBlock.size();
    store.RowValues(row, values);
    FFormatter->AppendRow(FBlock, values);
    if (FAppendDelimiter)
        FBlock += FDelimiter;
    FBlock += FLineEnding;
    const size_t length = FBlock.size() - start;
    // Formatted from the cells, a packed row's bytes still read back as its values.
    if (FRecordSpans)
        store.SetRowFileSpan(row, CellStore::TFileSpan { FImageBase + FEmitted + int64_t(start), int64_t(length) });
    FRowsWritten = row + 1;
    if (FBlock.size() >= WriteBlockSize)
        EmitBlock();
}

void TvtnCsvSaveThread::FlushCopy(
    const CellStore& store, TCopyRun& run, bool rowFollows, std::span<std::string_view> values)
{
    if (run.Count == 0)
        return;
    const TCopyRun copy = run;
    run = TCopyRun();
    if (!FBlock.empty() && FBlock.size() + size_t(copy.Length) > WriteBlockSize)
        EmitBlock();
    const size_t start = FBlock.size();
    if (FSource == nullptr || !FSource->Append(FBlock, copy.Offset, copy.Length)) {
        // The source changed under us (a short read): from here on every row is formatted.
        FSource = nullptr;
        for (int32_t i = 0; i < copy.Count; ++i)
            FormatRow(store, copy.FirstRow + i, values);
        return;
    }
    int64_t extra = 0;
    const char last = FBlock.back();
    if (rowFollows && last != '\n' && last != '\r') {
        FBlock += FLineEnding;
        extra = int64_t(FLineEnding.size());
    }
    if (FRecordSpans) {
        TSpanRun moved;
        moved.FirstRow = copy.FirstRow;
        moved.Count = copy.Count;
        moved.Delta = FImageBase + FEmitted + int64_t(start) - copy.Offset;
        moved.Extra = extra;
        int32_t plain = copy.Count;
        if (extra != 0) {
            // The last row got a line ending: its span grows by it.
            const int32_t lastRow = copy.FirstRow + copy.Count - 1;
            if (const std::optional<CellStore::TFileSpan> old = store.RowFileSpan(lastRow))
                store.SetRowFileSpan(lastRow, CellStore::TFileSpan { old->Offset + moved.Delta, old->Length + extra });
            --plain;
        }
        if (FSpanWorker != nullptr)
            FSpanWorker->Move(copy.FirstRow, plain, moved.Delta);
        else
            store.MoveRowFileSpans(copy.FirstRow, plain, moved.Delta);
        FSpanRuns.push_back(moved);
    }
    FRowsCopied += copy.Count;
    FRowsWritten = copy.FirstRow + copy.Count;
    if (FBlock.size() >= WriteBlockSize)
        EmitBlock();
}

void TvtnCsvSaveThread::EmitBlock()
{
    if (FBlock.empty())
        return;
    if (IsUtf16(FFormat.Encoding)) {
        // Blocks end at row ends, so no character is split between two blocks. A block that is not
        // well-formed UTF-8 would not read back as the same bytes: its spans cannot be moved.
        if (FRecordSpans && FSpansValid && !IsValidUtf8(FBlock))
            FSpansValid = false;
        FEncoded.clear();
        AppendUtf8AsUtf16(FEncoded, FBlock, FFormat.Encoding == TTextEncoding::Utf16BE);
        FWriter->Write(FEncoded);
    } else {
        FWriter->Write(FBlock);
    }
    FEmitted += int64_t(FBlock.size());
    FBlock.clear();
    if (Throttle().Due(TvtnProgressThrottle::NowMs()))
        ShowProgress(TvtnProgressThrottle::Percent(FRowsWritten, FRowCount));
}

void TvtnCsvSaveThread::RestoreSpans(const CellStore& store) const
{
    for (const TSpanRun& run : FSpanRuns)
        store.RestoreRowFileSpans(run.FirstRow, run.Count, run.Delta, run.Extra);
    // Formatted rows set meanwhile lose their spans; they are formatted again next time.
    store.CancelFileSpanRebase();
}
