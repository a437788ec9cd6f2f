// The cell editor: line breaks in and out, Enter in the memo, word wrap, the caption, and the
// placement and word-wrap state stored however the dialog closes.

#include "DialogTestSupport.h"
#include "sheet/Sheet.h"
#include "ui/forms/CellEditorForm.h"
#include "ui/forms/DialogHooks.h"
#include "ui/frames/CommandMessages.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/SpreadSheet.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Keeps the open form in FForm, so each Open replaces the previous form. TearDown destroys the
// form before the base fixture's teardown runs.
class CellEditorFormTest : public TDialogTest
{
protected:
    // Execute without its modal loop: Prepare, then show.
    TCellEditorForm& Open(const QString& reference, const QString& text)
    {
        FForm = std::make_unique<TCellEditorForm>();
        FForm->Prepare(reference, text);
        FForm->show();
        // Waiting for exposure makes the later geometry checks and key clicks act on a window that
        // is really shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        return *FForm;
    }
    void TearDown() override
    {
        FForm.reset();
        TDialogTest::TearDown();
    }
    // Builds the same settings keys that SavedValue and Settings read and write for this form.
    QString Key(QLatin1StringView suffix) const { return FormKey(SKeyCellEditorFormClass, suffix); }

    std::unique_ptr<TCellEditorForm> FForm;
};

TEST_F(CellEditorFormTest, LineBreaksShowAsLinesAndComeBackAsLineFeeds)
{
    const struct
    {
        const char* Name;
        QString Text;
        int Lines;
        QString Returned;
    } cases[] = {
        { "LF", QStringLiteral("a\nb"), 2, QStringLiteral("a\nb") },
        { "CR LF", QStringLiteral("a\r\nb\r\n"), 3, QStringLiteral("a\nb\n") },
        { "lone CR", QStringLiteral("a\rb"), 2, QStringLiteral("a\nb") },
        { "mixed", QStringLiteral("1\r\n2\n3\r4"), 4, QStringLiteral("1\n2\n3\n4") },
        { "no break", QStringLiteral("  plain\ttext  "), 1, QStringLiteral("  plain\ttext  ") },
        { "empty", QString(), 1, QString() },
        // Kept as they are: a non-breaking space and a line separator inside a line.
        { "special spaces", QStringLiteral("a\u00A0b\u2028c"), 1, QStringLiteral("a\u00A0b\u2028c") },
    };
    for (const auto& c : cases) {
        TCellEditorForm& form = Open(QStringLiteral("A1"), c.Text);
        // A trailing CR LF still opens an empty third line, which is why "a\r\nb\r\n" counts 3
        // lines.
        EXPECT_EQ(form.Memo()->document()->blockCount(), c.Lines) << c.Name;
        EXPECT_EQ(form.GetText(), c.Returned) << c.Name;
    }
}

TEST_F(CellEditorFormTest, EnterInsertsALineBreakAndOkIsNotTheDefault)
{
    TCellEditorForm& form = Open(QStringLiteral("B3"), QStringLiteral("first"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Cell Editor: B3"));
    // 5 is the length of "first", so the caret starts after the last character with nothing
    // selected.
    EXPECT_EQ(form.Memo()->textCursor().position(), 5); // caret at the end
    EXPECT_FALSE(form.Memo()->textCursor().hasSelection());
    // Return in the memo adds a line break instead of accepting, so the form is still visible
    // afterwards.
    QTest::keyClick(form.Memo(), Qt::Key_Return);
    QTest::keyClicks(form.Memo(), QStringLiteral("second"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.OkButton()->isDefault());
    EXPECT_EQ(form.GetText(), QStringLiteral("first\nsecond"));
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(CellEditorFormTest, WordWrapSwitchesTheScrollBars)
{
    TCellEditorForm& form = Open(QStringLiteral("A1"), QStringLiteral("text"));
    EXPECT_FALSE(form.WordWrapBox()->isChecked()); // missing key: off
    EXPECT_EQ(form.Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_NE(form.Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Clicking 5 pixels in from the left, at mid-height, hits the check box indicator.
    QTest::mouseClick(form.WordWrapBox(), Qt::LeftButton, {}, QPoint(5, form.WordWrapBox()->height() / 2));
    EXPECT_TRUE(form.WordWrapBox()->isChecked());
    EXPECT_EQ(form.Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(form.Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(form.Memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(CellEditorFormTest, FirstUseIsCentredAtTheDefaultSize)
{
    TCellEditorForm& form = Open(QStringLiteral("A1"), QString());
    EXPECT_EQ(form.size(), QSize(TCellEditorForm::DefaultWidth, TCellEditorForm::DefaultHeight));
    EXPECT_GE(form.minimumWidth(), TCellEditorForm::MinimumWidth);
    EXPECT_GE(form.minimumHeight(), TCellEditorForm::MinimumHeight);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(form.frameGeometry().center().x(), screen.center().x(), 2);
    EXPECT_NEAR(form.frameGeometry().center().y(), screen.center().y(), 2);
}

TEST_F(CellEditorFormTest, CancelStillStoresThePlacementAndWordWrap)
{
    TCellEditorForm& form = Open(QStringLiteral("A1"), QStringLiteral("x"));
    form.resize(500, 260);
    form.move(40, 30);
    form.WordWrapBox()->click();
    // Escape rejects the dialog, and the checks below show the placement is stored even so.
    QTest::keyClick(form.Memo(), Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);

    // In the file: closing saves.
    EXPECT_EQ(SavedValue(Key(SKeySuffixWidth)), QStringLiteral("500"));
    EXPECT_EQ(SavedValue(Key(SKeySuffixHeight)), QStringLiteral("260"));
    // Left and top are compared with the actual position, since the window system may place the
    // form other than as asked.
    EXPECT_EQ(SavedValue(Key(SKeySuffixLeft)), QString::number(form.pos().x()));
    EXPECT_EQ(SavedValue(Key(SKeySuffixTop)), QString::number(form.pos().y()));
    // A checked word wrap is stored as -1.
    EXPECT_EQ(SavedValue(Key(SKeySuffixWordWrap)), QStringLiteral("-1"));

    // The next use opens where and as large as this one was left, wrapped.
    const QPoint position = form.pos();
    // Opening a new form makes it read the stored placement and word wrap.
    TCellEditorForm& next = Open(QStringLiteral("A2"), QStringLiteral("y"));
    EXPECT_EQ(next.pos(), position);
    EXPECT_EQ(next.size(), QSize(500, 260));
    EXPECT_TRUE(next.WordWrapBox()->isChecked());
    EXPECT_EQ(next.Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(CellEditorFormTest, AStoredPlacementOffTheScreensComesBackOntoOne)
{
    // Left -5000 and width 100000 put the stored window off every screen. Height 50 is below the
    // minimum, so the form must be pulled onto the screen and grown to its minimum height.
    Settings().SetInteger(Key(SKeySuffixLeft), -5000);
    Settings().SetInteger(Key(SKeySuffixTop), 300);
    Settings().SetInteger(Key(SKeySuffixWidth), 100000);
    Settings().SetInteger(Key(SKeySuffixHeight), 50);
    TCellEditorForm& form = Open(QStringLiteral("A1"), QString());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(form.pos(), form.size())));
    EXPECT_EQ(form.height(), form.minimumHeight()); // the minimum size holds
}

// ---- In the editor frame -----------------------------------------------------------------------

TEST_F(CellEditorFormTest, TheFrameWritesTheEditedTextWithLineFeeds)
{
    TEditorFrame frame;
    InstallDialogHooks(frame);
    frame.Sheet().SetCell(1, 2, "one\r\ntwo");
    // Freezing the pane makes row 0 the frozen first row, which the second part expects OK not to
    // write.
    frame.SetFreezePane(true);
    // Column 1, row 2 is named B3 in the caption checked below.
    frame.ActiveSpreadSheet()->SetActiveCell(1, 2);

    // The frame runs the dialog modally: answer it once it is up.
    QString caption;
    QString shown;
    // Queued before Perform, this fires inside the frame's modal loop and finds the dialog as the
    // active modal widget. Its ASSERT only leaves the lambda.
    QTimer::singleShot(0, [&]() {
        auto* form = qobject_cast<TCellEditorForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        shown = form->Memo()->toPlainText();
        QTest::keyClicks(form->Memo(), QStringLiteral("!"));
        form->OkButton()->click();
    });
    frame.Perform(WM_CELLEDITOR);
    EXPECT_EQ(caption, QStringLiteral("Cell Editor: B3"));
    // The stored CR LF is shown as a plain line feed and written back with line feeds.
    EXPECT_EQ(shown, QStringLiteral("one\ntwo"));
    EXPECT_EQ(std::string(frame.Sheet().Cell(1, 2)), "one\ntwo!");
    // The write through the frame is recorded as an undoable step.
    EXPECT_TRUE(frame.Sheet().CanUndo());

    // The frozen first row is shown in the editor, but its OK changes nothing.
    frame.ActiveSpreadSheet()->SetActiveCell(0, 0);
    QTimer::singleShot(0, [&]() {
        auto* form = qobject_cast<TCellEditorForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->Memo(), QStringLiteral("head"));
        form->OkButton()->click();
    });
    frame.Perform(WM_CELLEDITOR);
    // Cell A1 stays empty after OK.
    EXPECT_EQ(std::string(frame.Sheet().Cell(0, 0)), "");

    // Cancel leaves the cell alone.
    frame.ActiveSpreadSheet()->SetActiveCell(1, 2);
    QTimer::singleShot(0, [&]() {
        auto* form = qobject_cast<TCellEditorForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->Memo(), QStringLiteral("ignored"));
        form->CancelButton()->click();
    });
    frame.Perform(WM_CELLEDITOR);
    // The cell keeps the text from the first edit.
    EXPECT_EQ(std::string(frame.Sheet().Cell(1, 2)), "one\ntwo!");
}

} // namespace
