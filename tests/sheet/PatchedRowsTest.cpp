// Bulk writes (patched rows, fresh physical columns) against cell-by-cell writes (owned rows): the
// same operations on two sheets loaded alike must leave the same cells, used counts and extents
// after every step, and after undoing and redoing all of them.

#include "SheetTestUtil.h"
#include "sheet/SheetHelpers.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace SheetTest;

namespace {

// Six rows of up to four cells, separated by "|" and ",". Row 1 has an empty third cell, row 2 an
// empty fourth, row 3 is blank, and "a" stands in four cells, so clears, pastes and ReplaceAll
// meet empty, blank and duplicate cells.
constexpr std::string_view Grid = "a,b,c,d|e,f,,h|a,a,x,|,,,|i,j,k,l|a,m,n,o";

// Writes text into every cell of rect: as one writer, or cell by cell in one step.
void Write(TSheet& sheet, bool bulk, const TRect& rect, const std::string& text)
{
    // All cells go through one TCellWriter. It leaves scope at the return, so anything it does on
    // destruction is finished before Write returns.
    if (bulk) {
        TSheet::TCellWriter writer(sheet, QStringLiteral("Paste"));
        for (int32_t row = rect.Top; row <= rect.Bottom; ++row)
            for (int32_t col = rect.Left; col <= rect.Right; ++col)
                writer.Set(col, row, text);
        return;
    }
    // StartUndoStep returns false while a step is already open or undo is suspended. Only the call
    // that opened the step stops it, so writes made inside a caller's step join that step and do
    // not close it.
    const bool opened = sheet.StartUndoStep(QStringLiteral("Paste"));
    for (int32_t row = rect.Top; row <= rect.Bottom; ++row)
        for (int32_t col = rect.Left; col <= rect.Right; ++col)
            sheet.SetCell(col, row, text);
    if (opened)
        sheet.StopUndoStep();
}

// Clears rect as one ClearCells call, or by writing empty text into each cell inside one "Clear
// cells" step.
void Clear(TSheet& sheet, bool bulk, const TRect& rect)
{
    if (bulk) {
        sheet.ClearCells(rect);
        return;
    }
    const bool opened = sheet.StartUndoStep(QStringLiteral("Clear cells"));
    // Whole-column rects reach CellStore::MaxRows - 1, so the loops are clipped to the stored
    // extents. Cells beyond them already read empty, and writing "" over an empty cell records
    // nothing, so clipping leaves the result unchanged.
    const int32_t bottom = std::min(rect.Bottom, sheet.StoredRowExtent() - 1);
    const int32_t right = std::min(rect.Right, sheet.StoredColumnExtent() - 1);
    for (int32_t row = rect.Top; row <= bottom; ++row)
        for (int32_t col = rect.Left; col <= right; ++col)
            sheet.SetCell(col, row, {});
    if (opened)
        sheet.StopUndoStep();
}

// The used counts are read once, before any write. Both modes run inside the same "ReplaceAll"
// writer, so both sheets get the same step around the edits. Only the bulk mode routes the
// replacements through the writer; the other mode uses SetCell while the writer is open.
void Replace(TSheet& sheet, bool bulk, const std::string& find, const std::string& replacement)
{
    const int32_t rows = sheet.UsedRowCount();
    const int32_t columns = sheet.UsedColumnCount();
    TSheet::TCellWriter writer(sheet, QStringLiteral("ReplaceAll"));
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t col = 0; col < columns; ++col)
            if (sheet.Cell(col, row) == find) {
                if (bulk)
                    writer.Set(col, row, replacement);
                else
                    sheet.SetCell(col, row, replacement);
            }
}

using TStep = std::function<void(TSheet&, bool bulk)>;

// One parameter of the test: a name and the steps that are applied in turn to both sheets.
struct TCase
{
    // Used as the suffix of the generated test name and in failure output.
    const char* Name;
    // Each step gets the sheet and the mode flag. Steps that ignore the flag, such as inserts,
    // deletes and sorts, run identically on both sheets.
    std::vector<TStep> Steps;
    bool OnlyPatched; // the bulk sheet must end without owned rows
};

// Makes gtest print the case name instead of the struct's bytes when a case fails.
void PrintTo(const TCase& c, std::ostream* out)
{
    *out << c.Name;
}

const TCase Cases[] = {
    { "CellEdit", { [](TSheet& s, bool b) {
         Write(s, b, { 1, 1, 1, 1 }, "Z");
     } },
        true },
    { "WholeColumnClear", { [](TSheet& s, bool b) {
         // TRect takes Left, Top, Right, Bottom, so this is column 2 over every row the store
         // allows.
         Clear(s, b, { 2, 0, 2, CellStore::MaxRows - 1 });
     } },
        true },
    { "LastColumnsClearedWhole", { [](TSheet& s, bool b) {
         // Clears columns 2 and 3 and six columns past the stored four, over every row. Both
         // sheets must then agree on the narrower used width.
         Clear(s, b, { 2, 0, 9, CellStore::MaxRows - 1 });
     } },
        true },
    { "RectangleClear", { [](TSheet& s, bool b) {
         // Row 3 of this rectangle is already blank.
         Clear(s, b, { 1, 1, 2, 3 });
     } },
        true },
    { "TrailingRowsClear", { [](TSheet& s, bool b) {
         // Empties rows 4 and 5. With row 3 already blank, the rows after row 2 are all empty.
         Clear(s, b, { 0, 4, 3, 5 });
     } },
        true },
    { "TiledPastePastTheExtents", { [](TSheet& s, bool b) {
         // Reaches two columns and three rows past the 4-by-6 grid, so both extents grow.
         Write(s, b, { 0, 2, 5, 8 }, "p");
     } },
        true },
    { "ReplaceAll", { [](TSheet& s, bool b) { Replace(s, b, "a", "AAA"); } }, true },
    { "InsertAndDeleteColumnsAfterWrites",
        { [](TSheet& s, bool b) {
             // Writes "w" down column 1. The column insert and delete that follow take no mode
             // flag, so the later writes land on columns that have moved the same way on both
             // sheets.
             Write(s, b, { 1, 0, 1, 5 }, "w");
         },
            [](TSheet& s, bool) {
                s.InsertCells({ 1, 0, 1, 0 }, idmColumns);
            },
            [](TSheet& s, bool b) {
                Write(s, b, { 0, 1, 2, 2 }, "q");
            },
            [](TSheet& s, bool) {
                s.DeleteCells({ 2, 0, 2, 0 }, idmColumns);
            },
            [](TSheet& s, bool b) {
                Clear(s, b, { 1, 0, 1, CellStore::MaxRows - 1 });
            } },
        true },
    { "SortAfterWrites",
        { [](TSheet& s, bool b) {
             // Column 0 then holds "a", "0", "0", an empty cell, "i" and "a", so the sort has ties
             // and a blank to place.
             Write(s, b, { 0, 1, 0, 2 }, "0");
         },
            [](TSheet& s, bool b) {
                Clear(s, b, { 3, 0, 3, CellStore::MaxRows - 1 });
            },
            [](TSheet& s, bool) {
                const TSortKey keys[] = { { 0, false } };
                // The sort rect is read from the extents when the step runs, which is after the
                // column 3 clear.
                SortRange(s, keys, { 0, 0, s.StoredColumnExtent() - 1, s.StoredRowExtent() - 1 });
            },
            [](TSheet& s, bool b) {
                Write(s, b, { 2, 0, 2, 3 }, "s");
            } },
        true },
    { "ShiftsOverPatchedRows",
        { [](TSheet& s, bool b) {
             // Writes "v" into rows 0 to 3 in bulk. The two partial-row shifts below then move
             // cells inside those rows. This case does not require the bulk sheet to end without
             // owned rows.
             Write(s, b, { 0, 0, 1, 3 }, "v");
         },
            [](TSheet& s, bool) {
                s.DeleteCells({ 0, 1, 0, 2 }, idmShiftCol);
            },
            [](TSheet& s, bool) {
                s.InsertCells({ 1, 0, 1, 1 }, idmShiftRow);
            },
            [](TSheet& s, bool b) {
                Write(s, b, { 0, 0, 2, 4 }, "after");
            } },
        false },
    { "ChainsDeeperThanTheLimit",
        { [](TSheet& s, bool b) {
             // Seven steps write overlapping parts of rows 0 to 5, and column 0 twice. A row
             // therefore collects writes from several successive steps before the final clear.
             Write(s, b, { 0, 0, 0, 3 }, "1");
         },
            [](TSheet& s, bool b) {
                Write(s, b, { 1, 0, 1, 3 }, "2");
            },
            [](TSheet& s, bool b) {
                Write(s, b, { 0, 0, 0, 3 }, "3");
            },
            [](TSheet& s, bool b) {
                Write(s, b, { 2, 1, 2, 4 }, "4");
            },
            [](TSheet& s, bool b) {
                Write(s, b, { 3, 0, 3, 5 }, "5");
            },
            [](TSheet& s, bool b) {
                // Writes the whole of row 2, across all four columns.
                Write(s, b, { 0, 2, 3, 2 }, "6");
            },
            [](TSheet& s, bool b) {
                Clear(s, b, { 0, 0, 1, 2 });
            } },
        true },
    { "BulkOverOwnedRows",
        { [](TSheet& s, bool) { s.SetCell(0, 0, "owned"); },
            [](TSheet& s, bool b) {
                // Step one wrote row 0 through SetCell on both sheets, so this bulk write meets a
                // row that is already owned. For that reason the owned-row check is off for this
                // case.
                Write(s, b, { 1, 0, 2, 3 }, "bulk");
            },
            [](TSheet& s, bool b) { Replace(s, b, "owned", "x"); } },
        false },
};

// Empty fixture. It only binds the test to TCase parameters.
class PatchedRowsTest : public ::testing::TestWithParam<TCase>
{
};

TEST_P(PatchedRowsTest, MatchCellWritesThroughEditsUndoAndRedo)
{
    const TCase& c = GetParam();
    TSheet bulk;
    TSheet reference;
    Fill(bulk, Grid, TFill::Packed);
    Fill(reference, Grid, TFill::Packed);
    // states[0] is the loaded grid and states[i + 1] is the reference after step i. Only the
    // reference is snapshotted, so it is the expected state for every later check.
    std::vector<TSnapshot> states { Snapshot(reference) };
    for (size_t i = 0; i < c.Steps.size(); ++i) {
        c.Steps[i](bulk, true);
        c.Steps[i](reference, false);
        states.push_back(Snapshot(reference));
        // ASSERT stops at the first step where the two sheets differ, and reports which step it
        // was.
        ASSERT_EQ(Snapshot(bulk), states.back()) << "after step " << i;
    }
    if (c.OnlyPatched) {
        EXPECT_EQ(bulk.Store().OwnedRowCount(), 0);
    }
    // Without equal counts, the undo and redo loops below would compare steps that do not
    // correspond.
    ASSERT_EQ(bulk.UndoCount(), reference.UndoCount());
    // The i-- > 0 form runs i from size - 1 down to 0. After undoing step i, the bulk sheet must
    // match the state that came before that step.
    for (size_t i = c.Steps.size(); i-- > 0;) {
        bulk.Undo();
        EXPECT_EQ(Snapshot(bulk), states[i]) << "undo to " << i;
    }
    for (size_t i = 1; i <= c.Steps.size(); ++i) {
        bulk.Redo();
        EXPECT_EQ(Snapshot(bulk), states[i]) << "redo to " << i;
    }
    // Undo half of it and write anew: the redo side is dropped and its rows released.
    for (size_t i = 0; i < c.Steps.size() / 2; ++i)
        bulk.Undo();
    // Example with 5 steps: undoing 2 leaves states[3]. This write drops those two redo steps, and
    // undoing it must return to states[5 - 5/2], which is states[3].
    Write(bulk, true, { 0, 0, 0, 0 }, "new");
    EXPECT_EQ(bulk.Cell(0, 0), "new");
    bulk.Undo();
    EXPECT_EQ(Snapshot(bulk), states[c.Steps.size() - c.Steps.size() / 2]);
    // Clearing the history compacts the patches; the cells stay.
    bulk.Redo();
    // The redo re-applied the "new" write, which is the only step left on the redo side, so this
    // snapshot includes it. ClearHistory must keep exactly this state.
    const TSnapshot before = Snapshot(bulk);
    bulk.ClearHistory();
    EXPECT_EQ(Snapshot(bulk), before);
}

INSTANTIATE_TEST_SUITE_P(Operations, PatchedRowsTest, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

TEST(PatchedRows, CompactionDropsUnreachablePatchesAndKeepsTheCells)
{
    CellStore store;
    for (int32_t row = 0; row < 2000; ++row) {
        const std::string a = "a" + std::to_string(row);
        const std::string_view values[] = { a, "b", "c" };
        store.AppendPackedRow(values, row * 10, 10);
    }
    // Writes whose records are gone at once (as while undo is suspended): every write but the
    // last of a row leaves an unreachable patch.
    for (int round = 0; round < 10; ++round) {
        // Each round writes only the even rows, 1000 of them, into column round % 3. The record is
        // released at once.
        CellStore::TRowWrites writes;
        const std::string text = "round " + std::to_string(round) + " of rewriting";
        for (int32_t row = 0; row < 2000; row += 2) {
            const CellStore::TPatchValue values[] = { { uint32_t(round % 3), text } };
            store.WriteRow(writes, row, values);
        }
        store.ReleaseRowWrites(writes, true);
    }
    // The size and the cells are taken before compaction so that compaction can be checked to
    // change only the bytes.
    const int64_t bytes = store.PatchBytes();
    std::vector<std::string> cells;
    for (int32_t row = 0; row < 2000; ++row)
        for (int32_t col = 0; col < 3; ++col)
            cells.emplace_back(store.Cell(col, row));
    const int32_t usedRows = store.UsedRowCount();

    store.CompactPatches(true);
    // Ten rounds rewrote each even row, so most of the earlier bytes must be gone: fewer than a
    // third may remain.
    EXPECT_LT(store.PatchBytes() * 3, bytes);
    // 1000 is the count of even rows from 0 to 1998, the only rows written.
    EXPECT_EQ(store.PatchedRowCount(), 1000);
    size_t i = 0;
    for (int32_t row = 0; row < 2000; ++row)
        for (int32_t col = 0; col < 3; ++col)
            EXPECT_EQ(store.Cell(col, row), cells[i++]) << col << "," << row;
    EXPECT_EQ(store.UsedRowCount(), usedRows);
    // Row 0 was written, so it is no longer packed and has no file span. Row 1 was never written
    // and keeps its span of 1 * 10 = 10 with length 10.
    EXPECT_FALSE(store.IsRowPacked(0));
    EXPECT_TRUE(store.IsRowPacked(1));
    EXPECT_EQ(store.RowFileSpan(1), (CellStore::TFileSpan { 10, 10 }));
    EXPECT_EQ(store.RowFileSpan(0), std::nullopt);
}

TEST(PatchedRows, WideRowsAndLongValuesUseWideEntries)
{
    CellStore store;
    const std::string longText(70000, 'x');
    CellStore::TRowWrites writes;
    const CellStore::TPatchValue values[] = { { 1, "short" }, { 70000, longText } };
    // Reserve raises the column extent to 70001 first, so column 70000 is inside it. Both that
    // column index and the 70000-byte value are above 65535.
    store.Reserve(70001, 0);
    store.WriteRow(writes, 3, values);
    EXPECT_EQ(store.Cell(1, 3), "short");
    EXPECT_EQ(store.Cell(70000, 3), longText);
    // Column 2, between the two written columns, reads empty.
    EXPECT_EQ(store.Cell(2, 3), "");
    // The used counts are the last written index plus one: column 70000 gives 70001 and row 3
    // gives 4.
    EXPECT_EQ(store.UsedColumnCount(), 70001);
    EXPECT_EQ(store.UsedRowCount(), 4);
    // Undoing the only write leaves an empty store, so the used row count drops to 0.
    store.UndoRowWrites(writes);
    EXPECT_EQ(store.Cell(70000, 3), "");
    EXPECT_EQ(store.UsedRowCount(), 0);
}

} // namespace
