// The Find and Replace dialog: the recent lists, the options it stores before every request, the
// requests it hands to the main window (here a stand-in that forwards them to a real editor frame,
// as the main window does), "Not Found", Count, closing and its placement.

#include "DialogTestSupport.h"
#include "sheet/Sheet.h"
#include "ui/forms/FindForm.h"
#include "ui/forms/FindRequests.h"
#include "ui/frames/CommandMessages.h"
#include "ui/frames/EditorFrame.h"
#include "ui/frames/FindTextSource.h"
#include "ui/grid/SpreadSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

namespace {

// The main window's side of the dialog: the last texts, the requests forwarded to the active frame
// (none while frame is null), and "Not Found" reported back to the dialog when a request answers -1.
class TFakeMainWindow : public QObject, public IFindTextSource
{
public:
    // These return what TForwardingRequests stored through SetLastFindText and SetLastReplaceText.
    QString LastFindText() const override { return FindText; }
    QString LastReplaceText() const override { return ReplaceText; }

    // Every message is recorded, even with no document, and without a frame the result is 0, which
    // never shows "Not Found". A frame result of -1 shows the label, except for WM_COUNTALL, whose
    // result is a count.
    int Request(int message)
    {
        Requests.push_back(message);
        if (Frame == nullptr)
            return 0;
        const int result = Frame->Perform(message);
        if (result == -1 && Dialog && message != WM_COUNTALL)
            Dialog->ShowNotFound(true);
        return result;
    }

    TEditorFrame* Frame = nullptr;
    // QPointer becomes null once the dialog is destroyed, so a later request cannot reach a
    // deleted dialog.
    QPointer<TFindForm> Dialog;
    QString FindText;
    QString ReplaceText;
    std::vector<int> Requests;
    int ClosedCalls = 0;
};

// Turns each IFindRequests call into one WM_ message sent through FMain.Request. It holds FMain by
// reference, so FMain must outlive the dialog that owns this object.
class TForwardingRequests : public IFindRequests
{
public:
    explicit TForwardingRequests(TFakeMainWindow& main)
        : FMain(main)
    {
    }
    void SetLastFindText(const QString& text) override { FMain.FindText = text; }
    void SetLastReplaceText(const QString& text) override { FMain.ReplaceText = text; }
    int SearchNext() override { return FMain.Request(WM_FINDNEXT); }
    int SearchPrevious() override { return FMain.Request(WM_FINDPREVIOUS); }
    int ReplaceCurrent() override { return FMain.Request(WM_REPLACE); }
    int ReplaceEverywhere() override { return FMain.Request(WM_REPLACEALL); }
    int ReplaceAndSearchNext() override { return FMain.Request(WM_REPLACEFINDNEXT); }
    int CountMatches() override { return FMain.Request(WM_COUNTALL); }
    // Counts closings so tests can check that closing the dialog reports it exactly once.
    void FindDialogClosed() override { ++FMain.ClosedCalls; }

private:
    TFakeMainWindow& FMain;
};

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

class FindFormTest : public TDialogTest
{
protected:
    // The dialog is deleted through the QPointer, which does nothing if it already destroyed
    // itself. It goes first, then the frame, both before the base fixture tears down.
    void TearDown() override
    {
        delete FDialog.data();
        FFrame.reset();
        TDialogTest::TearDown();
    }

    TFindForm& OpenDialog()
    {
        // The dialog takes ownership of the request object; FMain.Dialog is set so a request
        // answering -1 can show "Not Found" on this dialog.
        FDialog = new TFindForm(nullptr, std::make_unique<TForwardingRequests>(FMain));
        FMain.Dialog = FDialog;
        FDialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(FDialog.data()));
        return *FDialog;
    }

    // A document with the given cells in column A, rows 1 to n, the active cell at A1.
    TEditorFrame& OpenDocument(const std::vector<std::string>& columnA)
    {
        // FMain is handed to the frame, and FMain.Frame is set afterwards so that requests reach
        // this frame.
        FFrame = std::make_unique<TEditorFrame>(nullptr, &FMain);
        for (size_t row = 0; row < columnA.size(); ++row)
            FFrame->Sheet().SetCell(0, int32_t(row), columnA[row]);
        FFrame->ActiveSpreadSheet()->SetActiveCell(0, 0);
        FMain.Frame = FFrame.get();
        return *FFrame;
    }

    // Only the edit text changes; the recent lists and stored options are updated when a request
    // button is pressed.
    void Type(QComboBox* box, const QString& text) { box->setEditText(text); }

    std::string CellA(int32_t row) const { return std::string(FFrame->Sheet().Cell(0, row)); }

    TFakeMainWindow FMain;
    QPointer<TFindForm> FDialog;
    std::unique_ptr<TEditorFrame> FFrame;
};

// ---- Controls and defaults ---------------------------------------------------------------------

TEST_F(FindFormTest, OpensWithItsControlsAndTheStoredOptions)
{
    Settings().SetBool(SKeySearchIgnoreCase, false);
    // Option index 2 is "Full word"; the find list is stored as lines ending in CRLF, the last
    // line included.
    Settings().SetInteger(SKeySearchOptions, 2);
    Settings().SetString(SKeySearchFindWhat, QStringLiteral("alpha\r\nBeta\r\n"));
    TFindForm& dialog = OpenDialog();

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find"));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum heights fix the height, while the width may grow past the design
    // width.
    EXPECT_EQ(dialog.minimumHeight(), dialog.maximumHeight()); // the height is fixed
    EXPECT_GE(dialog.minimumWidth(), TFindForm::DesignWidth);

    EXPECT_FALSE(dialog.IgnoreCase()->isChecked());
    EXPECT_TRUE(dialog.WrapAround()->isChecked()); // missing key: on
    EXPECT_EQ(dialog.Options()->currentText(), QStringLiteral("Full word"));
    EXPECT_EQ(Items(dialog.Options()),
        QStringList({ QStringLiteral("Contains"), QStringLiteral("Starts with"), QStringLiteral("Full word") }));
    EXPECT_EQ(Items(dialog.FindWhat()), QStringList({ QStringLiteral("alpha"), QStringLiteral("Beta") }));
    EXPECT_TRUE(Items(dialog.ReplaceWith()).isEmpty());
    EXPECT_FALSE(dialog.NotFoundLabel()->isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.FindWhat());

    const struct
    {
        const char* Name;
        const char* Caption;
    } buttons[] = { { "btnCountAll", "&Count" }, { "btnHelp", "&Help" }, { "btnReplaceAll", "Replace &All" },
        { "btnReplace", "Replac&e" }, { "btnReplaceAndFind", "Replace && Fin&d" }, { "btnFindPrevious", "&Previous" },
        { "btnFindNext", "&Next" }, { "btnClose", "Close" } };
    for (const auto& button : buttons) {
        const QPushButton* widget = dialog.Button(QString::fromLatin1(button.Name));
        ASSERT_NE(widget, nullptr) << button.Name;
        EXPECT_EQ(widget->text(), QString::fromLatin1(button.Caption)) << button.Name;
    }
    EXPECT_TRUE(dialog.Button(QStringLiteral("btnFindNext"))->isDefault());
    EXPECT_FALSE(dialog.Button(QStringLiteral("btnClose"))->isVisible());
    // Close is hidden and takes no focus, yet Escape still closes the dialog through it, as the
    // closing tests show.
    EXPECT_EQ(dialog.Button(QStringLiteral("btnClose"))->focusPolicy(), Qt::NoFocus);

    // Tab order: the two texts, the options, then the buttons from Count to Next.
    QStringList order;
    QWidget* widget = dialog.FindWhat();
    // Walks twelve steps of the focus chain from the find box. Unnamed widgets, widgets with a
    // focus proxy and NoFocus widgets are skipped, so only named controls that take focus are
    // counted.
    for (int i = 0; i < 12; ++i) {
        order << widget->objectName();
        widget = widget->nextInFocusChain();
        while (
            widget->focusProxy() != nullptr || widget->objectName().isEmpty() || widget->focusPolicy() == Qt::NoFocus)
            widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order,
        QStringList({ QStringLiteral("cboFindWhat"), QStringLiteral("cboReplaceWith"), QStringLiteral("chkIgnoreCase"),
            QStringLiteral("chkWrapAround"), QStringLiteral("cboOptions"), QStringLiteral("btnCountAll"),
            QStringLiteral("btnHelp"), QStringLiteral("btnReplaceAll"), QStringLiteral("btnReplace"),
            QStringLiteral("btnReplaceAndFind"), QStringLiteral("btnFindPrevious"), QStringLiteral("btnFindNext") }));
}

// ---- Recent lists ------------------------------------------------------------------------------

TEST_F(FindFormTest, TheFiftyFirstTextPushesTheOldestOut)
{
    TFindForm& dialog = OpenDialog();
    // 51 entries against a limit of MaxRecentItems, which this test takes to be 50: the newest
    // goes on top, so "text 51" leads, "text 2" is last and "text 1" is dropped.
    for (int i = 1; i <= 51; ++i) {
        Type(dialog.FindWhat(), QStringLiteral("text %1").arg(i));
        // UpdateRecentList is static and works only on the box passed to it.
        TFindForm::UpdateRecentList(dialog.FindWhat());
    }
    const QStringList items = Items(dialog.FindWhat());
    ASSERT_EQ(items.size(), TFindForm::MaxRecentItems);
    EXPECT_EQ(items.first(), QStringLiteral("text 51"));
    EXPECT_EQ(items.last(), QStringLiteral("text 2"));
    EXPECT_FALSE(items.contains(QStringLiteral("text 1")));
    EXPECT_EQ(dialog.FindWhat()->currentText(), QStringLiteral("text 51"));
}

TEST_F(FindFormTest, ATextTypedAgainInAnotherCaseMovesToTheTopAsTyped)
{
    Settings().SetString(SKeySearchFindWhat, QStringLiteral("one\r\nAlpha\r\nthree\r\n"));
    TFindForm& dialog = OpenDialog();
    // Matching is case-insensitive: "ALPHA" replaces "Alpha" and moves to the top in its new
    // spelling, and the other entries keep their order.
    Type(dialog.FindWhat(), QStringLiteral("ALPHA"));
    TFindForm::UpdateRecentList(dialog.FindWhat());
    EXPECT_EQ(Items(dialog.FindWhat()),
        QStringList({ QStringLiteral("ALPHA"), QStringLiteral("one"), QStringLiteral("three") }));

    // An empty text is not an entry and leaves the list alone.
    Type(dialog.FindWhat(), QString());
    TFindForm::UpdateRecentList(dialog.FindWhat());
    EXPECT_EQ(Items(dialog.FindWhat()).size(), 3);
    EXPECT_EQ(dialog.FindWhat()->currentText(), QString());
}

TEST_F(FindFormTest, StoredListsReadBackLineByLine)
{
    const struct
    {
        const char* Stored;
        QStringList Expected;
    } cases[] = {
        { "", {} },
        { "a\r\nb\r\n", { QStringLiteral("a"), QStringLiteral("b") } },
        { "a\nb\rc", { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } },
        { "a\r\n\r\nb\r\n", { QStringLiteral("a"), QStringLiteral("b") } }, // no empty entries
        { " spaced \t\r\n", { QStringLiteral(" spaced \t") } },
    };
    // Accepts CRLF, LF and lone CR as separators, drops empty lines and keeps spaces and tabs
    // inside an entry.
    for (const auto& c : cases)
        EXPECT_EQ(TFindForm::RecentListFromText(QString::fromLatin1(c.Stored)), c.Expected) << c.Stored;
}

// ---- Requests ----------------------------------------------------------------------------------

TEST_F(FindFormTest, NextStoresTheOptionsAndTheListsBeforeSearching)
{
    OpenDocument({ "apple", "banana", "cherry" });
    TFindForm& dialog = OpenDialog();
    Type(dialog.FindWhat(), QStringLiteral("an"));
    Type(dialog.ReplaceWith(), QStringLiteral("pear"));
    dialog.IgnoreCase()->setChecked(false);
    dialog.WrapAround()->setChecked(false);
    // Index 1 is "Starts with".
    dialog.Options()->setCurrentIndex(1);
    QTest::mouseClick(dialog.Button(QStringLiteral("btnFindNext")), Qt::LeftButton);

    // In the file, not just in memory: SaveOptions saves.
    EXPECT_EQ(SavedValue(SKeySearchIgnoreCase), QStringLiteral("0"));
    EXPECT_EQ(SavedValue(SKeySearchWrapAround), QStringLiteral("0"));
    EXPECT_EQ(SavedValue(SKeySearchOptions), QStringLiteral("1"));
    // Each stored list entry ends in CRLF; false booleans are stored as "0", and true as "-1", as
    // the Escape test shows.
    EXPECT_EQ(SavedValue(SKeySearchFindWhat), QStringLiteral("an\r\n"));
    EXPECT_EQ(SavedValue(SKeySearchReplaceWith), QStringLiteral("pear\r\n"));
    EXPECT_EQ(FMain.FindText, QStringLiteral("an"));
    EXPECT_EQ(FMain.Requests, std::vector<int>({ WM_FINDNEXT }));
    // "Starts with" an: nothing starts with it, so the search found nothing.
    EXPECT_TRUE(dialog.NotFoundLabel()->isVisible());

    dialog.Options()->setCurrentIndex(0); // contains
    QTest::mouseClick(dialog.Button(QStringLiteral("btnFindNext")), Qt::LeftButton);
    EXPECT_FALSE(dialog.NotFoundLabel()->isVisible());
    // With "Contains" the search starts below the active cell A1 and finds "banana" in row 1.
    EXPECT_EQ(FFrame->ActiveSpreadSheet()->ActiveRow(), 1);
}

TEST_F(FindFormTest, NextAndPreviousWalkTheMatchesAndReportTheEnd)
{
    OpenDocument({ "x1", "skip", "x2", "x3" });
    TFindForm& dialog = OpenDialog();
    dialog.WrapAround()->setChecked(false);
    Type(dialog.FindWhat(), QStringLiteral("x"));
    QPushButton* next = dialog.Button(QStringLiteral("btnFindNext"));
    QPushButton* previous = dialog.Button(QStringLiteral("btnFindPrevious"));

    QTest::mouseClick(next, Qt::LeftButton);
    // The search begins after the active cell, so "x1" in row 0 is skipped and the first Next
    // lands on "x2" in row 2.
    EXPECT_EQ(FFrame->ActiveSpreadSheet()->ActiveRow(), 2);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(FFrame->ActiveSpreadSheet()->ActiveRow(), 3);
    QTest::mouseClick(next, Qt::LeftButton);
    // With wrap-around off there is no match after row 3, so the frame answers -1 and the label
    // appears.
    EXPECT_TRUE(dialog.NotFoundLabel()->isVisible());
    EXPECT_EQ(FFrame->ActiveSpreadSheet()->ActiveRow(), 3); // the selection stays

    QTest::mouseClick(previous, Qt::LeftButton);
    // The next request that finds something hides the label again.
    EXPECT_FALSE(dialog.NotFoundLabel()->isVisible());
    EXPECT_EQ(FFrame->ActiveSpreadSheet()->ActiveRow(), 2);
    EXPECT_EQ(FMain.Requests, std::vector<int>({ WM_FINDNEXT, WM_FINDNEXT, WM_FINDNEXT, WM_FINDPREVIOUS }));
}

TEST_F(FindFormTest, ReplaceAndFindOnTheLastMatchReplacesItThenReportsNotFound)
{
    OpenDocument({ "old", "keep", "old" });
    FFrame->ActiveSpreadSheet()->SetActiveCell(0, 2); // the last match
    TFindForm& dialog = OpenDialog();
    dialog.WrapAround()->setChecked(false);
    Type(dialog.FindWhat(), QStringLiteral("old"));
    Type(dialog.ReplaceWith(), QStringLiteral("new"));
    QTest::mouseClick(dialog.Button(QStringLiteral("btnReplaceAndFind")), Qt::LeftButton);

    // The current match in row 2 is replaced and the search then goes on; with wrap-around off
    // nothing lies below, so row 0 stays "old" and "Not Found" shows.
    EXPECT_EQ(CellA(2), "new");
    EXPECT_EQ(CellA(0), "old");
    EXPECT_EQ(FMain.ReplaceText, QStringLiteral("new"));
    EXPECT_TRUE(dialog.NotFoundLabel()->isVisible());
}

TEST_F(FindFormTest, ReplaceAndFindWithWrapAroundGoesOnToTheFirstMatch)
{
    OpenDocument({ "old", "keep", "old" });
    FFrame->ActiveSpreadSheet()->SetActiveCell(0, 2);
    TFindForm& dialog = OpenDialog();
    dialog.WrapAround()->setChecked(true);
    Type(dialog.FindWhat(), QStringLiteral("old"));
    Type(dialog.ReplaceWith(), QStringLiteral("new"));
    QTest::mouseClick(dialog.Button(QStringLiteral("btnReplaceAndFind")), Qt::LeftButton);

    EXPECT_EQ(CellA(2), "new");
    EXPECT_FALSE(dialog.NotFoundLabel()->isVisible());
    // With wrap-around on, the search after the replacement restarts at the top and stops on "old"
    // in row 0.
    EXPECT_EQ(FFrame->ActiveSpreadSheet()->ActiveRow(), 0);
}

TEST_F(FindFormTest, ReplaceOnACellThatDoesNotMatchChangesAndShowsNothing)
{
    OpenDocument({ "keep", "old" });
    TFindForm& dialog = OpenDialog();
    Type(dialog.FindWhat(), QStringLiteral("old"));
    Type(dialog.ReplaceWith(), QStringLiteral("new"));
    QTest::mouseClick(dialog.Button(QStringLiteral("btnReplace")), Qt::LeftButton);

    // The active cell A1 holds "keep", which does not match, so Replace changes no cell, shows no
    // message and shows no label.
    EXPECT_EQ(CellA(0), "keep");
    EXPECT_EQ(CellA(1), "old");
    EXPECT_FALSE(dialog.NotFoundLabel()->isVisible());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(FindFormTest, ReplaceAllReplacesEveryMatchWithoutAMessage)
{
    OpenDocument({ "old", "keep", "old", "old" });
    TFindForm& dialog = OpenDialog();
    Type(dialog.FindWhat(), QStringLiteral("old"));
    Type(dialog.ReplaceWith(), QStringLiteral("new"));
    QTest::mouseClick(dialog.Button(QStringLiteral("btnReplaceAll")), Qt::LeftButton);

    EXPECT_EQ(CellA(0), "new");
    EXPECT_EQ(CellA(1), "keep");
    EXPECT_EQ(CellA(3), "new");
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(dialog.NotFoundLabel()->isVisible());
    // Replace All sets an override cursor while it works, and it must be removed once the work is
    // done.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the hourglass is gone again
}

TEST_F(FindFormTest, CountShowsHowManyCellsMatch)
{
    // With ignore case left at its default, "AB" matches "ab" and "abc" but not "b" or the empty
    // cell, which gives the count of 2.
    OpenDocument({ "ab", "b", "abc", "" });
    TFindForm& dialog = OpenDialog();
    // The label is shown first so the test can prove that Count hides it.
    dialog.ShowNotFound(true);
    Type(dialog.FindWhat(), QStringLiteral("AB"));
    QTest::mouseClick(dialog.Button(QStringLiteral("btnCountAll")), Qt::LeftButton);

    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Information);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("2 occurrences found."));
    EXPECT_FALSE(dialog.NotFoundLabel()->isVisible());
    // Count also pushes the typed text onto the recent find list.
    EXPECT_EQ(Items(dialog.FindWhat()), QStringList({ QStringLiteral("AB") }));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FindFormTest, WithoutADocumentCountSaysZeroAndNextShowsNothing)
{
    TFindForm& dialog = OpenDialog();
    Type(dialog.FindWhat(), QStringLiteral("x"));
    // With no document FMain.Frame is null, Request answers 0, and no label appears.
    QTest::mouseClick(dialog.Button(QStringLiteral("btnFindNext")), Qt::LeftButton);
    EXPECT_FALSE(dialog.NotFoundLabel()->isVisible());
    QTest::mouseClick(dialog.Button(QStringLiteral("btnCountAll")), Qt::LeftButton);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("0 occurrences found."));
}

TEST_F(FindFormTest, HelpAsksForItsTopicAndStoresNothing)
{
    TFindForm& dialog = OpenDialog();
    Type(dialog.FindWhat(), QStringLiteral("unsaved"));
    QTest::mouseClick(dialog.Button(QStringLiteral("btnHelp")), Qt::LeftButton);
    EXPECT_EQ(HelpContexts, std::vector<int>({ TFindForm::HelpContext }));
    // Help saves nothing and sends no request; the typed text never reaches the settings.
    EXPECT_EQ(Settings().Value(SKeySearchFindWhat), QString());
    EXPECT_TRUE(FMain.Requests.empty());
}

// ---- Closing and placement ---------------------------------------------------------------------

TEST_F(FindFormTest, EscapeClosesStoresThePlacementAndDestroysTheDialog)
{
    Settings().SetBool(SKeySearchIgnoreCase, true);
    TFindForm& dialog = OpenDialog();
    // Changing the checkbox without pressing a request button is not saved, so the stored true
    // value, "-1", stays.
    dialog.IgnoreCase()->setChecked(false); // no button pressed: not stored
    dialog.resize(dialog.minimumWidth() + 40, dialog.height());
    dialog.move(30, 40);
    QTest::keyClick(&dialog, Qt::Key_Escape);

    EXPECT_EQ(FMain.ClosedCalls, 1);
    // The dialog object is still alive here, since its deletion is only posted, so its position
    // can still be read.
    EXPECT_EQ(SavedValue(FormKey(SKeyFindFormClass, SKeySuffixLeft)), QString::number(dialog.pos().x()));
    EXPECT_EQ(SavedValue(FormKey(SKeyFindFormClass, SKeySuffixTop)), QString::number(dialog.pos().y()));
    EXPECT_EQ(SavedValue(FormKey(SKeyFindFormClass, SKeySuffixWidth)), QString::number(dialog.minimumWidth() + 40));
    EXPECT_EQ(SavedValue(SKeySearchIgnoreCase), QStringLiteral("-1"));
    // The dialog deletes itself on close through a deferred delete; flushing those events runs it,
    // and the QPointer then becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FDialog.isNull());
}

TEST_F(FindFormTest, ReopensWhereItWasLeft)
{
    TFindForm& first = OpenDialog();
    const int width = first.minimumWidth() + 25;
    first.resize(width, first.height());
    first.move(50, 60);
    const QPoint position = first.pos();
    first.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(FDialog.isNull());

    TFindForm& second = OpenDialog();
    EXPECT_EQ(second.pos(), position);
    EXPECT_EQ(second.width(), width);
    // The height stays at the fixed minimum whatever height was stored.
    EXPECT_EQ(second.height(), second.minimumHeight()); // a stored height cannot change it
}

TEST_F(FindFormTest, APositionWithANegativeCoordinateIsIgnored)
{
    // A negative left coordinate makes the stored position count for nothing, and the stored
    // height of 900 is also ignored.
    Settings().SetInteger(FormKey(SKeyFindFormClass, SKeySuffixLeft), -300);
    Settings().SetInteger(FormKey(SKeyFindFormClass, SKeySuffixTop), 20);
    Settings().SetInteger(FormKey(SKeyFindFormClass, SKeySuffixHeight), 900);
    TFindForm& dialog = OpenDialog();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred (no owner: on the screen) instead.
    EXPECT_NEAR(dialog.frameGeometry().center().x(), screen.center().x(), 2);
    EXPECT_EQ(dialog.height(), dialog.minimumHeight());
}

TEST_F(FindFormTest, APositionOffEveryScreenComesBackOntoOne)
{
    // A position far beyond every screen is pulled back so the whole dialog fits inside the
    // primary screen's available area.
    Settings().SetInteger(FormKey(SKeyFindFormClass, SKeySuffixLeft), 50000);
    Settings().SetInteger(FormKey(SKeyFindFormClass, SKeySuffixTop), 40000);
    TFindForm& dialog = OpenDialog();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(dialog.pos(), dialog.size()))) << dialog.pos().x() << "," << dialog.pos().y();
}

} // namespace
