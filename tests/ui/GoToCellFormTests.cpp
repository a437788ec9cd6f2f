// The Go To Cell dialog: column letters to index, the masks and upper-casing of its boxes, the
// seven-letter rule, the cell it answers, and the refusal of cells beyond the grid.

#include "DialogTestSupport.h"
#include "sheet/SheetHelpers.h"
#include "ui/forms/GoToCellForm.h"
#include "ui/grid/SpreadSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <limits>
#include <memory>

namespace {

class GoToCellFormTest : public TDialogTest
{
protected:
    // Each call makes a new form and hands it to FForm, which destroys the form made before, so a
    // reference from an earlier Open must not be used after the next one.
    TGoToCellForm& Open()
    {
        FForm = std::make_unique<TGoToCellForm>();
        FForm->show();
        // Key and mouse events sent by QTest only reach a window that is on screen, so the form
        // must be exposed before the test types into it; EXPECT rather than ASSERT lets the caller
        // still get its reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        return *FForm;
    }
    void TearDown() override
    {
        // The form is released first, so the base fixture's teardown runs with no dialog of this
        // fixture still alive.
        FForm.reset();
        TDialogTest::TearDown();
    }

    // Owns the form from the last Open; null until the first Open and again after TearDown.
    std::unique_ptr<TGoToCellForm> FForm;
};

// Each letter is a digit from 1 (A) to 26 (Z) with no zero, and the result is the value minus one:
// "BA" is 2*26+1 = 53, so 52, and "AAA" is (1*26+1)*26+1 = 703, so 702. Empty text, a digit, a
// non-ASCII letter or a value past int32 gives -1.
TEST(ColumnIndexFromLetters, CountsInBijectiveBase26)
{
    const struct
    {
        const char* Text;
        int32_t Index;
    } cases[] = {
        { "A", 0 },
        { "Z", 25 },
        { "AA", 26 },
        { "AZ", 51 },
        { "BA", 52 },
        { "IV", 255 },
        { "ZZ", 701 },
        { "AAA", 702 },
        { "aa", 26 }, // lower case reads as upper case
        { "FXSHRXW", 2147483646 }, // the grid's last column
        { "FXSHRXX", std::numeric_limits<int32_t>::max() },
        { "FXSHRXY", -1 }, // beyond 32 bits
        { "ZZZZZZZ", -1 },
        { "", -1 },
        { "A1", -1 },
        { "Ä", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnIndexFromLetters(QString::fromUtf8(c.Text)), c.Index) << c.Text;
}

// The indices sit on both sides of each change in letter count: 25/26 (one to two letters),
// 701/702 (two to three) and 18277/18278 (three to four, since 26+676+17576 = 18278).
TEST(ColumnIndexFromLetters, IsTheInverseOfTheHeaderNames)
{
    for (const int32_t index : { 0, 1, 25, 26, 27, 675, 676, 701, 702, 18277, 18278, 1000000, 2147483646 })
        EXPECT_EQ(ColumnIndexFromLetters(ColumnName(index)), index) << index;
}

// The labels' '&' mnemonics and buddies let Alt+C and Alt+R jump to the boxes, the default OK
// button makes Enter accept, and equal minimum and maximum sizes mean the dialog cannot be
// resized.
TEST_F(GoToCellFormTest, HasItsCaptionsAndTabOrder)
{
    TGoToCellForm& form = Open();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Go To Cell"));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const auto* column = form.findChild<QLabel*>(QStringLiteral("lblColumn"));
    const auto* row = form.findChild<QLabel*>(QStringLiteral("lblRow"));
    ASSERT_NE(column, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(column->text(), QStringLiteral("&Column:"));
    EXPECT_EQ(column->buddy(), form.ColumnBox());
    EXPECT_EQ(row->text(), QStringLiteral("&Row:"));
    EXPECT_EQ(row->buddy(), form.RowBox());
    EXPECT_TRUE(form.OkButton()->isDefault());
    EXPECT_EQ(form.focusWidget(), form.ColumnBox());
    EXPECT_EQ(form.ColumnBox()->nextInFocusChain(), form.RowBox());
    EXPECT_TRUE(form.ColumnBox()->text().isEmpty());
    EXPECT_TRUE(form.RowBox()->text().isEmpty());
}

// GetCell answers zero-based (column, row) with -1 for an empty box, while the row box is
// one-based: "1" gives 0, "0003" gives 2, "2147483647" gives 2147483646, and "0" gives -1 like an
// empty box.
TEST_F(GoToCellFormTest, TheCellFollowsTheBoxes)
{
    const struct
    {
        const char* Column;
        const char* Row;
        int32_t ExpectedColumn;
        int32_t ExpectedRow;
    } cases[] = {
        { "a", "1", 0, 0 },
        { "AA", "", 26, -1 },
        { "", "", -1, -1 },
        { "", "0", -1, -1 }, // row 0 is as good as none
        { "c", "0003", 2, 2 },
        { "", "2147483647", -1, 2147483646 },
    };
    TGoToCellForm& form = Open();
    for (const auto& c : cases) {
        // keyClicks types at the caret, so both boxes are emptied first or each case would append
        // to the last.
        form.ColumnBox()->clear();
        form.RowBox()->clear();
        // Typed key by key so the boxes' masks and upper-casing act on the text, as they do for a
        // user.
        QTest::keyClicks(form.ColumnBox(), QString::fromLatin1(c.Column));
        QTest::keyClicks(form.RowBox(), QString::fromLatin1(c.Row));
        EXPECT_EQ(form.GetCell(), std::make_pair(c.ExpectedColumn, c.ExpectedRow)) << c.Column << "/" << c.Row;
        EXPECT_TRUE(form.ValidationMessage().isEmpty());
    }
}

// Characters of the wrong kind are dropped rather than refused as a whole: "a1b-c" keeps a, b and
// c as "ABC", and "1x2 3" keeps "123".
TEST_F(GoToCellFormTest, TheBoxesTakeOnlyTheirKindOfCharacterAndShowUpperCase)
{
    TGoToCellForm& form = Open();
    QTest::keyClicks(form.ColumnBox(), QStringLiteral("a1b-c"));
    EXPECT_EQ(form.ColumnBox()->text(), QStringLiteral("ABC"));
    QTest::keyClicks(form.RowBox(), QStringLiteral("1x2 3"));
    EXPECT_EQ(form.RowBox()->text(), QStringLiteral("123"));

    // Upper-casing keeps the caret where the letter went in.
    form.ColumnBox()->setCursorPosition(1);
    // With the caret at 1, typing z gives "AZBC" and the caret stays just after the new letter, at
    // 2, not at the end.
    QTest::keyClicks(form.ColumnBox(), QStringLiteral("z"));
    EXPECT_EQ(form.ColumnBox()->text(), QStringLiteral("AZBC"));
    EXPECT_EQ(form.ColumnBox()->cursorPosition(), 2);
}

// An eighth letter is dropped, and Backspace at the end of a full box changes nothing, while
// Delete at position 0 removes the A and the freed place takes one more letter.
TEST_F(GoToCellFormTest, SevenLettersStopTypingAndBackspaceButNotDelete)
{
    TGoToCellForm& form = Open();
    QLineEdit* box = form.ColumnBox();
    QTest::keyClicks(box, QStringLiteral("abcdefgh"));
    EXPECT_EQ(box->text(), QStringLiteral("ABCDEFG"));
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral("ABCDEFG"));

    box->setCursorPosition(0);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), QStringLiteral("BCDEFG"));
    QTest::keyClicks(box, QStringLiteral("x"));
    EXPECT_EQ(box->text(), QStringLiteral("XBCDEFG"));
    // Left moves from 1 to 0 and End to 7, so caret keys still work while the box is full.
    QTest::keyClick(box, Qt::Key_Left);
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(box->cursorPosition(), 7); // the caret still moves
}

// A column or row past the grid answers OK with one warning, keeps the dialog open and leaves
// result() at Rejected; FXSHRXX is int32's maximum yet one past the grid's last column FXSHRXW.
TEST_F(GoToCellFormTest, CellsBeyondTheGridAreRefusedWithAMessage)
{
    const struct
    {
        const char* Column;
        const char* Row;
        const char* Message;
    } cases[] = {
        { "FXSHRXX", "", "There is no column FXSHRXX. The last column is FXSHRXW." },
        { "ZZZZZZZ", "1", "There is no column ZZZZZZZ. The last column is FXSHRXW." },
        { "A", "2147483648", "There is no row 2147483648. The last row is 2147483647." },
        { "", "99999999999999999999", "There is no row 99999999999999999999. The last row is 2147483647." },
    };
    TGoToCellForm& form = Open();
    for (const auto& c : cases) {
        // Cleared per case, so the count below sees only this click's warnings.
        Messages.clear();
        // setText places the text directly, without the per-key handling that keyClicks goes
        // through.
        form.ColumnBox()->setText(QString::fromLatin1(c.Column));
        form.RowBox()->setText(QString::fromLatin1(c.Row));
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        // ASSERT ends the test here, so Messages[0] below is never read from an empty list.
        ASSERT_EQ(Messages.size(), 1u) << c.Column << "/" << c.Row;
        EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
        EXPECT_EQ(Messages[0].Text, QString::fromLatin1(c.Message));
        EXPECT_TRUE(form.isVisible()); // still open for a correction
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }

    // The grid's last cell itself is fine.
    Messages.clear();
    // FXSHRXW is index 2147483646, and row 2147483647 is zero-based 2147483646, which are the
    // values GetCell must give as MaxColumn and MaxRow.
    form.ColumnBox()->setText(QStringLiteral("FXSHRXW"));
    form.RowBox()->setText(QStringLiteral("2147483647"));
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.GetCell(), std::make_pair(TvtnSpreadSheet::MaxColumn, TvtnSpreadSheet::MaxRow));
}

// Return in the column box presses the default OK button with only a column typed; Escape closes
// the dialog as a rejection.
TEST_F(GoToCellFormTest, EnterAcceptsAndEscapeCancels)
{
    TGoToCellForm& form = Open();
    QTest::keyClicks(form.ColumnBox(), QStringLiteral("b"));
    QTest::keyClick(form.ColumnBox(), Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());

    // This Open destroys the first form, so the reference form is not used after this line.
    TGoToCellForm& second = Open();
    QTest::keyClick(second.ColumnBox(), Qt::Key_Escape);
    EXPECT_EQ(second.result(), QDialog::Rejected);
    EXPECT_FALSE(second.isVisible());
}

} // namespace
