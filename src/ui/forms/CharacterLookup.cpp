/*
 * Turns a QComboBox into a lookup of character codes 0 up to CharacterLookupRowCount. Each row
 * holds the character, its decimal code, its hex code and a name. The closed box shows the name
 * column, while values are read and written through the decimal column. SetupCharacterLookup must
 * run first: CharacterLookupValue and SetCharacterLookupValue check the model's shape and ignore
 * any box that does not match.
 */
#include "ui/forms/CharacterLookup.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <array>

namespace {

// Indexed by code: entries 0 to 31 are the control codes, and entry 32 is Space.
constexpr std::array<QLatin1StringView, 33> ControlNames { {
    QLatin1StringView("NUL"),
    QLatin1StringView("SOH"),
    QLatin1StringView("STX"),
    QLatin1StringView("ETX"),
    QLatin1StringView("EOT"),
    QLatin1StringView("ENQ"),
    QLatin1StringView("ACK"),
    QLatin1StringView("BEL"),
    QLatin1StringView("BS"),
    QLatin1StringView("TAB"),
    QLatin1StringView("LF"),
    QLatin1StringView("VT"),
    QLatin1StringView("FF"),
    QLatin1StringView("CR"),
    QLatin1StringView("SO"),
    QLatin1StringView("SI"),
    QLatin1StringView("DLE"),
    QLatin1StringView("DC1"),
    QLatin1StringView("DC2"),
    QLatin1StringView("DC3"),
    QLatin1StringView("DC4"),
    QLatin1StringView("NAK"),
    QLatin1StringView("SYN"),
    QLatin1StringView("ETB"),
    QLatin1StringView("CAN"),
    QLatin1StringView("EM"),
    QLatin1StringView("SUB"),
    QLatin1StringView("ESC"),
    QLatin1StringView("FS"),
    QLatin1StringView("GS"),
    QLatin1StringView("RS"),
    QLatin1StringView("US"),
    QLatin1StringView("Space"),
} };

struct TLookupColumn
{
    QLatin1StringView Heading;
    // The width is a lower bound; SetupCharacterLookup widens a column when its content or header
    // needs more.
    int Width; // pixels, the design's width; widened when the font needs more
};

constexpr std::array<TLookupColumn, 4> LookupColumns { {
    { QLatin1StringView("Char"), 45 },
    { QLatin1StringView("Dec#"), 20 },
    { QLatin1StringView("Hex"), 40 },
    { QLatin1StringView("Name"), 65 },
} };

QStandardItem* ReadOnlyItem(const QVariant& value)
{
    auto* item = new QStandardItem;
    // Storing the code as an int in the display role lets the decimal column be read back with
    // toInt.
    item->setData(value, Qt::DisplayRole);
    item->setEditable(false);
    return item;
}

bool IsCharacterLookup(const QComboBox* lookup)
{
    // A set-up box is recognised only by its shape: a column clDec exists and the row count equals
    // CharacterLookupRowCount.
    return lookup != nullptr && lookup->model() != nullptr && lookup->model()->columnCount() > clDec
        && lookup->model()->rowCount() == CharacterLookupRowCount;
}

} // namespace

// Codes 0 to 32 take their table names and 127 is DEL; any other code shows the character of its
// low byte, so 65 gives "A" and 300 gives "," (300 & 0xFF = 44).
QString CharacterLookupName(int code)
{
    if (code >= 0 && code < static_cast<int>(ControlNames.size()))
        return ControlNames[static_cast<size_t>(code)];
    if (code == 127)
        return QStringLiteral("DEL");
    return QString(QChar(static_cast<char16_t>(code & 0xFF)));
}

void SetupCharacterLookup(QObject* owner, QComboBox* lookup)
{
    // The model is parented to owner, so owner's deletion deletes it.
    auto* model = new QStandardItemModel(0, static_cast<int>(LookupColumns.size()), owner);
    for (size_t i = 0; i < LookupColumns.size(); ++i)
        model->setHeaderData(static_cast<int>(i), Qt::Horizontal, QString(LookupColumns[i].Heading));
    for (int code = 0; code < CharacterLookupRowCount; ++code) {
        // Two leading spaces, then two upper-case hex digits padded with zeros; code 10 gives "
        // 0A".
        const QString hex = QStringLiteral("  %1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
        model->appendRow({ ReadOnlyItem(QString(QChar(static_cast<char16_t>(code)))), ReadOnlyItem(code),
            ReadOnlyItem(hex), ReadOnlyItem(CharacterLookupName(code)) });
    }

    auto* view = new QTreeView;
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    lookup->setEditable(false);
    // A drop-down of a few rows under the box, as a lookup list is, instead of a menu over the
    // current item that fills the screen with 256 rows.
    lookup->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // At most ten rows are visible in the drop-down before it scrolls.
    lookup->setMaxVisibleItems(10);
    lookup->setModel(model);
    lookup->setView(view); // the combo box takes the view over
    lookup->setModelColumn(clName); // the closed box shows the name

    const QAbstractItemView* popup = view; // sizeHintForColumn is public here, protected in QTreeView
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // Fixed sections keep the widths computed below and stop the user from dragging them.
    header->setSectionResizeMode(QHeaderView::Fixed);
    int total = 0;
    for (size_t i = 0; i < LookupColumns.size(); ++i) {
        const int column = static_cast<int>(i);
        // The design's widths were made for an 8-point font; a larger font must not cut "255".
        const int width
            = std::max({ LookupColumns[i].Width, popup->sizeHintForColumn(column), header->sectionSizeHint(column) });
        header->resizeSection(column, width);
        total += width;
    }
    // The columns' total plus the scroll bar and both frame edges; with the design widths, 170 +
    // 17 + 2 gives 189, so no column is clipped.
    view->setMinimumWidth(total + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth());
    // A new lookup starts with no selection, which CharacterLookupValue reports as -1.
    lookup->setCurrentIndex(-1);
}

int CharacterLookupValue(const QComboBox* lookup)
{
    // A box that was never set up, or one with nothing selected, yields -1.
    if (!IsCharacterLookup(lookup) || lookup->currentIndex() < 0)
        return -1;
    // The value is read from the decimal column instead of taken from the row index, so it does
    // not depend on row order.
    return lookup->model()->index(lookup->currentIndex(), clDec).data().toInt();
}

void SetCharacterLookupValue(QComboBox* lookup, int code)
{
    if (!IsCharacterLookup(lookup))
        return;
    int row = -1;
    // A code outside the range leaves row at -1, which clears the selection.
    if (code >= 0 && code < CharacterLookupRowCount) {
        const QAbstractItemModel* model = lookup->model();
        // The search stops at the first row whose decimal column matches.
        for (int r = 0; r < model->rowCount() && row < 0; ++r) {
            if (model->index(r, clDec).data().toInt() == code)
                row = r;
        }
    }
    lookup->setCurrentIndex(row);
}
