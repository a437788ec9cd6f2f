// Moves, CompareCells, CellNumber, ColumnName, the ASCII collation keys.

#include "sheet/SheetHelpers.h"

#include "SheetTestUtil.h"
#include "sheet/AsciiCollation.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace SheetTest;

namespace {

// Runs a test body under a given default locale and puts the previous one back.
class TLocaleScope
{
public:
    explicit TLocaleScope(const QLocale& locale)
        : FPrevious(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~TLocaleScope() { QLocale::setDefault(FPrevious); }

private:
    QLocale FPrevious;
};

TEST(ColumnName, Letters)
{
    const std::pair<int32_t, const char*> cases[] = { { 0, "A" }, { 1, "B" }, { 25, "Z" }, { 26, "AA" }, { 51, "AZ" },
        { 52, "BA" }, { 701, "ZZ" }, { 702, "AAA" }, { 18277, "ZZZ" }, { 18278, "AAAA" } };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(ColumnName(index), QString::fromLatin1(name)) << index;
}

struct TMoveCase
{
    const char* Name;
    int32_t (*Move)(TSheet&, int32_t);
    int32_t From;
    int32_t Expected; // the returned index
    const char* After;
    const char* StepName; // nullptr: nothing recorded
};

const TMoveCase MoveCases[] = {
    { "LeftFromB", MoveColumnLeft, 1, 0, "b1,a1,c1|b2,a2,c2|b3,a3", "MoveColumnLeft" },
    { "LeftFromA", MoveColumnLeft, 0, 0, "a1,b1,c1|a2,b2,c2|a3,b3", nullptr },
    { "RightFromB", MoveColumnRight, 1, 2, "a1,c1,b1|a2,c2,b2|a3,,b3", "MoveColumnRight" },
    { "RightFromLast", MoveColumnRight, 2, 2, "a1,b1,c1|a2,b2,c2|a3,b3", nullptr },
    { "UpFromRow2", MoveRowUp, 1, 0, "a2,b2,c2|a1,b1,c1|a3,b3", "MoveRowUp" },
    { "UpFromRow1", MoveRowUp, 0, 0, "a1,b1,c1|a2,b2,c2|a3,b3", nullptr },
    { "DownFromRow2", MoveRowDown, 1, 2, "a1,b1,c1|a3,b3|a2,b2,c2", "MoveRowDown" },
    { "DownFromLast", MoveRowDown, 2, 2, "a1,b1,c1|a2,b2,c2|a3,b3", nullptr },
};

class MoveTest : public ::testing::TestWithParam<TMoveCase>
{
};

TEST_P(MoveTest, MovesOneStepOrNothingAtTheEdge)
{
    const TMoveCase& c = GetParam();
    TSheet sheet;
    Fill(sheet, "a1,b1,c1|a2,b2,c2|a3,b3", TFill::Packed);
    sheet.SetColumnWidth(0, 99);
    sheet.SetRowHeight(0, 33);
    const TSnapshot before = Snapshot(sheet);
    EXPECT_EQ(c.Move(sheet, c.From), c.Expected);
    EXPECT_EQ(Dump(sheet), c.After);
    EXPECT_EQ(sheet.ColumnWidth(0), 99); // sizes stay with the position
    EXPECT_EQ(sheet.RowHeight(0), 33);
    EXPECT_FALSE(sheet.IsUpdating());
    EXPECT_FALSE(sheet.IsUndoStepOpen());
    if (!c.StepName) {
        EXPECT_FALSE(sheet.CanUndo());
        return;
    }
    EXPECT_EQ(sheet.UndoCount(), 1);
    EXPECT_EQ(sheet.UndoName(), c.StepName);
    sheet.Undo();
    EXPECT_EQ(Snapshot(sheet), before);
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveTest, ::testing::ValuesIn(MoveCases),
    [](const ::testing::TestParamInfo<TMoveCase>& info) { return std::string(info.param.Name); });

TEST(Moves, JoinAnOpenStep)
{
    TSheet sheet;
    Fill(sheet, "a,b,c", TFill::Packed);
    ASSERT_TRUE(sheet.StartUndoStep("Outer"));
    MoveColumnRight(sheet, 0);
    MoveColumnRight(sheet, 1);
    sheet.StopUndoStep();
    EXPECT_EQ(Dump(sheet), "b,c,a");
    EXPECT_EQ(sheet.UndoCount(), 1);
    EXPECT_EQ(sheet.UndoName(), "Outer");
}

struct TCompareCase
{
    const char* A;
    const char* B;
    int Ascending; // CompareCells(A, B, false)
    int Descending; // CompareCells(A, B, true)
};

// With the en_US locale: "." is the decimal separator.
const TCompareCase CompareCases[] = {
    { "abc", "abc", 0, 0 }, { "", "", 0, 0 }, { "", "x", 1, -1 }, // empty goes last both ways
    { "x", "", -1, 1 }, { "2", "10", -1, -1 }, // numbers: numeric order, not mirrored by the flag
    { "10", "2", 1, 1 }, { "1", "1.0", 0, 0 }, { " 3 ", "3", 0, 0 }, { "-1", "+1", -1, -1 }, { ".5", "0.4", 1, 1 },
    { "1e5", "99999", 1, 1 }, // "1e5" is a number
    { "1E", "1", 1, 1 }, // "1E" is not: compared as texts
    { "1e", "1", 1, 1 }, { "apple", "Banana", -1, -1 }, // case ignored
    { "APPLE", "apple", 0, 0 }, { "FALSE", "TRUE", -1, -1 }, { "true", "False", 1, 1 }, { "TRUE", "true", 0, 0 },
    { "10", "9a", -1, -1 }, // a number and a text compare as texts
    { "1,5", "1.4", -1, -1 }, // no thousands separators: "1,5" is a text here, and "," sorts before "."
    { "1e999", "1", 1, 1 }, // beyond the largest double: a text
};

TEST(CompareCells, Table)
{
    TLocaleScope locale(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const TCompareCase& c : CompareCases) {
        EXPECT_EQ(CompareCells(c.A, c.B, false), c.Ascending) << c.A << " vs " << c.B;
        EXPECT_EQ(CompareCells(c.A, c.B, true), c.Descending) << c.A << " vs " << c.B << " descending";
    }
}

TEST(CompareCells, UsesTheUsersDecimalSeparator)
{
    TLocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CompareCells("1,5", "1,25", false), 1);
    EXPECT_EQ(CompareCells("10,0", "9", false), 1);
    // "1.5" is not a number here, so it compares as text with "10".
    EXPECT_EQ(CompareCells("1.5", "10", false), -1);
}

TEST(CompareCells, ReadsInvalidUtf8AsLatin1)
{
    TLocaleScope locale(QLocale(QLocale::English, QLocale::UnitedStates));
    // "\xE9" alone is Latin-1 e-acute; it sorts with the e's, before f.
    EXPECT_EQ(CompareCells("\xE9", "f", false), -1);
    EXPECT_EQ(CompareCells("\xC3\xA9", "\xE9", false), 0); // the same letter either way
}

struct TNumberCase
{
    const char* Text;
    bool IsNumber;
    double Value;
};

TEST(CellNumber, Table)
{
    const TNumberCase cases[] = {
        { "0", true, 0 },
        { "  -12.5  ", true, -12.5 },
        { "+7", true, 7 },
        { "5.", true, 5 },
        { ".25", true, 0.25 },
        { "1e5", true, 1e5 },
        { "2.5E-3", true, 2.5e-3 },
        { "1e-400", true, 0 },
        { "1.7976931348623157e308", true, 1.7976931348623157e308 },
        { "1.8e308", false, 0 },
        { "1E", false, 0 },
        { "1e+", false, 0 },
        { "", false, 0 },
        { "   ", false, 0 },
        { "-", false, 0 },
        { ".", false, 0 },
        { "1 000", false, 0 },
        { "1,000", false, 0 },
        { "0x10", false, 0 },
        { "inf", false, 0 },
        { "NaN", false, 0 },
        { "12abc", false, 0 },
        { "\t5", false, 0 },
    };
    for (const TNumberCase& c : cases) {
        double value = -1;
        EXPECT_EQ(CellNumber(c.Text, ".", &value), c.IsNumber) << '"' << c.Text << '"';
        if (c.IsNumber) {
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
        }
    }
    double value = 0;
    EXPECT_TRUE(CellNumber("3,75", ",", &value));
    EXPECT_DOUBLE_EQ(value, 3.75);
    EXPECT_FALSE(CellNumber("3.75", ",", &value));
}

} // namespace

namespace {

// Byte keys for ASCII texts are offered where the collation takes ASCII letters one at a time,
// and withheld where letters join ("ch" in Czech).
TEST(AsciiCollation, OfferedOnlyWhereLettersStandAlone)
{
    {
        TLocaleScope locale(QLocale(QLocale::English, QLocale::UnitedStates));
        const TAsciiCollation* table = TAsciiCollation::ForDefaultLocale();
        ASSERT_NE(table, nullptr);
        std::string a;
        std::string b;
        table->AppendKey("Apple\x01", a);
        table->AppendKey("apple", b);
        EXPECT_EQ(a, b); // case and control characters do not count
        EXPECT_EQ(table->Prefix("apple"), table->Prefix("APPLE"));
        EXPECT_LT(table->Prefix("apple"), table->Prefix("Banana"));
    }
    {
        TLocaleScope locale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        EXPECT_EQ(TAsciiCollation::ForDefaultLocale(), nullptr);
    }
}

} // namespace
