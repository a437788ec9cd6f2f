#pragma once

// Measures the text widths of the rows a load stores, on a thread of its own, so that measuring
// runs beside reading and storing instead of after each row. The load hands over the handles of
// the packed rows it appended (CellStore blocks never move); Finish returns the widest text per
// column, exactly as measuring every value on the load's own thread would.

#include "sheet/CellStore.h"
#include "workers/TextMeasure.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TvtnWidthMeasurer
{
public:
    // Starts the thread; raises std::system_error when there is none to be had.
    explicit TvtnWidthMeasurer(std::shared_ptr<const IvtnTextMeasure> measure);
    // Stops and joins the thread (a failed load simply drops it).
    ~TvtnWidthMeasurer();
    TvtnWidthMeasurer(const TvtnWidthMeasurer&) = delete;
    TvtnWidthMeasurer& operator=(const TvtnWidthMeasurer&) = delete;

    // Widths of short values that needed the measure's slow path, per column: names, places and
    // codes repeat, and looking one up costs a fraction of measuring it again.
    class TValueMemo;

    // Queues a stored row. Waits when the thread is far behind.
    void Add(CellStore::TRowHandle handle)
    {
        FBatch.push_back(handle);
        if (FBatch.size() >= BatchRows)
            Hand();
    }
    // Measures what is left and returns the widths, one entry per column of the widest row
    // measured. Raises what measuring raised.
    std::vector<int32_t> Finish();

    // Widens each column's entry to its value's width. A value of n bytes is never wider than n
    // times bound, so once a column is wide most values need no measuring at all.
    static void MeasureRow(const IvtnTextMeasure& measure, const std::array<int32_t, 128>& advances, int64_t bound,
        const std::vector<std::string_view>& values, std::vector<int32_t>& widths);

    // The same for the values of a stored row (CellStore::PackedRowValues), which may be read
    // from 8 bytes before their end: short values and the tails of long ones are summed a word
    // at a time instead of byte by byte.
    static void MeasureStoredRow(const IvtnTextMeasure& measure, const std::array<int32_t, 128>& advances,
        int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths);
    // The same, looking short values that are not ASCII up in (and adding them to) memos.
    static void MeasureStoredRow(const IvtnTextMeasure& measure, const std::array<int32_t, 128>& advances,
        int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths,
        std::vector<std::unique_ptr<TValueMemo>>& memos);

private:
    static constexpr size_t BatchRows = 4096;
    static constexpr size_t MaxQueuedBatches = 256;

    void Hand();
    void Run();
    // Measures the rows of batch into widths.
    static void MeasureBatch(const IvtnTextMeasure& measure, const std::vector<CellStore::TRowHandle>& batch,
        std::vector<int32_t>& widths, std::vector<std::unique_ptr<TValueMemo>>& memos);

    std::shared_ptr<const IvtnTextMeasure> FMeasure;
    std::vector<CellStore::TRowHandle> FBatch; // the load's side

    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::vector<CellStore::TRowHandle>> FQueue; // guarded by FLock
    bool FClosing = false; // guarded by FLock
    std::exception_ptr FFailure; // set by the thread before it ends
    std::vector<int32_t> FWidths; // the thread's own until it has ended
    std::vector<std::unique_ptr<TValueMemo>> FMemos; // the thread's own, one per column

    std::thread FThread;
};
