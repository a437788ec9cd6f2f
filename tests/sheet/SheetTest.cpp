// TSheet: cells, undo steps (naming, nesting, empty steps, identical writes, suspension),
// exact undo and redo after each kind of operation, sizes and hidden states, signals.

#include "SheetTestUtil.h"

#include <gtest/gtest.h>

using namespace SheetTest;

namespace {

// A full 3-by-3 grid, so every cell starts non-empty.
constexpr const char* Grid = "a1,b1,c1|a2,b2,c2|a3,b3,c3";

TEST(Sheet, MissingCellsReadEmpty)
{
    TSheet sheet;
    EXPECT_EQ(sheet.Cell(0, 0), "");
    // A negative column reads empty as well.
    EXPECT_EQ(sheet.Cell(-1, 5), "");
    EXPECT_EQ(sheet.UsedColumnCount(), 0);
    EXPECT_EQ(sheet.UsedRowCount(), 0);
    EXPECT_EQ(sheet.StoredColumnExtent(), 0);
    EXPECT_EQ(sheet.StoredRowExtent(), 0);
}

TEST(Sheet, WriteOutsideAStepIsItsOwnStep)
{
    TSheet sheet;
    sheet.SetCell(2, 3, "x");
    EXPECT_EQ(sheet.Cell(2, 3), "x");
    // Used counts are the highest index plus one: column 2 gives 3 and row 3 gives 4.
    EXPECT_EQ(sheet.UsedColumnCount(), 3);
    EXPECT_EQ(sheet.UsedRowCount(), 4);
    EXPECT_EQ(sheet.UndoCount(), 1);
    EXPECT_EQ(sheet.UndoName(), "Edit cell");
    sheet.Undo();
    EXPECT_EQ(sheet.Cell(2, 3), "");
    // Undo takes the stored extents back to 0, so they follow the cells and not the largest extent
    // ever reached.
    EXPECT_EQ(sheet.StoredColumnExtent(), 0);
    EXPECT_EQ(sheet.StoredRowExtent(), 0);
    EXPECT_EQ(sheet.RedoName(), "Edit cell");
    sheet.Redo();
    EXPECT_EQ(sheet.Cell(2, 3), "x");
    EXPECT_EQ(sheet.StoredRowExtent(), 4);
}

TEST(Sheet, IdenticalWriteRecordsNothing)
{
    TSheet sheet;
    Fill(sheet, Grid, TFill::Packed);
    int cellSignals = 0;
    QObject::connect(&sheet, &TSheet::CellChanged, [&](int, int) { ++cellSignals; });
    // (1,1) already holds "b2", and (7,7) is empty and outside the grid. Neither write records a
    // step or signals, and the empty write does not grow the extent past 3.
    sheet.SetCell(1, 1, "b2");
    sheet.SetCell(7, 7, "");
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_EQ(cellSignals, 0);
    EXPECT_EQ(sheet.StoredColumnExtent(), 3);
    // Only the case differs, yet this counts as a change: one signal and one step.
    sheet.SetCell(1, 1, "B2");
    EXPECT_EQ(cellSignals, 1);
    EXPECT_EQ(sheet.UndoCount(), 1);
}

TEST(Sheet, NamedStepGroupsChangesAndNestedStartKeepsIt)
{
    TSheet sheet;
    Fill(sheet, Grid, TFill::Packed);
    const TSnapshot before = Snapshot(sheet);
    ASSERT_TRUE(sheet.StartUndoStep("ReplaceAll"));
    // A nested start returns false and leaves the outer step and its name in place. The hide and
    // the insert below join that same step.
    EXPECT_FALSE(sheet.StartUndoStep("Inner"));
    sheet.SetCell(0, 0, "x");
    sheet.SetCell(1, 2, "y");
    sheet.HideColumns(1, 1);
    sheet.InsertCells({ 0, 1, 0, 1 }, idmRows);
    sheet.StopUndoStep();
    EXPECT_EQ(sheet.UndoCount(), 1);
    EXPECT_EQ(sheet.UndoName(), "ReplaceAll");
    const TSnapshot after = Snapshot(sheet);
    sheet.Undo();
    EXPECT_EQ(Snapshot(sheet), before);
    sheet.Redo();
    EXPECT_EQ(Snapshot(sheet), after);
}

TEST(Sheet, EmptyStepLeavesNothing)
{
    TSheet sheet;
    Fill(sheet, Grid, TFill::Packed);
    int historySignals = 0;
    QObject::connect(&sheet, &TSheet::HistoryChanged, [&] { ++historySignals; });
    ASSERT_TRUE(sheet.StartUndoStep("ReplaceAll"));
    // Writing the value the cell already holds leaves the step empty, so the step is dropped
    // without a HistoryChanged signal.
    sheet.SetCell(0, 0, "a1");
    sheet.StopUndoStep();
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_EQ(historySignals, 0);
    sheet.StopUndoStep(); // no step open: nothing happens
    EXPECT_FALSE(sheet.CanUndo());
}

TEST(Sheet, SuspendedChangesAreNotRecordedAndSuspensionNests)
{
    TSheet sheet;
    // Suspension counts: two suspends need two resumes. While suspended, StartUndoStep returns
    // false and writes are not recorded.
    sheet.SuspendUndo();
    sheet.SuspendUndo();
    EXPECT_FALSE(sheet.StartUndoStep("Sort"));
    sheet.SetCell(0, 0, "a");
    sheet.ResumeUndo();
    EXPECT_TRUE(sheet.IsUndoSuspended());
    sheet.SetCell(0, 1, "b");
    sheet.ResumeUndo();
    EXPECT_FALSE(sheet.IsUndoSuspended());
    EXPECT_FALSE(sheet.CanUndo());
    // This is the first write after the last resume, and the only one recorded.
    sheet.SetCell(0, 2, "c");
    EXPECT_EQ(sheet.UndoCount(), 1);
    sheet.ResumeUndo(); // unbalanced resume is harmless
    EXPECT_FALSE(sheet.IsUndoSuspended());
}

TEST(Sheet, NewStepClearsRedoAndClearHistoryDropsAll)
{
    TSheet sheet;
    sheet.SetCell(0, 0, "a");
    sheet.SetCell(0, 0, "b");
    sheet.Undo();
    EXPECT_TRUE(sheet.CanRedo());
    // The new write drops the undone "b", which leaves two steps: "a" and "c".
    sheet.SetCell(1, 0, "c");
    EXPECT_FALSE(sheet.CanRedo());
    EXPECT_EQ(sheet.UndoCount(), 2);
    sheet.ClearHistory();
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_FALSE(sheet.CanRedo());
    // ClearHistory drops only the records. Cell (0,0) keeps "a" because "b" was undone.
    EXPECT_EQ(sheet.Cell(0, 0), "a");
    EXPECT_EQ(sheet.Cell(1, 0), "c");
    EXPECT_EQ(sheet.UndoName(), "");
}

TEST(Sheet, UndoClosesAnOpenStepFirst)
{
    TSheet sheet;
    ASSERT_TRUE(sheet.StartUndoStep("Paste"));
    sheet.SetCell(0, 0, "a");
    // Undo first closes the open "Paste" step and then undoes it, so the step moves to the redo
    // side under its name.
    sheet.Undo();
    EXPECT_FALSE(sheet.IsUndoStepOpen());
    EXPECT_EQ(sheet.Cell(0, 0), "");
    EXPECT_EQ(sheet.RedoName(), "Paste");
}

// Each operation, applied as one step to a sheet prepared with sizes and hidden states, is undone
// to the exact state before and redone to the exact state after, several times over.
struct TOperationCase
{
    const char* Name;
    // Applies one operation to the sheet, as a single undo step.
    void (*Apply)(TSheet&);
};

const TOperationCase Operations[] = {
    { "SetCell", [](TSheet& s) { s.SetCell(1, 1, "new"); } },
    { "SetCellFarOut", [](TSheet& s) { s.SetCell(20, 30, "far"); } },
    { "ClearCell", [](TSheet& s) { s.SetCell(2, 2, ""); } },
    { "InsertRows",
        [](TSheet& s) {
            s.InsertCells({ 0, 1, 0, 2 }, idmRows);
        } },
    { "DeleteRows",
        [](TSheet& s) {
            s.DeleteCells({ 0, 0, 0, 1 }, idmRows);
        } },
    { "InsertColumns",
        [](TSheet& s) {
            s.InsertCells({ 0, 0, 1, 0 }, idmColumns);
        } },
    { "DeleteColumns",
        [](TSheet& s) {
            s.DeleteCells({ 1, 0, 2, 0 }, idmColumns);
        } },
    { "ShiftRight",
        [](TSheet& s) {
            s.InsertCells({ 0, 0, 0, 1 }, idmShiftCol);
        } },
    { "ShiftLeft",
        [](TSheet& s) {
            s.DeleteCells({ 1, 1, 1, 2 }, idmShiftCol);
        } },
    { "ShiftDown",
        [](TSheet& s) {
            s.InsertCells({ 1, 0, 1, 0 }, idmShiftRow);
        } },
    { "ShiftUp",
        [](TSheet& s) {
            s.DeleteCells({ 0, 0, 1, 0 }, idmShiftRow);
        } },
    { "ShiftUpWholeRows",
        [](TSheet& s) {
            // The rect is six columns wide, twice the stored width, and covers only row 1.
            s.DeleteCells({ 0, 1, 5, 1 }, idmShiftRow);
        } },
    { "HideColumns", [](TSheet& s) { s.HideColumns(0, 1); } },
    { "ShowColumns", [](TSheet& s) { s.ShowColumns(0, 10); } },
    { "HideRows", [](TSheet& s) { s.HideRows(1, 2); } },
    { "ShowRows", [](TSheet& s) { s.ShowRows(0, 1000); } },
    { "SwapColumns", [](TSheet& s) { s.SwapColumns(0, 2); } },
    { "SwapRows", [](TSheet& s) { s.SwapRows(0, 2); } },
    { "PermuteWholeRows",
        [](TSheet& s) {
            // One index for each of the three rows of the rect.
            const uint32_t order[] = { 2, 0, 1 };
            s.PermuteRows({ 0, 0, 2, 2 }, order);
        } },
    { "PermuteCells",
        [](TSheet& s) {
            // The rect is column 1 only, so only the cells of rows 1 and 2 in that column are
            // permuted, not whole rows.
            const uint32_t order[] = { 1, 0 };
            s.PermuteRows({ 1, 1, 1, 2 }, order);
        } },
    { "ClearAll", [](TSheet& s) { s.ClearAll(); } },
    { "WidthsInsideAStep",
        [](TSheet& s) {
            // This start is the outermost one, so it opens "Fit" and both size changes, including
            // a height of 0, land in that step.
            s.StartUndoStep("Fit");
            s.SetColumnWidth(0, 300);
            s.SetRowHeight(2, 0);
            s.StopUndoStep();
        } },
    { "SeveralKindsInOneStep",
        [](TSheet& s) {
            s.StartUndoStep("Mixed");
            s.DeleteCells({ 0, 0, 0, 0 }, idmRows);
            s.SetCell(3, 3, "z");
            s.SwapColumns(0, 1);
            s.InsertCells({ 1, 0, 1, 0 }, idmColumns);
            s.HideRows(0, 0);
            s.DeleteCells({ 0, 1, 0, 1 }, idmShiftCol);
            s.StopUndoStep();
        } },
};

// Runs every operation against each of the three ways Fill can load the grid.
class UndoRedoTest : public ::testing::TestWithParam<std::tuple<TOperationCase, TFill>>
{
};

TEST_P(UndoRedoTest, RestoresTheExactPreviousState)
{
    const auto& [op, fill] = GetParam();
    TSheet sheet;
    Fill(sheet, Grid, fill);
    sheet.SetColumnWidth(1, 120);
    sheet.SetRowHeight(0, 30);
    sheet.SuspendUndo();
    sheet.HideColumns(2, 2);
    sheet.HideRows(2, 2);
    sheet.ResumeUndo();
    const TSnapshot before = Snapshot(sheet);

    op.Apply(sheet);
    const TSnapshot after = Snapshot(sheet);
    // Every operation must change the prepared sheet. For example, ShowColumns shows the hidden
    // column 2; otherwise the undo checks would prove nothing.
    ASSERT_NE(after, before);
    ASSERT_EQ(sheet.UndoCount(), 1);
    // Three rounds check that undo and redo records still work after they have been used once.
    for (int round = 0; round < 3; ++round) {
        sheet.Undo();
        ASSERT_EQ(Snapshot(sheet), before) << "round " << round;
        sheet.Redo();
        ASSERT_EQ(Snapshot(sheet), after) << "round " << round;
    }
    sheet.ClearHistory(); // releases what the records hold
    EXPECT_EQ(Snapshot(sheet), after);
}

std::string OperationName(const ::testing::TestParamInfo<std::tuple<TOperationCase, TFill>>& info)
{
    // This list is indexed by the TFill value taken as an integer.
    static const char* fills[] = { "Packed", "Written", "Remapped" };
    return std::string(std::get<0>(info.param).Name) + "_" + fills[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Operations, UndoRedoTest,
    ::testing::Combine(
        ::testing::ValuesIn(Operations), ::testing::Values(TFill::Packed, TFill::Written, TFill::Remapped)),
    OperationName);

TEST(Sheet, LongHistoryUndoesBackToTheStart)
{
    TSheet sheet;
    Fill(sheet, "a,b,c,d|e,f,g,h|i,j,k,l|m,n,o,p", TFill::Packed);
    std::vector<TSnapshot> states { Snapshot(sheet) };
    for (int i = 0; i < 40; ++i) {
        // The 40 steps cycle through eight kinds of operation, each run five times with indices
        // taken from i.
        switch (i % 8) {
        case 0:
            sheet.SetCell(i % 5, i % 3, "v" + std::to_string(i));
            break;
        case 1:
            sheet.DeleteCells({ 0, i % 3, 0, i % 3 }, idmRows);
            break;
        case 2:
            sheet.InsertCells({ i % 4, 0, i % 4, 0 }, idmColumns);
            break;
        case 3:
            sheet.SwapRows(0, 1);
            break;
        case 4:
            sheet.DeleteCells({ 1, 0, 2, 1 }, idmShiftRow);
            break;
        case 5:
            sheet.InsertCells({ 1, 1, 1, 1 }, idmShiftCol);
            break;
        case 6:
            sheet.HideRows(i % 4, i % 4 + 1);
            break;
        default:
            sheet.DeleteCells({ 0, 0, 0, 0 }, idmColumns);
            break;
        }
        states.push_back(Snapshot(sheet));
    }
    // Starts one before the last state, because states.back() is the current state. Each undo must
    // land on the state recorded before that step. The loop ends early once nothing is left to
    // undo.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        if (!sheet.CanUndo())
            break;
        sheet.Undo();
        ASSERT_EQ(Snapshot(sheet), states[size_t(i)]) << "after undoing step " << i + 1;
    }
    // Redoing everything must bring the sheet back to the state after the 40th step.
    while (sheet.CanRedo())
        sheet.Redo();
    EXPECT_EQ(Snapshot(sheet), states.back());
}

TEST(Sheet, ClearAllWhileSuspendedDropsTheHistory)
{
    TSheet sheet;
    sheet.SetCell(0, 0, "a");
    sheet.SuspendUndo();
    sheet.ClearAll();
    sheet.ResumeUndo();
    // The earlier "a" step is gone too, not only the unrecorded ClearAll.
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_EQ(sheet.UsedRowCount(), 0);
    EXPECT_EQ(sheet.StoredRowExtent(), 0);
}

TEST(Sheet, InstallStoreReplacesCellsAndHistory)
{
    TSheet sheet;
    sheet.SetCell(5, 5, "old");
    int contentSignals = 0;
    QObject::connect(&sheet, &TSheet::ContentChanged, [&] { ++contentSignals; });
    // Replaces both the cells and the history, and emits exactly one ContentChanged.
    sheet.InstallStore(PackedStore("x,y|z"));
    EXPECT_EQ(Dump(sheet), "x,y|z");
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_EQ(contentSignals, 1);
}

TEST(Sheet, BatchUpdateHoldsBulkSignalsUntilTheOutermostEnd)
{
    TSheet sheet;
    Fill(sheet, Grid, TFill::Packed);
    int content = 0;
    int layout = 0;
    QObject::connect(&sheet, &TSheet::ContentChanged, [&] { ++content; });
    QObject::connect(&sheet, &TSheet::LayoutChanged, [&] { ++layout; });
    sheet.BeginUpdate();
    sheet.BeginUpdate();
    // Inside the outer update, a row insert, a hide and a cell write emit no bulk signal. At the
    // outermost EndUpdate, each kind is emitted once.
    sheet.InsertCells({ 0, 0, 0, 0 }, idmRows);
    sheet.HideColumns(0, 0);
    sheet.SetCell(0, 0, "x");
    sheet.EndUpdate();
    EXPECT_EQ(content + layout, 0);
    sheet.EndUpdate();
    EXPECT_EQ(content, 1);
    EXPECT_EQ(layout, 1);
    sheet.EndUpdate(); // unbalanced end is harmless
    EXPECT_FALSE(sheet.IsUpdating());
}

TEST(Sheet, HistorySignalOnCommitUndoRedoAndClear)
{
    TSheet sheet;
    int history = 0;
    QObject::connect(&sheet, &TSheet::HistoryChanged, [&] { ++history; });
    // Each commit, undo, redo and clear signals once. The later undo with an empty history does
    // not.
    sheet.SetCell(0, 0, "a");
    EXPECT_EQ(history, 1);
    sheet.Undo();
    EXPECT_EQ(history, 2);
    sheet.Redo();
    EXPECT_EQ(history, 3);
    sheet.ClearHistory();
    EXPECT_EQ(history, 4);
    sheet.Undo(); // nothing to undo: no signal
    EXPECT_EQ(history, 4);
}

TEST(Sheet, HideRemembersSizesAndShowGivesThemBack)
{
    TSheet sheet;
    sheet.SetColumnWidth(1, 150);
    sheet.SetColumnWidth(2, 0); // set to 0 directly: hidden, shows with the default width
    // The hide remembers width 150. Column 0 was never sized, and column 2 was set to 0 directly,
    // so both show with the default width.
    sheet.HideColumns(0, 1);
    EXPECT_TRUE(sheet.IsColumnHidden(0));
    EXPECT_TRUE(sheet.IsColumnHidden(1));
    EXPECT_EQ(sheet.ColumnWidth(1), 0);
    EXPECT_EQ(sheet.UndoName(), "Hide columns");
    sheet.ShowColumns(0, 5);
    EXPECT_EQ(sheet.ColumnWidth(0), sheet.DefaultColumnWidth());
    EXPECT_EQ(sheet.ColumnWidth(1), 150);
    EXPECT_EQ(sheet.ColumnWidth(2), sheet.DefaultColumnWidth());
    EXPECT_EQ(sheet.UndoName(), "Show columns");
    EXPECT_EQ(sheet.UndoCount(), 2); // the width setters opened no step
}

TEST(Sheet, ShowingVisibleSizesRecordsNothing)
{
    TSheet sheet;
    // The rows are already visible, so nothing changes and no step is recorded.
    sheet.ShowRows(0, 100);
    EXPECT_FALSE(sheet.CanUndo());
}

TEST(Sheet, GeometryFollowsSizesAndHiddenStates)
{
    TSheet sheet;
    sheet.SetDefaultRowHeight(20);
    // Row 0 is 20 high and row 1 is 50, and rows 2 and 3 are hidden. Offsets are then 0, 20, 70,
    // 70, 70 and 90, so pixel 70 falls in row 4.
    sheet.SetRowHeight(1, 50);
    sheet.HideRows(2, 3);
    EXPECT_EQ(sheet.RowOffset(0), 0);
    EXPECT_EQ(sheet.RowOffset(2), 70);
    EXPECT_EQ(sheet.RowOffset(4), 70);
    EXPECT_EQ(sheet.RowOffset(5), 90);
    EXPECT_EQ(sheet.RowAt(0), 0);
    EXPECT_EQ(sheet.RowAt(69), 1);
    EXPECT_EQ(sheet.RowAt(70), 4);
    EXPECT_EQ(sheet.RowAt(-1), -1);
    // The probe 64*3+5 lands in column 3 only if columns 0 to 2 each have the default width of 64,
    // which is what this expectation requires.
    EXPECT_EQ(sheet.ColumnAt(64 * 3 + 5), 3);
}

TEST(Sheet, WidthsAreSixteenBit)
{
    TSheet sheet;
    // Widths above 65535 are clamped to 65535, and a negative width hides the column.
    sheet.SetColumnWidth(0, 100000);
    EXPECT_EQ(sheet.ColumnWidth(0), 65535);
    sheet.SetColumnWidth(0, -5);
    EXPECT_TRUE(sheet.IsColumnHidden(0));
}

TEST(Sheet, ReserveRaisesExtentsWithoutCells)
{
    TSheet sheet;
    // Reserve raises both extents without adding cells or an undo step, so the used counts stay 0.
    sheet.Reserve(5, 1000);
    EXPECT_EQ(sheet.StoredColumnExtent(), 5);
    EXPECT_EQ(sheet.StoredRowExtent(), 1000);
    EXPECT_EQ(sheet.UsedRowCount(), 0);
    EXPECT_FALSE(sheet.CanUndo());
}

} // namespace
