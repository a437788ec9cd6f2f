#pragma once

// TvtnCsvLoadThread: reads a document's file with the CSV reader into a sheet, measuring the
// text width of every value on the way, and times the load.
//
// The rows go into a private CellStore that only this thread touches; the main thread installs it
// into the sheet when the run ends (also after a failure, with the rows read so far). So the view
// never reads a store that another thread writes, and nothing is locked per row or per cell.
//
// While the rows arrive, the sheet shows them (TLoadingRows: the worker publishes each stored row,
// the view reads the published ones), so the user sees the file's head at once and can scroll
// through what has been read. Cancel() stops the run at the next row: the rows read are dropped,
// nothing is reported as an error, and the sheet is left empty.
//
// Notifications, in this order ((sync): on the main thread while the worker waits):
//  1. FileInfo: IsLoading = true (worker thread)
//  2. (sync) SetProgress(0), BeginProgress    3. (sync) SetProgress(0)
//  4. (sync) the sheet: BeginUpdate, SuspendUndo, ClearAll, SetLoadingRows
//  5. rows are read; (sync) SetProgress(percent) at most once a second
//  6. success: OnColumnWidths (worker thread); failure: (sync) ShowError(LoadError, error);
//     then FileInfo: text format, statistics and source identity (worker thread)
//  7. the load time is formatted; (sync) SetStatusText(it) when ShowLoadTime
//  8. (sync) the sheet: SetLoadingRows(null), InstallStore, SetTextEncoding, ResumeUndo, EndUpdate
//
// The text is read as the file's byte-order mark or content says (or in the file info's forced
// encoding, which the load uses once and clears): UTF-16 files are converted to UTF-8 in memory.
// A file judged UTF-8 on its head whose later rows are not UTF-8 is read again as Windows-1252.
//  9. (sync) SetProgress(100)   10. (sync) EndProgress
// 11. FileInfo: IsLoading = false (worker thread)   12. the completion event (main thread)

#include "csv/FileStatistics.h"
#include "csv/TextEncoding.h"
#include "workers/FileWorker.h"
#include "workers/TextMeasure.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CellStore;
class TLoadingRows;
class TvtnCsvParser;

class TvtnCsvLoadThread : public TvtnFileWorker
{
public:
    // widths: one entry per column of the widest row, the widest value's width in pixels.
    using TColumnWidthsEvent = std::function<void(TvtnCsvLoadThread& sender, const std::vector<int32_t>& widths)>;

    explicit TvtnCsvLoadThread(QObject* parent = nullptr);
    ~TvtnCsvLoadThread() override;

    // Called once on the worker thread after the last row, only when the load did not fail. The
    // receiver only keeps a copy.
    TColumnWidthsEvent OnColumnWidths;

    bool ShowLoadTime() const { return FShowLoadTime; }
    void SetShowLoadTime(bool value) { FShowLoadTime = value; }
    // Measures the values on the worker thread; without one every width is 0.
    void SetTextMeasure(std::shared_ptr<const IvtnTextMeasure> value) { FTextMeasure = std::move(value); }

    // "Cannot load file "name". reason"
    static QString LoadErrorMessage(const QString& fileName, const QString& reason);

    // Asks the run to stop; any thread, any time. A run that has read its last row ends as usual.
    void Cancel() { FCancelRequested.store(true, std::memory_order_relaxed); }
    bool CancelRequested() const { return FCancelRequested.load(std::memory_order_relaxed); }

    // Valid from the completion event on.
    // The run stopped on Cancel(): the sheet is empty, the rows read were dropped.
    bool Cancelled() const { return FCancelled; }
    const QString& LoadTimeText() const { return FLoadTimeText; }
    int64_t RowCount() const { return FRowCount; }
    int64_t FileSize() const { return FFileSize; }
    const TvtnTextFormat& TextFormat() const { return FTextFormat; }
    const TvtnFileStatistics& Statistics() const { return FStatistics; }

protected:
    void Execute() override;

private:
    void LoadRows(std::unique_ptr<CellStore>& store, std::vector<int32_t>& widths);
    // False when validate is set and a row is not valid UTF-8 (the rows read stay in store).
    bool ReadRows(
        TvtnCsvParser& parser, bool validate, CellStore& store, TLoadingRows* shown, std::vector<int32_t>& widths);
    // A fresh set of shown rows for the sheet (the previous set is taken off the sheet first).
    std::shared_ptr<TLoadingRows> ShowLoadingRows();

    std::atomic<bool> FCancelRequested { false };
    bool FCancelled = false;
    bool FShowLoadTime = false;
    std::shared_ptr<const IvtnTextMeasure> FTextMeasure;
    QString FLoadTimeText;
    int64_t FRowCount = 0;
    int64_t FFileSize = 0;
    TvtnTextFormat FTextFormat;
    TvtnFileStatistics FStatistics;
};
