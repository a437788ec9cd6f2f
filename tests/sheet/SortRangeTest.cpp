// SortRange: directions, empty cells last, numbers and texts, truth values, several keys,
// stability, narrow rectangles, undo.

#include "SheetTestUtil.h"
#include "sheet/SheetHelpers.h"

#include <QLocale>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace SheetTest;

namespace {

class SortRangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FPrevious = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(FPrevious); }

    // Sorts the whole used width of a one-table sheet and returns the grid.
    static std::string Sorted(const char* grid, std::vector<TSortKey> keys, TRect rect = { 0, 0, 99, 99 })
    {
        TSheet sheet;
        Fill(sheet, grid, TFill::Packed);
        SortRange(sheet, keys, rect);
        return Dump(sheet);
    }

private:
    QLocale FPrevious;
};

struct TSortCase
{
    const char* Name;
    const char* Grid;
    std::vector<TSortKey> Keys;
    TRect Rect;
    const char* After;
};

const TSortCase SortCases[] = {
    { "NumbersAscending", "10|2|1.5|-3", { { 0, false } }, { 0, 0, 0, 3 }, "-3|1.5|2|10" },
    { "NumbersDescending", "10|2|1.5|-3", { { 0, true } }, { 0, 0, 0, 3 }, "10|2|1.5|-3" },
    { "TextIgnoresCase", "cherry|Banana|apple", { { 0, false } }, { 0, 0, 0, 2 }, "apple|Banana|cherry" },
    { "EmptyLastAscending", "b||a|", { { 0, false } }, { 0, 0, 1, 3 }, "a|b" },
    { "EmptyLastDescending", ",x|b|,y|a", { { 0, true } }, { 0, 0, 1, 3 }, "b|a|,x|,y" },
    { "TruthValues", "TRUE|false|True|FALSE", { { 0, false } }, { 0, 0, 0, 3 }, "false|FALSE|TRUE|True" },
    { "StableForEqualKeys", "b,1|a,2|b,3|a,4|B,5", { { 0, false } }, { 0, 0, 1, 4 }, "a,2|a,4|b,1|b,3|B,5" },
    { "SecondKeyWithinEqualFirst", "b,2|a,9|b,1|a,3", { { 0, false }, { 1, false } }, { 0, 0, 1, 3 },
        "a,3|a,9|b,1|b,2" },
    { "SecondKeyDescending", "b,2|a,9|b,1|a,3", { { 0, false }, { 1, true } }, { 0, 0, 1, 3 }, "a,9|a,3|b,2|b,1" },
    // Rows agreeing on the second key but not the first are not mixed by the third key.
    { "ThirdKeyKeepsFirstKeyOrder", "a,x,2|b,x,1|a,x,1|b,y,0", { { 0, false }, { 1, false }, { 2, false } },
        { 0, 0, 2, 3 }, "a,x,1|a,x,2|b,x,1|b,y,0" },
    { "OnlyTheRangeRowsMove", "9|8|7|6|5", { { 0, false } }, { 0, 1, 0, 3 }, "9|6|7|8|5" },
    { "NarrowRectLeavesOtherColumns", "3,c,z|1,a,y|2,b,x", { { 0, false } }, { 0, 0, 1, 2 }, "1,a,z|2,b,y|3,c,x" },
    { "NumberEqualsItsOtherSpelling", "1.0,b|1,a", { { 0, false }, { 1, false } }, { 0, 0, 1, 1 }, "1,a|1.0,b" },
    { "MixedNumbersAndTexts", "b|10|a|9", { { 0, false } }, { 0, 0, 0, 3 }, "9|10|a|b" },
    { "RangeBeyondTheStoredRows", "c|a|b", { { 0, false } }, { 0, 0, 5, 1000 }, "a|b|c" },
};

class SortCaseTest : public SortRangeTest, public ::testing::WithParamInterface<TSortCase>
{
};

TEST_P(SortCaseTest, SortsAsExpected)
{
    const TSortCase& c = GetParam();
    EXPECT_EQ(Sorted(c.Grid, c.Keys, c.Rect), c.After);
}

INSTANTIATE_TEST_SUITE_P(Cases, SortCaseTest, ::testing::ValuesIn(SortCases),
    [](const ::testing::TestParamInfo<TSortCase>& info) { return std::string(info.param.Name); });

TEST_F(SortRangeTest, IsOneUndoStepNamedSortExAndUndoesExactly)
{
    for (const TFill fill : { TFill::Packed, TFill::Written, TFill::Remapped }) {
        TSheet sheet;
        Fill(sheet, "5,e|3,c|4,d|1,a|2,b", fill);
        sheet.SetRowHeight(0, 40);
        const TSnapshot before = Snapshot(sheet);
        const TSortKey keys[] = { { 0, false } };
        SortRange(sheet, keys, { 0, 0, 1, 4 });
        EXPECT_EQ(Dump(sheet), "1,a|2,b|3,c|4,d|5,e");
        EXPECT_EQ(sheet.RowHeight(0), 40); // heights stay with the position
        EXPECT_EQ(sheet.UndoCount(), 1);
        EXPECT_EQ(sheet.UndoName(), "SortEx");
        EXPECT_FALSE(sheet.IsUpdating());
        const TSnapshot after = Snapshot(sheet);
        sheet.Undo();
        EXPECT_EQ(Snapshot(sheet), before);
        sheet.Redo();
        EXPECT_EQ(Snapshot(sheet), after);
    }
}

TEST_F(SortRangeTest, NarrowSortUndoesExactly)
{
    TSheet sheet;
    Fill(sheet, "3,c,z|1,a,y|2,b,x", TFill::Packed);
    const TSnapshot before = Snapshot(sheet);
    const TSortKey keys[] = { { 1, true } };
    SortRange(sheet, keys, { 1, 0, 1, 2 });
    EXPECT_EQ(Dump(sheet), "3,c,z|1,b,y|2,a,x");
    sheet.Undo();
    EXPECT_EQ(Snapshot(sheet), before);
}

TEST_F(SortRangeTest, NoKeysOrSortedDataLeaveNoStep)
{
    TSheet sheet;
    Fill(sheet, "1|2|3", TFill::Packed);
    SortRange(sheet, {}, { 0, 0, 0, 2 });
    const TSortKey keys[] = { { 0, false } };
    SortRange(sheet, keys, { 0, 0, 0, 2 });
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_FALSE(sheet.IsUpdating());
}

TEST_F(SortRangeTest, JoinsAStepAlreadyOpen)
{
    TSheet sheet;
    Fill(sheet, "2|1", TFill::Packed);
    ASSERT_TRUE(sheet.StartUndoStep("Outer"));
    const TSortKey keys[] = { { 0, false } };
    SortRange(sheet, keys, { 0, 0, 0, 1 });
    EXPECT_TRUE(sheet.IsUndoStepOpen());
    sheet.StopUndoStep();
    EXPECT_EQ(sheet.UndoName(), "Outer");
}

// A column mixing numbers and texts is not a strict weak order under CompareCells; the sort must
// still end with a permutation of the rows and with every empty cell last.
TEST_F(SortRangeTest, InconsistentComparisonsStillGiveAPermutation)
{
    std::string grid;
    const char* values[] = { "2", "1e5", "1f", "", "10", "x", "TRUE", "1", "", "abc", "0.5", "FALSE" };
    for (int i = 0; i < 300; ++i) {
        if (i)
            grid += '|';
        grid += values[(i * 7) % 12];
        grid += ',' + std::to_string(i);
    }
    TSheet sheet;
    Fill(sheet, grid, TFill::Packed);
    const TSortKey keys[] = { { 0, false } };
    SortRange(sheet, keys, { 0, 0, 1, 299 });
    std::vector<bool> seen(300, false);
    bool inEmpties = false;
    for (int32_t r = 0; r < 300; ++r) {
        const int id = std::stoi(std::string(sheet.Cell(1, r)));
        ASSERT_FALSE(seen[size_t(id)]);
        seen[size_t(id)] = true;
        if (sheet.Cell(0, r).empty())
            inEmpties = true;
        else
            ASSERT_FALSE(inEmpties) << "a value after an empty cell at row " << r;
    }
}

// The sorted column must be in CompareCells order row after row, for texts of every ASCII
// character class and case, with and without non-ASCII texts among them.
TEST_F(SortRangeTest, TextOrderAgreesWithCompareCells)
{
    const std::string alphabet = std::string("aAbBzZ09 -_.,;:!?'\"()[]{}@*/\\&#%`^+<=>|~$\t") + '\x01';
    for (const bool withNonAscii : { false, true }) {
        uint32_t seed = 99;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        TSheet sheet;
        sheet.SuspendUndo();
        for (int32_t r = 0; r < 400; ++r) {
            std::string text;
            const int length = int(next() % 12);
            for (int i = 0; i < length; ++i)
                text += alphabet[next() % alphabet.size()];
            if (withNonAscii && r % 10 == 0)
                text += r % 20 == 0 ? "\xC3\xA9" : "\xE9"; // e-acute in UTF-8, and in Latin-1
            sheet.SetCell(0, r, text);
        }
        sheet.ResumeUndo();
        const TSortKey keys[] = { { 0, false } };
        SortRange(sheet, keys, { 0, 0, 0, 399 });
        for (int32_t r = 0; r + 1 < 400; ++r) {
            const std::string_view a = sheet.Cell(0, r);
            const std::string_view b = sheet.Cell(0, r + 1);
            double x, y;
            if (CellNumber(a, ".", &x) || CellNumber(b, ".", &y))
                continue; // a number and a text are not ordered consistently by definition
            ASSERT_LE(CompareCells(a, b, false), 0) << "rows " << r << " and " << r + 1 << ": \"" << a << "\" \"" << b
                                                    << "\" (non-ASCII: " << withNonAscii << ")";
        }
    }
}

// On columns whose cells CompareCells orders consistently (only numbers, only truth values, only
// texts), SortRange gives exactly what a stable sort by CompareCells gives, in both directions.
TEST_F(SortRangeTest, MatchesAStableSortByCompareCells)
{
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    auto number = [&] { return std::to_string(int(next() % 50) - 25) + (next() % 2 ? ".5" : ""); };
    auto truth = [&] { return std::string(next() % 2 ? "true" : "FALSE"); };
    auto text = [&] {
        static const char* words[] = { "alpha", "Alpha", "beta", "b", "alphabetical order", "alphabetical Order",
            "zeta-1", "zeta_1", "Zeta 1", "x,y", "a.b", "" };
        return std::string(words[next() % 12]) + (next() % 3 == 0 ? "suffix that is long" : "");
    };
    const std::vector<std::function<std::string()>> kinds = { number, truth, text };
    for (size_t kind = 0; kind < kinds.size(); ++kind) {
        for (const bool descending : { false, true }) {
            std::vector<std::pair<std::string, int>> rows;
            for (int i = 0; i < 500; ++i)
                rows.emplace_back(next() % 10 == 0 ? std::string() : kinds[kind](), i);
            TSheet sheet;
            sheet.SuspendUndo();
            for (size_t i = 0; i < rows.size(); ++i) {
                sheet.SetCell(0, int32_t(i), rows[i].first);
                sheet.SetCell(1, int32_t(i), std::to_string(rows[i].second));
            }
            sheet.ResumeUndo();
            const TSortKey keys[] = { { 0, descending } };
            SortRange(sheet, keys, { 0, 0, 1, 499 });
            std::stable_sort(rows.begin(), rows.end(), [descending](const auto& a, const auto& b) {
                if (a.first.empty() || b.first.empty())
                    return !a.first.empty() && b.first.empty();
                const int c = CompareCells(a.first, b.first, descending);
                return descending ? c > 0 : c < 0;
            });
            for (size_t i = 0; i < rows.size(); ++i)
                ASSERT_EQ(sheet.Cell(1, int32_t(i)), std::to_string(rows[i].second))
                    << "kind " << kind << (descending ? " descending" : " ascending") << " row " << i;
        }
    }
}

// A locale whose collation joins letters ("ch" is one letter after "h" in Czech) is honoured.
TEST_F(SortRangeTest, LocaleContractionsAreHonoured)
{
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    EXPECT_EQ(Sorted("i|ch|h|c", { { 0, false } }, { 0, 0, 0, 3 }), "c|h|ch|i");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Sorted("i|ch|h|c", { { 0, false } }, { 0, 0, 0, 3 }), "c|ch|h|i");
}

} // namespace

TEST_F(SortRangeTest, SingleByteDocumentsSortByTheirEncodingsCharacters)
{
    // Windows-1252 0x8A is S with caron, which sorts with the s; read as Latin-1 it would be a
    // control character the collation ignores. The bytes themselves stay as they were.
    const struct
    {
        TTextEncoding Encoding;
        const char* After;
    } cases[] = {
        { TTextEncoding::Windows1252, "apple|\x8Auma|sun|tiger" },
        { TTextEncoding::Latin1, "apple|sun|tiger|\x8Auma" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EncodingName(c.Encoding).toStdString());
        TSheet sheet;
        Fill(sheet, "tiger|\x8Auma|apple|sun", TFill::Packed);
        sheet.SetTextEncoding(c.Encoding);
        SortRange(sheet, std::vector<TSortKey> { { 0, false } }, { 0, 0, 0, 3 });
        EXPECT_EQ(Dump(sheet), c.After);
    }
    // The comparison the sort describes itself by decodes the same way.
    EXPECT_LT(CompareCells("\x8Auma", "sun", false, TTextEncoding::Windows1252), 0);
    EXPECT_GT(CompareCells("\x8Auma", "sun", false, TTextEncoding::Latin1), 0);
}
