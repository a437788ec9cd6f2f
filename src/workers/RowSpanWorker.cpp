/*
 * The constructor starts a thread that runs Run. Run reads row spans in batches of BatchRows into
 * FReady, staying at most ReadAheadBatches ahead, and carries out queued moves before any further
 * reading. NextBatch hands the save one batch at a time, and Move adds a move to the queue. One
 * mutex guards both queues and the shared state, and one condition variable wakes either side on
 * every change.
 */
#include "workers/RowSpanWorker.h"

#include <algorithm>

TvtnRowSpanWorker::TvtnRowSpanWorker(const CellStore& store, int32_t rows)
    : FStore(store)
    , FRows(rows)
{
    FThread = std::thread([this]() { Run(); });
}

TvtnRowSpanWorker::~TvtnRowSpanWorker()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FClosing = true;
    }
    FChanged.notify_all();
    FThread.join();
}

std::span<const CellStore::TFileSpan> TvtnRowSpanWorker::NextBatch()
{
    {
        std::unique_lock<std::mutex> lock(FLock);
        // Batches that were read before a failure are still handed out first; the failure is
        // raised only once FReady is empty.
        FChanged.wait(lock, [this]() { return !FReady.empty() || FFailure; });
        if (FReady.empty())
            std::rethrow_exception(FFailure);
        FCurrent = std::move(FReady.front());
        FReady.pop_front();
    }
    // Taking a batch frees a read-ahead slot, so Run may start reading again.
    FChanged.notify_all();
    return FCurrent;
}

void TvtnRowSpanWorker::Move(int32_t first, int32_t count, int64_t delta)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FMoves.push_back({ first, count, delta });
    }
    FChanged.notify_all();
}

void TvtnRowSpanWorker::Run()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this]() {
            // Reading stops for good after a failure, but moves are still carried out.
            return FClosing || !FMoves.empty() || (FNextRead < FRows && FReady.size() < ReadAheadBatches && !FFailure);
        });
        // Moves first, also when closing: the save's undo of a failure counts on them.
        if (!FMoves.empty()) {
            const TMove move = FMoves.front();
            FMoves.pop_front();
            // The lock is released during the move so that NextBatch and Move are not blocked
            // while it runs.
            lock.unlock();
            FStore.MoveRowFileSpans(move.First, move.Count, move.Delta);
            lock.lock();
            continue;
        }
        if (FClosing)
            return;
        const int32_t first = FNextRead;
        // With 10000 rows the batches are 4096, 4096 and 1808 rows long.
        const int32_t count = std::min(BatchRows, FRows - first);
        FNextRead += count;
        lock.unlock();
        std::vector<CellStore::TFileSpan> batch;
        std::exception_ptr failure;
        try {
            batch.resize(size_t(count));
            FStore.RowFileSpans(first, batch);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure)
            FFailure = failure;
        else
            FReady.push_back(std::move(batch));
        FChanged.notify_all();
    }
}
