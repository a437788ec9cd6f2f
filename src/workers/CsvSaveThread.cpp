#include "workers/CsvSaveThread.h"

#include "csv/CsvFormat.h"
#include "csv/FileInfo.h"
#include "sheet/CellStore.h"
#include "sheet/Sheet.h"
#include "workers/SafeFileWriter.h"

#include <cerrno>
#include <new>
#include <string>
#include <string_view>
#include <vector>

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
    bool sheetHeld = false;
    const QString fileName = fileInfo->FileName();
    TvtnSafeFileWriter writer(fileName);
    std::unique_ptr<EvtnError> failure;
    int32_t failureKind = SaveError;
    try {
        // The used counts refresh a cache; they are taken where the sheet lives.
        Synchronize(sheet, [&]() {
            sheet->BeginUpdate();
            sheet->SuspendUndo();
            sheetHeld = true;
            columns = sheet->UsedColumnCount();
            rows = sheet->UsedRowCount();
        });
        writer.Open();
        WriteRows(writer, sheet->Store(), columns, rows);
        writer.Commit();
        Synchronize(sheet, [&]() {
            fileInfo->SetModified(false);
            fileInfo->SetIsNew(false);
        });
    } catch (const EFCreateError& error) {
        failure = std::make_unique<EvtnError>(error.Message());
        failureKind = FileCreateError;
    } catch (const EvtnError& error) {
        failure = std::make_unique<EvtnError>(error.Message());
    } catch (const std::bad_alloc&) {
        failure = std::make_unique<EvtnError>(FileWriteErrorMessage(fileName, ENOMEM));
    } catch (const std::exception& error) {
        failure = std::make_unique<EvtnError>(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, QString::fromLocal8Bit(error.what())));
    }
    if (failure) {
        if (!writer.Discard()) {
            failure = std::make_unique<EvtnError>(failure->Message()
                + QStringLiteral("\nThe file could not be restored; its previous content is in \"%1\".")
                      .arg(writer.BackupFileName()));
        }
        ShowError(failureKind, *failure);
    }
    FBytesWritten = writer.BytesWritten();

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

void TvtnCsvSaveThread::WriteRows(TvtnSafeFileWriter& writer, const CellStore& store, int32_t columns, int32_t rows)
{
    const IFileInfo& fileInfo = *FileInfo();
    const char delimiter = fileInfo.Delimiter();
    const char quote = static_cast<char>(fileInfo.QuoteChar());
    const int quoteWhen = fileInfo.QuoteWhen();
    const bool appendDelimiter = fileInfo.AppendDelimiterAtEOL();
    const std::string lineEnding = fileInfo.LineEnding();

    const TCsvRowFormatter formatter(delimiter, quote, quoteWhen);
    std::vector<std::string_view> values(static_cast<size_t>(columns));
    std::string block;
    block.reserve(WriteBlockSize + (WriteBlockSize >> 4));
    for (int32_t row = 0; row < rows; ++row) {
        store.RowValues(row, values);
        formatter.AppendRow(block, values);
        if (appendDelimiter)
            block += delimiter;
        block += lineEnding;
        if (block.size() >= WriteBlockSize) {
            writer.Write(block);
            block.clear();
            FRowsWritten = row + 1;
            if (Throttle().Due(TvtnProgressThrottle::NowMs()))
                ShowProgress(TvtnProgressThrottle::Percent(row, rows));
        }
    }
    writer.Write(block);
    FRowsWritten = rows;
}
