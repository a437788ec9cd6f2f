/*
 * Checks TvtnFileType and TvtnFileTypeList, which load file types from a property bag: names
 * separated by line breaks under SKeyFileTypes, plus an extension list and a delimiter stored
 * under per-index keys. Tests cover how extension lists are split, how a file extension with its
 * period is matched, ignoring letter case only for A to Z, and which delimiter and match count
 * come back. The comma is the fallback delimiter when nothing matches. SaveFileTypes writes a list
 * back to a bag. BuiltInBag yields the four registered defaults, and BagWith builds a bag holding
 * exactly the given types.
 */
#include "csv/FileType.h"

#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TvtnPropertyBag BuiltInBag()
{
    TvtnPropertyBag bag;
    RegisterDefaults(bag);
    return bag;
}

// A bag holding exactly the given types.
TvtnPropertyBag BagWith(const std::vector<TvtnFileType>& types)
{
    TvtnPropertyBag bag;
    QString names;
    for (size_t i = 0; i < types.size(); ++i) {
        names += types[i].Name + QStringLiteral("\r\n");
        bag.SetString(FileTypeExtensionKey(static_cast<int>(i)), types[i].Extensions);
        // Passes the delimiter as an unsigned byte, so codes above 0x7F survive the round trip
        // checked in SaveAndLoadKeepEveryDelimiterCode.
        bag.SetChar(FileTypeDelimiterKey(static_cast<int>(i)), static_cast<unsigned char>(types[i].Delimiter));
    }
    bag.SetString(SKeyFileTypes, names);
    return bag;
}

QStringList Names(const TvtnFileTypeList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i)->Name;
    return names;
}

TEST(FileTypeTest, SplitExtensions)
{
    // Whitespace, other control characters and ';' separate items. A ';' that is the very last
    // character adds an empty item, and so does a leading or doubled ';'. A double quote starts a
    // quoted item in which "" stands for one quote. An unclosed quote runs to the end, text right
    // after a closing quote starts a new item, and a NUL ends the text.
    const struct
    {
        QString Text;
        QStringList Items;
    } cases[] = {
        { "txt; tab; tsv", { "txt", "tab", "tsv" } },
        { "txt;tab;tsv", { "txt", "tab", "tsv" } },
        { "txt tab tsv", { "txt", "tab", "tsv" } },
        { "txt tab", { "txt", "tab" } },
        { " \t\r\n txt ;\t tab \t", { "txt", "tab" } },
        { "csv;", { "csv", "" } },
        { "csv;;txt", { "csv", "", "txt" } },
        { "csv; ", { "csv" } }, // the semicolon is not the last character
        { ";", { "", "" } },
        { ";csv", { "", "csv" } },
        { "", {} },
        { "   ", {} },
        { "\"a b\";c", { "a b", "c" } },
        { "\"a\"\"b\" c", { "a\"b", "c" } },
        { "\"\"", { "" } },
        { "\"x\"y", { "x", "y" } },
        { "\"open to the end; txt", { "open to the end; txt" } },
        { "\"open \"\" to the end", { "open \" to the end" } },
        { QStringLiteral("csv\x01txt"), { "csv", "txt" } },
        { QString::fromUtf8("\xc3\xa9t\xc3\xa9;\xc3\xbc"),
            { QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QString::fromUtf8("\xc3\xbc") } },
        { QString("csv") + QChar(0) + QString("txt"), { "csv" } }, // a NUL ends the text
        { QString(QChar(0)) + QString("txt"), {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TvtnFileTypeList::SplitExtensions(c.Text), c.Items) << c.Text.toStdString();
}

TEST(FileTypeTest, DefaultExtension)
{
    // The first item with a period in front, or empty when there are no items; ";csv" gives "."
    // because its first item is empty.
    const struct
    {
        const char* Extensions;
        const char* Expected;
    } cases[] = {
        { "txt; tab; tsv", ".txt" },
        { "TXT", ".TXT" },
        { "  \t ", "" },
        { "", "" },
        { "\"my ext\"; csv", ".my ext" },
        { ";csv", "." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            TvtnFileType(QStringLiteral("x"), QString::fromUtf8(c.Extensions), ',').DefaultExtension(), c.Expected)
            << c.Extensions;
}

TEST(FileTypeTest, BuiltInTypesResolveExtensions)
{
    const TvtnFileTypeList list(BuiltInBag());
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(
        Names(list), QStringList({ "Comma delimited", "Tab delimited", "Pipe delimited", "Semicolon delimited" }));
    // .csv matches both comma and semicolon, so it counts 2 and the first match gives comma. The
    // extension needs its leading period and must match exactly apart from case, so "csv" and
    // ".csv " match nothing and fall back to comma with a count of 0.
    const struct
    {
        const char* Ext;
        int Count;
        char Delimiter;
    } cases[] = {
        { ".csv", 2, ',' },
        { ".CSV", 2, ',' },
        { ".Csv", 2, ',' },
        { ".txt", 2, '\t' },
        { ".TXT", 2, '\t' },
        { ".tab", 1, '\t' },
        { ".tsv", 1, '\t' },
        { ".psv", 1, '|' },
        { ".xls", 0, ',' },
        { "", 0, ',' },
        { ".", 0, ',' },
        { "csv", 0, ',' }, // without its period
        { ".csv ", 0, ',' },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.CountForExtension(QString::fromLatin1(c.Ext)), c.Count) << c.Ext;
        EXPECT_EQ(list.DelimiterForExtension(QString::fromLatin1(c.Ext)), c.Delimiter) << c.Ext;
    }
}

TEST(FileTypeTest, MatchingOfUserExtensionLists)
{
    const TvtnFileTypeList list(BagWith({
        { "Mixed", "csv ; TXT", ':' },
        { "Trailing", "dat;", '#' },
        { "Spaces", "log tab", '~' },
        { "Twice", "abc; ABC", '!' },
        { "Quoted", "\" qq \"", '^' },
        { "Accented", QString::fromUtf8("\xc3\x89XT"), '%' },
    }));
    // Items are trimmed and compared with A to Z folded, so ".Éxt" matches "ÉXT" through X/x while
    // ".éxt" does not. A type that lists an extension twice counts twice, and a bare "." matches
    // the empty item that "dat;" produces.
    const struct
    {
        QString Ext;
        int Count;
        char Delimiter;
    } cases[] = {
        { ".csv", 1, ':' },
        { ".txt", 1, ':' },
        { ".dat", 1, '#' },
        { ".", 1, '#' }, // a name ending in a period matches the empty item of "dat;"
        { ".log", 1, '~' },
        { ".tab", 1, '~' },
        { ".abc", 2, '!' }, // listed twice: counted twice
        { ".qq", 1, '^' }, // quoted items are trimmed before comparing
        { QString::fromUtf8(".\xc3\x89xt"), 1, '%' }, // only A..Z change case
        { QString::fromUtf8(".\xc3\xa9xt"), 0, ',' },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.CountForExtension(c.Ext), c.Count) << c.Ext.toStdString();
        EXPECT_EQ(list.DelimiterForExtension(c.Ext), c.Delimiter) << c.Ext.toStdString();
    }
}

TEST(FileTypeTest, FirstMatchingTypeGivesTheDelimiter)
{
    // Type A comes first, so it supplies the delimiter for .x even though B also lists x.
    const TvtnFileTypeList list(BagWith({ { "A", "x", '1' }, { "B", "y; x", '2' } }));
    EXPECT_EQ(list.DelimiterForExtension(QStringLiteral(".x")), '1');
    EXPECT_EQ(list.DelimiterForExtension(QStringLiteral(".y")), '2');
    EXPECT_EQ(list.CountForExtension(QStringLiteral(".x")), 2);
}

TEST(FileTypeTest, LoadSplitsNamesAtAnyLineBreak)
{
    // CR, LF and CRLF all end a name. A trailing break adds no empty name, but "\n\r" is two
    // breaks and gives two empty names.
    const struct
    {
        QString Names;
        QStringList Expected;
    } cases[] = {
        { "", {} },
        { "A", { "A" } },
        { "A\r\n", { "A" } },
        { "A\rB\nC\r\nD", { "A", "B", "C", "D" } },
        { "A\r\n\r\nB\r\n", { "A", "", "B" } },
        { "\r\n", { "" } },
        { "\n\r", { "", "" } },
        { "A\n\nB", { "A", "", "B" } },
    };
    for (const auto& c : cases) {
        TvtnPropertyBag bag;
        bag.SetString(SKeyFileTypes, c.Names);
        EXPECT_EQ(Names(TvtnFileTypeList(bag)), c.Expected) << c.Names.toStdString();
    }
}

// Per-index keys are read only for indices below the number of names. A named type without keys
// gets empty extensions and a NUL delimiter.
TEST(FileTypeTest, LoadReadsPerIndexKeysOnlyForNamedTypes)
{
    TvtnPropertyBag bag;
    bag.SetString(SKeyFileTypes, QStringLiteral("One\r\nTwo"));
    bag.SetString(FileTypeExtensionKey(0), QStringLiteral("one"));
    bag.SetChar(FileTypeDelimiterKey(0), '\t');
    // Type 1 has no per-index keys; index 2 is beyond the names and ignored.
    bag.SetString(FileTypeExtensionKey(2), QStringLiteral("three"));
    bag.SetChar(FileTypeDelimiterKey(2), ';');

    const TvtnFileTypeList list(bag);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Extensions, "one");
    EXPECT_EQ(list.Items(0)->Delimiter, '\t');
    EXPECT_EQ(list.Items(1)->Extensions, "");
    EXPECT_EQ(list.Items(1)->Delimiter, '\0');
    EXPECT_EQ(list.CountForExtension(QStringLiteral(".three")), 0);
}

TEST(FileTypeTest, EmptySettingsGiveAnEmptyList)
{
    const TvtnFileTypeList list { TvtnPropertyBag() };
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CountForExtension(QStringLiteral(".csv")), 0);
    EXPECT_EQ(list.DelimiterForExtension(QStringLiteral(".csv")), ',');
    EXPECT_EQ(list.NamesText(), "");
}

// Both below zero and at Count the list raises EvtnArrayError, whose message includes the index
// asked for.
TEST(FileTypeTest, ItemsOutOfRangeRaisesTheListError)
{
    const TvtnFileTypeList list(BuiltInBag());
    for (const int index : { -1, 4 }) {
        try {
            list.Items(index);
            ADD_FAILURE() << index;
        } catch (const EvtnArrayError& e) {
            EXPECT_EQ(
                e.Message(), QStringLiteral("Index is out of bounds (TvtnObjectList.olGetItem index: %1)").arg(index));
        }
    }
}

TEST(FileTypeTest, AddAndRemove)
{
    TvtnFileTypeList list(BuiltInBag());
    auto* added = new TvtnFileType(QStringLiteral("Colon delimited"), QStringLiteral("col"), ':');
    // Add returns the new item's index, here 4 after the four built-in types; removing item 1
    // shifts the later ones down.
    EXPECT_EQ(list.Add(added), 4);
    EXPECT_EQ(list.DelimiterForExtension(QStringLiteral(".COL")), ':');
    EXPECT_EQ(list.Remove(list.Items(1)), 1);
    EXPECT_EQ(
        Names(list), QStringList({ "Comma delimited", "Pipe delimited", "Semicolon delimited", "Colon delimited" }));
    TvtnFileType outsider(QStringLiteral("Outsider"), QStringLiteral("out"), '/');
    // An item not in the list gives -1 and leaves both the list and the item unchanged.
    EXPECT_EQ(list.Remove(&outsider), -1);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(outsider.Name, "Outsider"); // not destroyed
}

TEST(FileTypeTest, NamesTextEndsEveryNameWithCrLf)
{
    // The empty second name still gets its own CRLF, so reading the text back keeps three names.
    const TvtnFileTypeList list(BagWith({ { "A", "a", ',' }, { "", "b", ',' }, { "C", "c", ',' } }));
    EXPECT_EQ(list.NamesText(), "A\r\n\r\nC\r\n");
}

TEST(FileTypeTest, DeletingATypeKeepsTheOldKeysButReadsThreeTypes)
{
    // Saving three types rewrites indices 0 to 2, so the semicolon type moves from index 3 to 2.
    // The stale keys left at index 3 are not read, because only three names are listed.
    TvtnPropertyBag bag = BuiltInBag();
    {
        TvtnFileTypeList list(bag);
        list.Remove(list.Items(2));
        SaveFileTypes(bag, list);
    }
    const TvtnFileTypeList list(bag);
    EXPECT_EQ(Names(list), QStringList({ "Comma delimited", "Tab delimited", "Semicolon delimited" }));
    EXPECT_EQ(list.Items(2)->Extensions, "csv");
    EXPECT_EQ(list.Items(2)->Delimiter, ';');
    // Index 3 still holds the semicolon type's keys, and they are ignored.
    EXPECT_EQ(bag.Value(FileTypeExtensionKey(3)), "csv");
    EXPECT_EQ(bag.GetChar(FileTypeDelimiterKey(3), 0), ';');
    EXPECT_EQ(list.CountForExtension(QStringLiteral(".csv")), 2);
    EXPECT_EQ(list.CountForExtension(QStringLiteral(".psv")), 0);
}

TEST(FileTypeTest, SaveAndLoadKeepEveryDelimiterCode)
{
    std::vector<TvtnFileType> types;
    // Codes 1, 18, ..., 239 make fifteen types whose delimiters include bytes above 0x7F.
    for (int code = 1; code < 256; code += 17)
        types.emplace_back(
            QStringLiteral("Type %1").arg(code), QStringLiteral("e%1").arg(code), static_cast<char>(code));
    TvtnPropertyBag bag;
    {
        // An empty bag gives an empty list, so it holds only the added types.
        TvtnFileTypeList list { TvtnPropertyBag() };
        for (const auto& type : types)
            list.Add(new TvtnFileType(type));
        SaveFileTypes(bag, list);
    }
    const TvtnFileTypeList list(bag);
    ASSERT_EQ(list.Count(), static_cast<int>(types.size()));
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Items(i)->Name, types[static_cast<size_t>(i)].Name);
        EXPECT_EQ(list.Items(i)->Extensions, types[static_cast<size_t>(i)].Extensions);
        EXPECT_EQ(list.Items(i)->Delimiter, types[static_cast<size_t>(i)].Delimiter);
    }
}

TEST(FileTypeTest, DefaultConstructorReadsTheApplicationSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The default constructor reads the global application settings, so they are set up from a
    // temporary folder here and reset at the end.
    TvtnPropertyBag& bag = InitAppSettingsFromFile(dir.filePath(QStringLiteral("settings.config"))).Bag();
    RegisterDefaults(bag);
    EXPECT_EQ(TvtnFileTypeList().Count(), 4);
    // Every list is a fresh read of the settings.
    bag.SetString(SKeyFileTypes, QStringLiteral("Only one"));
    EXPECT_EQ(Names(TvtnFileTypeList()), QStringList({ "Only one" }));
    ResetAppSettings();
}

} // namespace
