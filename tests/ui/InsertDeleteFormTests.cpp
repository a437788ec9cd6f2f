// TInsertDeleteForm shown modally and answered from a timer, as a user would: its captions for
// Insert and Delete, the preselected choice, Cancel and Escape, and the effect of every mode on a
// small sheet, through the form's functions and through the Insert... and Delete... commands.

#include "UiTestSupport.h"
#include "sheet/Sheet.h"
#include "ui/actions/CustomAction.h"
#include "ui/actions/EditActions.h"
#include "ui/forms/InsertDeleteForm.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/SpreadSheet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Runs answer on the form as soon as it shows modally; gives up (closing it) after a few seconds so
// that a form that never appears, or an answer that does not close it, fails the test instead of
// hanging it.
class TModalAnswer
{
public:
    // Polling starts at once, every 10 ms, before the caller enters Execute. The timer keeps
    // firing inside the modal loop, which is how the answer reaches a form that blocks the caller.
    explicit TModalAnswer(std::function<void(TInsertDeleteForm&)> answer)
        : FAnswer(std::move(answer))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this]() { Poll(); });
        FTimer.start(10);
    }
    bool Answered() const { return FAnswered; }

private:
    void Poll()
    {
        // The cast yields null for any modal widget that is not a TInsertDeleteForm, so other
        // dialogs are left alone.
        auto* form = qobject_cast<TInsertDeleteForm*>(QApplication::activeModalWidget());
        // FAnswered stops a second answer when the timer fires again before the first answer has
        // closed the form.
        if (form != nullptr && !FAnswered && form->isVisible()) {
            FAnswered = true;
            FAnswer(*form);
        } else if (++FTicks > 500 && form != nullptr) {
            form->reject();
        }
        // Once stopped, the timer never restarts, so each Execute needs its own TModalAnswer, as
        // every test here creates.
        if (FAnswered || FTicks > 500)
            FTimer.stop();
    }

    std::function<void(TInsertDeleteForm&)> FAnswer;
    QTimer FTimer;
    bool FAnswered = false;
    int FTicks = 0;
};

class InsertDeleteFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FGrid = std::make_unique<TvtnSpreadSheet>();
        FGrid->resize(600, 400);
        FGrid->show();
        FGrid->activateWindow();
        // Setup fails here if the grid never becomes the active window, instead of later focus
        // checks failing without a clear cause.
        ASSERT_TRUE(QTest::qWaitForWindowActive(FGrid.get()));
        // a1 b1 c1 / a2 b2 c2 / a3 b3 c3, with no history.
        Sheet().SuspendUndo();
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 3; ++column)
                Sheet().SetCell(column, row, std::string(1, char('a' + column)) + std::to_string(row + 1));
        Sheet().ResumeUndo();
    }

    TSheet& Sheet() { return *FGrid->Sheet(); }
    // The focus goes back to the grid's window once a modal form has closed.
    void FocusGrid()
    {
        FGrid->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FGrid.get()));
        FGrid->setFocus();
        QCoreApplication::processEvents();
        // Asserting the focus widget here fails the test at the point where focus did not return,
        // not later at a disabled action.
        ASSERT_EQ(QApplication::focusWidget(), FGrid.get());
    }

    // The first four rows and columns, "." for an empty cell, "|" between rows.
    std::string Cells()
    {
        std::string cells;
        for (int32_t row = 0; row < 4; ++row) {
            for (int32_t column = 0; column < 4; ++column) {
                // Reads a 4 by 4 block, one past the filled 3 by 3, so cells pushed into the
                // fourth column or row show up.
                const std::string text(Sheet().Cell(column, row));
                // Row 0 of the starting sheet gives "a1 b1 c1 ." and then "|", the start of
                // Original.
                cells += (text.empty() ? "." : text) + (column < 3 ? " " : "");
            }
            cells += row < 3 ? "|" : "";
        }
        return cells;
    }

    std::unique_ptr<TvtnSpreadSheet> FGrid;
};

// What Cells() returns right after SetUp: the filled 3 by 3 block with an empty fourth column and
// fourth row.
const char* const Original = "a1 b1 c1 .|a2 b2 c2 .|a3 b3 c3 .|. . . .";

// ---- The form ------------------------------------------------------------------------------------

struct TCaptions
{
    QString Title, Heading, ShiftColumn, ShiftRow, Row, Column, Ok, Cancel;
};

// Copies every caption while the form is showing, so the comparisons can run after Execute has
// returned.
TCaptions CaptionsOf(const TInsertDeleteForm& form)
{
    return TCaptions { form.windowTitle(), form.Heading()->text(), form.ShiftColumnChoice()->text(),
        form.ShiftRowChoice()->text(), form.RowChoice()->text(), form.ColumnChoice()->text(), form.OkButton()->text(),
        form.CancelButton()->text() };
}

TEST_F(InsertDeleteFormTest, CaptionsFollowTheCommand)
{
    struct TCase
    {
        bool Inserting;
        TCaptions Expected;
    };
    const TCase cases[] = {
        { true,
            { QStringLiteral("Insert"), QStringLiteral("Insert"), QStringLiteral("Shift cells r&ight"),
                QStringLiteral("Shift cells &down"), QStringLiteral("Entire &row"), QStringLiteral("Entire &column"),
                QStringLiteral("OK"), QStringLiteral("Cancel") } },
        { false,
            { QStringLiteral("Delete"), QStringLiteral("Delete"), QStringLiteral("Shift cells &left"),
                QStringLiteral("Shift cells &up"), QStringLiteral("Entire &row"), QStringLiteral("Entire &column"),
                QStringLiteral("OK"), QStringLiteral("Cancel") } },
    };
    // One form serves both cases, so its captions must follow each Execute argument instead of
    // keeping those of the first run.
    TInsertDeleteForm form(FGrid.get());
    for (const TCase& c : cases) {
        TCaptions shown;
        TModalAnswer answer([&](TInsertDeleteForm& f) {
            shown = CaptionsOf(f);
            f.CancelButton()->click();
        });
        // Cancel makes Execute return false.
        EXPECT_FALSE(form.Execute(c.Inserting));
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(shown.Title, c.Expected.Title);
        EXPECT_EQ(shown.Heading, c.Expected.Heading);
        EXPECT_EQ(shown.ShiftColumn, c.Expected.ShiftColumn);
        EXPECT_EQ(shown.ShiftRow, c.Expected.ShiftRow);
        EXPECT_EQ(shown.Row, c.Expected.Row);
        EXPECT_EQ(shown.Column, c.Expected.Column);
        EXPECT_EQ(shown.Ok, c.Expected.Ok);
        EXPECT_EQ(shown.Cancel, c.Expected.Cancel);
    }
    // Not smaller than designed, and nothing clipped.
    EXPECT_GE(form.width(), TInsertDeleteForm::DesignWidth);
    EXPECT_GE(form.height(), TInsertDeleteForm::DesignHeight);
    EXPECT_GE(form.width(), form.sizeHint().width());
}

TEST_F(InsertDeleteFormTest, EntireRowIsPreselectedEachTime)
{
    // The first run leaves Entire column checked, yet the second run must again start on Entire
    // row, so the form resets its choice on every Execute.
    TInsertDeleteForm form(FGrid.get());
    bool rowChecked = false;
    {
        TModalAnswer answer([&](TInsertDeleteForm& f) {
            rowChecked = f.RowChoice()->isChecked();
            f.ColumnChoice()->setChecked(true);
            f.OkButton()->click();
        });
        ASSERT_TRUE(form.Execute(true));
        EXPECT_TRUE(rowChecked);
        // Mode() is read after Execute returns and reflects the choice checked when OK was
        // pressed.
        EXPECT_EQ(form.Mode(), idmColumns);
    }
    rowChecked = false;
    TModalAnswer answer([&](TInsertDeleteForm& f) {
        rowChecked = f.RowChoice()->isChecked();
        f.OkButton()->click();
    });
    ASSERT_TRUE(form.Execute(false));
    EXPECT_TRUE(rowChecked);
    EXPECT_EQ(form.Mode(), idmRows);
}

TEST_F(InsertDeleteFormTest, AccessKeysPickTheChoices)
{
    TInsertDeleteForm form(FGrid.get());
    TModalAnswer answer([](TInsertDeleteForm& f) {
        // Alt+L is the access key of "Shift cells &left", a caption shown only for Delete, hence
        // Execute(false) below.
        QTest::keyClick(&f, Qt::Key_L, Qt::AltModifier);
        // A button's access key clicks it after a short press animation.
        if (QTest::qWaitFor([&]() { return f.ShiftColumnChoice()->isChecked(); }, 2000))
            f.OkButton()->click();
        else
            f.reject();
    });
    ASSERT_TRUE(form.Execute(false));
    EXPECT_EQ(form.Mode(), idmShiftCol);
}

// ---- Each mode's effect --------------------------------------------------------------------------

struct TModeCase
{
    const char* Name;
    bool Inserting;
    const char* Choice; // object name of the radio button
    InsertDeleteMode Mode;
    const char* Expected;
};

// Adds a TModeCase parameter to the sheet fixture, so both TEST_P bodies run once for each of the
// eight cases.
class InsertDeleteModes : public InsertDeleteFormTest, public ::testing::WithParamInterface<TModeCase>
{
};

// B2 selected: every mode inserts or deletes there, as one undo step that restores the sheet, and
// the history change is reported.
TEST_P(InsertDeleteModes, ApplyAtTheSelection)
{
    const TModeCase& c = GetParam();
    // With all four bounds at 1, the selection is the single cell at column 1, row 1, which is B2.
    FGrid->SetSelection(TRect { 1, 1, 1, 1 });
    QSignalSpy history(&Sheet(), &TSheet::HistoryChanged);
    TModalAnswer answer([&](TInsertDeleteForm& f) {
        // The radio button is found by object name, so each case's Choice must match a name the
        // form uses.
        auto* choice = f.findChild<QRadioButton*>(QLatin1String(c.Choice));
        ASSERT_NE(choice, nullptr);
        choice->setChecked(true);
        f.OkButton()->click();
    });
    ASSERT_TRUE(ExecuteInsertDelete(*FGrid, c.Inserting));
    EXPECT_EQ(Cells(), c.Expected);
    // Whatever the mode, exactly one undo step is recorded, named after the command, and a single
    // Undo brings back Original.
    EXPECT_EQ(Sheet().UndoCount(), 1);
    EXPECT_EQ(Sheet().UndoName(), c.Inserting ? QStringLiteral("Insert cells") : QStringLiteral("Delete cells"));
    EXPECT_GE(history.count(), 1);
    Sheet().Undo();
    EXPECT_EQ(Cells(), Original);
}

TEST_P(InsertDeleteModes, DeriveTheModeFromTheCheckedChoice)
{
    const TModeCase& c = GetParam();
    TInsertDeleteForm form(FGrid.get());
    TModalAnswer answer([&](TInsertDeleteForm& f) {
        // Checks only the mapping from the checked button to Mode(); the sheet is not touched.
        f.findChild<QRadioButton*>(QLatin1String(c.Choice))->setChecked(true);
        f.OkButton()->click();
    });
    ASSERT_TRUE(form.Execute(c.Inserting));
    EXPECT_EQ(form.Mode(), c.Mode);
}

// Example, InsertShiftDown at B2: b2 and b3 move down one row, so B2 empties, b2 goes to B3 and b3
// to B4, while columns A and C stay put.
INSTANTIATE_TEST_SUITE_P(InsertDelete, InsertDeleteModes,
    ::testing::Values(
        TModeCase { "InsertShiftRight", true, "rbShiftCol", idmShiftCol, "a1 b1 c1 .|a2 . b2 c2|a3 b3 c3 .|. . . ." },
        TModeCase { "InsertShiftDown", true, "rbShiftRw", idmShiftRow, "a1 b1 c1 .|a2 . c2 .|a3 b2 c3 .|. b3 . ." },
        TModeCase { "InsertEntireRow", true, "rbRw", idmRows, "a1 b1 c1 .|. . . .|a2 b2 c2 .|a3 b3 c3 ." },
        TModeCase { "InsertEntireColumn", true, "rbCol", idmColumns, "a1 . b1 c1|a2 . b2 c2|a3 . b3 c3|. . . ." },
        TModeCase { "DeleteShiftLeft", false, "rbShiftCol", idmShiftCol, "a1 b1 c1 .|a2 c2 . .|a3 b3 c3 .|. . . ." },
        TModeCase { "DeleteShiftUp", false, "rbShiftRw", idmShiftRow, "a1 b1 c1 .|a2 b3 c2 .|a3 . c3 .|. . . ." },
        TModeCase { "DeleteEntireRow", false, "rbRw", idmRows, "a1 b1 c1 .|a3 b3 c3 .|. . . .|. . . ." },
        TModeCase { "DeleteEntireColumn", false, "rbCol", idmColumns, "a1 c1 . .|a2 c2 . .|a3 c3 . .|. . . ." }),
    [](const ::testing::TestParamInfo<TModeCase>& info) { return std::string(info.param.Name); });

// ---- Refusals ------------------------------------------------------------------------------------

// Cancel, Escape and closing the window change nothing and report nothing.
TEST_F(InsertDeleteFormTest, CancelLeavesTheSheetAndHistoryAlone)
{
    // Escape goes to a radio button inside the form, and close() on a modal dialog also ends it as
    // rejected.
    const std::pair<const char*, std::function<void(TInsertDeleteForm&)>> ways[] = {
        { "Cancel", [](TInsertDeleteForm& f) { f.CancelButton()->click(); } },
        { "Escape", [](TInsertDeleteForm& f) { QTest::keyClick(f.RowChoice(), Qt::Key_Escape); } },
        { "Close", [](TInsertDeleteForm& f) { f.close(); } },
    };
    FGrid->SetSelection(TRect { 1, 1, 1, 1 });
    for (const auto& [name, way] : ways) {
        for (bool inserting : { true, false }) {
            // A fresh spy for each round, so a signal from an earlier round is not counted here.
            QSignalSpy history(&Sheet(), &TSheet::HistoryChanged);
            // The same way handler serves both the Insert round and the Delete round.
            TModalAnswer answer(way);
            EXPECT_FALSE(ExecuteInsertDelete(*FGrid, inserting)) << name;
            EXPECT_TRUE(answer.Answered()) << name;
            EXPECT_EQ(Cells(), Original) << name;
            EXPECT_EQ(history.count(), 0) << name;
            // CanUndo being false also rules out an empty undo step recorded by the refusal.
            EXPECT_FALSE(Sheet().CanUndo()) << name;
        }
    }
}

// The selection that counts is the one current when OK is pressed.
TEST_F(InsertDeleteFormTest, UsesTheSelectionCurrentAtOk)
{
    FGrid->SetSelection(TRect { 1, 1, 1, 1 });
    TModalAnswer answer([&](TInsertDeleteForm& f) {
        // The selection moves to A3 while the form is open. Entire row, the preselected choice,
        // then deletes row 3 rather than row 2.
        FGrid->SetSelection(TRect { 0, 2, 0, 2 });
        f.OkButton()->click();
    });
    ASSERT_TRUE(ExecuteInsertDelete(*FGrid, false));
    EXPECT_EQ(Cells(), "a1 b1 c1 .|a2 b2 c2 .|. . . .|. . . .");
}

// A save that starts while the form is open makes the grid read-only: OK then changes nothing.
TEST_F(InsertDeleteFormTest, GridTurnedReadOnlyMeanwhileIsLeftAlone)
{
    FGrid->SetSelection(TRect { 1, 1, 1, 1 });
    TModalAnswer answer([&](TInsertDeleteForm& f) {
        // Read-only is set after the form opened. OK still closes the form, but the sheet and its
        // history must stay untouched. The return value of Execute is not checked.
        FGrid->SetReadOnly(true);
        f.OkButton()->click();
    });
    ExecuteInsertDelete(*FGrid, true);
    EXPECT_EQ(Cells(), Original);
    EXPECT_FALSE(Sheet().CanUndo());
}

// ---- Through the commands ------------------------------------------------------------------------

TEST_F(InsertDeleteFormTest, InsertAndDeleteCommandsAskAndApply)
{
    // Both actions get a null parent, and unique_ptr owns them. FocusGrid runs first, so the grid
    // is the focus widget when the enabled state is checked.
    std::unique_ptr<TvtnCustomAction> insert(CreateEditAction(TEditCommand::Insert, nullptr));
    std::unique_ptr<TvtnCustomAction> remove(CreateEditAction(TEditCommand::Delete, nullptr));
    FocusGrid();
    ASSERT_TRUE(insert->isEnabled());
    ASSERT_TRUE(remove->isEnabled());
    // A1 selected, so the insert below works on column A.
    FGrid->SetSelection(TRect { 0, 0, 0, 0 });

    QString title;
    {
        TModalAnswer answer([&](TInsertDeleteForm& f) {
            title = f.windowTitle();
            f.ShiftRowChoice()->setChecked(true);
            f.OkButton()->click();
        });
        insert->trigger();
        EXPECT_TRUE(answer.Answered());
    }
    // The modal form took activation away, so the grid is made active and focused again before the
    // next command.
    FocusGrid();
    EXPECT_EQ(title, QStringLiteral("Insert"));
    // Shift down at A1: a1, a2 and a3 each move down one row, so A1 empties and a3 reaches the
    // fourth row.
    EXPECT_EQ(Cells(), ". b1 c1 .|a1 b2 c2 .|a2 b3 c3 .|a3 . . .");

    {
        TModalAnswer answer([&](TInsertDeleteForm& f) {
            title = f.windowTitle();
            f.CancelButton()->click();
        });
        remove->trigger();
        EXPECT_TRUE(answer.Answered());
    }
    FocusGrid();
    EXPECT_EQ(title, QStringLiteral("Delete"));
    // The cancelled Delete left the cells as the insert made them and the single undo step from
    // that insert.
    EXPECT_EQ(Cells(), ". b1 c1 .|a1 b2 c2 .|a2 b3 c3 .|a3 . . .");
    EXPECT_EQ(Sheet().UndoCount(), 1);

    {
        TModalAnswer answer([](TInsertDeleteForm& f) { f.OkButton()->click(); }); // Entire row
        remove->trigger();
        EXPECT_TRUE(answer.Answered());
    }
    // With A1 selected, deleting the entire row lifts every row by one, and the history grows to
    // two steps.
    EXPECT_EQ(Cells(), "a1 b2 c2 .|a2 b3 c3 .|a3 . . .|. . . .");
    EXPECT_EQ(Sheet().UndoCount(), 2);
}

// ---- In an editor frame ---------------------------------------------------------------------------

class InsertDeleteInFrameTest : public TUiSettingsTest
{
};

// The commands report the history change themselves; the frame turns it into the modified flag.
// A cancelled Delete... leaves the flag as it was.
TEST_F(InsertDeleteInFrameTest, InsertRowsMarksTheDocumentModifiedAndCancelledDeleteDoesNot)
{
    TEditorFrame frame;
    frame.resize(600, 400);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    const auto document = Document(QStringLiteral("absent.csv"));
    frame.OpenFile(document, false); // a missing file: nothing loads, the grid stays
    ASSERT_EQ(frame.FileInfo(), document);
    // Undo is suspended while the two cells are filled, so the cancelled Delete below starts from
    // an empty history.
    frame.Sheet().SuspendUndo();
    frame.Sheet().SetCell(0, 0, "a1");
    frame.Sheet().SetCell(0, 1, "a2");
    frame.Sheet().ResumeUndo();
    TvtnSpreadSheet* grid = frame.ActiveSpreadSheet();
    grid->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), grid);

    frame.SetIsDirty(false); // start from a saved document
    ASSERT_FALSE(document->Modified());
    std::unique_ptr<TvtnCustomAction> remove(CreateEditAction(TEditCommand::Delete, nullptr));
    {
        // Cancel on the Delete form must leave the flag unset that SetIsDirty(false) just cleared.
        TModalAnswer answer([](TInsertDeleteForm& f) { f.CancelButton()->click(); });
        remove->trigger();
        ASSERT_TRUE(answer.Answered());
    }
    EXPECT_FALSE(document->Modified());
    EXPECT_EQ(frame.Sheet().Cell(0, 1), "a2");

    // The cancelled form took activation, so the frame and its grid are made active again before
    // the next command.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    grid->setFocus();
    QCoreApplication::processEvents();
    std::unique_ptr<TvtnCustomAction> insertRows(CreateEditAction(TEditCommand::InsertRows, nullptr));
    // A2 selected: the new row goes in at row 2, so a2 moves down to A3.
    grid->SetSelection(TRect { 0, 1, 0, 1 });
    insertRows->trigger();
    EXPECT_EQ(frame.Sheet().Cell(0, 2), "a2");
    EXPECT_TRUE(document->Modified());
}

} // namespace
