// The nine edit commands on a window holding a grid, two text boxes and a plain button: which
// command applies to which focused widget, their enabling rules, what they do, their undo steps, and
// how their states follow focus, clipboard, history and menus without being told.

#include "sheet/Sheet.h"
#include "ui/actions/CustomAction.h"
#include "ui/actions/EditActions.h"
#include "ui/grid/SpreadSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace {

using K = TEditCommand;

const TEditCommand AllCommands[]
    = { K::Cut, K::Copy, K::Paste, K::Undo, K::Redo, K::InsertRows, K::InsertColumns, K::Delete, K::Insert };

const char* CommandName(TEditCommand kind)
{
    switch (kind) {
    case K::Cut:
        return "Cut";
    case K::Copy:
        return "Copy";
    case K::Paste:
        return "Paste";
    case K::Undo:
        return "Undo";
    case K::Redo:
        return "Redo";
    case K::InsertRows:
        return "InsertRows";
    case K::InsertColumns:
        return "InsertColumns";
    case K::Delete:
        return "Delete";
    case K::Insert:
        return "Insert";
    }
    return "?";
}

class EditActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FWindow = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(FWindow.get());
        FBox = new QLineEdit(FWindow.get());
        FMemo = new QPlainTextEdit(FWindow.get());
        FButton = new QPushButton(QStringLiteral("Other"), FWindow.get());
        FGrid = new TvtnSpreadSheet(FWindow.get());
        layout->addWidget(FBox);
        layout->addWidget(FMemo);
        layout->addWidget(FButton);
        layout->addWidget(FGrid, 1);
        for (TEditCommand kind : AllCommands) {
            FActions[kind] = CreateEditAction(kind, FWindow.get());
            FWindow->addAction(FActions[kind]);
        }
        FWindow->resize(800, 600);
        FWindow->show();
        FWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
        QApplication::clipboard()->clear();
    }
    void TearDown() override { FWindow.reset(); }

    TvtnCustomAction& Action(TEditCommand kind) { return *FActions.at(kind); }
    TSheet& Sheet() { return *FGrid->Sheet(); }

    void Focus(QWidget* widget)
    {
        widget->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
    // Cells written without undo history, so that a test starts from a clean history.
    void Put(int32_t column, int32_t row, const std::string& text)
    {
        Sheet().SuspendUndo();
        Sheet().SetCell(column, row, text);
        Sheet().ResumeUndo();
    }
    std::string Get(int32_t column, int32_t row) { return std::string(Sheet().Cell(column, row)); }

    // The enabled commands by name, in table order: "Cut Copy Paste".
    std::string Enabled()
    {
        std::string names;
        for (TEditCommand kind : AllCommands) {
            if (Action(kind).isEnabled())
                names += (names.empty() ? "" : " ") + std::string(CommandName(kind));
        }
        return names;
    }

    std::unique_ptr<QWidget> FWindow;
    QLineEdit* FBox = nullptr;
    QPlainTextEdit* FMemo = nullptr;
    QPushButton* FButton = nullptr;
    TvtnSpreadSheet* FGrid = nullptr;
    std::map<TEditCommand, TvtnCustomAction*> FActions;
};

// ---- The commands as created -----------------------------------------------------------------------

struct TDefaultsCase
{
    TEditCommand Kind;
    const char* ClassName;
    const char* Caption;
    QKeySequence Shortcut;
    const char* ToolTip; // the short hint; empty when the class sets none
    const char* StatusTip;
};

TEST(EditActionFactory, EachCommandCarriesItsClassDefaults)
{
    const TDefaultsCase cases[] = {
        { K::Cut, "TvtnEditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), "Cut",
            "Cuts the selection and puts it on the Clipboard" },
        { K::Copy, "TvtnEditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "Copy",
            "Copies the selection and puts it on the Clipboard" },
        { K::Paste, "TvtnEditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "Paste",
            "Inserts Clipboard contents" },
        { K::Undo, "TvtnEditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "", "" },
        { K::Redo, "TvtnEditRedo", "&Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "", "" },
        { K::InsertRows, "TvtnInsertRows", "&Rows", QKeySequence(), "", "" },
        { K::InsertColumns, "TvtnInsertColumns", "&Columns", QKeySequence(), "", "" },
        { K::Delete, "TvtnEditDelete", "&Delete...", QKeySequence(), "", "" },
        { K::Insert, "TvtnEditInsert", "&Insert...", QKeySequence(), "", "" },
    };
    for (const TDefaultsCase& c : cases) {
        std::unique_ptr<TvtnCustomAction> action(CreateEditAction(c.Kind, nullptr));
        ASSERT_NE(action, nullptr) << c.ClassName;
        EXPECT_STREQ(action->metaObject()->className(), c.ClassName);
        EXPECT_EQ(EditCommandClassName(c.Kind), QLatin1String(c.ClassName));
        EXPECT_EQ(EditCommandFromClassName(QString::fromLatin1(c.ClassName)), c.Kind) << c.ClassName;
        EXPECT_EQ(action->text(), QLatin1String(c.Caption)) << c.ClassName;
        EXPECT_EQ(action->shortcut(), c.Shortcut) << c.ClassName;
        if (*c.ToolTip != '\0') {
            EXPECT_EQ(action->toolTip(), QLatin1String(c.ToolTip)) << c.ClassName;
            EXPECT_EQ(action->statusTip(), QLatin1String(c.StatusTip)) << c.ClassName;
        } else {
            EXPECT_TRUE(action->Hint().isEmpty()) << c.ClassName;
        }
        EXPECT_EQ(action->TargetControl(), nullptr) << c.ClassName;
    }
    EXPECT_FALSE(EditCommandFromClassName(u"TvtnEditSelectAll").has_value());
}

TEST(EditActionFactory, HintWithoutBarIsBothTips)
{
    std::unique_ptr<TvtnCustomAction> action(CreateEditAction(K::Undo, nullptr));
    action->SetHint(QStringLiteral("Undo the last change"));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Undo the last change"));
    EXPECT_EQ(action->statusTip(), QStringLiteral("Undo the last change"));
}

// ---- Enabling ------------------------------------------------------------------------------------

struct TTextBoxCase
{
    const char* Name;
    bool Selection;
    bool ReadOnly;
    bool ClipboardText;
    const char* Expected;
};

// On a text box only Cut, Copy and Paste apply; the sheet commands are disabled there even while
// the grid beside it has undo history.
TEST_F(EditActionsTest, TextBoxEnablingFollowsSelectionReadOnlyAndClipboard)
{
    const TTextBoxCase cases[] = {
        { "nothing", false, false, false, "" },
        { "clipboard", false, false, true, "Paste" },
        { "selection", true, false, false, "Cut Copy" },
        { "selection+clipboard", true, false, true, "Cut Copy Paste" },
        { "readonly+selection+clipboard", true, true, true, "Copy" },
        { "readonly+clipboard", false, true, true, "" },
    };
    Sheet().SetCell(0, 0, "change");
    ASSERT_TRUE(Sheet().CanUndo());
    FMemo->setPlainText(QStringLiteral("first line\nsecond"));
    for (QWidget* box : { static_cast<QWidget*>(FBox), static_cast<QWidget*>(FMemo) }) {
        for (const TTextBoxCase& c : cases) {
            FBox->setText(QStringLiteral("cell text"));
            FBox->setReadOnly(c.ReadOnly);
            FMemo->setReadOnly(c.ReadOnly);
            Focus(box);
            if (c.ClipboardText)
                QApplication::clipboard()->setText(QStringLiteral("clip"));
            else
                QApplication::clipboard()->clear();
            if (c.Selection) {
                FBox->setSelection(1, 3);
                FMemo->selectAll();
            } else {
                FBox->deselect();
                QTextCursor cursor = FMemo->textCursor();
                cursor.clearSelection();
                FMemo->setTextCursor(cursor);
            }
            // Nothing reports a box turning read-only; the menus refresh on showing.
            TvtnCustomAction::UpdateAll();
            EXPECT_EQ(Enabled(), c.Expected) << c.Name << " in " << box->metaObject()->className();
        }
    }
}

TEST_F(EditActionsTest, GridEnablesClipboardCommandsAndTheSheetCommands)
{
    QApplication::clipboard()->clear();
    Focus(FGrid);
    // Paste stays enabled on a grid with an empty clipboard; a fresh sheet has nothing to undo.
    EXPECT_EQ(Enabled(), "Cut Copy Paste InsertRows InsertColumns Delete Insert");
}

// A menu opened with Alt+letter takes the focus into the menu bar; the commands still work on the
// widget that had it.
TEST_F(EditActionsTest, MenuBarWithTheFocusStandsForThePreviousWidget)
{
    QApplication::clipboard()->clear();
    auto* bar = new QMenuBar(FWindow.get());
    bar->addMenu(QStringLiteral("&Edit"));
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->show();
    Focus(FGrid);
    bar->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), bar);
    EXPECT_EQ(Enabled(), "Cut Copy Paste InsertRows InsertColumns Delete Insert");
}

TEST_F(EditActionsTest, FocusOutsideTextBoxesAndGridsDisablesEverything)
{
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    Focus(FButton);
    EXPECT_EQ(Enabled(), "");
    FButton->clearFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(Enabled(), "");
    EXPECT_FALSE(Action(K::Copy).Execute());
}

// Undo is disabled on a fresh sheet and follows the history with no one refreshing it by hand.
TEST_F(EditActionsTest, UndoAndRedoFollowTheHistory)
{
    Put(0, 0, "loaded");
    Focus(FGrid);
    EXPECT_FALSE(Action(K::Undo).isEnabled());
    EXPECT_FALSE(Action(K::Redo).isEnabled());

    Sheet().SetCell(0, 0, "edited");
    EXPECT_TRUE(Action(K::Undo).isEnabled());
    EXPECT_FALSE(Action(K::Redo).isEnabled());

    Action(K::Undo).trigger();
    EXPECT_EQ(Get(0, 0), "loaded");
    EXPECT_FALSE(Action(K::Undo).isEnabled());
    EXPECT_TRUE(Action(K::Redo).isEnabled());

    Action(K::Redo).trigger();
    EXPECT_EQ(Get(0, 0), "edited");
    EXPECT_TRUE(Action(K::Undo).isEnabled());
    EXPECT_FALSE(Action(K::Redo).isEnabled());
}

TEST_F(EditActionsTest, FocusChangeMovesTheCommandsToTheNewTarget)
{
    Sheet().SetCell(0, 0, "edited");
    FBox->setText(QStringLiteral("text"));
    Focus(FGrid);
    EXPECT_TRUE(Action(K::Undo).isEnabled());
    Focus(FBox);
    EXPECT_FALSE(Action(K::Undo).isEnabled());
    EXPECT_FALSE(Action(K::Cut).isEnabled()); // focusing a line edit by code selects nothing
    Focus(FGrid);
    EXPECT_TRUE(Action(K::Undo).isEnabled());
    EXPECT_TRUE(Action(K::Cut).isEnabled());
}

TEST_F(EditActionsTest, ClipboardChangeRefreshesPaste)
{
    Focus(FBox);
    QApplication::clipboard()->clear();
    EXPECT_FALSE(Action(K::Paste).isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    EXPECT_TRUE(Action(K::Paste).isEnabled());
    QApplication::clipboard()->clear();
    EXPECT_FALSE(Action(K::Paste).isEnabled());
}

TEST_F(EditActionsTest, TextBoxSelectionChangeRefreshesCutAndCopy)
{
    FBox->setText(QStringLiteral("cell text"));
    Focus(FBox);
    FBox->deselect();
    EXPECT_FALSE(Action(K::Copy).isEnabled());
    FBox->setSelection(0, 4);
    EXPECT_TRUE(Action(K::Copy).isEnabled());
    EXPECT_TRUE(Action(K::Cut).isEnabled());
}

// A change that no signal reports (the frame making the grid read-only for a save) shows once a
// menu holding the commands opens.
TEST_F(EditActionsTest, OpeningAMenuRefreshesStaleStates)
{
    Focus(FGrid);
    ASSERT_TRUE(Action(K::Paste).isEnabled());
    FGrid->SetReadOnly(true);
    ASSERT_TRUE(Action(K::Paste).isEnabled()); // stale: nothing told the command
    QMenu menu;
    menu.addAction(&Action(K::Paste));
    menu.popup(FWindow->mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(Action(K::Paste).isEnabled());
    menu.close();
}

// The same change shows once the event loop has gone idle, before the next input is handled.
TEST_F(EditActionsTest, IdleEventLoopRefreshesStaleStates)
{
    Focus(FGrid);
    FGrid->SetReadOnly(true);
    ASSERT_TRUE(Action(K::InsertRows).isEnabled()); // stale
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(Action(K::InsertRows).isEnabled());
    FGrid->SetReadOnly(false);
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(Action(K::InsertRows).isEnabled());
}

// While its document loads or saves, the grid is read-only and a worker owns the cells: only Copy
// stays, and running a command anyway changes nothing.
TEST_F(EditActionsTest, ReadOnlyGridRefusesEveryChange)
{
    Put(0, 0, "a");
    Sheet().SetCell(1, 0, "b");
    Focus(FGrid);
    FGrid->SetReadOnly(true);
    TvtnCustomAction::UpdateAll();
    EXPECT_EQ(Enabled(), "Copy");
    for (TEditCommand kind : { K::Cut, K::Paste, K::Undo, K::InsertRows, K::InsertColumns })
        EXPECT_FALSE(Action(kind).Execute()) << CommandName(kind);
    EXPECT_EQ(Get(0, 0), "a");
    EXPECT_EQ(Get(1, 0), "b");

    // The same while the sheet is held in a batch update (a save worker is reading it).
    FGrid->SetReadOnly(false);
    Sheet().BeginUpdate();
    TvtnCustomAction::UpdateAll();
    EXPECT_EQ(Enabled(), "Copy");
    Sheet().EndUpdate();
    TvtnCustomAction::UpdateAll();
    EXPECT_EQ(Enabled(), "Cut Copy Paste Undo InsertRows InsertColumns Delete Insert");
}

// ---- What the commands do --------------------------------------------------------------------------

// With the focus in a text box, Copy copies the box's selected characters, not the grid's cells.
TEST_F(EditActionsTest, ClipboardCommandsOnATextBoxUseTheBoxSelection)
{
    Put(0, 0, "cell");
    FGrid->SetActiveCell(0, 0);
    FBox->setText(QStringLiteral("abcdef"));
    Focus(FBox);
    FBox->setSelection(1, 3);
    Action(K::Copy).trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bcd"));

    Action(K::Cut).trigger();
    EXPECT_EQ(FBox->text(), QStringLiteral("aef"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bcd"));
    EXPECT_FALSE(Action(K::Cut).isEnabled()); // the selection went with the cut

    FBox->setCursorPosition(3);
    Action(K::Paste).trigger();
    EXPECT_EQ(FBox->text(), QStringLiteral("aefbcd"));
    EXPECT_EQ(Get(0, 0), "cell");
    EXPECT_FALSE(Sheet().CanUndo());
}

// The grid's in-place editor is a text box too: Cut there cuts characters, and Undo does not
// reach the sheet.
TEST_F(EditActionsTest, InPlaceEditorIsATextBox)
{
    Put(0, 0, "cell");
    Sheet().SetCell(1, 1, "history");
    Focus(FGrid);
    FGrid->SetActiveCell(0, 0);
    ASSERT_TRUE(FGrid->StartEditing());
    QLineEdit* editor = FGrid->Editor();
    ASSERT_NE(editor, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), editor);
    editor->setSelection(0, 2);
    EXPECT_TRUE(Action(K::Cut).isEnabled());
    EXPECT_FALSE(Action(K::Undo).isEnabled());
    EXPECT_FALSE(Action(K::InsertRows).isEnabled());
    Action(K::Cut).trigger();
    EXPECT_EQ(editor->text(), QStringLiteral("ll"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ce"));
}

TEST_F(EditActionsTest, CutOnTheGridIsOneUndoStepThatUndoRestores)
{
    Put(1, 1, "b2");
    Put(2, 1, "c2");
    Put(1, 2, "b3");
    Put(2, 2, "c3");
    Focus(FGrid);
    FGrid->SetSelection(TRect { 1, 1, 2, 2 });
    Action(K::Cut).trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("b2\tc2\r\nb3\tc3\r\n"));
    for (auto [column, row] : { std::pair { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 } })
        EXPECT_EQ(Get(column, row), "") << column << "," << row;
    EXPECT_EQ(Sheet().UndoCount(), 1);
    EXPECT_EQ(Sheet().UndoName(), QStringLiteral("Cut cells"));

    Action(K::Undo).trigger();
    EXPECT_EQ(Get(1, 1), "b2");
    EXPECT_EQ(Get(2, 1), "c2");
    EXPECT_EQ(Get(1, 2), "b3");
    EXPECT_EQ(Get(2, 2), "c3");
    EXPECT_EQ(Sheet().RedoName(), QStringLiteral("Cut cells"));
}

TEST_F(EditActionsTest, CopyAndPasteOnTheGridTileTheSelection)
{
    Put(0, 0, "a");
    Put(1, 0, "b");
    Focus(FGrid);
    FGrid->SetSelection(TRect { 0, 0, 1, 0 });
    Action(K::Copy).trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\tb\r\n"));
    EXPECT_FALSE(Sheet().CanUndo());

    FGrid->SetSelection(TRect { 0, 2, 3, 3 });
    Action(K::Paste).trigger();
    for (int32_t row : { 2, 3 }) {
        EXPECT_EQ(Get(0, row) + Get(1, row) + Get(2, row) + Get(3, row), "abab") << row;
    }
    EXPECT_EQ(Sheet().UndoName(), QStringLiteral("Paste"));
}

struct TInsertCase
{
    TEditCommand Kind;
    TRect Selection;
    const char* Expected; // rows of the 3 x 3 sheet's first four rows and columns, "|" between rows
};

// Insert Rows and Insert Columns use the whole selection rectangle, one undo step each, and report
// the history change themselves.
TEST_F(EditActionsTest, InsertRowsAndColumnsInsertAtTheSelection)
{
    const TInsertCase cases[] = {
        { K::InsertRows, TRect { 1, 1, 1, 1 }, "a1 b1 c1 .|. . . .|a2 b2 c2 .|a3 b3 c3 ." },
        { K::InsertRows, TRect { 2, 0, 2, 1 }, ". . . .|. . . .|a1 b1 c1 .|a2 b2 c2 ." },
        { K::InsertColumns, TRect { 1, 2, 1, 2 }, "a1 . b1 c1|a2 . b2 c2|a3 . b3 c3|. . . ." },
        { K::InsertColumns, TRect { 0, 1, 1, 1 }, ". . a1 b1|. . a2 b2|. . a3 b3|. . . ." },
    };
    for (const TInsertCase& c : cases) {
        Sheet().ClearAll();
        Sheet().ClearHistory();
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 3; ++column)
                Put(column, row, std::string(1, char('a' + column)) + std::to_string(row + 1));
        Focus(FGrid);
        FGrid->SetSelection(c.Selection);
        QSignalSpy history(&Sheet(), &TSheet::HistoryChanged);
        Action(c.Kind).trigger();

        std::string cells;
        for (int32_t row = 0; row < 4; ++row) {
            for (int32_t column = 0; column < 4; ++column) {
                const std::string text = Get(column, row);
                cells += (text.empty() ? "." : text) + (column < 3 ? " " : "");
            }
            cells += row < 3 ? "|" : "";
        }
        EXPECT_EQ(cells, c.Expected) << CommandName(c.Kind);
        EXPECT_EQ(Sheet().UndoCount(), 1) << CommandName(c.Kind);
        EXPECT_EQ(Sheet().UndoName(), QStringLiteral("Insert cells")) << CommandName(c.Kind);
        EXPECT_GE(history.count(), 1) << CommandName(c.Kind);
    }
}

// The grid leaves the clipboard and undo keys to the window's commands, and a text box keeps them.
TEST_F(EditActionsTest, ShortcutsReachTheCommandsOnTheGridOnly)
{
    Put(0, 0, "a");
    QSignalSpy cut(&Action(K::Cut), &QAction::triggered);
    QSignalSpy undo(&Action(K::Undo), &QAction::triggered);
    Focus(FGrid);
    FGrid->SetActiveCell(0, 0);
    QTest::keyClick(FGrid, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cut.count(), 1);
    EXPECT_EQ(Get(0, 0), "");
    EXPECT_EQ(Sheet().UndoName(), QStringLiteral("Cut cells"));
    QTest::keyClick(FGrid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(Get(0, 0), "a");

    // Ctrl+C in the cell text box copies its characters; the box handles the key itself.
    QSignalSpy copy(&Action(K::Copy), &QAction::triggered);
    FBox->setText(QStringLiteral("typed"));
    Focus(FBox);
    FBox->setSelection(0, 4);
    QTest::keyClick(FBox, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("type"));
    EXPECT_EQ(copy.count(), 0);
}

// ---- A fixed target ------------------------------------------------------------------------------

TEST_F(EditActionsTest, FixedTargetAppliesWithoutFocusAndIsForgottenWhenDestroyed)
{
    Sheet().SetCell(0, 0, "edited");
    Focus(FBox);
    Action(K::Undo).SetTargetControl(FGrid);
    EXPECT_TRUE(Action(K::Undo).isEnabled());
    Action(K::Undo).trigger();
    EXPECT_EQ(Get(0, 0), "");

    // A fixed target that is neither a text box nor a grid: Cut, Copy and Paste keep their state,
    // the sheet commands are disabled.
    auto* other = new QPushButton(FWindow.get());
    for (TEditCommand kind : AllCommands)
        Action(kind).SetTargetControl(other);
    for (bool state : { true, false }) {
        for (TEditCommand kind : { K::Cut, K::Copy, K::Paste }) {
            Action(kind).setEnabled(state);
            Action(kind).Update();
            EXPECT_EQ(Action(kind).isEnabled(), state) << CommandName(kind);
        }
    }
    for (TEditCommand kind : { K::Undo, K::Redo, K::InsertRows, K::InsertColumns, K::Delete, K::Insert })
        EXPECT_FALSE(Action(kind).isEnabled()) << CommandName(kind);

    delete other;
    for (TEditCommand kind : AllCommands)
        EXPECT_EQ(Action(kind).TargetControl(), nullptr) << CommandName(kind);
    // Back to the focused widget: the grid, with a redo step waiting.
    Focus(FGrid);
    EXPECT_TRUE(Action(K::Redo).isEnabled());
}

} // namespace
