#pragma once

// TRowOrder: the row handles of a CellStore in row order, kept in a gap buffer.
//
// Inserting or deleting rows moves the gap to the edit point and then only touches the rows
// inserted or deleted, so a run of edits in one place (inserting 1,000 rows at the top and undoing
// it, deleting rows one screen after another) costs nothing like a move of ten million handles.
// Moving the gap costs one memmove of the rows between the old and the new edit point. Reading a
// row is one comparison more than a plain vector.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TRowOrder
{
public:
    using THandle = uint64_t;

    TRowOrder() = default;
    TRowOrder(const TRowOrder&) = delete;
    TRowOrder& operator=(const TRowOrder&) = delete;

    size_t Size() const { return FCapacity - (FGapEnd - FGapStart); }
    bool Empty() const { return Size() == 0; }
    size_t Capacity() const { return FCapacity; }

    THandle operator[](size_t i) const { return FBuffer[i < FGapStart ? i : i + (FGapEnd - FGapStart)]; }
    THandle& operator[](size_t i) { return FBuffer[i < FGapStart ? i : i + (FGapEnd - FGapStart)]; }

    void Insert(size_t at, size_t count, THandle value);
    void Insert(size_t at, std::span<const THandle> handles);
    void Erase(size_t at, size_t count);
    std::vector<THandle> Copy(size_t at, size_t count) const;
    void PushBack(THandle value);
    void Resize(size_t size, THandle value = 0);
    void Reserve(size_t size);
    void Clear();

private:
    void MoveGap(size_t position);
    // Makes room for count handles at position: moves the gap there, or, when it is too small,
    // copies everything once into a larger buffer with the gap at position.
    void OpenGap(size_t position, size_t count);

    std::unique_ptr<THandle[]> FBuffer;
    size_t FCapacity = 0;
    size_t FGapStart = 0;
    size_t FGapEnd = 0;
};
