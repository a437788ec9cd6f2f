#pragma once

// TLoadingRows: the rows a running load has read so far, for the view while the load fills its
// private store.
//
// The load appends each row's handle (CellStore::AppendPackedRow) and then publishes the new row
// count with a release store; the view acquires the count and reads only rows below it. Handles
// point at packed blocks, which never move and are not written again while the load runs, and
// the handle slots live in fixed chunks under a directory that is never reallocated: so the view
// reads published rows while the load goes on appending, without a lock. Nothing is shared but
// the two counts.
//
// The store the handles point into must outlive every reader: the load detaches this object from
// the sheet (on the main thread) before it installs or drops its store.

#include "sheet/CellStore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

class TLoadingRows
{
public:
    TLoadingRows();
    ~TLoadingRows();
    TLoadingRows(const TLoadingRows&) = delete;
    TLoadingRows& operator=(const TLoadingRows&) = delete;

    // ---- The load's thread ----
    // Appends one row (handle 0: an empty row) of values values and publishes it. Raises
    // std::bad_alloc when no chunk can be had.
    void Append(CellStore::TRowHandle handle, int32_t values)
    {
        const int32_t row = FAppended;
        if ((row & ChunkMask) == 0)
            AddChunk(row);
        FDirectory[size_t(row) >> ChunkBits][size_t(row & ChunkMask)] = handle;
        FAppended = row + 1;
        if (values > FWidest) {
            FWidest = values;
            FColumns.store(values, std::memory_order_release);
        }
        FRows.store(row + 1, std::memory_order_release);
    }

    // ---- Any thread ----
    // Rows published so far, and the most values in any of them.
    int32_t RowCount() const { return FRows.load(std::memory_order_acquire); }
    int32_t ColumnCount() const { return FColumns.load(std::memory_order_acquire); }
    // The text of a published cell; empty outside the published rows.
    std::string_view Cell(int32_t col, int32_t row) const;

private:
    static constexpr int ChunkBits = 16;
    static constexpr int32_t ChunkMask = (int32_t(1) << ChunkBits) - 1;
    static constexpr size_t DirectorySize = (size_t(CellStore::MaxRows) >> ChunkBits) + 1;

    void AddChunk(int32_t row);

    std::unique_ptr<std::unique_ptr<CellStore::TRowHandle[]>[]> FDirectory;
    int32_t FAppended = 0; // the load's own
    int32_t FWidest = 0; // the load's own
    std::atomic<int32_t> FRows { 0 };
    std::atomic<int32_t> FColumns { 0 };
};
