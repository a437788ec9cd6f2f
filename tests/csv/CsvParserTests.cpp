// The reader's edge cases, each driven through every path: ReadRow() and the view fast path, from
// memory and from a file, with the default chunk size and with chunks small enough to put a
// boundary at every byte. Then the file-level behaviour: open failures, progress, RowText.

#include "ReferenceCsvReader.h"
#include "core/Errors.h"
#include "csv/CsvParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

// One combination of byte source, row API and chunk size.
struct TReadPath
{
    bool FromFile;
    bool Views;
    int64_t ChunkSize; // 0: the parser's default
};

// 2 sources × 2 APIs × 5 chunk sizes give 20 paths. Chunk 1 puts a boundary after every byte.
std::vector<TReadPath> AllPaths()
{
    std::vector<TReadPath> paths;
    for (const bool fromFile : { false, true })
        for (const bool views : { false, true })
            for (const int64_t chunk : { int64_t(0), int64_t(1), int64_t(2), int64_t(3), int64_t(7) })
                paths.push_back({ fromFile, views, chunk });
    return paths;
}

std::string Describe(const TReadPath& path)
{
    return std::string(path.FromFile ? "file" : "memory") + (path.Views ? ", views" : ", ReadRow()") + ", chunk "
        + (path.ChunkSize == 0 ? "default" : std::to_string(path.ChunkSize));
}

void WriteFile(const QString& fileName, std::string_view bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Both APIs are also expected to leave their output empty once they report no more rows.
std::vector<TRow> ReadAllRows(TvtnCsvParser& parser, bool views)
{
    std::vector<TRow> rows;
    if (views) {
        std::vector<std::string_view> values;
        while (parser.ReadRow(values))
            rows.emplace_back(values.begin(), values.end());
        EXPECT_TRUE(values.empty());
    } else {
        while (parser.ReadRow())
            rows.push_back(parser.Fields());
        EXPECT_TRUE(parser.Fields().empty());
    }
    return rows;
}

// Reads input through one path; fileName is used when the path reads a file.
std::vector<TRow> ReadThrough(
    std::string_view input, char delimiter, char quote, const TReadPath& path, const QString& fileName)
{
    TvtnCsvParser parser;
    parser.SetDelimiter(delimiter);
    parser.SetQuoteChar(quote);
    if (path.ChunkSize > 0)
        parser.SetChunkSize(path.ChunkSize);
    // The file path reads fileName, not input, so the caller must have written input there first.
    if (path.FromFile)
        parser.LoadFromFile(fileName);
    else
        parser.LoadFromMemory(input);
    return ReadAllRows(parser, path.Views);
}

// One table row: a name for the test, the raw bytes, the delimiter to set, and the rows every path
// must return.
struct TEdgeCase
{
    const char* Name;
    std::string Input;
    char Delimiter;
    std::vector<TRow> Expected;
};

// Q is the double quote; the delimiter is "," unless the case says otherwise.
const std::vector<TEdgeCase>& EdgeCases()
{
    // The table is a function-local static, so the references ValuesIn keeps stay valid. Odd cases
    // include these: text after a closing quote keeps the value verbatim, quotes included. "\n\r"
    // is a line feed and then a lone CR ending an empty row. An unterminated quote keeps its text
    // without the opening quote.
    static const std::vector<TEdgeCase> cases = {
        { "LineWithCrLf", "a,b,c\r\n", ',', { { "a", "b", "c" } } },
        { "LineWithoutLineEnd", "a,b,c", ',', { { "a", "b", "c" } } },
        { "EmptyLineIsZeroValues", "a\r\n\r\nb", ',', { { "a" }, {}, { "b" } } },
        { "FinalCrLfAddsNoRow", "a,b\r\n", ',', { { "a", "b" } } },
        { "FinalEmptyLine", "a,b\r\n\r\n", ',', { { "a", "b" }, {} } },
        { "OnlyEmptyLine", "\r\n", ',', { {} } },
        { "OnlyDelimiter", ",", ',', { { "", "" } } },
        { "OnlyDelimiterThenCrLf", ",\r\n", ',', { { "", "" } } },
        { "TrailingDelimiter", "a,", ',', { { "a", "" } } },
        { "LeadingDelimiter", ",a", ',', { { "", "a" } } },
        { "TwoQuotesAreOneEmptyValue", "\"\"", ',', { { "" } } },
        { "FourQuotesAreOneQuote", "\"\"\"\"", ',', { { "\"" } } },
        { "DoubledQuoteInside", "\"a\"\"b\"", ',', { { "a\"b" } } },
        { "DoubledQuoteLast", "\"a\"\"\"", ',', { { "a\"" } } },
        { "QuotedThenDelimiter", "\"a\",b", ',', { { "a", "b" } } },
        { "QuotedEmptyAfterDelimiter", "a,\"\"", ',', { { "a", "" } } },
        { "DelimiterInsideQuotes", "\"a,b\"", ',', { { "a,b" } } },
        { "CrLfInsideQuotes", "\"a\r\nb\",c\r\nd", ',', { { "a\r\nb", "c" }, { "d" } } },
        { "QuotedRowsOneAfterAnother", "\"a\"\r\n\"b\"", ',', { { "a" }, { "b" } } },
        { "QuoteInsideUnquoted", "a\"b", ',', { { "a\"b" } } },
        { "LiteralAfterClosingQuote", "\"a\"b\"c\"", ',', { { "\"a\"b\"c\"" } } },
        { "SpaceAfterClosingQuote", "\"a\" ,b", ',', { { "\"a\" ", "b" } } },
        { "LetterAfterClosingQuoteAtLineEnd", "\"a\"x\r\n", ',', { { "\"a\"x" } } },
        { "LiteralAfterDoubledQuote", "\"a\"\"b\"c", ',', { { "\"a\"b\"c" } } },
        { "SpaceBeforeOpeningQuote", " \"a\"", ',', { { " \"a\"" } } },
        { "SpacesKept", " a , b ", ',', { { " a ", " b " } } },
        { "LoneCrLoneLfCrLf", "a\rb\nc\r\nd", ',', { { "a" }, { "b" }, { "c" }, { "d" } } },
        { "LfCrIsTwoRows", "a\n\rb", ',', { { "a" }, {}, { "b" } } },
        { "LoneCrLast", "a\r", ',', { { "a" } } },
        { "NulIsOrdinary", "a\0b,c\0"s, ',', { { "a\0b"s, "c\0"s } } },
        { "TabDelimiterCommaOrdinary", "a,b\tc", '\t', { { "a,b", "c" } } },
        { "EmptyInput", "", ',', {} },
        { "OpenQuoteAtEndKeepsText", "a,\"bc", ',', { { "a", "bc" } } },
        { "OpenQuoteAtEndAfterDoubledQuote", "\"a\"\"b", ',', { { "a\"b" } } },
        { "OpenQuoteAtEndWithLineBreak", "\"x\r\ny", ',', { { "x\r\ny" } } },
        { "OpenQuoteAloneAtEnd", "a,\"", ',', { { "a", "" } } },
    };
    return cases;
}

class CsvParserEdgeCase : public testing::TestWithParam<TEdgeCase>
{
};

TEST_P(CsvParserEdgeCase, EveryPathReadsTheSameRows)
{
    const TEdgeCase& edge = GetParam();
    // The plain byte machine must agree too, or the table (or the reference) is wrong.
    EXPECT_EQ(ReferenceRead(edge.Input, edge.Delimiter, '"').Rows, edge.Expected) << "reference";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("case.csv"));
    // The file is written once and read by every file path in the loop.
    WriteFile(fileName, edge.Input);
    for (const TReadPath& path : AllPaths()) {
        SCOPED_TRACE(Describe(path));
        EXPECT_EQ(ReadThrough(edge.Input, edge.Delimiter, '"', path, fileName), edge.Expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CsvParserEdgeCase, testing::ValuesIn(EdgeCases()),
    [](const testing::TestParamInfo<TEdgeCase>& info) { return std::string(info.param.Name); });

// Each test gets its own temporary folder. Write stores bytes under a name there and returns the
// full path.
class CsvParserFiles : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }
    QString Write(const char* name, std::string_view bytes) const
    {
        const QString fileName = Path(name);
        WriteFile(fileName, bytes);
        return fileName;
    }

    QTemporaryDir FDir;
};

// The open error names the file and carries the system's reason; the parser stays closed.
void ExpectOpenError(const QString& fileName, const char* reason)
{
    TvtnCsvParser parser;
    try {
        parser.LoadFromFile(fileName);
        FAIL() << "no error for " << fileName.toStdString();
    } catch (const EFOpenError& error) {
        EXPECT_TRUE(error.Message().contains(fileName)) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(QString::fromLocal8Bit(reason))) << error.Message().toStdString();
    }
    EXPECT_FALSE(parser.IsOpen());
    EXPECT_FALSE(parser.ReadRow());
}

TEST_F(CsvParserFiles, MissingFileNamesFileAndReason)
{
    ExpectOpenError(Path("missing.csv"), "No such file or directory");
}

TEST_F(CsvParserFiles, FolderIsRefused)
{
    ExpectOpenError(FDir.path(), "Is a directory");
}

TEST_F(CsvParserFiles, UnreadableFileNamesFileAndReason)
{
    const QString fileName = Write("secret.csv", "a,b\r\n");
    // Permissions of 0 should make reading fail. The access check skips the test when the user,
    // such as root, can still read the file.
    ASSERT_EQ(::chmod(QFile::encodeName(fileName).constData(), 0), 0);
    if (::access(QFile::encodeName(fileName).constData(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission (root)";
    ExpectOpenError(fileName, "Permission denied");
}

// A load on an open parser throws EStreamError. The first file stays open at its position, so the
// next row is still "c".
TEST_F(CsvParserFiles, SecondLoadFailsAndKeepsFirstFile)
{
    TvtnCsvParser parser;
    parser.LoadFromFile(Write("first.csv", "a,b\r\nc\r\n"));
    ASSERT_TRUE(parser.ReadRow());
    try {
        parser.LoadFromFile(Write("second.csv", "x\r\n"));
        FAIL() << "second LoadFromFile succeeded";
    } catch (const EStreamError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Operation cannot be performed on opened stream."));
    }
    EXPECT_THROW(parser.LoadFromMemory("y"), EStreamError);
    EXPECT_TRUE(parser.IsOpen());
    ASSERT_TRUE(parser.ReadRow());
    EXPECT_EQ(parser.Fields(), TRow { "c" });
    EXPECT_FALSE(parser.ReadRow());
}

TEST_F(CsvParserFiles, CloseReleasesAndAllowsAnotherLoad)
{
    TvtnCsvParser parser;
    parser.LoadFromFile(Write("a.csv", "a\r\n"));
    // A second Close is accepted, and a new LoadFromFile works afterwards.
    parser.Close();
    parser.Close();
    EXPECT_FALSE(parser.IsOpen());
    EXPECT_FALSE(parser.ReadRow());
    parser.LoadFromFile(Write("b.csv", "b\r\n"));
    ASSERT_TRUE(parser.ReadRow());
    EXPECT_EQ(parser.Fields(), TRow { "b" });
}

// With size 0 the only progress report is 100.
TEST_F(CsvParserFiles, EmptyFileHasNoRowAndFullProgress)
{
    TvtnCsvParser parser;
    std::vector<int> percents;
    parser.OnProgress = [&percents](TvtnCsvParser&, int percent) { percents.push_back(percent); };
    parser.LoadFromFile(Write("empty.csv", ""));
    EXPECT_EQ(parser.FileSize(), 0);
    EXPECT_FALSE(parser.ReadRow());
    EXPECT_TRUE(parser.Fields().empty());
    EXPECT_EQ(percents, std::vector<int> { 100 });
}

// Percent is (end × 100 + 100) / 200. For example, 3 gives 400 / 200 = 2, and 103 gives 10400 /
// 200 = 52. Five rows give one more report than rows, so a sixth 100 follows.
TEST_F(CsvParserFiles, ProgressFollowsConsumedBytes)
{
    // Rows end at bytes 3, 6, 103, 199 and 200 of 200: halves round up (1.5, 51.5, 99.5).
    const std::string text = "ab\nc\r\n" + std::string(95, 'x') + "\r\n" + std::string(94, 'x') + "\r\ny";
    ASSERT_EQ(text.size(), 200u);
    for (const bool views : { false, true }) {
        SCOPED_TRACE(views ? "views" : "ReadRow()");
        TvtnCsvParser parser;
        std::vector<int> percents;
        parser.OnProgress = [&percents, &parser](TvtnCsvParser& sender, int percent) {
            EXPECT_EQ(&sender, &parser);
            percents.push_back(percent);
        };
        parser.LoadFromFile(Write("progress.csv", text));
        EXPECT_EQ(parser.FileSize(), 200);
        ReadAllRows(parser, views);
        EXPECT_EQ(percents, (std::vector<int> { 2, 3, 52, 100, 100, 100 }));
    }
}

// Spans are [start, end) and include the line end. The quoted "x\r\ny" plus its LF covers 5 to 12,
// and the lone CR is an empty row from 12 to 13.
TEST_F(CsvParserFiles, RowSpansCoverTheInput)
{
    TvtnCsvParser parser;
    parser.LoadFromMemory("a,b\r\n\"x\r\ny\"\n\rlast");
    std::vector<std::pair<int64_t, int64_t>> spans;
    while (parser.ReadRow())
        spans.emplace_back(parser.RowStart(), parser.RowEnd());
    EXPECT_EQ(spans, (std::vector<std::pair<int64_t, int64_t>> { { 0, 5 }, { 5, 12 }, { 12, 13 }, { 13, 17 } }));
}

// By the expected strings: an empty row gives "", a single empty value is quoted, a value with a
// space or a quote is quoted with the quote doubled, and a plain value is left bare. After the
// last row, RowText is empty.
TEST(CsvParser, RowTextJoinsUnderTheRecommendedQuoting)
{
    TvtnCsvParser parser;
    parser.LoadFromMemory("\r\n\"\"\r\n\"a b\",c,\"d\"\"\"\r\n");
    const std::vector<std::string> expected = { "", "\"\"", "\"a b\",c,\"d\"\"\"" };
    for (const std::string& text : expected) {
        ASSERT_TRUE(parser.ReadRow());
        EXPECT_EQ(parser.RowText(), text);
    }
    EXPECT_FALSE(parser.ReadRow());
    EXPECT_EQ(parser.RowText(), "");
}

TEST(CsvParser, LoadFromMemoryKeepsItsOwnCopy)
{
    TvtnCsvParser parser;
    {
        std::string text = "a,b\r\nc";
        parser.LoadFromMemory(text);
        // Overwriting the caller's string after loading must not change the rows read. FileSize is
        // the input length, 6.
        text.assign(text.size(), 'z');
    }
    ASSERT_TRUE(parser.ReadRow());
    EXPECT_EQ(parser.Fields(), (TRow { "a", "b" }));
    ASSERT_TRUE(parser.ReadRow());
    EXPECT_EQ(parser.Fields(), TRow { "c" });
    EXPECT_EQ(parser.FileSize(), 6);
}

TEST(CsvParser, DelimiterChangeTakesEffectFromTheNextRow)
{
    TvtnCsvParser parser;
    parser.LoadFromMemory("a;b,c\r\na;b,c\r\n");
    ASSERT_TRUE(parser.ReadRow());
    EXPECT_EQ(parser.Fields(), (TRow { "a;b", "c" }));
    // Both separators change between rows, and the second row is split by ';' alone.
    parser.SetDelimiter(';');
    parser.SetQuoteChar('\'');
    ASSERT_TRUE(parser.ReadRow());
    EXPECT_EQ(parser.Fields(), (TRow { "a", "b,c" }));
}

TEST(CsvParser, ViewsStayValidUntilTheNextCall)
{
    // Rows longer than the chunk are moved and the buffer grows; each row's views must still
    // show that row's bytes when they are handed out.
    std::string text;
    // Plain runs are up to 299 bytes long, so with chunk 5 most rows span many chunks. Each row
    // ends in a quoted value with a doubled quote.
    for (int i = 0; i < 50; ++i)
        text += std::string(static_cast<size_t>(i * 37 % 300), static_cast<char>('a' + i % 26)) + ",\"q\"\""
            + std::to_string(i) + "\"\r\n";
    const TReferenceResult reference = ReferenceRead(text, ',', '"');
    for (const int64_t chunk : { int64_t(5), int64_t(64), int64_t(1000) }) {
        SCOPED_TRACE(chunk);
        TvtnCsvParser parser;
        parser.SetChunkSize(chunk);
        parser.LoadFromMemory(text);
        std::vector<std::string_view> values;
        size_t row = 0;
        while (parser.ReadRow(values)) {
            ASSERT_LT(row, reference.Rows.size());
            EXPECT_EQ(TRow(values.begin(), values.end()), reference.Rows[row]);
            ++row;
        }
        EXPECT_EQ(row, reference.Rows.size());
    }
}

} // namespace
