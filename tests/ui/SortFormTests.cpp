// The Sort dialog: the columns it offers for a range, the enabling rules of the three keys, the keys
// it answers, and the dialog inside the editor frame's Sort command (range, frozen row, selection,
// one undo step).

#include "DialogTestSupport.h"
#include "sheet/Sheet.h"
#include "ui/forms/DialogHooks.h"
#include "ui/forms/SortForm.h"
#include "ui/frames/CommandMessages.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/SpreadSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Collects every item text of a combo box in order, the empty first item included, so a test can
// compare the whole offered list at once.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The dialog as the frame runs it, with the user's choices made by a script instead of a modal loop.
class TScriptedSortForm : public TSortForm
{
public:
    // The frame gets this form from SortKeySourceFactory, so the command's own code runs unchanged
    // and only the modal step is replaced.
    TScriptedSortForm(QWidget* owner, std::function<bool(TSortForm&)> script)
        : TSortForm(owner)
        , FScript(std::move(script))
    {
    }
    // The script's answer stands for the dialog's result: true acts as OK, false as Cancel.
    bool Execute() override { return FScript(*this); }

private:
    std::function<bool(TSortForm&)> FScript;
};

// A key's combo box and both of its radio buttons must share one enabled state; this checks that
// and answers the combo box's state.
bool KeyEnabled(const TSortForm& form, int index)
{
    const bool combo = form.SortBy(index)->isEnabled();
    EXPECT_EQ(form.Ascending(index)->isEnabled(), combo);
    EXPECT_EQ(form.Descending(index)->isEnabled(), combo);
    return combo;
}

class SortFormTest : public TDialogTest
{
protected:
    void TearDown() override
    {
        // The frame is destroyed before the base class's own teardown runs.
        FFrame.reset();
        TDialogTest::TearDown();
    }

    // Data in A1:D20: column A counts down from t to a, B is the row number, C and D derive from it.
    TEditorFrame& OpenDocument()
    {
        // Worked rows: row 0 gets A "t", B "1", C "0", D "d1"; row 19 gets A "a" ('t' - 19), B
        // "20", C "13" (133 mod 20), D "d20".
        FFrame = std::make_unique<TEditorFrame>();
        TSheet& sheet = FFrame->Sheet();
        for (int32_t row = 0; row < 20; ++row) {
            sheet.SetCell(0, row, std::string(1, char('t' - row)));
            sheet.SetCell(1, row, std::to_string(row + 1));
            sheet.SetCell(2, row, std::to_string((row * 7) % 20));
            sheet.SetCell(3, row, "d" + std::to_string(row + 1));
        }
        // Clearing the history keeps the filling out of the undo stack, so later undo counts see
        // only the sort.
        sheet.ClearHistory();
        return *FFrame;
    }

    // Sends the Sort command; script chooses the keys (answer: OK or Cancel).
    void Sort(std::function<bool(TSortForm&)> script)
    {
        // The factory is replaced on each call and holds its own copy of the script.
        FFrame->SortKeySourceFactory = [this, script](QWidget* owner) -> std::unique_ptr<ISortKeySource> {
            return std::make_unique<TScriptedSortForm>(owner, script);
        };
        // The tests read the sheet right after this call, so the command, dialog included, has
        // finished when Perform returns.
        FFrame->Perform(WM_SORT);
    }

    std::string Cell(int32_t column, int32_t row) const { return std::string(FFrame->Sheet().Cell(column, row)); }
    std::vector<std::string> Column(int32_t column) const
    {
        std::vector<std::string> values;
        // Twenty rows, matching what OpenDocument fills.
        for (int32_t row = 0; row < 20; ++row)
            values.push_back(Cell(column, row));
        return values;
    }

    std::unique_ptr<TEditorFrame> FFrame;
};

// ---- The dialog on its own ---------------------------------------------------------------------

TEST_F(SortFormTest, ConstructionDisablesTheSecondAndThirdKey)
{
    TSortForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Sort"));
    EXPECT_TRUE(KeyEnabled(form, 0));
    EXPECT_FALSE(KeyEnabled(form, 1));
    EXPECT_FALSE(KeyEnabled(form, 2));
    EXPECT_EQ(form.KeyCount(), 0);
    EXPECT_TRUE(form.OkButton()->isDefault());
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // a dialog border: fixed size

    // One row of captions per key; each access key is used only once across all three keys.
    const char* captions[][3] = { { "Sort &By", "&Ascending", "&Descending" },
        { "&Then By", "A&scending", "D&escending" }, { "Then B&y", "As&cending", "Desce&nding" } };
    for (int i = 0; i < TSortForm::KeyLimit; ++i) {
        const auto* label = form.findChild<QLabel*>(QStringLiteral("lblSortBy%1").arg(i + 1));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(captions[i][0]));
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->buddy(), form.SortBy(i));
        EXPECT_EQ(form.Ascending(i)->text(), QString::fromLatin1(captions[i][1]));
        EXPECT_EQ(form.Descending(i)->text(), QString::fromLatin1(captions[i][2]));
        EXPECT_TRUE(form.Ascending(i)->isChecked());
    }
}

TEST_F(SortFormTest, SetRangeOffersTheRangesColumnsAndChoosesTheFirst)
{
    TSortForm form;
    // Columns 25 to 27 are Z, AA and AB, so the list is the empty item followed by those three
    // names.
    form.SetRange(TRect { 25, 3, 27, 10 });
    const QStringList expected
        = { QString(), QStringLiteral("Column Z"), QStringLiteral("Column AA"), QStringLiteral("Column AB") };
    for (int i = 0; i < TSortForm::KeyLimit; ++i)
        EXPECT_EQ(Items(form.SortBy(i)), expected);
    EXPECT_EQ(form.SortBy(0)->currentText(), QStringLiteral("Column Z"));
    // Key 1 now has a column, which opens key 2; key 3 stays closed because key 2 is still empty.
    EXPECT_TRUE(KeyEnabled(form, 1));
    EXPECT_FALSE(KeyEnabled(form, 2));
    EXPECT_EQ(form.KeyCount(), 1);
    // KeyColumn answers the sheet column, not the combo index.
    EXPECT_EQ(form.KeyColumn(0), 25);
    EXPECT_FALSE(form.KeyDescending(0));
}

TEST_F(SortFormTest, KeysFollowTheEnablingRules)
{
    TSortForm form;
    form.SetRange(TRect { 1, 0, 4, 9 }); // B..E
    // In the list for B..E, index 0 is empty and index 3 is D, which is sheet column 3.
    form.SortBy(1)->setCurrentIndex(3); // D
    form.Descending(1)->setChecked(true);
    EXPECT_TRUE(KeyEnabled(form, 2)); // key 2 has a column: key 3 opens
    form.SortBy(2)->setCurrentIndex(1); // B
    EXPECT_EQ(form.KeyCount(), 3);
    EXPECT_EQ(form.KeyColumn(1), 3);
    EXPECT_TRUE(form.KeyDescending(1));
    EXPECT_EQ(form.KeyColumn(2), 1);

    // Key 2 back to the empty item: key 3 closes, only key 1 counts.
    form.SortBy(1)->setCurrentIndex(0);
    EXPECT_FALSE(KeyEnabled(form, 2));
    EXPECT_EQ(form.KeyCount(), 1);

    // Key 1 empty: keys 2 and 3 close, nothing is sorted.
    form.SortBy(1)->setCurrentIndex(3);
    form.SortBy(0)->setCurrentIndex(0);
    EXPECT_FALSE(KeyEnabled(form, 1));
    EXPECT_FALSE(KeyEnabled(form, 2));
    EXPECT_EQ(form.KeyCount(), 0);

    // Enabled again, the keys come back with their choices.
    form.SortBy(0)->setCurrentIndex(2);
    // The choices of keys 2 and 3 survived being disabled; index 2 of key 1 is C, which is column
    // 2.
    EXPECT_EQ(form.KeyCount(), 3);
    EXPECT_EQ(form.KeyColumn(0), 2);
    EXPECT_TRUE(form.KeyDescending(1));
}

TEST_F(SortFormTest, AVeryWideRangeOffersALimitedList)
{
    TSortForm form;
    form.SetRange(TRect { 0, 0, TvtnSpreadSheet::MaxColumn, 5 });
    // The list is capped at MaxOfferedColumns names plus the empty item; since the range starts at
    // column 0, index MaxOfferedColumns means column MaxOfferedColumns - 1.
    EXPECT_EQ(form.SortBy(0)->count(), TSortForm::MaxOfferedColumns + 1);
    form.SortBy(0)->setCurrentIndex(TSortForm::MaxOfferedColumns);
    EXPECT_EQ(form.KeyColumn(0), TSortForm::MaxOfferedColumns - 1);
}

TEST_F(SortFormTest, HelpAsksForItsTopic)
{
    TSortForm form;
    // HelpContexts records each help topic asked for, so one click must leave exactly this
    // dialog's topic.
    QTest::mouseClick(form.HelpButton(), Qt::LeftButton);
    EXPECT_EQ(HelpContexts, std::vector<int>({ TSortForm::HelpContext }));
}

// ---- The Sort command --------------------------------------------------------------------------

TEST_F(SortFormTest, OneSelectedCellSortsTheUsedCellsByTheFirstColumn)
{
    OpenDocument();
    // A single active cell at C6: the range widens to the used cells A1:D20, the selection shows
    // that range while the dialog is open, and afterwards it returns to C6.
    FFrame->ActiveSpreadSheet()->SetActiveCell(2, 5);
    QStringList offered;
    TRect range;
    TRect shown;
    Sort([&](TSortForm& form) {
        offered = Items(form.SortBy(0));
        range = form.Range();
        shown = FFrame->ActiveSpreadSheet()->Selection();
        EXPECT_EQ(form.SortBy(0)->currentText(), QStringLiteral("Column A"));
        return true;
    });
    EXPECT_EQ(offered,
        QStringList({ QString(), QStringLiteral("Column A"), QStringLiteral("Column B"), QStringLiteral("Column C"),
            QStringLiteral("Column D") }));
    EXPECT_EQ(range, (TRect { 0, 0, 3, 19 }));
    EXPECT_EQ(shown, range);
    // Sorted ascending on A, "a" comes first; it came from row 20, whose B was "20", so B moved
    // with it.
    EXPECT_EQ(Cell(0, 0), "a");
    EXPECT_EQ(Cell(1, 0), "20"); // whole rows moved
    EXPECT_EQ(Cell(0, 19), "t");
    EXPECT_EQ(FFrame->ActiveSpreadSheet()->Selection(), (TRect { 2, 5, 2, 5 }));

    // One step undoes it all.
    EXPECT_EQ(FFrame->Sheet().UndoCount(), 1);
    // The whole sort is one undo step under this name, and undoing it brings back the starting
    // order.
    EXPECT_EQ(FFrame->Sheet().UndoName(), QStringLiteral("SortEx"));
    FFrame->Sheet().Undo();
    EXPECT_EQ(Cell(0, 0), "t");
    EXPECT_EQ(Cell(1, 19), "20");
}

TEST_F(SortFormTest, WithTheFirstRowFrozenTheSortStartsBelowIt)
{
    OpenDocument();
    // With the first row frozen, row 0 keeps "t"; rows 1 to 19 held "s" down to "a", and sorting
    // them gives "a" at row 1 and "s" at row 19.
    FFrame->SetFreezePane(true);
    FFrame->ActiveSpreadSheet()->SetActiveCell(0, 0);
    TRect range;
    Sort([&](TSortForm& form) {
        range = form.Range();
        return true;
    });
    EXPECT_EQ(range, (TRect { 0, 1, 3, 19 }));
    EXPECT_EQ(Cell(0, 0), "t"); // row 1 stays
    EXPECT_EQ(Cell(0, 1), "a");
    EXPECT_EQ(Cell(0, 19), "s");
}

TEST_F(SortFormTest, ASelectionSortsOnlyItsOwnCells)
{
    OpenDocument();
    const std::vector<std::string> columnA = Column(0);
    const std::vector<std::string> columnD = Column(3);
    // B3:C10 is columns 1 to 2 and rows 2 to 9; A and D, outside the selection, must not move.
    FFrame->ActiveSpreadSheet()->SetSelection(TRect { 1, 2, 2, 9 }, 1, 2); // B3:C10
    Sort([&](TSortForm& form) {
        // The offered list is the empty item, then B, then C, so index 2 is column C.
        form.SortBy(0)->setCurrentIndex(2); // Column C
        form.Descending(0)->setChecked(true);
        return true;
    });
    EXPECT_EQ(Column(0), columnA);
    EXPECT_EQ(Column(3), columnD);
    std::vector<int> sortedC;
    for (int32_t row = 2; row <= 9; ++row)
        sortedC.push_back(std::stoi(Cell(2, row)));
    EXPECT_TRUE(std::is_sorted(sortedC.rbegin(), sortedC.rend()));
    // Original C values next to the block: row 1 holds (1 * 7) mod 20 = 7 and row 10 holds 70 mod
    // 20 = 10.
    EXPECT_EQ(Cell(2, 1), "7"); // row 2 untouched
    EXPECT_EQ(Cell(2, 10), "10"); // row 11 untouched
    // B moved with C: every row still pairs B = n with C = (n - 1) * 7 mod 20.
    for (int32_t row = 2; row <= 9; ++row) {
        const int b = std::stoi(Cell(1, row));
        // Because whole rows of the selection move together, each B value still sits beside the C
        // value it was filled with.
        EXPECT_EQ(std::stoi(Cell(2, row)), ((b - 1) * 7) % 20) << "row " << row;
    }
    EXPECT_EQ(FFrame->ActiveSpreadSheet()->Selection(), (TRect { 1, 2, 2, 9 }));
}

TEST_F(SortFormTest, AnEmptyFirstKeyOrCancelChangesNothing)
{
    OpenDocument();
    const std::vector<std::string> before = Column(0);
    Sort([&](TSortForm& form) {
        // With the first key empty, KeyCount is 0, so even OK sorts nothing.
        form.SortBy(0)->setCurrentIndex(0);
        return true;
    });
    EXPECT_EQ(Column(0), before);
    Sort([&](TSortForm&) { return false; });
    EXPECT_EQ(Column(0), before);
    // Neither attempt left an undo step.
    EXPECT_FALSE(FFrame->Sheet().CanUndo());
}

TEST_F(SortFormTest, TheSecondKeyOrdersRowsThatTheFirstLeavesEqual)
{
    // Four rows with no setup call; the used cells A1:B4 become the range.
    FFrame = std::make_unique<TEditorFrame>();
    TSheet& sheet = FFrame->Sheet();
    const char* rows[][2] = { { "x", "2" }, { "y", "9" }, { "x", "1" }, { "y", "3" } };
    for (int32_t row = 0; row < 4; ++row) {
        sheet.SetCell(0, row, rows[row][0]);
        sheet.SetCell(1, row, rows[row][1]);
    }
    Sort([&](TSortForm& form) {
        // Descending on A puts the "y" rows first; key 2, B ascending, then orders each group: 3
        // before 9, 1 before 2.
        form.Descending(0)->setChecked(true);
        form.SortBy(1)->setCurrentIndex(2); // Column B, ascending
        return true;
    });
    std::vector<std::string> result;
    for (int32_t row = 0; row < 4; ++row)
        result.push_back(Cell(0, row) + Cell(1, row));
    EXPECT_EQ(result, (std::vector<std::string> { "y3", "y9", "x1", "x2" }));
}

TEST_F(SortFormTest, InstalledHooksGiveTheFrameTheseDialogs)
{
    TEditorFrame frame;
    InstallDialogHooks(frame);
    // The installed hooks set both the sort factory and the cell editor hook.
    ASSERT_TRUE(frame.SortKeySourceFactory);
    const std::unique_ptr<ISortKeySource> source = frame.SortKeySourceFactory(nullptr);
    // With no owner the factory still yields a real TSortForm.
    EXPECT_NE(dynamic_cast<TSortForm*>(source.get()), nullptr);
    EXPECT_TRUE(frame.CellEditorHook);
}

} // namespace
