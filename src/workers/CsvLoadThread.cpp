#include "workers/CsvLoadThread.h"

#include "core/StopWatch.h"
#include "csv/CsvParser.h"
#include "csv/FileInfo.h"
#include "sheet/CellStore.h"
#include "sheet/Sheet.h"
#include "workers/WidthMeasurer.h"

#include <algorithm>
#include <new>
#include <span>
#include <string_view>
#include <system_error>

namespace {
// How often the row loop looks at the clock, in bytes of input: a clock read per row would cost
// more than storing the row.
constexpr int64_t ProgressCheckBytes = int64_t(1) << 20;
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
        LoadRows(*store, widths);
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
            failure = std::make_unique<EvtnError>(LoadErrorMessage(fileName, QStringLiteral("Out of memory.")));
        } catch (const std::bad_alloc&) {
            store = std::make_unique<CellStore>();
            failure = std::make_unique<EvtnError>(LoadErrorMessage(fileName, QStringLiteral("Out of memory.")));
        }
    }

    if (!failure) {
        if (OnColumnWidths)
            OnColumnWidths(*this, widths);
    } else {
        ShowError(LoadError, *failure);
    }

    FLoadTimeText = stopWatch.ElapsedText();
    if (FShowLoadTime)
        ShowStatusText(FLoadTimeText);

    Synchronize(sheet, [&]() {
        if (!sheetHeld) {
            // The sheet could not even be cleared: leave it as it is.
            return;
        }
        sheet->InstallStore(std::move(store));
        sheet->ResumeUndo();
        sheet->EndUpdate();
    });
    ShowProgress(100);
    DisplayProgress([](IvtnProgressDisplay& display) { display.EndProgress(); });
    fileInfo.SetIsLoading(false);
}

void TvtnCsvLoadThread::LoadRows(CellStore& store, std::vector<int32_t>& widths)
{
    const IFileInfo& fileInfo = *FileInfo();
    TvtnCsvParser parser;
    parser.SetDelimiter(fileInfo.Delimiter());
    parser.SetQuoteChar(static_cast<char>(fileInfo.QuoteChar()));
    parser.LoadFromFile(fileInfo.FileName());
    FFileSize = parser.FileSize();

    // Widths are measured beside the load on a thread of their own, or here when there is none.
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
    while (parser.ReadRow(values)) {
        const auto count = static_cast<int64_t>(values.size());
        if (count > widest) {
            if (count > CellStore::MaxColumns)
                throw EvtnError(QStringLiteral("A row has more than %1 values.").arg(CellStore::MaxColumns));
            widest = count;
            widths.resize(size_t(count), 0);
            store.Reserve(static_cast<int32_t>(count), store.StoredRowExtent());
        }
        const CellStore::TRowHandle handle
            = store.AppendPackedRow(values, parser.RowStart(), parser.RowEnd() - parser.RowStart());
        ++FRowCount;
        if (measurer && handle != 0)
            measurer->Add(handle);
        else if (measure != nullptr)
            TvtnWidthMeasurer::MeasureRow(*measure, advances, bound, values, widths);
        if (parser.RowEnd() >= nextCheck) {
            nextCheck = parser.RowEnd() + ProgressCheckBytes;
            if (Throttle().Due(TvtnProgressThrottle::NowMs()))
                ShowProgress(TvtnProgressThrottle::Percent(parser.RowEnd(), FFileSize));
        }
    }
    if (measurer) {
        std::vector<int32_t> measured = measurer->Finish();
        for (size_t i = 0; i < measured.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], measured[i]);
    }
    if (widest >= 0)
        store.Reserve(static_cast<int32_t>(widest), store.StoredRowExtent());
    parser.Close();
}
