#pragma once

// The kinds of undo record TSheet makes, one factory per kind. Each record changes TSheetData
// directly when undone or redone; see UndoRecord.h for the contract.

#include "sheet/CellStore.h"
#include "sheet/SheetTypes.h"
#include "sheet/SizeAxis.h"
#include "sheet/UndoRecord.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A cell's text before and after a write.
std::unique_ptr<TUndoRecord> MakeCellRecord(int32_t col, int32_t row, std::string before, std::string after);

// Cells of many rows written as patched rows (CellStore::WriteRow): the record keeps the writes.
std::unique_ptr<TUndoRecord> MakeRowWritesRecord(CellStore& store, CellStore::TRowWrites writes);
// Whole columns cleared through the column map: (column, its physical column before the clear).
std::unique_ptr<TUndoRecord> MakeClearColumnsRecord(std::vector<std::pair<int32_t, uint32_t>> columns);

// Whole rows (columns) inserted at `at`: undo takes them out again.
std::unique_ptr<TUndoRecord> MakeInsertRowsRecord(int32_t at, int32_t count);
std::unique_ptr<TUndoRecord> MakeInsertColumnsRecord(int32_t at, int32_t count);

// Whole rows deleted at `at`: the record keeps the rows (handles of `store`) and their heights.
std::unique_ptr<TUndoRecord> MakeDeleteRowsRecord(CellStore& store, int32_t at, int32_t count,
    std::vector<CellStore::TRowHandle> rows, std::vector<TSizeAxis::TRun> heights);
// Whole columns deleted at `at`: the record keeps their physical columns and widths.
std::unique_ptr<TUndoRecord> MakeDeleteColumnsRecord(
    int32_t at, int32_t count, std::vector<uint32_t> physical, std::vector<TSizeAxis::TRun> widths);

// Cells shifted right or down to make room in rect (mode idmShiftCol or idmShiftRow).
std::unique_ptr<TUndoRecord> MakeShiftInsertRecord(const TRect& rect, InsertDeleteMode mode);
// Cells of rect deleted and the others shifted left or up to close the gap. `saved` holds the
// deleted texts row by row over `savedRect` (rect clipped to the stored extents).
std::unique_ptr<TUndoRecord> MakeShiftDeleteRecord(
    const TRect& rect, InsertDeleteMode mode, const TRect& savedRect, std::vector<std::string> saved);
// The same for an upward shift over every stored column, done on whole rows: the record keeps
// the rows taken out at `at`; as many empty rows were added at the end.
std::unique_ptr<TUndoRecord> MakeShiftUpRowsRecord(
    CellStore& store, int32_t at, std::vector<CellStore::TRowHandle> rows);

std::unique_ptr<TUndoRecord> MakeSwapColumnsRecord(int32_t a, int32_t b);
std::unique_ptr<TUndoRecord> MakeSwapRowsRecord(int32_t a, int32_t b);
// Rows of rect permuted: row Top + i received row Top + order[i] (whole rows or only the
// rectangle's cells).
std::unique_ptr<TUndoRecord> MakePermuteRecord(const TRect& rect, std::vector<uint32_t> order, bool wholeRows);

// Sizes of [first, first + count) on the column (or row) axis before and after a change.
std::unique_ptr<TUndoRecord> MakeSizeRecord(bool columns, int64_t first, int64_t count,
    std::vector<TSizeAxis::TRun> before, std::vector<TSizeAxis::TRun> after);

// Clear all: the record keeps the store that was cleared away.
std::unique_ptr<TUndoRecord> MakeClearAllRecord(std::unique_ptr<CellStore> previous);
