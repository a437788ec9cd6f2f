#pragma once

// TvtnCsvLoadThread: reads a document's file with the CSV reader into a sheet, measuring the
// text width of every value on the way, and times the load.
//
// The rows go into a private CellStore that only this thread touches; the main thread installs it
// into the sheet when the run ends (also after a failure, with the rows read so far). So the view
// never reads a store that another thread writes, and nothing is locked per row or per cell.
//
// Notifications, in this order ((sync): on the main thread while the worker waits):
//  1. FileInfo: IsLoading = true (worker thread)
//  2. (sync) SetProgress(0), BeginProgress    3. (sync) SetProgress(0)
//  4. (sync) the sheet: BeginUpdate, SuspendUndo, ClearAll
//  5. rows are read; (sync) SetProgress(percent) at most once a second
//  6. success: OnColumnWidths (worker thread); failure: (sync) ShowError(LoadError, error)
//  7. the load time is formatted; (sync) SetStatusText(it) when ShowLoadTime
//  8. (sync) the sheet: InstallStore, ResumeUndo, EndUpdate
//  9. (sync) SetProgress(100)   10. (sync) EndProgress
// 11. FileInfo: IsLoading = false (worker thread)   12. the completion event (main thread)

#include "workers/FileWorker.h"
#include "workers/TextMeasure.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CellStore;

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

    // Valid from the completion event on.
    const QString& LoadTimeText() const { return FLoadTimeText; }
    int64_t RowCount() const { return FRowCount; }
    int64_t FileSize() const { return FFileSize; }

protected:
    void Execute() override;

private:
    void LoadRows(CellStore& store, std::vector<int32_t>& widths);
    static QString LoadErrorMessage(const QString& fileName, const QString& reason);

    bool FShowLoadTime = false;
    std::shared_ptr<const IvtnTextMeasure> FTextMeasure;
    QString FLoadTimeText;
    int64_t FRowCount = 0;
    int64_t FFileSize = 0;
};
