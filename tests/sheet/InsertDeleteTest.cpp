// InsertCells / DeleteCells in the four modes, on a small grid shown as text, over rows that are
// packed, written, or seen through a rearranged column map. Each case also checks that undo gives
// back the exact state before and redo the exact state after.

#include "SheetTestUtil.h"

#include <gtest/gtest.h>

using namespace SheetTest;

namespace {

// The sample sheet as text: rows are split by '|' and cells by ',', giving four rows of four
// cells, and every expected result below uses the same form.
constexpr const char* Grid = "a1,b1,c1,d1|a2,b2,c2,d2|a3,b3,c3,d3|a4,b4,c4,d4";

// One insert or delete. The rect reads as left, top, right and bottom, both ends inclusive: { 1,
// 1, 2, 2 } covers columns 1–2 of rows 1–2.
struct TInsertDeleteCase
{
    const char* Name;
    bool Insert;
    TRect Rect;
    InsertDeleteMode Mode;
    // Expected text of the sheet after the edit. Cases whose text equals Grid are edits lying
    // wholly past the stored cells.
    const char* After;
};

// "DeleteReversedRect" expects the same grid as "DeleteColumns", so corners given in either order
// cover the same cells.
const TInsertDeleteCase Cases[] = {
    { "InsertShiftRight", true, { 1, 1, 2, 2 }, idmShiftCol, "a1,b1,c1,d1|a2,,,b2,c2,d2|a3,,,b3,c3,d3|a4,b4,c4,d4" },
    { "InsertShiftDown", true, { 1, 1, 2, 2 }, idmShiftRow, "a1,b1,c1,d1|a2,,,d2|a3,,,d3|a4,b2,c2,d4|,b3,c3|,b4,c4" },
    { "InsertColumns", true, { 1, 1, 2, 2 }, idmColumns, "a1,,,b1,c1,d1|a2,,,b2,c2,d2|a3,,,b3,c3,d3|a4,,,b4,c4,d4" },
    { "InsertRows", true, { 1, 1, 2, 2 }, idmRows, "a1,b1,c1,d1|||a2,b2,c2,d2|a3,b3,c3,d3|a4,b4,c4,d4" },
    { "InsertShiftDownEveryColumn", true, { 0, 1, 3, 1 }, idmShiftRow,
        "a1,b1,c1,d1||a2,b2,c2,d2|a3,b3,c3,d3|a4,b4,c4,d4" },
    { "InsertShiftRightFromFirstColumn", true, { 0, 3, 0, 3 }, idmShiftCol,
        "a1,b1,c1,d1|a2,b2,c2,d2|a3,b3,c3,d3|,a4,b4,c4,d4" },
    { "InsertRowsPastTheData", true, { 0, 9, 0, 9 }, idmRows, Grid },
    { "InsertColumnsPastTheData", true, { 7, 0, 8, 0 }, idmColumns, Grid },
    { "InsertRowsAtTop", true, { 2, 0, 2, 0 }, idmRows, "|a1,b1,c1,d1|a2,b2,c2,d2|a3,b3,c3,d3|a4,b4,c4,d4" },
    { "DeleteShiftLeft", false, { 1, 1, 2, 2 }, idmShiftCol, "a1,b1,c1,d1|a2,d2|a3,d3|a4,b4,c4,d4" },
    { "DeleteShiftUp", false, { 1, 1, 2, 2 }, idmShiftRow, "a1,b1,c1,d1|a2,b4,c4,d2|a3,,,d3|a4,,,d4" },
    { "DeleteColumns", false, { 1, 1, 2, 2 }, idmColumns, "a1,d1|a2,d2|a3,d3|a4,d4" },
    { "DeleteRows", false, { 1, 1, 2, 2 }, idmRows, "a1,b1,c1,d1|a4,b4,c4,d4" },
    { "DeleteShiftUpEveryColumn", false, { 0, 1, 3, 1 }, idmShiftRow, "a1,b1,c1,d1|a3,b3,c3,d3|a4,b4,c4,d4" },
    { "DeleteShiftLeftPastTheEnd", false, { 2, 0, 10, 0 }, idmShiftCol, "a1,b1|a2,b2,c2,d2|a3,b3,c3,d3|a4,b4,c4,d4" },
    { "DeleteShiftUpPastTheEnd", false, { 3, 2, 3, 9 }, idmShiftRow, "a1,b1,c1,d1|a2,b2,c2,d2|a3,b3,c3|a4,b4,c4" },
    { "DeleteRowsPastTheData", false, { 0, 5, 0, 8 }, idmRows, Grid },
    { "DeleteColumnsPastTheData", false, { 6, 0, 9, 0 }, idmColumns, Grid },
    { "DeleteLastRows", false, { 0, 2, 0, 3 }, idmRows, "a1,b1,c1,d1|a2,b2,c2,d2" },
    { "DeleteEverything", false, { 0, 0, 3, 3 }, idmRows, "" },
    { "DeleteReversedRect", false, { 2, 2, 1, 1 }, idmColumns, "a1,d1|a2,d2|a3,d3|a4,d4" },
};

class InsertDeleteTest : public ::testing::TestWithParam<std::tuple<TInsertDeleteCase, TFill>>
{
};

TEST_P(InsertDeleteTest, GivesTheExpectedGridAndUndoesExactly)
{
    // Each case runs once for each TFill, so the same edit is checked over packed, written and
    // remapped rows.
    const auto& [c, fill] = GetParam();
    TSheet sheet;
    Fill(sheet, Grid, fill);
    const TSnapshot before = Snapshot(sheet);

    if (c.Insert)
        sheet.InsertCells(c.Rect, c.Mode);
    else
        sheet.DeleteCells(c.Rect, c.Mode);
    EXPECT_EQ(Dump(sheet), c.After);
    const TSnapshot after = Snapshot(sheet);

    // A result equal to Grid marks an edit outside the data. Such an edit must leave the snapshot
    // untouched and push no undo step.
    if (std::string(c.After) == Grid) {
        // Past the stored cells nothing changes, and nothing is recorded.
        EXPECT_EQ(after, before);
        EXPECT_FALSE(sheet.CanUndo());
        return;
    }
    ASSERT_TRUE(sheet.CanUndo());
    EXPECT_EQ(sheet.UndoName(), c.Insert ? "Insert cells" : "Delete cells");
    // Undo, redo, then undo again. This checks that redo rebuilds the exact after-state and that
    // the step still undoes cleanly a second time.
    sheet.Undo();
    EXPECT_EQ(Snapshot(sheet), before);
    sheet.Redo();
    EXPECT_EQ(Snapshot(sheet), after);
    sheet.Undo();
    EXPECT_EQ(Snapshot(sheet), before);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TInsertDeleteCase, TFill>>& info)
{
    static const char* fills[] = { "Packed", "Written", "Remapped" };
    // The fill's name is looked up by the TFill's integer value, giving names such as
    // "InsertRows_Written".
    return std::string(std::get<0>(info.param).Name) + "_" + fills[int(std::get<1>(info.param))];
}

// 21 cases times 3 fills gives 63 parameterized tests.
INSTANTIATE_TEST_SUITE_P(Modes, InsertDeleteTest,
    ::testing::Combine(::testing::ValuesIn(Cases), ::testing::Values(TFill::Packed, TFill::Written, TFill::Remapped)),
    CaseName);

// Whole-column and whole-row edits carry sizes along. Inserting one column at 1 moves column 3's
// width of 100 to column 4 and leaves a default width at 3. Deleting column 0 and row 0 moves both
// sizes back to index 3.
TEST(InsertDelete, WholeRowsAndColumnsCarryTheirSizes)
{
    TSheet sheet;
    Fill(sheet, Grid, TFill::Packed);
    sheet.SetColumnWidth(3, 100);
    sheet.SetRowHeight(3, 40);
    sheet.InsertCells({ 1, 1, 1, 1 }, idmColumns);
    sheet.InsertCells({ 1, 1, 1, 1 }, idmRows);
    EXPECT_EQ(sheet.ColumnWidth(4), 100);
    EXPECT_EQ(sheet.ColumnWidth(3), sheet.DefaultColumnWidth());
    EXPECT_EQ(sheet.RowHeight(4), 40);
    sheet.DeleteCells({ 0, 0, 0, 0 }, idmColumns);
    sheet.DeleteCells({ 0, 0, 0, 0 }, idmRows);
    EXPECT_EQ(sheet.ColumnWidth(3), 100);
    EXPECT_EQ(sheet.RowHeight(3), 40);
}

TEST(InsertDelete, ShiftingLeavesSizesInPlace)
{
    TSheet sheet;
    Fill(sheet, Grid, TFill::Packed);
    sheet.SetRowHeight(2, 40);
    // A shift-down across all four columns moves contents ("a2" goes to row 2) but not the height
    // set on row 2.
    sheet.InsertCells({ 0, 1, 3, 1 }, idmShiftRow);
    EXPECT_EQ(sheet.RowHeight(2), 40);
    EXPECT_EQ(sheet.Cell(0, 2), "a2");
}

TEST(InsertDelete, ExtentsFollowWholeRowAndColumnEdits)
{
    TSheet sheet;
    Fill(sheet, Grid, TFill::Packed);
    // Rows 0–2 are three inserted rows, so 4 + 3 = 7. The following delete covers rows 5–20, but
    // only rows 5 and 6 exist, which leaves 5.
    sheet.InsertCells({ 0, 0, 1, 2 }, idmRows);
    EXPECT_EQ(sheet.StoredRowExtent(), 7);
    sheet.DeleteCells({ 0, 5, 0, 20 }, idmRows);
    EXPECT_EQ(sheet.StoredRowExtent(), 5);
    sheet.DeleteCells({ 1, 0, 2, 0 }, idmColumns);
    EXPECT_EQ(sheet.StoredColumnExtent(), 2);
    EXPECT_EQ(sheet.UsedColumnCount(), 2);
}

} // namespace
