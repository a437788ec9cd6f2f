#include "workers/WidthMeasurer.h"

#include <cstring>
#include <utility>

namespace {

constexpr size_t PrefetchRows = 8;

template <typename TWidthOf>
void WidenColumns(
    int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths, const TWidthOf& widthOf)
{
    int32_t* width = widths.data();
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string_view value = values[i];
        if (bound > 0 && static_cast<int64_t>(value.size()) * bound <= width[i])
            continue;
        const int32_t measured = widthOf(value, i);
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
    static uint64_t Hash(std::string_view value)
    {
        uint64_t hash = 0xcbf29ce484222325u ^ value.size();
        for (const char c : value)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        return hash ^ (hash >> 29);
    }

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
    FBatch.reserve(BatchRows);
    FThread = std::thread([this]() { Run(); });
}

TvtnWidthMeasurer::~TvtnWidthMeasurer()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FClosing = true;
        FQueue.clear();
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TvtnWidthMeasurer::Hand()
{
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this]() { return FQueue.size() < MaxQueuedBatches || FClosing; });
    if (FClosing) {
        // Measuring failed: Finish reports it; the rows are not needed any more.
        FBatch.clear();
        return;
    }
    FQueue.push_back(std::move(FBatch));
    lock.unlock();
    FChanged.notify_all();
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
    FThread.join();
    if (FFailure)
        std::rethrow_exception(FFailure);
    return std::move(FWidths);
}

void TvtnWidthMeasurer::Run()
{
    try {
        const IvtnTextMeasure& measure = *FMeasure;
        const int64_t bound = measure.MaxWidthPerByte();
        const std::array<int32_t, 128>& advances = measure.AsciiAdvances();
        std::vector<std::string_view> values;
        for (;;) {
            std::vector<CellStore::TRowHandle> batch;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FChanged.wait(lock, [this]() { return !FQueue.empty() || FClosing; });
                if (FQueue.empty())
                    return;
                batch = std::move(FQueue.front());
                FQueue.pop_front();
            }
            FChanged.notify_all();
            for (size_t k = 0; k < batch.size(); ++k) {
                // The rows were just written on the load's core: ask for them well ahead, so the
                // transfers overlap instead of stalling one value at a time.
                if (k + PrefetchRows < batch.size()) {
                    const auto* ahead = reinterpret_cast<const char*>(batch[k + PrefetchRows]);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                    __builtin_prefetch(ahead + 128);
                }
                const CellStore::TRowHandle handle = batch[k];
                CellStore::PackedRowValues(handle, values);
                if (values.size() > FWidths.size())
                    FWidths.resize(values.size(), 0);
                MeasureStoredRow(measure, advances, bound, values, FWidths, FMemos);
            }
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
    if (memos.size() < values.size())
        memos.resize(values.size());
    WidenColumns(bound, values, widths, [&](std::string_view value, size_t column) {
        if (value.size() < 2 || value.size() > TValueMemo::MaxLength)
            return measure.TextWidth(advances, value, true);
        unsigned char seen = 0;
        for (const char c : value)
            seen |= static_cast<unsigned char>(c);
        if ((seen & 0x80u) == 0)
            return measure.TextWidth(advances, value, true);
        std::unique_ptr<TValueMemo>& memo = memos[column];
        if (!memo)
            memo = std::make_unique<TValueMemo>();
        const uint64_t hash = TValueMemo::Hash(value);
        const int32_t known = memo->Find(value, hash);
        if (known >= 0)
            return known;
        const int32_t width = measure.OtherTextWidth(value);
        memo->Add(value, hash, width);
        return width;
    });
}
