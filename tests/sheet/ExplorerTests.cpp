// Find and replace: the special sequences, the cell matcher's modes and case rules, the search
// order of FindNext and FindPrevious with and without wrapping, counting, and replacing with its
// undo steps.

#include "core/AppSettings.h"
#include "core/Errors.h"
#include "core/SettingsKeys.h"
#include "sheet/CellMatcher.h"
#include "sheet/Sheet.h"
#include "sheet/SpreadsheetExplorer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TGrid = std::vector<std::vector<std::string>>;

void Fill(TSheet& sheet, const TGrid& rows)
{
    sheet.SuspendUndo();
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c)
            sheet.SetCell(int32_t(c), int32_t(r), rows[r][c]);
    }
    sheet.ResumeUndo();
    sheet.ClearHistory();
}

// Every cell of the stored extent, to compare whole states.
TGrid Snapshot(const TSheet& sheet)
{
    TGrid rows(size_t(sheet.StoredRowExtent()));
    for (int32_t r = 0; r < sheet.StoredRowExtent(); ++r) {
        for (int32_t c = 0; c < sheet.StoredColumnExtent(); ++c)
            rows[size_t(r)].emplace_back(sheet.Cell(c, r));
    }
    return rows;
}

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class SpreadsheetExplorerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        InitAppSettingsFromFile(FDir.filePath(QStringLiteral("settings.config")));
    }
    void TearDown() override { ResetAppSettings(); }

    static void SetOptions(bool ignoreCase, bool wrapAround, int mode)
    {
        TvtnPropertyBag& bag = AppSettings().Bag();
        bag.SetBool(SKeySearchIgnoreCase, ignoreCase);
        bag.SetBool(SKeySearchWrapAround, wrapAround);
        bag.SetInteger(SKeySearchOptions, mode);
    }

    TvtnSpreadsheetExplorer MakeExplorer()
    {
        return TvtnSpreadsheetExplorer(&FSheet, [this] { return FActive; });
    }

    QTemporaryDir FDir;
    TSheet FSheet;
    TCellPosition FActive { 0, 0 };
};

// ---- ExpandSpecialSequences ----

TEST(SpreadsheetExplorerSequences, ExpandsInOrderWithCaretCaretLast)
{
    const struct
    {
        const char* Input;
        const char* Expected;
    } cases[] = {
        { "^t", "\t" },
        { "^r", "\r" },
        { "^n", "\n" },
        { "^p", "\r\n" },
        { "^^", "^" },
        { "^^t", "^\t" }, // "^t" is replaced before "^^"
        { "^T^P^N", "^T^P^N" }, // upper-case forms are not special
        { "a^pb^^^n", "a\r\nb^\n" },
        { "^^^^", "^^" },
        { "plain", "plain" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TvtnSpreadsheetExplorer::ExpandSpecialSequences(Q(c.Input)), Q(c.Expected)) << c.Input;
}

// ---- The matcher ----

struct TMatchCase
{
    TvtnMatchMode Mode;
    bool IgnoreCase;
    const char* Find;
    std::string Cell;
    bool Expected;
};

TEST(CellMatcher, ModesAndCaseRules)
{
    using M = TvtnMatchMode;
    // One case a line; letters after a hex escape are escapes too ("\xC3\x84\x62" is A-umlaut, b).
    // clang-format off
    const TMatchCase cases[] = {
        // Contains
        { M::Contains, true, "abc", "xxABCxx", true },
        { M::Contains, false, "abc", "xxABCxx", false },
        { M::Contains, false, "ABC", "xxABCxx", true },
        { M::Contains, true, "aab", "aaab", true }, // a partial match restarts correctly
        { M::Contains, true, "abcd", "abc", false },
        { M::Contains, true, "", "abc", false }, // an empty find text never matches under Contains
        { M::Contains, true, "", "", false },
        { M::Contains, true, "@", "`", false }, // only letters fold: '@' | 0x20 is '`'
        { M::Contains, true, "x@", "X`", false },
        { M::Contains, true, "[", "{", false },
        { M::Contains, false, "\r\n", "line\r\nnext", true },
        { M::Contains, true, "middle of a long", "text in the MIDDLE OF A LONG cell", true },
        // Contains uses Unicode upper-casing, for non-ASCII cells and find texts too
        { M::Contains, true, "\xC3\xA4", "x\xC3\x84y", true }, // a-umlaut finds A-umlaut
        { M::Contains, false, "\xC3\xA4", "x\xC3\x84y", false },
        { M::Contains, true, "ss", "Stra\xC3\x9F\x65", true }, // sharp s upper-cases to SS
        { M::Contains, true, "FI", "\xEF\xAC\x81nal", true }, // so does the fi ligature
        { M::Contains, true, "ABC", "\xFF\xFE\x61\x62\x63", true }, // not UTF-8: read as Latin-1
        { M::Contains, true, "ss", "gro\xDF", true }, // Latin-1 sharp s
        { M::Contains, true, "caf\xC3\xA9", "CAF\xC9", true }, // Latin-1 E-acute as a byte
        { M::Contains, false, "caf\xC3\xA9", "caf\xE9", true },
        { M::Contains, true, "\xC3\xA9", "plain ascii", false },
        { M::Contains, true, "r\xC3\xA9sum\xC3\xA9", "R\xC3\x89SUM\xC3\x89 of", true },
        { M::Contains, true, "r\xC3\xA9sum\xC3\xA9", "R\xC3\x89SUMI of", false },
        // Starts with
        { M::StartsWith, true, "ab", "ABcd", true },
        { M::StartsWith, false, "ab", "ABcd", false },
        { M::StartsWith, true, "ab", "a", false },
        { M::StartsWith, true, "ab", "xab", false },
        { M::StartsWith, true, "", "", true }, // an empty find text matches every cell
        { M::StartsWith, true, "", "anything", true },
        { M::StartsWith, true, "\xC3\x84\x62", "\xC3\xA4\x62\x63", true },
        { M::StartsWith, false, "\xC3\x84\x62", "\xC3\xA4\x62\x63", false },
        { M::StartsWith, false, "\xC3\xA4\x62", "\xC3\xA4\x62\x63", true },
        { M::StartsWith, true, "ab", "\xC3\xA4\x62", false },
        { M::StartsWith, true, "s", "\xC5\xBFx", true }, // long s folds to s
        { M::StartsWith, true, "\xC3\xA9t\xC3\xA9", "\xC9T\xC9 hot", true }, // Latin-1 cell
        // Full word
        { M::FullWord, true, "abc", "ABC", true },
        { M::FullWord, true, "abc", "ABCD", false },
        { M::FullWord, true, "abc", "abc ", false },
        { M::FullWord, false, "abc", "ABC", false },
        { M::FullWord, false, "abc", "abc", true },
        { M::FullWord, true, "", "", true }, // an empty find text matches exactly the empty cells
        { M::FullWord, true, "", "a", false },
        // Full word folds only A to Z: A-umlaut does not match a-umlaut
        { M::FullWord, true, "\xC3\xA4", "\xC3\x84", false },
        { M::FullWord, true, "\xC3\xA4x", "\xC3\xA4X", true },
        { M::FullWord, true, "\xC3\xA9", "\xE9", true }, // Latin-1 cell
    };
    // clang-format on
    for (const TMatchCase& c : cases) {
        const TvtnCellMatcher matcher(Q(c.Find), c.Mode, c.IgnoreCase);
        EXPECT_EQ(matcher.Matches(c.Cell), c.Expected) << "mode " << int(c.Mode) << " ignoreCase " << c.IgnoreCase
                                                       << " find '" << c.Find << "' cell '" << c.Cell << "'";
        EXPECT_EQ(matcher.MatchesEmpty(), matcher.Matches(std::string_view()));
    }
}

// The byte paths must agree with decoding every cell and testing it as text. Cells of every
// length up to 40 (so that matches cross the eight-byte words and the ragged ends of the byte
// scan) are drawn from a small alphabet of letters in both cases, UTF-8 letters whose case
// mapping leads to ASCII ("\xC3\x9F" upper-cases to "SS") and a byte that is not UTF-8.
TEST(CellMatcher, BytePathsAgreeWithTextTests)
{
    // Letters are spelled as hex escapes where they follow one ("\xC3\xA4\x62" is a-umlaut, b).
    const std::vector<std::string> pieces { "a", "A", "b", "B", "s", "S", " ", "\xC3\xA4", "\xC3\x84", "\xC3\x9F",
        "\xE9", "\xC5\xBF", "\xE2\x84\xAA", "\xEF\xAC\x81", "k", "f", "I" };
    const std::vector<const char*> finds { "a", "B", "ab", "Ab", "ba", "ss", "SS", "aab", "a b", "bbbbbbbbb",
        "abababab", "\xC3\xA4", "\xC3\xA4\x62", "\xC3\x84\x42", "s\xC3\x9F", "k", "K", "fi", "sk", "\xC5\xBF",
        "b\xC3\xA4\x61\x62", "\xC3\xA9" };
    auto reference = [](const QString& cell, const QString& find, TvtnMatchMode mode, bool ignoreCase) {
        auto foldLetters = [](QString text) {
            for (QChar& ch : text) {
                if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                    ch = QChar(ch.unicode() + ('a' - 'A'));
            }
            return text;
        };
        switch (mode) {
        case TvtnMatchMode::Contains:
            return ignoreCase ? cell.toUpper().contains(find.toUpper()) : cell.contains(find);
        case TvtnMatchMode::StartsWith:
            return cell.size() >= find.size()
                && QStringView(cell)
                       .left(find.size())
                       .compare(find, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive)
                == 0;
        case TvtnMatchMode::FullWord:
            return ignoreCase ? foldLetters(cell) == foldLetters(find) : cell == find;
        }
        return false;
    };

    uint64_t state = 0x5EED;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    std::vector<std::string> cells;
    for (size_t length = 0; length <= 40; ++length) {
        for (int variant = 0; variant < 12; ++variant) {
            std::string cell;
            while (cell.size() < length)
                cell += pieces[next() % (variant < 6 ? 7 : pieces.size())]; // half of them ASCII only
            // (A piece of several bytes may overshoot the length: that only adds variety.)
            cells.push_back(cell);
        }
    }
    int mismatches = 0;
    int matched = 0;
    int tested = 0;
    for (const char* findText : finds) {
        const QString find = Q(findText);
        for (const TvtnMatchMode mode :
            { TvtnMatchMode::Contains, TvtnMatchMode::StartsWith, TvtnMatchMode::FullWord }) {
            for (const bool ignoreCase : { true, false }) {
                const TvtnCellMatcher matcher(find, mode, ignoreCase);
                for (const std::string& cell : cells) {
                    const QString utf8 = QString::fromUtf8(cell.data(), qsizetype(cell.size()));
                    const bool valid = utf8.toUtf8() == QByteArray(cell.data(), qsizetype(cell.size()));
                    const QString text = valid ? utf8 : QString::fromLatin1(cell.data(), qsizetype(cell.size()));
                    const bool expected = reference(text, find, mode, ignoreCase);
                    matched += expected ? 1 : 0;
                    ++tested;
                    if (matcher.Matches(cell) != expected && ++mismatches <= 10) {
                        ADD_FAILURE() << "mode " << int(mode) << " ignoreCase " << ignoreCase << " find '" << findText
                                      << "' cell '" << cell << "': expected " << expected;
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Both answers are common, so the comparison means something.
    EXPECT_GT(matched, tested / 20);
    EXPECT_LT(matched, tested - tested / 10);
}

// The byte filters rely on knowing every character whose upper-case form (simple case folding)
// holds ASCII characters; this checks that knowledge against Qt's own tables.
TEST(CellMatcher, FiltersKnowEveryCharacterThatMapsToAscii)
{
    auto hasAscii = [](const QString& text) {
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80)
                return true;
        }
        return false;
    };
    int upperCount = 0;
    int foldCount = 0;
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString text = QString::fromUcs4(&cp, 1);
        const QByteArray utf8 = text.toUtf8();
        const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
        if (hasAscii(text.toUpper())) {
            ++upperCount;
            EXPECT_TRUE(CellMatchBytes::MayUpperToAscii(bytes)) << "U+" << std::hex << uint32_t(cp);
            if (cp <= 0xFF) {
                const char latin1 = char(cp);
                EXPECT_TRUE(CellMatchBytes::MayUpperToAscii(std::string_view(&latin1, 1)));
            }
        }
        if (hasAscii(text.toCaseFolded())) {
            ++foldCount;
            EXPECT_TRUE(CellMatchBytes::MayFoldToAscii(bytes)) << "U+" << std::hex << uint32_t(cp);
            EXPECT_GT(cp, char32_t(0xFF)); // no Latin-1 character folds to ASCII
        }
    }
    EXPECT_GT(upperCount, 0);
    EXPECT_GT(foldCount, 0);
    EXPECT_FALSE(CellMatchBytes::MayUpperToAscii("plain \xC3\xA4 text"));
    EXPECT_FALSE(CellMatchBytes::MayFoldToAscii("plain \xC3\xA4 text"));
}

// ---- Construction and options ----

TEST_F(SpreadsheetExplorerTest, NullSheetIsRefused)
{
    try {
        TvtnSpreadsheetExplorer explorer(nullptr);
        FAIL() << "expected an error";
    } catch (const EvtnError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("nil spreadsheet reference"));
    }
}

TEST_F(SpreadsheetExplorerTest, MissingOrMalformedSettingsTakeTheDefaults)
{
    Fill(FSheet, { { "x" } });
    AppSettings().Bag().SetString(SKeySearchOptions, QStringLiteral("not a number"));
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    explorer.CountAll(QStringLiteral("^t"));
    EXPECT_TRUE(explorer.IgnoreCase());
    EXPECT_TRUE(explorer.WrapAround());
    EXPECT_EQ(explorer.MatchMode(), 0);
    EXPECT_EQ(explorer.FindText(), QStringLiteral("\t"));
}

TEST_F(SpreadsheetExplorerTest, OptionsAreReadAtTheStartOfEveryOperation)
{
    Fill(FSheet, { { "abc", "ABC", "xabcx", "abcd" } });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    const struct
    {
        bool IgnoreCase;
        int Mode;
        int64_t Expected;
    } cases[] = {
        { true, 0, 4 },
        { false, 0, 3 },
        { true, 1, 3 },
        { true, 2, 2 },
        { false, 2, 1 },
        { true, 7, 4 }, // an unknown mode searches as Contains
        { true, -1, 4 },
    };
    for (const auto& c : cases) {
        SetOptions(c.IgnoreCase, true, c.Mode);
        EXPECT_EQ(explorer.CountAll(QStringLiteral("abc")), c.Expected) << c.IgnoreCase << " " << c.Mode;
        EXPECT_EQ(explorer.MatchMode(), c.Mode);
        EXPECT_EQ(explorer.IgnoreCase(), c.IgnoreCase);
    }
}

// ---- FindNext and FindPrevious ----

TEST_F(SpreadsheetExplorerTest, EmptySheetFindsNothing)
{
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    EXPECT_EQ(explorer.FindNext(QStringLiteral("a")), TCellPosition());
    EXPECT_EQ(explorer.FindPrevious(QStringLiteral("a")), TCellPosition());
    EXPECT_EQ(explorer.CountAll(QStringLiteral("a")), 0);
    EXPECT_EQ(explorer.ReplaceAll(QStringLiteral("a"), QStringLiteral("b")), 0);
    EXPECT_EQ(FSheet.UndoCount(), 0);
}

TEST_F(SpreadsheetExplorerTest, SearchOrderWrapsRowByRow)
{
    Fill(FSheet,
        {
            { "x", "hit", "x" },
            { "HIT", "x", "hit" },
            { "x", "hit", "x" },
        });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    const struct
    {
        TCellPosition Active;
        TCellPosition Next;
        TCellPosition Previous;
    } cases[] = {
        { { 1, 1 }, { 2, 1 }, { 0, 1 } },
        { { 2, 1 }, { 1, 2 }, { 0, 1 } },
        { { 0, 1 }, { 2, 1 }, { 1, 0 } },
        { { 1, 2 }, { 1, 0 }, { 2, 1 } }, // FindNext wraps to the top
        { { 1, 0 }, { 0, 1 }, { 1, 2 } }, // FindPrevious wraps to the bottom
        { { 0, 0 }, { 1, 0 }, { 1, 2 } },
        { { 2, 2 }, { 1, 0 }, { 1, 2 } },
    };
    for (const auto& c : cases) {
        FActive = c.Active;
        EXPECT_EQ(explorer.FindNext(QStringLiteral("hit")), c.Next) << c.Active.Col << "," << c.Active.Row;
        EXPECT_EQ(explorer.FindPrevious(QStringLiteral("hit")), c.Previous) << c.Active.Col << "," << c.Active.Row;
    }
    // Without wrapping the ends stop the search.
    SetOptions(true, false, 0);
    FActive = { 1, 2 };
    EXPECT_EQ(explorer.FindNext(QStringLiteral("hit")), TCellPosition());
    FActive = { 1, 0 };
    EXPECT_EQ(explorer.FindPrevious(QStringLiteral("hit")), TCellPosition());
}

TEST_F(SpreadsheetExplorerTest, TheActiveCellIsFoundOnlyByWrapping)
{
    Fill(FSheet, { { "a", "b", "c" }, { "d", "only", "f" } });
    FActive = { 1, 1 };
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    for (const bool wrap : { true, false }) {
        SetOptions(true, wrap, 0);
        const TCellPosition expected = wrap ? TCellPosition { 1, 1 } : TCellPosition();
        EXPECT_EQ(explorer.FindNext(QStringLiteral("only")), expected) << wrap;
        EXPECT_EQ(explorer.FindPrevious(QStringLiteral("only")), expected) << wrap;
    }
}

TEST_F(SpreadsheetExplorerTest, ActiveCellBelowTheUsedRange)
{
    Fill(FSheet, { { "hit", "x" }, { "x", "hit" } });
    FActive = { 0, 10 };
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    SetOptions(true, true, 0);
    EXPECT_EQ(explorer.FindNext(QStringLiteral("hit")), (TCellPosition { 0, 0 }));
    // FindPrevious reaches every used cell in its first pass, so wrapping changes nothing.
    EXPECT_EQ(explorer.FindPrevious(QStringLiteral("hit")), (TCellPosition { 1, 1 }));
    SetOptions(true, false, 0);
    EXPECT_EQ(explorer.FindNext(QStringLiteral("hit")), TCellPosition());
    EXPECT_EQ(explorer.FindPrevious(QStringLiteral("hit")), (TCellPosition { 1, 1 }));
}

// Cells outside the used range are empty, and an empty find text under Starts with or Full word
// matches them: the first one visited is the answer.
TEST_F(SpreadsheetExplorerTest, EmptyCellsOutsideTheUsedRangeMatchEmptyFindTexts)
{
    Fill(FSheet, { { "a", "b" }, { "c", "d" } });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    const struct
    {
        int Mode;
        TCellPosition Active;
        TCellPosition Previous;
    } cases[] = {
        { 1, { 3, 10 }, { 2, 10 } }, // first cell left of the active one
        { 1, { 0, 10 }, { 1, 9 } }, // then the row above, from the last used column
        { 1, { 5, 1 }, { 4, 1 } }, // right of the used columns, inside the used rows
        { 1, { 1, 1 }, { 0, 1 } }, { 2, { 3, 10 }, { 2, 10 } },
        { 2, { 1, 1 }, {} }, // no used cell is empty, and the wrap stops at the active cell
        { 0, { 3, 10 }, {} }, // Contains never matches an empty find text
    };
    for (const auto& c : cases) {
        SetOptions(true, true, c.Mode);
        FActive = c.Active;
        EXPECT_EQ(explorer.FindPrevious(QString()), c.Previous) << c.Mode << " " << c.Active.Col << "," << c.Active.Row;
    }
    SetOptions(true, true, 1);
    FActive = { 0, 0 };
    EXPECT_EQ(explorer.FindNext(QString()), (TCellPosition { 1, 0 }));
}

TEST_F(SpreadsheetExplorerTest, SearchingRecordsNothingAndResumesUndo)
{
    Fill(FSheet, { { "a", "b" } });
    FSheet.SetCell(0, 1, "edit");
    ASSERT_EQ(FSheet.UndoCount(), 1);
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    explorer.FindNext(QStringLiteral("b"));
    explorer.FindPrevious(QStringLiteral("b"));
    explorer.CountAll(QStringLiteral("b"));
    EXPECT_FALSE(FSheet.IsUndoSuspended());
    EXPECT_EQ(FSheet.UndoCount(), 1);
    EXPECT_EQ(FSheet.Cell(1, 0), "b");
}

TEST_F(SpreadsheetExplorerTest, WithoutAnActiveCellSourceTheSearchStartsAtA1)
{
    Fill(FSheet, { { "hit", "hit" } });
    TvtnSpreadsheetExplorer explorer(&FSheet);
    EXPECT_EQ(explorer.FindNext(QStringLiteral("hit")), (TCellPosition { 1, 0 }));
}

// ---- CountAll ----

TEST_F(SpreadsheetExplorerTest, CountAllOverTheUsedRange)
{
    Fill(FSheet,
        {
            { "one\r\ntwo", "", "x" },
            { "", "lone\rcr", "" },
            { "a\r\nb", "", "" },
        });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    EXPECT_EQ(explorer.CountAll(QStringLiteral("^p")), 2); // CR LF only, not the lone CR
    EXPECT_EQ(explorer.CountAll(QStringLiteral("^r")), 3);
    SetOptions(true, true, 1);
    EXPECT_EQ(explorer.CountAll(QString()), 9); // every cell of the used range, empty ones too
    SetOptions(true, true, 2);
    EXPECT_EQ(explorer.CountAll(QString()), 5);
}

// ---- Replace and ReplaceAll ----

TEST_F(SpreadsheetExplorerTest, ReplaceGivesTheWholeCellTheReplacement)
{
    Fill(FSheet, { { "abc def", "other" } });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    EXPECT_FALSE(explorer.Replace({ 1, 0 }, QStringLiteral("abc"), QStringLiteral("xyz")));
    EXPECT_FALSE(explorer.Replace({}, QStringLiteral("abc"), QStringLiteral("xyz")));
    EXPECT_EQ(FSheet.UndoCount(), 0);
    EXPECT_TRUE(explorer.Replace({ 0, 0 }, QStringLiteral("abc"), QStringLiteral("xyz")));
    EXPECT_EQ(FSheet.Cell(0, 0), "xyz");
    EXPECT_EQ(FSheet.Cell(1, 0), "other");
    EXPECT_EQ(FSheet.UndoCount(), 1);
}

TEST_F(SpreadsheetExplorerTest, TheReplacementTextIsNotExpanded)
{
    Fill(FSheet, { { "a^pb" } });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    // "a^^" expands to "a^"; the replacement keeps its "^p".
    EXPECT_EQ(explorer.ReplaceAll(QStringLiteral("a^^"), Q("^p\xC3\xA4")), 1);
    EXPECT_EQ(FSheet.Cell(0, 0), "^p\xC3\xA4");
}

TEST_F(SpreadsheetExplorerTest, SingleReplacementsUndoOneByOne)
{
    Fill(FSheet, { { "cat", "cat", "cat" } });
    const TGrid before = Snapshot(FSheet);
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    for (int32_t col = 0; col < 3; ++col)
        EXPECT_TRUE(explorer.Replace({ col, 0 }, QStringLiteral("cat"), QStringLiteral("dog")));
    EXPECT_EQ(FSheet.UndoCount(), 3);
    FSheet.Undo();
    EXPECT_EQ(Snapshot(FSheet), (TGrid { { "dog", "dog", "cat" } }));
    FSheet.Undo();
    FSheet.Undo();
    EXPECT_EQ(Snapshot(FSheet), before);
    EXPECT_FALSE(FSheet.CanUndo());
}

TEST_F(SpreadsheetExplorerTest, ReplaceAllIsOneUndoStep)
{
    Fill(FSheet,
        {
            { "Cat", "dog", "concat" },
            { "", "CAT", "bird" },
            { "cat", "", "cat\r\nnap" },
        });
    const TGrid before = Snapshot(FSheet);
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    EXPECT_EQ(explorer.ReplaceAll(QStringLiteral("cat"), QStringLiteral("lion")), 5);
    const TGrid after = Snapshot(FSheet);
    EXPECT_EQ(after,
        (TGrid {
            { "lion", "dog", "lion" },
            { "", "lion", "bird" },
            { "lion", "", "lion" },
        }));
    EXPECT_EQ(FSheet.UndoCount(), 1);
    EXPECT_EQ(FSheet.UndoName(), QStringLiteral("ReplaceAll"));
    EXPECT_FALSE(FSheet.IsUpdating());
    EXPECT_FALSE(FSheet.IsUndoStepOpen());

    FSheet.Undo();
    EXPECT_EQ(Snapshot(FSheet), before);
    EXPECT_EQ(FSheet.UsedColumnCount(), 3);
    EXPECT_EQ(FSheet.UsedRowCount(), 3);
    FSheet.Redo();
    EXPECT_EQ(Snapshot(FSheet), after);
}

// Cells that already hold the replacement count but change nothing; a Replace All that changed
// nothing leaves no undo step.
TEST_F(SpreadsheetExplorerTest, ReplaceAllCountsUnchangedCellsButRecordsNoEmptyStep)
{
    Fill(FSheet, { { "same", "SAME", "other" } });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    SetOptions(false, true, 2);
    EXPECT_EQ(explorer.ReplaceAll(QStringLiteral("same"), QStringLiteral("same")), 1);
    EXPECT_EQ(FSheet.UndoCount(), 0);
    SetOptions(true, true, 2);
    EXPECT_EQ(explorer.ReplaceAll(QStringLiteral("same"), QStringLiteral("same")), 2);
    EXPECT_EQ(FSheet.UndoCount(), 1);
    EXPECT_EQ(FSheet.Cell(1, 0), "same");
}

TEST_F(SpreadsheetExplorerTest, ReplaceAllWithAnEmptyStartsWithFillsTheUsedRange)
{
    Fill(FSheet, { { "a", "" }, { "", "" }, { "", "b" } });
    SetOptions(true, true, 1);
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    EXPECT_EQ(explorer.ReplaceAll(QString(), QStringLiteral("z")), 6);
    EXPECT_EQ(Snapshot(FSheet), (TGrid { { "z", "z" }, { "z", "z" }, { "z", "z" } }));
    EXPECT_EQ(FSheet.Cell(2, 0), "");
    EXPECT_EQ(FSheet.Cell(0, 3), "");
}

// Emptying cells shrinks the used range while the loop runs; the range taken at the start holds.
TEST_F(SpreadsheetExplorerTest, ReplaceAllWithAnEmptyReplacement)
{
    Fill(FSheet, { { "x", "keep" }, { "keep", "x" } });
    const TGrid before = Snapshot(FSheet);
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    SetOptions(true, true, 2);
    EXPECT_EQ(explorer.ReplaceAll(QStringLiteral("x"), QString()), 2);
    EXPECT_EQ(FSheet.Cell(0, 0), "");
    EXPECT_EQ(FSheet.Cell(1, 1), "");
    EXPECT_EQ(FSheet.UsedRowCount(), 2);
    FSheet.Undo();
    EXPECT_EQ(Snapshot(FSheet), before);
}

// While undo recording is suspended no step is opened, and nothing is recorded.
TEST_F(SpreadsheetExplorerTest, ReplaceAllWhileUndoIsSuspended)
{
    Fill(FSheet, { { "x", "x" } });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    FSheet.SuspendUndo();
    EXPECT_EQ(explorer.ReplaceAll(QStringLiteral("x"), QStringLiteral("y")), 2);
    EXPECT_TRUE(FSheet.IsUndoSuspended());
    FSheet.ResumeUndo();
    EXPECT_EQ(FSheet.UndoCount(), 0);
    EXPECT_EQ(Snapshot(FSheet), (TGrid { { "y", "y" } }));
}

// Inside a step the caller opened, Replace All joins it and leaves it open.
TEST_F(SpreadsheetExplorerTest, ReplaceAllJoinsAnOpenStep)
{
    Fill(FSheet, { { "x", "x" } });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    ASSERT_TRUE(FSheet.StartUndoStep(QStringLiteral("Outer")));
    FSheet.SetCell(0, 1, "first");
    EXPECT_EQ(explorer.ReplaceAll(QStringLiteral("x"), QStringLiteral("y")), 2);
    EXPECT_TRUE(FSheet.IsUndoStepOpen());
    FSheet.StopUndoStep();
    EXPECT_EQ(FSheet.UndoCount(), 1);
    EXPECT_EQ(FSheet.UndoName(), QStringLiteral("Outer"));
    FSheet.Undo();
    EXPECT_EQ(FSheet.Cell(0, 0), "x");
    EXPECT_EQ(FSheet.Cell(0, 1), "");
}

TEST_F(SpreadsheetExplorerTest, NonAsciiSearchesThroughTheSheet)
{
    Fill(FSheet, { { "plain", "\xC3\x84rger", "caf\xE9" } });
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    EXPECT_EQ(explorer.FindNext(Q("\xC3\xA4rg")), (TCellPosition { 1, 0 }));
    SetOptions(true, true, 2);
    EXPECT_EQ(explorer.FindNext(Q("\xC3\xA4rger")), TCellPosition());
    EXPECT_EQ(explorer.FindNext(Q("CAF\xC3\xA9")), (TCellPosition { 2, 0 }));
}

} // namespace

TEST_F(SpreadsheetExplorerTest, SingleByteDocumentsMatchTheEncodedFindText)
{
    // Windows-1252 bytes: e-acute, E-acute, the euro sign at 0x80, sharp s, and a question mark.
    Fill(FSheet,
        { { "caf\xE9", "CAF\xC9", "\x80 5",
            "Stra\xDF"
            "e",
            "?" } });
    FSheet.SetTextEncoding(TTextEncoding::Windows1252);
    TvtnSpreadsheetExplorer explorer = MakeExplorer();
    const struct
    {
        bool IgnoreCase;
        int Mode;
        const char* Find; // UTF-8
        int64_t Count;
    } cases[] = {
        { false, 0, "\xC3\xA9", 1 },
        { true, 0, "\xC3\xA9", 2 },
        { false, 0, "\xE2\x82\xAC", 1 }, // the euro sign is a byte of its own
        { true, 0, "SS", 1 }, // sharp s upper-cases to SS
        { false, 2, "caf\xC3\xA9", 1 },
        { true, 1, "caf\xC3\xA9", 2 },
        { false, 0, "\xE4\xB8\xAD", 0 }, // a character the encoding lacks is in no cell
        { true, 0, "\xE4\xB8\xAD", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Find);
        SetOptions(c.IgnoreCase, true, c.Mode);
        EXPECT_EQ(explorer.CountAll(Q(c.Find)), c.Count);
    }
    // The replacement goes in encoded too.
    SetOptions(false, true, 0);
    EXPECT_EQ(explorer.ReplaceAll(Q("\xE2\x82\xAC"), Q("\xC2\xA3")), 1);
    EXPECT_EQ(FSheet.Cell(2, 0), "\xA3");
}
