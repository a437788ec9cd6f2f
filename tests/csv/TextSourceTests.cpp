/*
 * Tests how a text file's head is classified and how its rows are read afterwards.
 * DetectTextSource reports the encoding, the byte order mark length and whether the rest still
 * needs a UTF-8 check. OpenTextSource then feeds the file to a TvtnCsvParser, and ReadUtf16Image
 * returns a UTF-16 file as UTF-8 text. ReadAll drains a parser into values, file offsets and raw
 * row bytes so that whole reads can be compared at once.
 */
#include "TestFiles.h"
#include "csv/CsvParser.h"
#include "csv/TextSource.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TRowRead
{
    std::vector<std::string> Values;
    int64_t Start;
    int64_t End;
    std::string Bytes;
    // The defaulted comparison lets a whole vector of rows be checked with one EXPECT_EQ.
    bool operator==(const TRowRead&) const = default;
};

std::vector<TRowRead> ReadAll(TvtnCsvParser& parser)
{
    std::vector<TRowRead> rows;
    while (parser.ReadRow())
        rows.push_back({ parser.Fields(), parser.RowStart(), parser.RowEnd(), std::string(parser.RowBytes()) });
    return rows;
}

class TextSourceTest : public ::testing::Test
{
protected:
    QString WriteFile(const std::string& bytes)
    {
        const QString path = FDir.filePath(QStringLiteral("text.csv"));
        WriteTestFile(path, bytes);
        return path;
    }
    QTemporaryDir FDir;
};

// Offsets count from the start of the file, mark included. The first row starts at 3 and its 9
// bytes end at 12, the second row's 8 bytes end at 20, and "last" ends at 24. Small chunk sizes
// split rows and quoted values across reads; 1 << 20 holds the whole file.
TEST_F(TextSourceTest, RowsAfterAMarkKeepFileOffsetsAtEveryChunkSize)
{
    const std::string content = "\xEF\xBB\xBF\"a,b\",c\r\n\"x\ny\",z\nlast";
    const QString path = WriteFile(content);
    const TvtnTextSource source = DetectTextSource(path);
    ASSERT_EQ(source.MarkLength, 3);
    const std::vector<TRowRead> expected = {
        { { "a,b", "c" }, 3, 12, "\"a,b\",c\r\n" },
        { { "x\ny", "z" }, 12, 20, "\"x\ny\",z\n" },
        { { "last" }, 20, 24, "last" },
    };
    for (int64_t chunk : { 1, 2, 3, 5, 8, 1 << 20 }) {
        SCOPED_TRACE(chunk);
        TvtnCsvParser parser;
        parser.SetChunkSize(chunk);
        OpenTextSource(parser, path, source);
        EXPECT_EQ(ReadAll(parser), expected);
        EXPECT_FALSE(parser.EndsInOpenQuote());
    }
}

// The quoted value runs to the end of input, CRLF included. EndsInOpenQuote turns true with that
// row and stays true once ReadRow returns false.
TEST_F(TextSourceTest, AnOpenQuoteAtTheEndIsReportedAfterTheLastRow)
{
    for (int64_t chunk : { 1, 3, 1 << 20 }) {
        SCOPED_TRACE(chunk);
        TvtnCsvParser parser;
        parser.SetChunkSize(chunk);
        parser.LoadFromMemory("a\n\"open\r\n");
        ASSERT_TRUE(parser.ReadRow());
        EXPECT_FALSE(parser.EndsInOpenQuote());
        ASSERT_TRUE(parser.ReadRow());
        EXPECT_EQ(parser.Fields(), std::vector<std::string> { "open\r\n" });
        EXPECT_TRUE(parser.EndsInOpenQuote());
        EXPECT_FALSE(parser.ReadRow());
        EXPECT_TRUE(parser.EndsInOpenQuote());
    }
}

TEST_F(TextSourceTest, Utf16HeadIsCutAfterItsLastWholeLine)
{
    std::string wide = "\xFF\xFE";
    AppendUtf8AsUtf16(wide, "ab,c\r\nde,f\r\ngh", false);
    const QString path = WriteFile(wide);
    const TvtnTextSource source = DetectTextSource(path);
    EXPECT_EQ(source.Format, (TvtnTextFormat { TTextEncoding::Utf16LE, true }));
    EXPECT_EQ(ReadUtf16Image(path, source), "ab,c\r\nde,f\r\ngh");
    // 17 bytes: eight and a half code units; the half is dropped, then the cut line.
    EXPECT_EQ(ReadUtf16Image(path, source, 17), "ab,c\r\n");
    // A limit past the end of the file keeps the final line even though it has no line end.
    EXPECT_EQ(ReadUtf16Image(path, source, 1000), "ab,c\r\nde,f\r\ngh");
    // A head without a line feed is kept whole.
    EXPECT_EQ(ReadUtf16Image(path, source, 4), "ab");
}

TEST_F(TextSourceTest, ForcedEncodingsSkipOnlyTheirOwnMark)
{
    const struct
    {
        const char* Name;
        std::string Content;
        TTextEncoding Forced;
        TvtnTextFormat Format;
        int64_t MarkLength;
    } cases[] = {
        { "UTF-8 with its mark", "\xEF\xBB\xBFx", TTextEncoding::Utf8, { TTextEncoding::Utf8, true }, 3 },
        { "UTF-8 over a UTF-16 mark", "\xFF\xFEx", TTextEncoding::Utf8, { TTextEncoding::Utf8, false }, 0 },
        { "UTF-16 BE with its mark", "\xFE\xFF\0x", TTextEncoding::Utf16BE, { TTextEncoding::Utf16BE, true }, 2 },
        { "UTF-16 LE without one", "x\0", TTextEncoding::Utf16LE, { TTextEncoding::Utf16LE, false }, 0 },
        { "Latin-1 keeps a mark as text", "\xEF\xBB\xBFx", TTextEncoding::Latin1, { TTextEncoding::Latin1, false }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TvtnTextSource source = DetectTextSource(WriteFile(c.Content), c.Forced);
        EXPECT_EQ(source.Format, c.Format);
        EXPECT_EQ(source.MarkLength, c.MarkLength);
        // A forced encoding is never followed by a UTF-8 check of the rest.
        EXPECT_FALSE(source.NeedsValidation);
    }
}

TEST_F(TextSourceTest, OnlyAHeadJudgedAsUtf8NeedsTheRestChecked)
{
    EXPECT_FALSE(DetectTextSource(WriteFile("short,file\r\n")).NeedsValidation);
    // Longer than the head, so plain ASCII in the head leaves the rest unchecked, and
    // NeedsValidation is set.
    const std::string longFile(size_t(EncodingHeadLength) + 10, 'a');
    EXPECT_TRUE(DetectTextSource(WriteFile(longFile)).NeedsValidation);
    // With a UTF-8 mark the test expects no later check.
    EXPECT_FALSE(DetectTextSource(WriteFile("\xEF\xBB\xBF" + longFile)).NeedsValidation);
    EXPECT_FALSE(DetectTextSource(WriteFile("\xE9" + longFile)).NeedsValidation); // already Windows-1252
}

} // namespace
