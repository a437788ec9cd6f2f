/*
 * Tests the combo box that SetupCharacterLookup turns into a character table, and the two
 * functions that select a row by code and read the chosen code back. The table has 256 rows and
 * four columns, is shown in a tree popup with fixed column widths, and displays the Name column
 * when closed. Each test builds a fresh TLookup, so no selection or model carries over from one
 * test to the next.
 */
#include "ui/forms/CharacterLookup.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Owner is declared before Box, so Owner is built first and destroyed last. The second test
// expects the lookup's model to be a child of Owner.
struct TLookup
{
    QObject Owner;
    QComboBox Box;
    TLookup() { SetupCharacterLookup(&Owner, &Box); }
    QString Text(int row, int column) const { return Box.model()->index(row, column).data().toString(); }
};

TEST(CharacterLookupTest, ListsEveryCodeWithItsCharacterHexAndName)
{
    TLookup lookup;
    const QAbstractItemModel* model = lookup.Box.model();
    ASSERT_EQ(model->rowCount(), 256);
    ASSERT_EQ(model->columnCount(), 4);

    struct
    {
        int Code;
        const char16_t* Char;
        const char* Hex;
        const char16_t* Name;
    } const rows[] = {
        { 0, u"\0", "  00", u"NUL" },
        { 9, u"\t", "  09", u"TAB" },
        { 10, u"\n", "  0A", u"LF" },
        { 13, u"\r", "  0D", u"CR" },
        { 27, u"\x1b", "  1B", u"ESC" },
        { 31, u"\x1f", "  1F", u"US" },
        { 32, u" ", "  20", u"Space" },
        { 44, u",", "  2C", u"," },
        { 65, u"A", "  41", u"A" },
        { 126, u"~", "  7E", u"~" },
        { 127, u"\x7f", "  7F", u"DEL" },
        { 171, u"\u00ab", "  AB", u"\u00ab" },
        { 255, u"\u00ff", "  FF", u"\u00ff" },
    };
    for (const auto& row : rows) {
        // fromUtf16 stops at the first zero, so u"\0" would give an empty string. The expected
        // text for code 0 is therefore built as a one-character string holding QChar(0).
        const QString character = row.Code == 0 ? QString(QChar(0)) : QString::fromUtf16(row.Char);
        EXPECT_EQ(lookup.Text(row.Code, clChar), character) << row.Code;
        EXPECT_EQ(model->index(row.Code, clDec).data(), QVariant(row.Code)) << row.Code;
        // Hex is two uppercase digits after two spaces; for example, 44 gives "  2C".
        EXPECT_EQ(lookup.Text(row.Code, clHex), QString::fromLatin1(row.Hex)) << row.Code;
        EXPECT_EQ(lookup.Text(row.Code, clName), QString::fromUtf16(row.Name)) << row.Code;
    }
    // Every code above the controls, except DEL, is named by itself.
    for (int code = 33; code < 256; ++code) {
        // The check is skipped only for 127, whose name is DEL.
        if (code != 127) {
            EXPECT_EQ(lookup.Text(code, clName), QString(QChar(code))) << code;
        }
        // CharacterLookupName must agree with the table for every code from 33 to 255, DEL
        // included.
        EXPECT_EQ(CharacterLookupName(code), lookup.Text(code, clName));
    }
    // The array is indexed by code, so it needs exactly 33 entries in code order, from NUL at 0 to
    // Space at 32.
    const char* const controls[] = { "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "TAB", "LF", "VT",
        "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS",
        "GS", "RS", "US", "Space" };
    for (int code = 0; code <= 32; ++code)
        EXPECT_EQ(lookup.Text(code, clName), QString::fromLatin1(controls[code])) << code;
}

TEST(CharacterLookupTest, ShowsFourFixedColumnsInATreePopup)
{
    TLookup lookup;
    const QAbstractItemModel* model = lookup.Box.model();
    const QStringList headings { QStringLiteral("Char"), QStringLiteral("Dec#"), QStringLiteral("Hex"),
        QStringLiteral("Name") };
    const int designWidths[] = { 45, 20, 40, 65 };
    auto* view = qobject_cast<QTreeView*>(lookup.Box.view());
    ASSERT_NE(view, nullptr);
    int total = 0;
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headings[column]);
        EXPECT_GE(view->columnWidth(column), designWidths[column]);
        EXPECT_EQ(view->header()->sectionResizeMode(column), QHeaderView::Fixed);
        total += view->columnWidth(column);
    }
    // The popup must be at least as wide as all four columns together; at the design widths that
    // is 45+20+40+65 = 170.
    EXPECT_GE(view->minimumWidth(), total);
    EXPECT_FALSE(view->rootIsDecorated());
    EXPECT_FALSE(lookup.Box.isEditable());
    // The closed box shows the Name column, which is why currentText below gives "NUL" or "Space"
    // rather than the character itself.
    EXPECT_EQ(lookup.Box.modelColumn(), clName);
    // The table belongs to the given owner.
    EXPECT_EQ(model->parent(), &lookup.Owner);
}

TEST(CharacterLookupTest, ValueIsTheChosenCodeOrNone)
{
    TLookup lookup;
    // Before any value is set no row is current, so the value is -1 and the shown text is empty.
    EXPECT_EQ(CharacterLookupValue(&lookup.Box), -1);
    EXPECT_EQ(lookup.Box.currentText(), QString());

    struct
    {
        int Set;
        int Value;
        const char* Shown;
    } const cases[] = {
        { ',', ',', "," },
        { 0, 0, "NUL" }, // code 0 is a value, not none
        { 32, 32, "Space" },
        { 255, 255, "\xC3\xBF" },
        { -1, -1, "" },
        { 9, 9, "TAB" },
        { 256, -1, "" },
        { -7, -1, "" },
    };
    for (const auto& test : cases) {
        // The cases run in order on the same box. When 256 follows 9, the value must clear to -1
        // and the text to empty, rather than keeping TAB.
        SetCharacterLookupValue(&lookup.Box, test.Set);
        EXPECT_EQ(CharacterLookupValue(&lookup.Box), test.Value) << test.Set;
        EXPECT_EQ(lookup.Box.currentText(), QString::fromUtf8(test.Shown)) << test.Set;
    }

    // A box that is not a lookup has no value and ignores values.
    QComboBox plain;
    plain.addItem(QStringLiteral("x"));
    // A plain box keeps its current row 0 when given a value, and still reports -1. Having a
    // current row is not enough to count as a value.
    SetCharacterLookupValue(&plain, 0);
    EXPECT_EQ(plain.currentIndex(), 0);
    EXPECT_EQ(CharacterLookupValue(&plain), -1);
}

} // namespace
