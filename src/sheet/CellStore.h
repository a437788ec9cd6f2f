#pragma once

// CellStore: the cells of a sheet, as text bytes.
//
// Design note. A loaded file must fit in little more memory than the file itself, so cells are
// not objects:
//
// - Rows read from a file are *packed*: AppendPackedRow writes one block per row into large
//   arenas (chunks that are never moved or reallocated): a 16-byte header (value count, offset
//   width, the row's file offset and length), one end offset per value (1, 2 or 4 bytes, the
//   smallest that holds the row's text length) and the values' bytes back to back. A row costs
//   its text, 1-2 bytes per value and 24 bytes (header plus handle).
// - Bulk writes (clearing, pasting, Replace All over many rows) make *patched* rows: a small block
//   in a separate append-only patch arena holding the row's previous handle (its base) and the
//   changed values only (physical column and end offset, 2+2 or 4+4 bytes each, then the bytes).
//   A string per cell would cost ~30 bytes a value and a heap allocation each; a patch of one
//   value costs its text and 12 bytes. Blocks are immutable, so the previous handle stays valid:
//   the undo record of a bulk write keeps only its row runs and where its patches lie (they are
//   laid out back to back), undo puts each patch's base back, redo walks the patches again.
//   A chain of patches longer than MaxPatchDepth, or a patch over an owned row, is written
//   flattened (base = the root packed block or none, every changed value merged); the record
//   then keeps the old handles too. Patch blocks are reclaimed by CompactPatches, which flattens
//   the patched rows of the order into a fresh arena and drops the old one: only valid when no
//   handle is held outside the order (the sheet calls it when its history is cleared).
// - Single-cell edits and cell shifts make a row *owned* (a vector of std::string, one per
//   physical column), the first time they write into it. Its packed block or patch stays, unused.
// - The row order is a sequence of 64-bit row handles (0 = empty row, an even value = the address
//   of a packed block, an odd value = an owned row's slot, bit 63 set = the address of a patch)
//   in a gap buffer (TRowOrder). Moving, inserting, deleting and sorting rows permute handles and
//   never copy cell text.
// - Clearing whole columns gives them fresh physical columns through the column map (below): the
//   old values stay in the rows, unmapped, and undo maps them again.
// - Columns go through a column map (logical -> physical column). While no column was inserted,
//   deleted or moved it is the identity and costs nothing; whole-column insert, delete and swap
//   then edit the map only. Physical columns are never reused: a deleted column's values stay in
//   the rows (undo puts its map entry back), a new column gets a fresh physical index.
// - Handles taken out of the order (TakeRows) belong to the caller (the undo history) until they
//   are put back (PutRows) or released (ReleaseRows).
// - Used counts are cached: writes and structural edits keep them or mark them stale, and a stale
//   count is recomputed once when asked (per-physical-column counts of non-empty cells make the
//   column scan O(columns); the row scan walks up from the last stored row).
//
// Threads: a store is used by one thread at a time. The load worker fills a private store, which
// the main thread installs into a TSheet; the save worker reads the sheet's store while the sheet
// is held still, and moves the rows' file spans (header bytes no reader of cells uses). The const
// members that refresh the used counts are not safe to call from two threads at once.

#include "sheet/ArenaChunk.h"
#include "sheet/RowOrder.h"
#include "sheet/SheetTypes.h"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CellStore
{
public:
    using TRowHandle = uint64_t;

    // Row and column indices are int32; these are the largest extents the store accepts.
    static constexpr int32_t MaxRows = 0x7FFFFFFF;
    static constexpr int32_t MaxColumns = 0x7FFFFFFF;

    // Where a packed row's bytes lie in the file it was read from.
    struct TFileSpan
    {
        int64_t Offset = 0;
        int64_t Length = 0;
        friend bool operator==(const TFileSpan&, const TFileSpan&) = default;
    };

    CellStore();
    ~CellStore();
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    // ---- Filling (the load worker, on a private store) ----

    // Appends a row holding values[i] in column i, at row AppendedRowCount() (the row after the
    // last one appended; rows made by Reserve are filled in order). An empty span appends an
    // empty row that still takes a row index. fileOffset/fileLength locate the row's
    // original bytes; pass a negative fileOffset when there are none. Raises EvtnError when the
    // store is full or memory runs out.
    // sourcePadded: every value may be read up to 15 bytes past its end (it lies in a buffer with
    // room after it); the copy then moves whole 16-byte pieces.
    // Returns the row's handle, or 0 when the row went in as written cells (after a column move).
    TRowHandle AppendPackedRow(
        std::span<const std::string_view> values, int64_t fileOffset, int64_t fileLength, bool sourcePadded = false);
    // The values of a packed row, by the handle AppendPackedRow returned. Safe on another thread
    // while this store keeps filling (blocks never move; the row order does), as long as the
    // handle was handed over with the needed synchronisation and the row is not written.
    // Each value is preceded by at least 8 bytes of the same block (its header comes first), so a
    // reader may load the 8 bytes that end where a value ends.
    static void PackedRowValues(TRowHandle handle, std::vector<std::string_view>& values);
    // One value of a packed row (handle 0 or past the row's values: empty), on the same terms.
    static std::string_view PackedRowValue(TRowHandle handle, uint32_t index);
    int32_t AppendedRowCount() const { return FAppendRow; }
    // Raises the stored extents to at least (columns, rows) and makes room for that many rows,
    // so that writes inside them do not reallocate the row order.
    void Reserve(int32_t columns, int32_t rows);
    // While on, the next arena chunk is prepared on another thread while the current one fills:
    // the kernel's zeroing of fresh memory then runs beside the load instead of inside it. Turning
    // it off waits for and drops a chunk still in preparation.
    void SetPrepareChunksAhead(bool value);

    // ---- Reading ----

    // The cell's text; empty for a missing cell. Valid until the cell or its row is written,
    // moved or released.
    std::string_view Cell(int32_t col, int32_t row) const;
    // 1 + the last column (row) holding a non-empty cell; 0 for an empty store.
    int32_t UsedColumnCount() const;
    int32_t UsedRowCount() const;
    // 1 + the highest column (row) index written, appended or reserved.
    int32_t StoredColumnExtent() const { return FColumnExtent; }
    int32_t StoredRowExtent() const { return int32_t(FOrder.Size()); }
    bool IsRowEmpty(int32_t row) const;
    // The texts of columns 0..values.size()-1 of the row, in one pass over the row (the writer's
    // path: cheaper than one Cell call per cell).
    void RowValues(int32_t row, std::span<std::string_view> values) const;

    // Packed rows that were never written keep their file bytes: a writer can copy the span
    // when the column map is the identity (no column was inserted, deleted or moved).
    bool IsRowPacked(int32_t row) const;
    std::optional<TFileSpan> RowFileSpan(int32_t row) const;
    // After a save the spans point into the new file. Spans are bookkeeping about where a row's
    // bytes lie, not cell content: they change through a const store (the save worker sees the
    // sheet's store as const and sets them while it writes; the cells' bytes are not touched, so
    // a reader of cells on another thread meanwhile is not disturbed).
    // Between BeginFileSpanRebase and EndFileSpanRebase, RowFileSpan still answers with the old
    // spans, and the spans set meanwhile belong to the new file; EndFileSpanRebase puts those in
    // force and makes every other span unknown, also those of rows held outside the order (the
    // undo history), so no row can come back pointing into a file that is gone.
    // CancelFileSpanRebase gives the rebase up (the save failed): the rows set meanwhile lose their
    // spans, except those that RestoreRowFileSpans moved back first. Without a rebase begun,
    // SetRowFileSpan sets the span in place. A span that does not fit (offset >= 2^40, length >=
    // 4 GB) is stored as unknown.
    void BeginFileSpanRebase() const;
    void SetRowFileSpan(int32_t row, const TFileSpan& span) const;
    void EndFileSpanRebase() const;
    void CancelFileSpanRebase() const;
    // The bulk paths of a save, one pass over the rows with their blocks fetched ahead (a save
    // touches every row's header; one at a time, each is a cache miss).
    // RowFileSpans: the spans of rows first.. first + spans.size() - 1, Offset = -1 where there
    // is none. MoveRowFileSpans: during a rebase, the known spans of count rows from first move
    // by delta (rows copied as one run to a new place). RestoreRowFileSpans: during a rebase,
    // rows moved so go back (offset - delta; the last row's length also less extraOnLast, for a
    // line ending that was added to it).
    void RowFileSpans(int32_t first, std::span<TFileSpan> spans) const;
    void MoveRowFileSpans(int32_t first, int32_t count, int64_t delta) const;
    void RestoreRowFileSpans(int32_t first, int32_t count, int64_t delta, int64_t extraOnLast) const;
    bool HasIdentityColumnMap() const { return FIdentity; }
    int32_t PhysicalColumn(int32_t col) const;

    // Bytes held by the store (arenas, row order, owned rows, maps).
    int64_t MemoryUsage() const;
    int64_t PackedRowCount() const { return FPackedRows; }
    int64_t OwnedRowCount() const { return int64_t(FOwned.size() - FFreeOwned.size()); }

    // ---- Bulk writes (patched rows) ----

    // A changed value of a row for WriteRow: the physical column (WritableColumn) and the text.
    struct TPatchValue
    {
        uint32_t Physical = 0;
        std::string_view Text;
    };
    // The rows one bulk write changed, for its undo and redo. The runs list the rows in the
    // order they were written; the patches lie back to back in the segments, one per row.
    struct TRowWrites
    {
        struct TRun
        {
            int32_t First = 0;
            int32_t Count = 0;
        };
        std::vector<TRun> Runs;
        std::vector<std::pair<const char*, const char*>> Segments;
        // Empty while every patch's base is the handle it replaced; else one per written row.
        std::vector<TRowHandle> Olds;
        int64_t Rows = 0;
        bool Ascending = true; // every row after the one before: each row written once
        int64_t MemoryUsage() const;
    };
    // The physical column that a write to logical column col goes to (extends the map as needed).
    uint32_t WritableColumn(int32_t col);
    // Replaces the row by a patched row holding values (sorted by physical column, each once)
    // over its present values, and notes it in writes. Grows the row extent (not the column
    // extent: Reserve) as needed.
    void WriteRow(TRowWrites& writes, int32_t row, std::span<const TPatchValue> values);
    // Take back and do again the writes (the store must hold what they left or found).
    void UndoRowWrites(TRowWrites& writes);
    void RedoRowWrites(TRowWrites& writes);
    // Frees the owned rows the writes hold (applied: the old rows; else nothing is held).
    void ReleaseRowWrites(TRowWrites& writes, bool applied);
    // Rewrites the patched rows of the order into a fresh patch arena and frees the old one, when
    // it holds enough unreachable bytes (or always). No handle may be held outside the order (an undo record
    // or a deleted row): those would point into the freed arena.
    void CompactPatches(bool always = false);
    int64_t PatchBytes() const { return FPatchBytes; }
    int64_t PatchedRowCount() const;

    // Whole-column clear through the column map: the column gets a fresh physical column; the
    // old one is returned (ExchangeColumn with it takes the clear back, and gives the fresh one).
    uint32_t ClearColumn(int32_t col);
    uint32_t ExchangeColumn(int32_t col, uint32_t physical);

    // ---- Writing ----

    // Stores text at (col, row), growing the extents as needed (also for an empty text).
    void SetCell(int32_t col, int32_t row, std::string_view text);
    // Drops every cell and row and resets the extents and the column map.
    void ClearAll();
    // Sets both stored extents; a smaller row extent drops the trailing rows (they must be
    // empty: undo uses this to give an operation's extents back).
    void SetStoredExtents(int32_t columns, int32_t rows);

    // Row structure. Positions past StoredRowExtent() hold no rows: inserting or taking there
    // changes nothing.
    void InsertRows(int32_t at, int32_t count);
    std::vector<TRowHandle> TakeRows(int32_t at, int32_t count);
    void PutRows(int32_t at, std::span<const TRowHandle> rows);
    void ReleaseRows(std::span<const TRowHandle> rows);
    void SwapRows(int32_t a, int32_t b);
    // Row top + i receives the row that was at top + order[i]; order is a permutation of
    // 0..order.size()-1 and the rows must lie inside the stored extent.
    void PermuteRows(int32_t top, std::span<const uint32_t> order);

    // Column structure, through the column map.
    void InsertColumns(int32_t at, int32_t count);
    // Takes the columns out of the map; the returned physical columns put them back.
    std::vector<uint32_t> TakeColumns(int32_t at, int32_t count);
    void PutColumns(int32_t at, std::span<const uint32_t> physical);
    void SwapColumns(int32_t a, int32_t b);

    // Cell moves inside a rectangle's rows or columns (InsertCells/DeleteCells by shifting).
    // Right/Down make room (the rectangle ends up empty), Left/Up close it (its cells are lost).
    void ShiftCellsRight(const TRect& rect);
    void ShiftCellsLeft(const TRect& rect);
    void ShiftCellsDown(const TRect& rect);
    void ShiftCellsUp(const TRect& rect);
    // Like PermuteRows, but moves only the cells of columns rect.Left..rect.Right.
    void PermuteCells(const TRect& rect, std::span<const uint32_t> order);

private:
    struct TOwnedRow
    {
        std::vector<std::string> Values; // by physical column
    };
    struct TPackedView;

    struct TPatchView;
    static constexpr TRowHandle PatchTag = TRowHandle(1) << 63;
    static bool IsOwnedHandle(TRowHandle h) { return (h & 1u) != 0; }
    static bool IsPatchHandle(TRowHandle h) { return (h & PatchTag) != 0; }
    static bool IsPackedHandle(TRowHandle h) { return h != 0 && (h & (PatchTag | 1u)) == 0; }
    uint32_t RowWidth(TRowHandle h) const;
    TRowHandle MakePatch(TRowHandle old, std::span<const TPatchValue> values, bool& chained, bool flatten = false);
    char* AllocatePatch(size_t bytes);
    void ExchangeHandle(size_t row, TRowHandle next);
    template <typename F> static void WalkPatches(const TRowWrites& writes, F visit);
    TOwnedRow& Owned(TRowHandle h) const { return *FOwned[size_t(h >> 1)]; }
    std::string_view ValueAt(TRowHandle h, uint32_t physical) const;
    TRowHandle NewOwnedRow();
    TOwnedRow& MakeOwned(int32_t row);
    void ReleaseRow(TRowHandle h);
    char* Allocate(size_t bytes);
    TArenaChunk NextChunk();

    // Adds delta to the non-empty counts of the handle's physical columns.
    void CountRow(TRowHandle h, int delta);
    void CountCell(uint32_t physical, int delta);
    bool RowHasMappedValue(TRowHandle h) const;

    void MaterializeColumnMap();
    void EnsureMapCovers(int32_t count);
    uint32_t WritablePhysical(int32_t col);
    void EnsureRows(int64_t count);
    void GrowColumnExtent(int64_t extent);
    void CheckRowCount(int64_t count) const;

    void ColumnsChanged();
    void NoteNonEmpty(int32_t col, int32_t row);
    void NoteEmptied(int32_t col, int32_t row);
    void ShiftRowCellsRight(int32_t row, int32_t left, int32_t width, int32_t end);
    void ShiftRowCellsLeft(int32_t row, int32_t left, int32_t width);
    // Moves a value out of a cell (leaving it empty) and into another, keeping the counts.
    std::string TakeCell(int32_t col, int32_t row);
    void PutCell(int32_t col, int32_t row, std::string&& text);
    std::string TakeValue(TOwnedRow& owned, uint32_t physical);
    void PutValue(TOwnedRow& owned, uint32_t physical, std::string&& text);
    bool IsMapped(uint32_t physical) const;

    // Arenas of packed rows.
    std::vector<TArenaChunk> FChunks;
    bool FPrepareAhead = false;
    std::future<TArenaChunk> FNextChunk;
    char* FChunkPos = nullptr;
    size_t FChunkLeft = 0;
    int64_t FArenaBytes = 0;
    int64_t FPackedRows = 0;

    // Owned rows: slots addressed by odd handles ((slot << 1) | 1).
    std::vector<std::unique_ptr<TOwnedRow>> FOwned;
    std::vector<uint32_t> FFreeOwned;

    TRowOrder FOrder; // logical row -> handle
    int32_t FColumnExtent = 0;
    int32_t FAppendRow = 0;

    // Patch arena (separate from the packed rows, so that compaction can drop it whole).
    std::vector<TArenaChunk> FPatchChunks;
    char* FPatchPos = nullptr;
    size_t FPatchLeft = 0;
    int64_t FPatchBytes = 0; // bytes of patch blocks written
    int64_t FPatchBytesCompacted = 0; // after the last compaction

    // Logical -> physical columns, unless FIdentity. Logical columns past the map's end map to
    // FTailBase + (col - size), physical columns that never held a value.
    bool FIdentity = true;
    std::vector<uint32_t> FColumnMap;
    uint32_t FTailBase = 0; // every physical column that ever held a value is below this
    mutable std::vector<uint8_t> FMapped; // physical -> mapped by some logical column
    mutable bool FMappedValid = false;

    std::vector<int64_t> FColumnFill; // physical -> number of non-empty cells in the order

    mutable int32_t FUsedColumns = 0;
    mutable bool FUsedColumnsValid = true;
    mutable int32_t FUsedRows = 0;
    mutable bool FUsedRowsValid = true;

    // A packed row's stored offset carries the generation of the spans in its top bits
    // (generation << 40 | offset); only spans of the current generation are known. Ending a
    // rebase moves to the next generation. Once the generations run out (millions of saves of one
    // document) spans stay unknown and every row is formatted.
    mutable uint32_t FSpanGeneration = 0;
    mutable uint32_t FWriteGeneration = 0; // the generation SetRowFileSpan writes
    mutable uint32_t FLastGeneration = 0; // the highest generation used
    int64_t EncodeSpanOffset(int64_t offset) const;
    static int64_t EncodeSpan(int64_t offset, uint32_t generation);
    // The span of a row handle; Offset = -1 when it has none.
    TFileSpan HandleFileSpan(TRowHandle h) const;
    void PrefetchRow(size_t row, bool forWrite) const;
};
