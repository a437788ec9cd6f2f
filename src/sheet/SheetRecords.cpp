/*
 * Implements the undo records declared in SheetRecords.h, each a small TUndoRecord subclass hidden
 * in an anonymous namespace and built only through its factory at the end. A record keeps just
 * enough state to move TSheetData between the before and after states in either direction. Undo
 * and Redo act on data.Store (the CellStore) and on the Rows and Columns size axes. Several
 * records trade state with the store as they go, so the same object serves repeated undo/redo.
 * Records that hold row handles also implement Release, which frees those handles only when the
 * rows are out of the sheet.
 */
#include "sheet/SheetRecords.h"

#include "sheet/SheetData.h"

#include <utility>

namespace {

// Restores one cell by writing the stored before or after text; the record makes no other change
// to the store.
class TCellRecord final : public TUndoRecord
{
public:
    TCellRecord(int32_t col, int32_t row, std::string before, std::string after)
        : FCol(col)
        , FRow(row)
        , FBefore(std::move(before))
        , FAfter(std::move(after))
    {
    }
    void Undo(TSheetData& data) override { data.Store->SetCell(FCol, FRow, FBefore); }
    void Redo(TSheetData& data) override { data.Store->SetCell(FCol, FRow, FAfter); }
    int64_t MemoryUsage() const override
    {
        // Capacities of 15 or less are counted as held inside the string object itself, so only
        // larger capacities add heap bytes to the total.
        return int64_t(sizeof(*this) + (FBefore.capacity() > 15 ? FBefore.capacity() : 0)
            + (FAfter.capacity() > 15 ? FAfter.capacity() : 0));
    }

private:
    int32_t FCol;
    int32_t FRow;
    std::string FBefore;
    std::string FAfter;
};

// Keeps patched-row writes and hands them back to the store to undo or redo. FStore is the store
// captured at creation, which Release uses instead of data.Store.
class TRowWritesRecord final : public TUndoRecord
{
public:
    TRowWritesRecord(CellStore& store, CellStore::TRowWrites writes)
        : FStore(&store)
        , FWrites(std::move(writes))
    {
    }
    void Undo(TSheetData& data) override { data.Store->UndoRowWrites(FWrites); }
    void Redo(TSheetData& data) override { data.Store->RedoRowWrites(FWrites); }
    // applied tells the store whether the writes are currently in effect, so it can free whichever
    // side of each patched row is no longer reachable.
    void Release(TSheetData&, bool applied) override { FStore->ReleaseRowWrites(FWrites, applied); }
    int64_t MemoryUsage() const override { return int64_t(sizeof(*this)) + FWrites.MemoryUsage(); }

private:
    CellStore* FStore;
    CellStore::TRowWrites FWrites;
};

// Each pair swaps on every Undo or Redo: ExchangeColumn maps the held physical column to the
// column and returns the one it replaced. The pair then holds the other physical column, ready for
// the opposite step.
class TClearColumnsRecord final : public TUndoRecord
{
public:
    explicit TClearColumnsRecord(std::vector<std::pair<int32_t, uint32_t>> columns)
        : FColumns(std::move(columns))
    {
    }
    // The record holds, per column, whichever physical column is not mapped now.
    void Undo(TSheetData& data) override
    {
        // Walks the pairs in reverse of Redo's order so the exchanges unwind in the opposite
        // sequence, which matters if one column appears more than once.
        for (size_t i = FColumns.size(); i-- > 0;)
            FColumns[i].second = data.Store->ExchangeColumn(FColumns[i].first, FColumns[i].second);
    }
    void Redo(TSheetData& data) override
    {
        for (auto& [col, physical] : FColumns)
            physical = data.Store->ExchangeColumn(col, physical);
    }
    int64_t MemoryUsage() const override
    {
        return int64_t(sizeof(*this) + FColumns.capacity() * sizeof(std::pair<int32_t, uint32_t>));
    }

private:
    std::vector<std::pair<int32_t, uint32_t>> FColumns;
};

// Holds no row data. Undo removes the rows from both the store and the row axis, and Redo inserts
// fresh empty rows again.
class TInsertRowsRecord final : public TUndoRecord
{
public:
    TInsertRowsRecord(int32_t at, int32_t count)
        : FAt(at)
        , FCount(count)
    {
    }
    void Undo(TSheetData& data) override
    {
        // The inserted rows are empty again by now; whatever rows stand there are released.
        data.Store->ReleaseRows(data.Store->TakeRows(FAt, FCount));
        // The row axis must drop the same range as the store so that row heights stay aligned with
        // row indices.
        data.Rows.Remove(FAt, FCount);
    }
    void Redo(TSheetData& data) override
    {
        data.Store->InsertRows(FAt, FCount);
        data.Rows.Insert(FAt, FCount);
    }

private:
    int32_t FAt;
    int32_t FCount;
};

// FPhysical is empty until the first Undo, which fills it with the physical columns taken out of
// the map.
class TInsertColumnsRecord final : public TUndoRecord
{
public:
    TInsertColumnsRecord(int32_t at, int32_t count)
        : FAt(at)
        , FCount(count)
    {
    }
    void Undo(TSheetData& data) override
    {
        FPhysical = data.Store->TakeColumns(FAt, FCount);
        data.Columns.Remove(FAt, FCount);
    }
    void Redo(TSheetData& data) override
    {
        // The same physical columns come back: patched rows written into them after the insert
        // name them, and their redo must find them mapped where they were.
        data.Store->PutColumns(FAt, FPhysical);
        data.Columns.Insert(FAt, FCount);
    }
    int64_t MemoryUsage() const override { return int64_t(sizeof(*this) + FPhysical.capacity() * sizeof(uint32_t)); }

private:
    int32_t FAt;
    int32_t FCount;
    std::vector<uint32_t> FPhysical;
};

// FRows stays filled after Undo puts the rows back, and Redo takes them out again at the same
// place. FHeights is fixed at construction and reinserted on each Undo.
class TDeleteRowsRecord final : public TUndoRecord
{
public:
    TDeleteRowsRecord(CellStore& store, int32_t at, int32_t count, std::vector<CellStore::TRowHandle> rows,
        std::vector<TSizeAxis::TRun> heights)
        : FStore(&store)
        , FAt(at)
        , FCount(count)
        , FRows(std::move(rows))
        , FHeights(std::move(heights))
    {
    }
    void Undo(TSheetData& data) override
    {
        data.Store->PutRows(FAt, FRows);
        data.Rows.InsertRuns(FAt, FHeights);
    }
    void Redo(TSheetData& data) override
    {
        FRows = data.Store->TakeRows(FAt, FCount);
        data.Rows.Remove(FAt, FCount);
    }
    // Not applied means the rows are back in the sheet, which owns them; the record only forgets
    // its handles then.
    void Release(TSheetData&, bool applied) override
    {
        // Applied: the rows are out of the sheet and this record is their only owner.
        if (applied)
            FStore->ReleaseRows(FRows);
        FRows.clear();
    }
    int64_t MemoryUsage() const override
    {
        return int64_t(sizeof(*this) + FRows.capacity() * sizeof(CellStore::TRowHandle)
            + FHeights.capacity() * sizeof(TSizeAxis::TRun));
    }

private:
    CellStore* FStore;
    int32_t FAt;
    int32_t FCount;
    std::vector<CellStore::TRowHandle> FRows;
    std::vector<TSizeAxis::TRun> FHeights;
};

// Keeps the physical columns and widths of the deleted range. Undo maps those columns back at FAt,
// and Redo takes the same count out again.
class TDeleteColumnsRecord final : public TUndoRecord
{
public:
    TDeleteColumnsRecord(int32_t at, int32_t count, std::vector<uint32_t> physical, std::vector<TSizeAxis::TRun> widths)
        : FAt(at)
        , FCount(count)
        , FPhysical(std::move(physical))
        , FWidths(std::move(widths))
    {
    }
    void Undo(TSheetData& data) override
    {
        data.Store->PutColumns(FAt, FPhysical);
        data.Columns.InsertRuns(FAt, FWidths);
    }
    void Redo(TSheetData& data) override
    {
        FPhysical = data.Store->TakeColumns(FAt, FCount);
        data.Columns.Remove(FAt, FCount);
    }
    int64_t MemoryUsage() const override
    {
        return int64_t(
            sizeof(*this) + FPhysical.capacity() * sizeof(uint32_t) + FWidths.capacity() * sizeof(TSizeAxis::TRun));
    }

private:
    int32_t FAt;
    int32_t FCount;
    std::vector<uint32_t> FPhysical;
    std::vector<TSizeAxis::TRun> FWidths;
};

// Needs no saved cells: undoing an insertion only closes the empty room it made.
class TShiftInsertRecord final : public TUndoRecord
{
public:
    TShiftInsertRecord(const TRect& rect, InsertDeleteMode mode)
        : FRect(rect)
        , FMode(mode)
    {
    }
    void Undo(TSheetData& data) override
    {
        // The room made is empty again, so closing it gives back the old cells.
        if (FMode == idmShiftCol)
            data.Store->ShiftCellsLeft(FRect);
        else
            data.Store->ShiftCellsUp(FRect);
    }
    void Redo(TSheetData& data) override
    {
        if (FMode == idmShiftCol)
            data.Store->ShiftCellsRight(FRect);
        else
            data.Store->ShiftCellsDown(FRect);
    }

private:
    TRect FRect;
    InsertDeleteMode FMode;
};

// Undo reopens the gap by shifting the other way, then writes the deleted texts back into it.
class TShiftDeleteRecord final : public TUndoRecord
{
public:
    TShiftDeleteRecord(const TRect& rect, InsertDeleteMode mode, const TRect& savedRect, std::vector<std::string> saved)
        : FRect(rect)
        , FMode(mode)
        , FSavedRect(savedRect)
        , FSaved(std::move(saved))
    {
    }
    void Undo(TSheetData& data) override
    {
        if (FMode == idmShiftCol)
            data.Store->ShiftCellsRight(FRect);
        else
            data.Store->ShiftCellsDown(FRect);
        // An empty savedRect means the deleted area lay wholly outside the stored extents, so
        // there is nothing to restore.
        if (FSavedRect.IsEmpty())
            return;
        // FSaved is row-major over FSavedRect and needs one entry per cell. For columns 2..3 and
        // rows 5..6, entries 0..3 are (2,5), (3,5), (2,6), (3,6). Empty texts are skipped because
        // the reopened room is already empty.
        size_t i = 0;
        for (int32_t row = FSavedRect.Top; row <= FSavedRect.Bottom; ++row)
            for (int32_t col = FSavedRect.Left; col <= FSavedRect.Right; ++col, ++i)
                if (!FSaved[i].empty())
                    data.Store->SetCell(col, row, FSaved[i]);
    }
    void Redo(TSheetData& data) override
    {
        if (FMode == idmShiftCol)
            data.Store->ShiftCellsLeft(FRect);
        else
            data.Store->ShiftCellsUp(FRect);
    }
    int64_t MemoryUsage() const override
    {
        int64_t bytes = int64_t(sizeof(*this) + FSaved.capacity() * sizeof(std::string));
        for (const std::string& s : FSaved)
            bytes += s.capacity() > 15 ? int64_t(s.capacity()) : 0;
        return bytes;
    }

private:
    TRect FRect;
    InsertDeleteMode FMode;
    TRect FSavedRect;
    std::vector<std::string> FSaved;
};

// FCount is fixed from the rows given at construction. Each Redo refills FRows with the same
// number of handles taken at FAt.
class TShiftUpRowsRecord final : public TUndoRecord
{
public:
    TShiftUpRowsRecord(CellStore& store, int32_t at, std::vector<CellStore::TRowHandle> rows)
        : FStore(&store)
        , FAt(at)
        , FCount(int32_t(rows.size()))
        , FRows(std::move(rows))
    {
    }
    void Undo(TSheetData& data) override
    {
        CellStore& store = *data.Store;
        // Drops the FCount empty rows at the end of the extent, then puts the kept rows back at
        // FAt. With an extent of 10, FAt 3 and FCount 2, rows 8 and 9 are released and the saved
        // two return at row 3.
        store.ReleaseRows(store.TakeRows(store.StoredRowExtent() - FCount, FCount));
        store.PutRows(FAt, FRows);
    }
    void Redo(TSheetData& data) override
    {
        CellStore& store = *data.Store;
        // The extent is read before TakeRows and set back afterwards, so the row count stays the
        // same and the rows below FAt move up, leaving empty rows at the end.
        const int32_t extent = store.StoredRowExtent();
        FRows = store.TakeRows(FAt, FCount);
        store.SetStoredExtents(store.StoredColumnExtent(), extent);
    }
    void Release(TSheetData&, bool applied) override
    {
        if (applied)
            FStore->ReleaseRows(FRows);
        FRows.clear();
    }
    int64_t MemoryUsage() const override
    {
        return int64_t(sizeof(*this) + FRows.capacity() * sizeof(CellStore::TRowHandle));
    }

private:
    CellStore* FStore;
    int32_t FAt;
    int32_t FCount;
    std::vector<CellStore::TRowHandle> FRows;
};

// Swapping two columns or rows is its own inverse, so Undo and Redo do the same thing.
class TSwapRecord final : public TUndoRecord
{
public:
    TSwapRecord(bool columns, int32_t a, int32_t b)
        : FColumns(columns)
        , FA(a)
        , FB(b)
    {
    }
    void Undo(TSheetData& data) override { Swap(data); }
    void Redo(TSheetData& data) override { Swap(data); }

private:
    void Swap(TSheetData& data)
    {
        if (FColumns)
            data.Store->SwapColumns(FA, FB);
        else
            data.Store->SwapRows(FA, FB);
    }
    bool FColumns;
    int32_t FA;
    int32_t FB;
};

// FOrder[i] is the offset of the row that row Top + i received. It must be a permutation of
// 0..n-1, or the inverse built by Undo would have gaps.
class TPermuteRecord final : public TUndoRecord
{
public:
    TPermuteRecord(const TRect& rect, std::vector<uint32_t> order, bool wholeRows)
        : FRect(rect)
        , FOrder(std::move(order))
        , FWholeRows(wholeRows)
    {
    }
    void Undo(TSheetData& data) override
    {
        // For order {2, 0, 1} the inverse is {1, 2, 0}. Applying it sends each row back to where
        // it came from.
        std::vector<uint32_t> inverse(FOrder.size());
        for (size_t i = 0; i < FOrder.size(); ++i)
            inverse[FOrder[i]] = uint32_t(i);
        Apply(data, inverse);
    }
    void Redo(TSheetData& data) override { Apply(data, FOrder); }
    int64_t MemoryUsage() const override { return int64_t(sizeof(*this) + FOrder.capacity() * sizeof(uint32_t)); }

private:
    void Apply(TSheetData& data, const std::vector<uint32_t>& order)
    {
        if (FWholeRows)
            data.Store->PermuteRows(FRect.Top, order);
        else
            data.Store->PermuteCells(FRect, order);
    }
    TRect FRect;
    std::vector<uint32_t> FOrder;
    bool FWholeRows;
};

// Replaces the same span of runs on the chosen axis with the before or after runs.
class TSizeRecord final : public TUndoRecord
{
public:
    TSizeRecord(bool columns, int64_t first, int64_t count, std::vector<TSizeAxis::TRun> before,
        std::vector<TSizeAxis::TRun> after)
        : FColumns(columns)
        , FFirst(first)
        , FCount(count)
        , FBefore(std::move(before))
        , FAfter(std::move(after))
    {
    }
    void Undo(TSheetData& data) override { Axis(data).ReplaceRuns(FFirst, FCount, FBefore); }
    void Redo(TSheetData& data) override { Axis(data).ReplaceRuns(FFirst, FCount, FAfter); }
    // Reports that only sizes change, not cell content.
    bool ChangesContent() const override { return false; }
    int64_t MemoryUsage() const override
    {
        return int64_t(sizeof(*this) + (FBefore.capacity() + FAfter.capacity()) * sizeof(TSizeAxis::TRun));
    }

private:
    TSizeAxis& Axis(TSheetData& data) const { return FColumns ? data.Columns : data.Rows; }
    bool FColumns;
    int64_t FFirst;
    int64_t FCount;
    std::vector<TSizeAxis::TRun> FBefore;
    std::vector<TSizeAxis::TRun> FAfter;
};

// Swapping the store pointer is its own inverse. After Undo, FOther holds the empty store that
// Redo brings back.
class TClearAllRecord final : public TUndoRecord
{
public:
    explicit TClearAllRecord(std::unique_ptr<CellStore> previous)
        : FOther(std::move(previous))
    {
    }
    // The record holds whichever store is not in the sheet.
    void Undo(TSheetData& data) override { std::swap(data.Store, FOther); }
    void Redo(TSheetData& data) override { std::swap(data.Store, FOther); }
    // Counts whichever store the record holds at the moment: the cleared one while cleared, the
    // fresh one after an Undo.
    int64_t MemoryUsage() const override { return int64_t(sizeof(*this)) + (FOther ? FOther->MemoryUsage() : 0); }

private:
    std::unique_ptr<CellStore> FOther;
};

} // namespace

std::unique_ptr<TUndoRecord> MakeCellRecord(int32_t col, int32_t row, std::string before, std::string after)
{
    return std::make_unique<TCellRecord>(col, row, std::move(before), std::move(after));
}

std::unique_ptr<TUndoRecord> MakeRowWritesRecord(CellStore& store, CellStore::TRowWrites writes)
{
    return std::make_unique<TRowWritesRecord>(store, std::move(writes));
}

std::unique_ptr<TUndoRecord> MakeClearColumnsRecord(std::vector<std::pair<int32_t, uint32_t>> columns)
{
    return std::make_unique<TClearColumnsRecord>(std::move(columns));
}

std::unique_ptr<TUndoRecord> MakeInsertRowsRecord(int32_t at, int32_t count)
{
    return std::make_unique<TInsertRowsRecord>(at, count);
}

std::unique_ptr<TUndoRecord> MakeInsertColumnsRecord(int32_t at, int32_t count)
{
    return std::make_unique<TInsertColumnsRecord>(at, count);
}

std::unique_ptr<TUndoRecord> MakeDeleteRowsRecord(CellStore& store, int32_t at, int32_t count,
    std::vector<CellStore::TRowHandle> rows, std::vector<TSizeAxis::TRun> heights)
{
    return std::make_unique<TDeleteRowsRecord>(store, at, count, std::move(rows), std::move(heights));
}

std::unique_ptr<TUndoRecord> MakeDeleteColumnsRecord(
    int32_t at, int32_t count, std::vector<uint32_t> physical, std::vector<TSizeAxis::TRun> widths)
{
    return std::make_unique<TDeleteColumnsRecord>(at, count, std::move(physical), std::move(widths));
}

std::unique_ptr<TUndoRecord> MakeShiftInsertRecord(const TRect& rect, InsertDeleteMode mode)
{
    return std::make_unique<TShiftInsertRecord>(rect, mode);
}

std::unique_ptr<TUndoRecord> MakeShiftDeleteRecord(
    const TRect& rect, InsertDeleteMode mode, const TRect& savedRect, std::vector<std::string> saved)
{
    return std::make_unique<TShiftDeleteRecord>(rect, mode, savedRect, std::move(saved));
}

std::unique_ptr<TUndoRecord> MakeShiftUpRowsRecord(
    CellStore& store, int32_t at, std::vector<CellStore::TRowHandle> rows)
{
    return std::make_unique<TShiftUpRowsRecord>(store, at, std::move(rows));
}

// true selects columns in TSwapRecord, and MakeSwapRowsRecord passes false for rows.
std::unique_ptr<TUndoRecord> MakeSwapColumnsRecord(int32_t a, int32_t b)
{
    return std::make_unique<TSwapRecord>(true, a, b);
}

std::unique_ptr<TUndoRecord> MakeSwapRowsRecord(int32_t a, int32_t b)
{
    return std::make_unique<TSwapRecord>(false, a, b);
}

std::unique_ptr<TUndoRecord> MakePermuteRecord(const TRect& rect, std::vector<uint32_t> order, bool wholeRows)
{
    return std::make_unique<TPermuteRecord>(rect, std::move(order), wholeRows);
}

std::unique_ptr<TUndoRecord> MakeSizeRecord(
    bool columns, int64_t first, int64_t count, std::vector<TSizeAxis::TRun> before, std::vector<TSizeAxis::TRun> after)
{
    return std::make_unique<TSizeRecord>(columns, first, count, std::move(before), std::move(after));
}

// previous must be the store that was in data.Store before the clear; the first Undo swaps it back
// in.
std::unique_ptr<TUndoRecord> MakeClearAllRecord(std::unique_ptr<CellStore> previous)
{
    return std::make_unique<TClearAllRecord>(std::move(previous));
}
