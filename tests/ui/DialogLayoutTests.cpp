// Every dialog laid out at the current font and scale: no control cut off or outside its dialog,
// each label level with the control it names. With TABULON_SCREENSHOT_DIR set, each dialog is also
// written there as a PNG (run once more with QT_SCALE_FACTOR=2 for the high-density look).

#include "DialogTestSupport.h"
#include "ui/forms/CellEditorForm.h"
#include "ui/forms/FindForm.h"
#include "ui/forms/FindRequests.h"
#include "ui/forms/GoToCellForm.h"
#include "ui/forms/NewFileTypeForm.h"
#include "ui/forms/OptionsForm.h"
#include "ui/forms/SortForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QStackedWidget>
#include <QTest>
#include <memory>

namespace {

// Every search returns 0 and every notification is ignored, so the find dialog can be shown
// without a main window.
class TNoRequests : public IFindRequests
{
public:
    void SetLastFindText(const QString&) override { }
    void SetLastReplaceText(const QString&) override { }
    int SearchNext() override { return 0; }
    int SearchPrevious() override { return 0; }
    int ReplaceCurrent() override { return 0; }
    int ReplaceEverywhere() override { return 0; }
    int ReplaceAndSearchNext() override { return 0; }
    int CountMatches() override { return 0; }
    void FindDialogClosed() override { }
};

class DialogLayoutTest : public TDialogTest
{
protected:
    // Shows the dialog and checks every visible control of it.
    void Check(QWidget& dialog, const QString& name)
    {
        // The dialog is shown only if it is hidden. The FindForm test shows the dialog itself and
        // calls Check twice on the same dialog.
        if (!dialog.isVisible()) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        }
        // Pending events are handled first so that layouts have settled after a show or resize
        // before geometry is read.
        QCoreApplication::processEvents();
        const QRect inside = dialog.rect();
        for (QWidget* child : dialog.findChildren<QWidget*>()) {
            // Hidden children are skipped, as are children that belong to a different top-level
            // window.
            if (!child->isVisibleTo(&dialog) || child->window() != &dialog)
                continue;
            const bool control = qobject_cast<QLabel*>(child) != nullptr || qobject_cast<QAbstractButton*>(child)
                || qobject_cast<QComboBox*>(child) != nullptr || qobject_cast<QLineEdit*>(child) != nullptr;
            // Widgets inside a line edit or combo box are skipped, such as a combo box's own
            // editor, because their parent sizes them.
            if (!control || qobject_cast<QLineEdit*>(child->parentWidget()) != nullptr
                || qobject_cast<QComboBox*>(child->parentWidget()) != nullptr)
                continue;
            // A failing check names the control by its object name, or by its text if it has no
            // name.
            const QString what = name + QStringLiteral(": ") + QString::fromLatin1(child->metaObject()->className())
                + QStringLiteral(" ")
                + (child->objectName().isEmpty() ? child->property("text").toString() : child->objectName());
            // The position is mapped into dialog coordinates so that nested controls are compared
            // against the dialog's own rectangle.
            const QRect geometry(child->mapTo(&dialog, QPoint(0, 0)), child->size());
            EXPECT_TRUE(inside.contains(geometry)) << what.toStdString();
            // Cut off: narrower or lower than the control needs for its text. Boxes take what the
            // layout gives them; a wrapping label needs only its narrowest layout.
            const auto* label = qobject_cast<QLabel*>(child);
            const bool box = qobject_cast<QComboBox*>(child) != nullptr || qobject_cast<QLineEdit*>(child) != nullptr;
            if (!box) {
                // For a wrapping label, minimumSizeHint gives its narrowest wrapped layout. Other
                // controls must be as wide as their full sizeHint.
                const int needed = label != nullptr && label->wordWrap() ? child->minimumSizeHint().width()
                                                                         : child->sizeHint().width();
                EXPECT_GE(child->width(), needed) << what.toStdString();
            }
            // The height check applies to every control, boxes included.
            EXPECT_GE(child->height(), child->minimumSizeHint().height()) << what.toStdString();
            // A label sits level with the control it names.
            if (label != nullptr && label->buddy() != nullptr && label->buddy()->isVisibleTo(&dialog)) {
                const QWidget* buddy = label->buddy();
                const int labelMiddle = label->mapTo(&dialog, label->rect().center()).y();
                const int buddyMiddle = buddy->mapTo(&dialog, buddy->rect().center()).y();
                // A label whose bottom is at or above its buddy's top counts as sitting above it,
                // and is not checked for being level.
                const bool above
                    = label->mapTo(&dialog, QPoint(0, label->height())).y() <= buddy->mapTo(&dialog, QPoint(0, 0)).y();
                if (!above) {
                    // Level means the vertical middles of the label and its buddy are within 3
                    // pixels of each other.
                    EXPECT_NEAR(labelMiddle, buddyMiddle, 3) << what.toStdString();
                }
            }
        }
        const QString folder = qEnvironmentVariable("TABULON_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // The scale goes into the file name as a percentage; a pixel ratio of 2 gives
            // "find-200.png".
            const QString scale = QString::number(qRound(dialog.devicePixelRatioF() * 100));
            EXPECT_TRUE(
                dialog.grab().save(QDir(folder).filePath(name + QStringLiteral("-") + scale + QStringLiteral(".png"))));
        }
    }
};

TEST_F(DialogLayoutTest, FindForm)
{
    TFindForm dialog(nullptr, std::make_unique<TNoRequests>());
    // The dialog lives on the stack, so closing it must not delete it.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.FindWhat()->setEditText(QStringLiteral("quarterly"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The not-found label is made visible so that its space in the layout is checked too.
    dialog.ShowNotFound(true);
    Check(dialog, QStringLiteral("find"));
    // At its narrowest too.
    dialog.resize(dialog.minimumWidth(), dialog.height());
    Check(dialog, QStringLiteral("find-narrow"));
}

TEST_F(DialogLayoutTest, SortForm)
{
    TSortForm dialog;
    dialog.SetRange(TRect { 0, 0, 30, 10 });
    // Index 28 must already exist in the list, so this depends on SetRange having filled the sort
    // choices first.
    dialog.SortBy(1)->setCurrentIndex(28);
    Check(dialog, QStringLiteral("sort"));
}

TEST_F(DialogLayoutTest, GoToCellForm)
{
    TGoToCellForm dialog;
    // The boxes are exempt from the width check, but their height and placement are still checked
    // while they hold long text.
    dialog.ColumnBox()->setText(QStringLiteral("FXSHRXW"));
    dialog.RowBox()->setText(QStringLiteral("2147483647"));
    Check(dialog, QStringLiteral("goto"));
}

TEST_F(DialogLayoutTest, CellEditorForm)
{
    TCellEditorForm dialog;
    // The text uses CRLF line breaks, as the cell editor receives them in the hooks test.
    dialog.Prepare(QStringLiteral("B3"), QStringLiteral("First line\r\nSecond line, a little longer\r\nThird"));
    Check(dialog, QStringLiteral("celleditor"));
    // The dialog is checked a second time at its minimum width and height together.
    dialog.resize(dialog.minimumSize());
    Check(dialog, QStringLiteral("celleditor-smallest"));
}

TEST_F(DialogLayoutTest, OptionsFormEveryPage)
{
    TOptionsForm dialog;
    const char* pages[] = { "options-general", "options-filetypeoptions", "options-defaultsettings",
        "options-filetypes", "options-updates" };
    // The page index runs from 0 to 4, in the same order as the names in pages.
    for (int page = 0; page < 5; ++page) {
        dialog.ShowPage(page);
        Check(dialog, QString::fromLatin1(pages[page]));
    }
}

TEST_F(DialogLayoutTest, NewFileTypeForm)
{
    TNewFileTypeForm dialog;
    // A short name is filled in so the dialog is checked with text in its box.
    dialog.NameBox()->setText(QStringLiteral("Fixed"));
    Check(dialog, QStringLiteral("newfiletype"));
}

} // namespace
