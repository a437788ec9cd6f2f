// The dialogs put into the main window with InstallDialogHooks: Find through the window's requests
// ("Not Found" reported back by the window, closing forgotten by it), Find Next from the menu with
// the dialog's text, Go To Cell and the frame's cell editor.

#include "MainFormTestSupport.h"
#include "core/SettingsKeys.h"
#include "sheet/Sheet.h"
#include "ui/forms/CellEditorForm.h"
#include "ui/forms/DialogHooks.h"
#include "ui/forms/DialogSupport.h"
#include "ui/forms/FindForm.h"
#include "ui/forms/GoToCellForm.h"
#include "ui/grid/SpreadSheet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

namespace {

// Routes the dialogs' message boxes into Messages for the length of each test. TearDown puts the
// previous handler back, so the recording does not outlive the test.
class DialogHooksTest : public TMainFormTest
{
protected:
    void SetUp() override
    {
        TMainFormTest::SetUp();
        // The handler is installed after the base SetUp and removed before the base TearDown, in
        // reverse order.
        FPreviousMessages = SetDialogMessageHandler(
            [this](QWidget*, QMessageBox::Icon, const QString& text) { Messages.push_back(text); });
    }
    void TearDown() override
    {
        SetDialogMessageHandler(FPreviousMessages);
        TMainFormTest::TearDown();
    }

    // A started window with the dialogs installed and column A of the untitled document filled.
    TEditorFrame& StartWithCells(const std::vector<std::string>& columnA)
    {
        TMainForm& form = StartForm();
        // Hooks are installed on the window and again on its active frame; the tests below use
        // commands from both.
        InstallDialogHooks(form);
        TEditorFrame* frame = form.ActiveFrame();
        EXPECT_NE(frame, nullptr);
        InstallDialogHooks(*frame);
        for (size_t row = 0; row < columnA.size(); ++row)
            frame->Sheet().SetCell(0, int32_t(row), columnA[row]);
        // The cursor starts at A1, the cell every search begins from.
        frame->SelectCell(0, 0);
        return *frame;
    }

    TFindForm* OpenFind()
    {
        Form().Action(QStringLiteral("actSearchFind"))->trigger();
        // This returns null if the action opened no find dialog; callers assert before using it.
        return qobject_cast<TFindForm*>(Form().FindDialog());
    }

    std::vector<QString> Messages;
    TDialogMessageHandler FPreviousMessages;
};

TEST_F(DialogHooksTest, FindWorksThroughTheMainWindow)
{
    TEditorFrame& frame = StartWithCells({ "red", "green", "red" });
    TFindForm* dialog = OpenFind();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), &Form());
    // Triggering Find again returns the dialog that is already open rather than creating a second
    // one.
    EXPECT_EQ(OpenFind(), dialog); // one instance

    // With wrap-around off, the second Find Next from row 2 finds nothing instead of going back to
    // row 0.
    dialog->WrapAround()->setChecked(false);
    dialog->FindWhat()->setEditText(QStringLiteral("red"));
    QPushButton* next = dialog->Button(QStringLiteral("btnFindNext"));
    next->click();
    EXPECT_EQ(Form().LastFindText(), QStringLiteral("red"));
    // Starting at A1 ("red"), the first match found is row 2. The search moves past the current
    // cell.
    EXPECT_EQ(frame.ActiveSpreadSheet()->ActiveRow(), 2);
    next->click();
    EXPECT_TRUE(dialog->NotFoundLabel()->isVisible()); // told by the main window

    dialog->Button(QStringLiteral("btnCountAll"))->click();
    // Column A holds "red" twice, at rows 0 and 2.
    EXPECT_EQ(Messages, std::vector<QString>({ QStringLiteral("2 occurrences found.") }));

    // The menu's Find Previous uses the dialog's text and never shows "Not Found" itself.
    dialog->ShowNotFound(false);
    Form().Action(QStringLiteral("actSearchFindPrevious"))->trigger();
    // Searching backwards from row 2 reaches the "red" at row 0.
    EXPECT_EQ(frame.ActiveSpreadSheet()->ActiveRow(), 0);
    Form().Action(QStringLiteral("actSearchFindPrevious"))->trigger();
    EXPECT_FALSE(dialog->NotFoundLabel()->isVisible());

    // The QPointer becomes null once the dialog is really deleted, which happens only when
    // deferred deletes are processed.
    const QPointer<TFindForm> guard(dialog);
    dialog->close();
    // The window forgets the dialog as soon as it closes, before the object itself is deleted.
    EXPECT_EQ(Form().FindDialog(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // Closing stores the dialog's position under its class key.
    EXPECT_NE(AppSettings().Bag().Value(FormKey(SKeyFindFormClass, SKeySuffixTop)), QString());
}

TEST_F(DialogHooksTest, GoToCellSendsTheCellToTheActiveFrame)
{
    TEditorFrame& frame = StartWithCells({ "a" });
    // Column 4, row 9 is selected so that the row can be shown to stay unchanged.
    frame.SelectCell(4, 9);
    TModalResponder responder;
    responder.Then([](QWidget* modal) {
        auto* form = qobject_cast<TGoToCellForm*>(modal);
        ASSERT_NE(form, nullptr);
        // Column letters count from A = 0, so "ab" is 26 + 1 = 27.
        QTest::keyClicks(form->ColumnBox(), QStringLiteral("ab"));
        form->OkButton()->click();
    });
    Form().Action(QStringLiteral("actSearchGotoCell"))->trigger();
    EXPECT_TRUE(responder.AllHandled());
    EXPECT_EQ(frame.ActiveSpreadSheet()->ActiveColumn(), 27);
    EXPECT_EQ(frame.ActiveSpreadSheet()->ActiveRow(), 9); // empty row box: the row stays
}

TEST_F(DialogHooksTest, CellEditorCommandEditsTheActiveCell)
{
    // The stored text uses CRLF line breaks.
    TEditorFrame& frame = StartWithCells({ "line 1\r\nline 2" });
    TModalResponder responder;
    QString caption;
    responder.Then([&caption](QWidget* modal) {
        auto* form = qobject_cast<TCellEditorForm*>(modal);
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        // Return adds a new line inside the memo.
        QTest::keyClick(form->Memo(), Qt::Key_Return);
        QTest::keyClicks(form->Memo(), QStringLiteral("line 3"));
        form->OkButton()->click();
    });
    Form().Action(QStringLiteral("actEditCellEditor"))->trigger();
    EXPECT_TRUE(responder.AllHandled());
    EXPECT_EQ(caption, QStringLiteral("Cell Editor: A1"));
    // The cell stores plain LF breaks, with the CR characters removed, and the frame's cell text
    // box shows the same.
    EXPECT_EQ(std::string(frame.Sheet().Cell(0, 0)), "line 1\nline 2\nline 3");
    EXPECT_EQ(frame.CellTextBox()->text(), QStringLiteral("line 1\nline 2\nline 3"));
}

} // namespace
