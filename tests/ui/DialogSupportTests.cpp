// What the dialogs share: a stored window position brought back onto a screen, and the placement
// keys written and read under the dialog's class name.

#include "DialogTestSupport.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

TEST(PlaceOnScreen, KeepsWindowsOnAScreenAndBringsTheOthersBack)
{
    // Two monitors side by side; the right one is shorter and starts lower.
    const QList<QRect> screens { QRect(0, 0, 1920, 1080), QRect(1920, 200, 1280, 800) };
    const struct
    {
        const char* Name;
        QRect Window;
        QRect Expected;
    } cases[] = {
        { "inside the first", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300) },
        { "inside the second", QRect(2000, 300, 400, 300), QRect(2000, 300, 400, 300) },
        { "off the right edge of the second", QRect(3100, 300, 400, 300), QRect(2800, 300, 400, 300) },
        { "on a monitor that was removed", QRect(5000, 300, 400, 300), QRect(2800, 300, 400, 300) },
        { "above everything", QRect(100, -900, 400, 300), QRect(100, 0, 400, 300) },
        { "left of everything", QRect(-3000, 500, 400, 300), QRect(0, 500, 400, 300) },
        { "mostly on the first", QRect(1700, 100, 400, 300), QRect(1520, 100, 400, 300) },
        { "mostly on the second", QRect(1800, 100, 400, 300), QRect(1920, 200, 400, 300) },
        { "larger than the screen", QRect(2000, 250, 1500, 900), QRect(1920, 200, 1280, 800) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceOnScreen(c.Window, screens), c.Expected) << c.Name;
    EXPECT_EQ(PlaceOnScreen(QRect(-50, -50, 10, 10), {}), QRect(-50, -50, 10, 10));
}

class DialogSupportTest : public TDialogTest
{
};

TEST_F(DialogSupportTest, PlacementIsStoredAndRestoredUnderTheClassName)
{
    const QLatin1StringView name("TSomeForm");
    QDialog first;
    first.setMinimumSize(200, 100);
    first.resize(320, 180);
    first.move(60, 70);
    StorePlacement(&first, name);
    EXPECT_EQ(Settings().GetInteger(QStringLiteral("TSomeForm.left"), -1), first.pos().x());
    EXPECT_EQ(Settings().GetInteger(QStringLiteral("TSomeForm.top"), -1), first.pos().y());
    EXPECT_EQ(Settings().GetInteger(QStringLiteral("TSomeForm.width"), -1), 320);
    EXPECT_EQ(Settings().GetInteger(QStringLiteral("TSomeForm.height"), -1), 180);

    QDialog second;
    second.setMinimumSize(200, 100);
    RestorePlacement(&second, name, QSize(250, 150), nullptr, TStoredPositionRule::BothNonNegative);
    EXPECT_EQ(second.pos(), first.pos());
    EXPECT_EQ(second.size(), QSize(320, 180));

    // Nothing stored: the default size, centred on the screen (no owner here).
    QDialog third;
    RestorePlacement(
        &third, QLatin1StringView("TOtherForm"), QSize(250, 150), nullptr, TStoredPositionRule::NotBothMinusOne);
    EXPECT_EQ(third.size(), QSize(250, 150));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(third.frameGeometry().center().x(), screen.center().x(), 2);
}

TEST_F(DialogSupportTest, TheRulesForAStoredPositionDiffer)
{
    const QLatin1StringView name("TRuleForm");
    Settings().SetInteger(QStringLiteral("TRuleForm.left"), -1);
    Settings().SetInteger(QStringLiteral("TRuleForm.top"), 40);
    QWidget owner;
    owner.setGeometry(10, 300, 200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    // Only one coordinate is -1: the cell editor's rule takes the position (brought on screen).
    QDialog cellEditor;
    cellEditor.resize(100, 50);
    RestorePlacement(&cellEditor, name, QSize(100, 50), &owner, TStoredPositionRule::NotBothMinusOne);
    EXPECT_EQ(cellEditor.pos(), QPoint(0, 40));

    // The find dialog's rule ignores it and centres on the owner.
    QDialog find;
    find.resize(100, 50);
    RestorePlacement(&find, name, QSize(100, 50), &owner, TStoredPositionRule::BothNonNegative);
    EXPECT_NEAR(find.frameGeometry().center().x(), owner.frameGeometry().center().x(), 2);
    EXPECT_NEAR(find.frameGeometry().center().y(), owner.frameGeometry().center().y(), 2);
}

} // namespace
