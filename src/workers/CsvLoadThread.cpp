#include "workers/CsvLoadThread.h"

#include "core/Errors.h"
#include "core/StopWatch.h"
#include "csv/CsvParser.h"
#include "csv/FileInfo.h"
#include "csv/TextSource.h"
#include "sheet/CellStore.h"
#include "sheet/LoadingRows.h"
#include "sheet/Sheet.h"
#include "workers/WidthMeasurer.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace {
// How often the row loop looks at the clock, in bytes of input: a clock read per row would cost
// more than storing the row.
constexpr int64_t ProgressCheckBytes = int64_t(1) << 20;

// Raised by the row loop when the run was asked to stop; caught by Execute, never reported.
struct TLoadCancelled
{
};
} // namespace

TvtnCsvLoadThread::TvtnCsvLoadThread(QObject* parent)
    : TvtnFileWorker(parent)
{
}

TvtnCsvLoadThread::~TvtnCsvLoadThread() = default;

QString TvtnCsvLoadThread::LoadErrorMessage(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot load file \"%1\". %2").arg(fileName, reason);
}

void TvtnCsvLoadThread::Execute()
{
    Throttle().Restart(TvtnProgressThrottle::NowMs());
    IFileInfo& fileInfo = *FileInfo();
    TSheet* sheet = Sheet();
    fileInfo.SetIsLoading(true);

    DisplayProgress([](IvtnProgressDisplay& display) {
        display.SetProgress(0);
        display.BeginProgress();
    });
    ShowProgress(0);

    auto store = std::make_unique<CellStore>();
    std::vector<int32_t> widths;
    std::unique_ptr<EvtnError> failure;
    bool sheetHeld = false;
    bool outOfMemory = false;
    TvtnStopWatch stopWatch;
    const QString fileName = fileInfo.FileName();
    try {
        Synchronize(sheet, [sheet]() {
            sheet->BeginUpdate();
            sheet->SuspendUndo();
            sheet->ClearAll();
        });
        sheetHeld = true;
        stopWatch.Start();
        store->SetPrepareChunksAhead(true);
        LoadRows(store, widths);
    } catch (const TLoadCancelled&) {
        FCancelled = true;
    } catch (const EFileError& error) {
        // The file layer's messages name the file and the reason already.
        failure = std::make_unique<EvtnError>(error.Message());
    } catch (const EvtnError& error) {
        failure = std::make_unique<EvtnError>(LoadErrorMessage(fileName, error.Message()));
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const std::exception& error) {
        failure = std::make_unique<EvtnError>(LoadErrorMessage(fileName, QString::fromLocal8Bit(error.what())));
    }
    store->SetPrepareChunksAhead(false);
    stopWatch.Stop();
    if (outOfMemory) {
        // The failed allocation was a large one, so the message fits; if even that fails, the rows
        // read so far give their memory back.
        try {
            failure = std::make_unique<EvtnError>(LoadErrorMessage(fileName, OutOfMemoryReason()));
        } catch (const std::bad_alloc&) {
            store = std::make_unique<CellStore>();
            failure = std::make_unique<EvtnError>(LoadErrorMessage(fileName, OutOfMemoryReason()));
        }
    }

    // A request that came while the rows were being read or the load was failing still counts.
    FCancelled = FCancelled || CancelRequested();
    if (!FCancelled) {
        if (!failure) {
            if (OnColumnWidths)
                OnColumnWidths(*this, widths);
        } else {
            fileInfo.SetIsIncomplete(true);
            fileInfo.SetDiskIdentity({});
            ShowError(LoadError, *failure);
            // Rows are missing: nothing may be copied from the source as if the document matched it.
            fileInfo.SetSourceIdentity({});
            FStatistics = {};
            fileInfo.SetStatistics(FStatistics);
        }
    }
    fileInfo.SetTextFormat(FTextFormat);

    FLoadTimeText = stopWatch.ElapsedText();
    FCancelled = FCancelled || CancelRequested();
    if (FShowLoadTime && !FCancelled)
        ShowStatusText(FLoadTimeText);

    Synchronize(sheet, [&]() {
        if (!sheetHeld) {
            // The sheet could not even be cleared: leave it as it is.
            return;
        }
        // Requests come from the main thread, where this runs: none made before now is lost.
        FCancelled = FCancelled || CancelRequested();
        // The shown rows point into the store: off the sheet before the store moves or goes.
        sheet->SetLoadingRows(nullptr);
        sheet->InstallStore(FCancelled ? std::make_unique<CellStore>() : std::move(store));
        sheet->SetTextEncoding(FTextFormat.Encoding);
        sheet->ResumeUndo();
        sheet->EndUpdate();
    });
    if (FCancelled) {
        // The rows read are dropped: the document holds nothing of the file.
        fileInfo.SetSourceIdentity({});
        fileInfo.SetDiskIdentity({});
        FStatistics = {};
        fileInfo.SetStatistics(FStatistics);
        FRowCount = 0;
    }
    // A cancelled load's rows are freed here, not on the main thread.
    store.reset();
    ShowProgress(100);
    DisplayProgress([](IvtnProgressDisplay& display) { display.EndProgress(); });
    fileInfo.SetIsLoading(false);
}

void TvtnCsvLoadThread::LoadRows(std::unique_ptr<CellStore>& store, std::vector<int32_t>& widths)
{
    IFileInfo& fileInfo = *FileInfo();
    fileInfo.SetIsIncomplete(false);
    const QString fileName = fileInfo.FileName();
    const std::optional<TTextEncoding> forced = fileInfo.ForcedEncoding();
    fileInfo.SetForcedEncoding(std::nullopt);
    const TvtnSourceIdentity before = SourceIdentityOf(fileName);
    TvtnTextSource source = DetectTextSource(fileName, forced);
    FTextFormat = source.Format;
    const QString separatorProblem
        = SeparatorCodeProblem(FTextFormat.Encoding, fileInfo.Delimiter(), static_cast<char>(fileInfo.QuoteChar()));
    if (!separatorProblem.isEmpty())
        throw EvtnError(separatorProblem);
    // Known before the first row: the width measure decodes text through it.
    fileInfo.SetTextFormat(FTextFormat);

    TvtnCsvParser parser;
    parser.SetDelimiter(fileInfo.Delimiter());
    parser.SetQuoteChar(static_cast<char>(fileInfo.QuoteChar()));
    OpenTextSource(parser, fileName, source);
    std::shared_ptr<TLoadingRows> shown = ShowLoadingRows();
    if (!ReadRows(parser, source.NeedsValidation, *store, shown.get(), widths)) {
        // Not UTF-8 after all (only the head was judged): the bytes are a legacy encoding's.
        parser.Close();
        source = TvtnTextSource { { TTextEncoding::Windows1252, false }, 0, false };
        FTextFormat = source.Format;
        fileInfo.SetTextFormat(FTextFormat);
        // The sheet stops showing the old rows before their store goes.
        shown = ShowLoadingRows();
        store->SetPrepareChunksAhead(false);
        store = std::make_unique<CellStore>();
        store->SetPrepareChunksAhead(true);
        widths.clear();
        OpenTextSource(parser, fileName, source);
        ReadRows(parser, false, *store, shown.get(), widths);
    }
    parser.Close();

    TvtnSourceIdentity after = SourceIdentityOf(fileName);
    fileInfo.SetDiskIdentity(after);
    FFileSize = after.Valid ? after.Size : FFileSize;
    FStatistics.FileSize = FFileSize;
    FStatistics.Valid = true;
    FStatistics.Counted = true;
    fileInfo.SetStatistics(FStatistics);
    // A file that changed while it was read is no source to copy rows from.
    if (before.Valid && before == after) {
        after.Encoding = source.Format.Encoding;
        after.Delimiter = parser.Delimiter();
        after.QuoteChar = parser.QuoteChar();
        fileInfo.SetSourceIdentity(after);
    } else {
        fileInfo.SetSourceIdentity({});
    }
}

std::shared_ptr<TLoadingRows> TvtnCsvLoadThread::ShowLoadingRows()
{
    auto rows = std::make_shared<TLoadingRows>();
    TSheet* sheet = Sheet();
    const TTextEncoding encoding = FTextFormat.Encoding;
    Synchronize(sheet, [&]() {
        sheet->SetTextEncoding(encoding);
        sheet->SetLoadingRows(rows);
    });
    return rows;
}

bool TvtnCsvLoadThread::ReadRows(
    TvtnCsvParser& parser, bool validate, CellStore& store, TLoadingRows* shown, std::vector<int32_t>& widths)
{
    FRowCount = 0;
    FFileSize = parser.FileSize();
    FStatistics = {};
    TvtnFileStatistics& statistics = FStatistics;
    int64_t firstRowValues = -1;
    int64_t* lastLineEnd = nullptr; // the counter the last row's line end went to

    // Widths are measured beside the load on a thread of their own, or here when there is none.
    // Returning early drops the thread before the caller drops the store its rows are in.
    std::unique_ptr<TvtnWidthMeasurer> measurer;
    const IvtnTextMeasure* measure = FTextMeasure.get();
    if (measure != nullptr) {
        try {
            measurer = std::make_unique<TvtnWidthMeasurer>(FTextMeasure);
            measure = nullptr;
        } catch (const std::system_error&) {
        }
    }
    const int64_t bound = measure != nullptr ? measure->MaxWidthPerByte() : 0;
    static const std::array<int32_t, 128> NoAdvances {};
    const std::array<int32_t, 128>& advances = measure != nullptr ? measure->AsciiAdvances() : NoAdvances;
    std::vector<std::string_view> values;
    int64_t widest = -1;
    int64_t nextCheck = ProgressCheckBytes;
    const int64_t progressTotal = parser.FileSize();
    while (parser.ReadRow(values)) {
        if (CancelRequested())
            throw TLoadCancelled {};
        const std::string_view bytes = parser.RowBytes();
        if (validate && !parser.RowIsAscii() && !IsValidUtf8(bytes))
            return false;
        const auto count = static_cast<int64_t>(values.size());
        if (count > widest) {
            if (count > CellStore::MaxColumns)
                throw EvtnError(QStringLiteral("A row has more than %1 values.").arg(CellStore::MaxColumns));
            widest = count;
            widths.resize(size_t(count), 0);
            store.Reserve(static_cast<int32_t>(count), store.StoredRowExtent());
        }
        const CellStore::TRowHandle handle = store.AppendPackedRow(
            values, parser.RowStart(), parser.RowEnd() - parser.RowStart(), parser.ValuesPadded());
        ++FRowCount;
        if (shown != nullptr)
            shown->Append(handle, static_cast<int32_t>(count));

        // Statistics: only what the row's end and its value count tell.
        if (firstRowValues < 0) {
            firstRowValues = count;
            statistics.WidestRow = statistics.NarrowestRow = count;
        } else {
            statistics.WidestRow = std::max(statistics.WidestRow, count);
            statistics.NarrowestRow = std::min(statistics.NarrowestRow, count);
            statistics.RaggedRows += count != firstRowValues ? 1 : 0;
        }
        lastLineEnd = nullptr;
        if (!bytes.empty()) {
            const char last = bytes.back();
            if (last == '\n')
                lastLineEnd = bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r' ? &statistics.CrLf : &statistics.Lf;
            else if (last == '\r')
                lastLineEnd = &statistics.Cr;
            if (lastLineEnd != nullptr) {
                ++*lastLineEnd;
                if (statistics.FirstLineEnding.empty())
                    statistics.FirstLineEnding = lastLineEnd == &statistics.CrLf ? "\r\n"
                        : lastLineEnd == &statistics.Lf                          ? "\n"
                                                                                 : "\r";
            }
        }

        if (measurer && handle != 0)
            measurer->Add(handle);
        else if (measure != nullptr)
            TvtnWidthMeasurer::MeasureRow(*measure, advances, bound, values, widths);
        if (parser.RowEnd() >= nextCheck) {
            nextCheck = parser.RowEnd() + ProgressCheckBytes;
            if (Throttle().Due(TvtnProgressThrottle::NowMs()))
                ShowProgress(TvtnProgressThrottle::Percent(parser.RowEnd(), progressTotal));
        }
    }
    statistics.Rows = FRowCount;
    statistics.EndsInOpenQuote = parser.EndsInOpenQuote();
    if (statistics.EndsInOpenQuote && lastLineEnd != nullptr) {
        // The last row's final line break lies inside the open quoted value.
        --*lastLineEnd;
        if (statistics.CrLf + statistics.Lf + statistics.Cr == 0)
            statistics.FirstLineEnding.clear();
    }
    if (measurer) {
        std::vector<int32_t> measured = measurer->Finish();
        for (size_t i = 0; i < measured.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], measured[i]);
    }
    if (widest >= 0)
        store.Reserve(static_cast<int32_t>(widest), store.StoredRowExtent());
    return true;
}
