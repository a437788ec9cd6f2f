#pragma once

// The row spans a save with "Keep unchanged rows" needs, handled on a thread of its own. Reading
// every row's span before it is written, and moving the spans of the rows copied to their new
// places after, touches every row's block: as much work as the copying itself. This thread reads
// the spans ahead, in batches and in row order, and carries out the moves the save queues, so the
// save's own thread only copies.
//
// The save's thread and this one never touch the same row at the same time: a row's span is read
// here before the save gets to the row, and moved here only after the save has written the row
// (formatted rows, whose spans the save sets itself, are never moved).

#include "sheet/CellStore.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class TvtnRowSpanWorker
{
public:
    static constexpr int32_t BatchRows = 4096;

    // Starts reading the spans of rows 0 to rows - 1; raises std::system_error without a thread.
    TvtnRowSpanWorker(const CellStore& store, int32_t rows);
    // Carries out the moves still queued, then stops: once it returns, every move is done.
    ~TvtnRowSpanWorker();
    TvtnRowSpanWorker(const TvtnRowSpanWorker&) = delete;
    TvtnRowSpanWorker& operator=(const TvtnRowSpanWorker&) = delete;

    // The spans of the next BatchRows rows (fewer at the end), the first batch starting at row 0;
    // valid until the next call. Raises what reading raised (memory running out).
    std::span<const CellStore::TFileSpan> NextBatch();
    // Queues CellStore::MoveRowFileSpans(first, count, delta).
    void Move(int32_t first, int32_t count, int64_t delta);

private:
    static constexpr size_t ReadAheadBatches = 4;

    struct TMove
    {
        int32_t First;
        int32_t Count;
        int64_t Delta;
    };

    void Run();

    const CellStore& FStore;
    const int32_t FRows;
    std::vector<CellStore::TFileSpan> FCurrent; // the save's

    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::vector<CellStore::TFileSpan>> FReady; // guarded by FLock
    std::deque<TMove> FMoves; // guarded by FLock
    int32_t FNextRead = 0; // guarded by FLock
    bool FClosing = false; // guarded by FLock
    std::exception_ptr FFailure; // guarded by FLock

    std::thread FThread;
};
