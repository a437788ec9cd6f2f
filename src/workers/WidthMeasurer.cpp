/*
 * The load calls Add on its own thread, filling FBatch up to BatchRows handles, and Hand moves
 * each full batch into FQueue under FLock. Run, on the worker thread, takes batches in order and
 * widens FWidths through MeasureBatch, keeping one memo per column for short non-ASCII values.
 * Finish hands the last partial batch, sets FClosing and joins. Because Run leaves only once the
 * queue is empty, every queued batch is measured first. A failure in Run is kept in FFailure,
 * clears the queue and releases a blocked Hand, and Finish rethrows it.
 */
#include "workers/WidthMeasurer.h"

#include <cstring>
#include <utility>

namespace {

// How many rows ahead of the current one MeasureBatch prefetches.
constexpr size_t PrefetchRows = 8;

template <typename TWidthOf>
void WidenColumns(
    int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths, const TWidthOf& widthOf)
{
    int32_t* width = widths.data();
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string_view value = values[i];
        // Skips values that cannot widen the column: with bound 7 and width 60, an 8-byte value is
        // at most 56 pixels wide. A bound of 0 measures every value.
        if (bound > 0 && static_cast<int64_t>(value.size()) * bound <= width[i])
            continue;
        const int32_t measured = widthOf(value, i);
        // Entries only grow, so each ends as the widest value over all rows.
        if (measured > width[i])
            width[i] = measured;
    }
}

} // namespace

class TvtnWidthMeasurer::TValueMemo
{
public:
    static constexpr size_t MaxLength = 24;

    // The width remembered for value (at most MaxLength bytes), or -1.
    int32_t Find(std::string_view value, uint64_t hash) const
    {
        // One slot per hash, and Add overwrites whatever held it. Find compares length and bytes,
        // so a collision costs a miss, never a wrong width.
        const TEntry& entry = FEntries[hash & (Slots - 1)];
        if (entry.Length != value.size() || std::memcmp(entry.Bytes, value.data(), value.size()) != 0)
            return -1;
        return entry.Width;
    }
    void Add(std::string_view value, uint64_t hash, int32_t width)
    {
        TEntry& entry = FEntries[hash & (Slots - 1)];
        std::memcpy(entry.Bytes, value.data(), value.size());
        entry.Length = uint32_t(value.size());
        entry.Width = width;
    }
    // A stored value of 2 to MaxLength bytes read a word at a time (it may be read from 8 bytes
    // before its end): whether it is ASCII, and its hash.
    struct TWords
    {
        explicit TWords(std::string_view value)
        {
            const char* p = value.data();
            const size_t size = value.size();
            uint64_t word;
            // The 8 bytes ending at the value's end; for a value under 8 bytes this reaches into
            // the bytes stored before it.
            std::memcpy(&word, p + size - 8, 8);
            if (size < 8)
                word >>= 8 * (8 - size); // the bytes before the value shifted out
            Seen = word;
            // The length is mixed in so that values whose words coincide after the shift, such as
            // ones differing only by leading zero bytes, still hash apart.
            Hash = (word ^ size) * 0x9E3779B97F4A7C15u;
            // Stops before the tail word already read: a 16-byte value reads bytes 0..7 here, and
            // a 12-byte value reads 0..7, overlapping the tail's 4..11.
            for (size_t i = 0; i + 8 < size; i += 8) {
                std::memcpy(&word, p + i, 8);
                Seen |= word;
                Hash = ((Hash << 23 | Hash >> 41) ^ word) * 0xC2B2AE3D27D4EB4Fu;
            }
            // Folds high bits down, since Find and Add use only the low bits to pick a slot.
            Hash ^= Hash >> 29;
        }
        bool Ascii() const { return (Seen & 0x8080808080808080u) == 0; }

        uint64_t Seen = 0;
        uint64_t Hash = 0;
    };

private:
    static constexpr size_t Slots = 1024;
    struct TEntry
    {
        char Bytes[MaxLength] {};
        uint32_t Length = UINT32_MAX; // no value has this length: an empty slot never matches
        int32_t Width = 0;
    };
    std::array<TEntry, Slots> FEntries {};
};

TvtnWidthMeasurer::TvtnWidthMeasurer(std::shared_ptr<const IvtnTextMeasure> measure)
    : FMeasure(std::move(measure))
{
    // Reserved at full size so Add does not reallocate while filling a batch.
    FBatch.reserve(BatchRows);
    // Started last, once FMeasure and FBatch are ready, because Run reads them.
    FThread = std::thread([this]() { Run(); });
}

TvtnWidthMeasurer::~TvtnWidthMeasurer()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FClosing = true;
        // Emptied before the thread is woken, so Run returns at once instead of measuring rows of
        // a load that is being dropped.
        FQueue.clear();
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TvtnWidthMeasurer::Hand()
{
    std::unique_lock<std::mutex> lock(FLock);
    // Blocks the load while MaxQueuedBatches batches wait, bounding how far measuring can fall
    // behind.
    FChanged.wait(lock, [this]() { return FQueue.size() < MaxQueuedBatches || FClosing; });
    if (FClosing) {
        // Measuring failed: Finish reports it; the rows are not needed any more.
        FBatch.clear();
        return;
    }
    FQueue.push_back(std::move(FBatch));
    lock.unlock();
    FChanged.notify_all();
    // A moved-from vector's state is unspecified, so a fresh one is assigned before reserving.
    FBatch = std::vector<CellStore::TRowHandle>();
    FBatch.reserve(BatchRows);
}

std::vector<int32_t> TvtnWidthMeasurer::Finish()
{
    if (!FBatch.empty())
        Hand();
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FClosing = true;
    }
    FChanged.notify_all();
    // Once the thread is joined, FWidths and FFailure are read only here, and the join orders the
    // thread's writes before these reads.
    FThread.join();
    if (FFailure)
        std::rethrow_exception(FFailure);
    return std::move(FWidths);
}

void TvtnWidthMeasurer::Run()
{
    try {
        std::shared_ptr<const IvtnTextMeasure> pinned;
        for (;;) {
            std::vector<CellStore::TRowHandle> batch;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FChanged.wait(lock, [this]() { return !FQueue.empty() || FClosing; });
                // Empty here only with FClosing set: the thread leaves once it is closed and
                // nothing is left to measure.
                if (FQueue.empty())
                    return;
                batch = std::move(FQueue.front());
                FQueue.pop_front();
            }
            // Wakes a Hand waiting for space in the queue.
            FChanged.notify_all();
            // Rows arrive once the load knows the file's encoding, which stays for the load.
            if (!pinned)
                pinned = FMeasure->Pinned();
            // While Pinned returns null it is asked again on each batch, and FMeasure measures
            // meanwhile.
            const IvtnTextMeasure& measure = pinned ? *pinned : *FMeasure;
            MeasureBatch(measure, batch, FWidths, FMemos);
        }
    } catch (...) {
        FFailure = std::current_exception();
        // Let a waiting load go on; it learns of the failure in Finish.
        const std::lock_guard<std::mutex> lock(FLock);
        FClosing = true;
        FQueue.clear();
    }
    FChanged.notify_all();
}

void TvtnWidthMeasurer::MeasureBatch(const IvtnTextMeasure& measure, const std::vector<CellStore::TRowHandle>& batch,
    std::vector<int32_t>& widths, std::vector<std::unique_ptr<TValueMemo>>& memos)
{
    // Widened to 64 bits, so the value size times bound in WidenColumns cannot overflow.
    const int64_t bound = measure.MaxWidthPerByte();
    const std::array<int32_t, 128>& advances = measure.AsciiAdvances();
    std::vector<std::string_view> values;
    for (size_t k = 0; k < batch.size(); ++k) {
        // The rows were just written on the load's core: ask for them well ahead, so the
        // transfers overlap instead of stalling one value at a time.
        if (k + PrefetchRows < batch.size()) {
            const auto* ahead = reinterpret_cast<const char*>(batch[k + PrefetchRows]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
        }
        CellStore::PackedRowValues(batch[k], values);
        // Entries grow with the widest row seen, new columns starting at 0.
        if (values.size() > widths.size())
            widths.resize(values.size(), 0);
        MeasureStoredRow(measure, advances, bound, values, widths, memos);
    }
}

void TvtnWidthMeasurer::MeasureRow(const IvtnTextMeasure& measure, const std::array<int32_t, 128>& advances,
    int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths)
{
    WidenColumns(
        bound, values, widths, [&](std::string_view value, size_t) { return measure.TextWidth(advances, value); });
}

void TvtnWidthMeasurer::MeasureStoredRow(const IvtnTextMeasure& measure, const std::array<int32_t, 128>& advances,
    int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths)
{
    WidenColumns(bound, values, widths,
        [&](std::string_view value, size_t) { return measure.TextWidth(advances, value, true); });
}

void TvtnWidthMeasurer::MeasureStoredRow(const IvtnTextMeasure& measure, const std::array<int32_t, 128>& advances,
    int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths,
    std::vector<std::unique_ptr<TValueMemo>>& memos)
{
    // Grows to the row's column count; each memo itself is created only when its column first
    // meets a short non-ASCII value.
    if (memos.size() < values.size())
        memos.resize(values.size());
    WidenColumns(bound, values, widths, [&](std::string_view value, size_t column) {
        // Values outside 2 to MaxLength bytes are measured directly: TWords and the memo's
        // fixed-size slots take only that range.
        if (value.size() < 2 || value.size() > TValueMemo::MaxLength)
            return measure.TextWidth(advances, value, true);
        const TValueMemo::TWords words(value);
        // ASCII values are summed from the table, which costs less than a lookup, so only values
        // that need OtherTextWidth are memoized.
        if (words.Ascii())
            return measure.TextWidth(advances, value, true);
        std::unique_ptr<TValueMemo>& memo = memos[column];
        if (!memo)
            memo = std::make_unique<TValueMemo>();
        const uint64_t hash = words.Hash;
        const int32_t known = memo->Find(value, hash);
        if (known >= 0)
            return known;
        // A miss calls OtherTextWidth directly, as TextWidth would for a non-ASCII value, and the
        // width takes the slot.
        const int32_t width = measure.OtherTextWidth(value);
        memo->Add(value, hash, width);
        return width;
    });
}
