#include "sheet/RowOrder.h"

#include <algorithm>
#include <cstring>

void TRowOrder::MoveGap(size_t position)
{
    if (position == FGapStart)
        return;
    THandle* data = FBuffer.get();
    if (position < FGapStart) {
        const size_t moved = FGapStart - position;
        std::memmove(data + FGapEnd - moved, data + position, moved * sizeof(THandle));
        FGapStart -= moved;
        FGapEnd -= moved;
    } else {
        const size_t moved = position - FGapStart;
        std::memmove(data + FGapStart, data + FGapEnd, moved * sizeof(THandle));
        FGapStart += moved;
        FGapEnd += moved;
    }
}

void TRowOrder::OpenGap(size_t position, size_t count)
{
    if (FGapEnd - FGapStart >= count) {
        MoveGap(position);
        return;
    }
    // Grow with room to spare, so that appending rows one by one stays amortised O(1). The new
    // buffer is left uninitialised: every slot outside the gap is copied into.
    const size_t size = Size();
    const size_t gap = count + std::max<size_t>(size / 4, 1024);
    std::unique_ptr<THandle[]> buffer(new THandle[size + gap]);
    const THandle* old = FBuffer.get();
    auto oldAt = [&](size_t i) { return i < FGapStart ? old + i : old + i + (FGapEnd - FGapStart); };
    // Logical [0, position) and [position, size) go before and after the new gap; each may span
    // the old gap, so copy in up to two pieces.
    auto copyRange = [&](size_t from, size_t to, THandle* target) {
        if (from >= to)
            return;
        const size_t split = std::clamp(FGapStart, from, to);
        if (split > from)
            std::memcpy(target, oldAt(from), (split - from) * sizeof(THandle));
        if (to > split)
            std::memcpy(target + (split - from), oldAt(split), (to - split) * sizeof(THandle));
    };
    copyRange(0, position, buffer.get());
    copyRange(position, size, buffer.get() + position + gap);
    FBuffer = std::move(buffer);
    FCapacity = size + gap;
    FGapStart = position;
    FGapEnd = position + gap;
}

void TRowOrder::Insert(size_t at, size_t count, THandle value)
{
    if (count == 0)
        return;
    OpenGap(at, count);
    std::fill(FBuffer.get() + FGapStart, FBuffer.get() + FGapStart + count, value);
    FGapStart += count;
}

void TRowOrder::Insert(size_t at, std::span<const THandle> handles)
{
    if (handles.empty())
        return;
    OpenGap(at, handles.size());
    std::copy(handles.begin(), handles.end(), FBuffer.get() + FGapStart);
    FGapStart += handles.size();
}

void TRowOrder::Erase(size_t at, size_t count)
{
    if (count == 0)
        return;
    MoveGap(at);
    FGapEnd += count;
}

std::vector<TRowOrder::THandle> TRowOrder::Copy(size_t at, size_t count) const
{
    std::vector<THandle> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = (*this)[at + i];
    return out;
}

void TRowOrder::PushBack(THandle value)
{
    if (FGapStart == Size() && FGapEnd > FGapStart) {
        FBuffer[FGapStart++] = value; // the gap is at the end: the load's common case
        return;
    }
    Insert(Size(), 1, value);
}

void TRowOrder::Resize(size_t size, THandle value)
{
    const size_t current = Size();
    if (size < current)
        Erase(size, current - size);
    else
        Insert(current, size - current, value);
}

void TRowOrder::Reserve(size_t size)
{
    if (size > Size())
        OpenGap(Size(), size - Size());
}

void TRowOrder::Clear()
{
    FBuffer.reset();
    FCapacity = 0;
    FGapStart = 0;
    FGapEnd = 0;
}
