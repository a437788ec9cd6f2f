#include "workers/WidthMeasurer.h"

#include <climits>
#include <cstring>
#include <utility>

namespace {

constexpr size_t PrefetchRows = 8;

// The width of a value that may be read from 8 bytes before its end; as
// IvtnTextMeasure::TextWidth, which it must equal.
int32_t StoredTextWidth(const IvtnTextMeasure& measure, const std::array<int32_t, 128>& advances, std::string_view text)
{
    const char* p = text.data();
    const size_t size = text.size();
    int64_t even = 0;
    int64_t odd = 0;
    uint64_t seen = 0;
    const auto add = [&](uint64_t word) {
        seen |= word;
        even += advances[word & 0x7Fu] + advances[(word >> 16) & 0x7Fu] + advances[(word >> 32) & 0x7Fu]
            + advances[(word >> 48) & 0x7Fu];
        odd += advances[(word >> 8) & 0x7Fu] + advances[(word >> 24) & 0x7Fu] + advances[(word >> 40) & 0x7Fu]
            + advances[(word >> 56) & 0x7Fu];
    };
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        add(word);
    }
    if (i < size) {
        // The last 1 to 7 bytes: the word that ends with them, the bytes before them shifted out
        // (they come back as zero bytes, whose advance is taken off again).
        const size_t rest = size - i;
        uint64_t word;
        std::memcpy(&word, p + size - 8, 8);
        add(word >> (8 * (8 - rest)));
        even -= static_cast<int64_t>(8 - rest) * advances[0];
    }
    if ((seen & 0x8080808080808080u) != 0)
        return measure.OtherTextWidth(text);
    const int64_t width = even + odd;
    return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

template <typename TWidthOf>
void WidenColumns(
    int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths, const TWidthOf& widthOf)
{
    int32_t* width = widths.data();
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string_view value = values[i];
        if (bound > 0 && static_cast<int64_t>(value.size()) * bound <= width[i])
            continue;
        const int32_t measured = widthOf(value);
        if (measured > width[i])
            width[i] = measured;
    }
}

} // namespace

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
                MeasureStoredRow(measure, advances, bound, values, FWidths);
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
    WidenColumns(bound, values, widths, [&](std::string_view value) { return measure.TextWidth(advances, value); });
}

void TvtnWidthMeasurer::MeasureStoredRow(const IvtnTextMeasure& measure, const std::array<int32_t, 128>& advances,
    int64_t bound, const std::vector<std::string_view>& values, std::vector<int32_t>& widths)
{
    WidenColumns(
        bound, values, widths, [&](std::string_view value) { return StoredTextWidth(measure, advances, value); });
}
