/*
 * Tests how the CSV load worker decodes files. Each case writes a file to a temporary folder,
 * opens it as a document and runs a TvtnCsvLoadThread into a TSheet. The cases cover byte order
 * marks and UTF-16, a fallback to Windows-1252 when the bytes are not UTF-8, and a forced encoding
 * that is used for one load only. They also cover the statistics gathered while reading, the "same
 * as the file" line ending, and a failed load that clears the source identity and statistics.
 * Cells keep the file's bytes, or UTF-8 for UTF-16 files, and DecodeText turns them into text by
 * the sheet's encoding.
 */
#include "WorkerTestSupport.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"
#include "sheet/CellStore.h"
#include "workers/CsvLoadThread.h"

#include <optional>

namespace {

using TRows = std::vector<std::vector<std::string>>;
using TSpan = CellStore::TFileSpan;

// The mark comes first: FE FF for big-endian, FF FE for little-endian, then the text's UTF-16
// units.
std::string Utf16(const std::string& utf8, bool bigEndian)
{
    std::string bytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    AppendUtf8AsUtf16(bytes, utf8, bigEndian);
    return bytes;
}

class EncodingLoadTest : public TWorkerTest
{
protected:
    // Loads the file into sheet; false when the load failed.
    static bool Load(TSheet& sheet, const std::shared_ptr<TvtnFileInfo>& fileInfo)
    {
        TvtnCsvLoadThread loader;
        loader.SetFileInfo(fileInfo);
        loader.SetSheet(&sheet);
        // False either when the worker does not run to its end or when it reports an error.
        return RunToEnd(loader) && loader.Error() == nullptr;
    }

    static void ExpectRows(const TSheet& sheet, const TRows& rows)
    {
        // Stops before reading rows past the stored extent; only the listed cells are compared, so
        // extra columns are not checked.
        ASSERT_EQ(sheet.StoredRowExtent(), int32_t(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c)
                EXPECT_EQ(sheet.Cell(int32_t(c), int32_t(r)), rows[r][c]) << "cell " << c << "," << r;
        }
    }

    // One span per stored row; a row without a span becomes {-1, -1}, which matches no expected
    // span.
    static std::vector<TSpan> Spans(const TSheet& sheet)
    {
        std::vector<TSpan> spans;
        for (int32_t row = 0; row < sheet.StoredRowExtent(); ++row)
            spans.push_back(sheet.Store().RowFileSpan(row).value_or(TSpan { -1, -1 }));
        return spans;
    }
};

TEST_F(EncodingLoadTest, ByteOrderMarksAndUtf16ReadAsText)
{
    // A quoted first value, a two-byte and a four-byte character.
    const std::string text = "\"q\",\xC3\xA9\xF0\x9F\x98\x80\r\nx";
    const TRows rows = { { "q", "\xC3\xA9\xF0\x9F\x98\x80" }, { "x" } };
    // Spans worked out: the first row is 3 bytes for "q" quoted, 1 comma, 2 for the accented
    // letter, 4 for the emoji and 2 for CR LF, so 12. The second row starts at 12 with length 1. A
    // UTF-8 mark shifts both by 3, and UTF-16 spans count the UTF-8 image without its mark.
    const struct
    {
        const char* Name;
        std::string Content;
        TvtnTextFormat Format;
        std::vector<TSpan> Spans; // file offsets; for UTF-16 offsets into the UTF-8 image
    } cases[] = {
        { "no mark", text, { TTextEncoding::Utf8, false }, { { 0, 12 }, { 12, 1 } } },
        { "UTF-8 mark", "\xEF\xBB\xBF" + text, { TTextEncoding::Utf8, true }, { { 3, 12 }, { 15, 1 } } },
        { "UTF-16 LE", Utf16(text, false), { TTextEncoding::Utf16LE, true }, { { 0, 12 }, { 12, 1 } } },
        { "UTF-16 BE", Utf16(text, true), { TTextEncoding::Utf16BE, true }, { { 0, 12 }, { 12, 1 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same file name is rewritten for every case.
        const QString path = WriteFile(QStringLiteral("text.csv"), c.Content);
        const auto fileInfo = OpenDocument(path);
        TSheet sheet;
        ASSERT_TRUE(Load(sheet, fileInfo));
        ExpectRows(sheet, rows);
        EXPECT_EQ(fileInfo->TextFormat(), c.Format);
        EXPECT_EQ(sheet.TextEncoding(), c.Format.Encoding);
        EXPECT_EQ(sheet.DecodeText(sheet.Cell(1, 0)), QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"));
        EXPECT_EQ(Spans(sheet), c.Spans);

        const TvtnSourceIdentity identity = fileInfo->SourceIdentity();
        EXPECT_TRUE(identity.Valid);
        // The identity describes the file on disk: its size is the raw byte count, including the
        // mark and UTF-16's doubled units.
        EXPECT_EQ(identity.Size, int64_t(c.Content.size()));
        EXPECT_EQ(identity.Path, QFileInfo(path).absoluteFilePath());
        EXPECT_EQ(identity.Encoding, c.Format.Encoding);
        EXPECT_EQ(identity.Delimiter, ',');
        EXPECT_EQ(identity.QuoteChar, '"');
        EXPECT_EQ(fileInfo->Statistics().FileSize, int64_t(c.Content.size()));
    }
}

TEST_F(EncodingLoadTest, BytesThatAreNotUtf8LoadAsWindows1252Unchanged)
{
    // The head alone looks like UTF-8: the first bad byte comes far past it.
    std::string ascii;
    // Each line is 11 bytes, so the loop stops at 18182 lines, 200002 bytes, and asciiRows is
    // 18182.
    while (ascii.size() < 200000)
        ascii += "plain,row\r\n";
    const int32_t asciiRows = int32_t(ascii.size() / 11);
    const struct
    {
        const char* Name;
        std::string Tail;
        TTextEncoding Encoding;
    } cases[] = {
        { "late Latin bytes", "caf\xE9,\x80\x81\r\n", TTextEncoding::Windows1252 },
        { "late UTF-8", "caf\xC3\xA9,\xE2\x82\xAC\r\n", TTextEncoding::Utf8 },
        { "early Latin bytes", "", TTextEncoding::Windows1252 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // An empty tail puts the bad line first, so detection sees it at once; otherwise the line
        // goes after all the ASCII.
        const std::string content = c.Tail.empty() ? "caf\xE9,x\r\n" + ascii : ascii + c.Tail;
        const auto fileInfo = OpenDocument(WriteFile(QStringLiteral("legacy.csv"), content));
        TSheet sheet;
        ASSERT_TRUE(Load(sheet, fileInfo));
        EXPECT_EQ(fileInfo->TextFormat(), (TvtnTextFormat { c.Encoding, false }));
        EXPECT_EQ(sheet.TextEncoding(), c.Encoding);
        EXPECT_EQ(sheet.StoredRowExtent(), asciiRows + 1);
        EXPECT_EQ(fileInfo->Statistics().Rows, asciiRows + 1);
        if (c.Tail.empty())
            continue;
        // The store keeps the file's bytes; only the view decodes them.
        EXPECT_EQ(sheet.Cell(0, asciiRows), c.Tail.substr(0, c.Tail.find(',')));
        const TSpan span = *sheet.Store().RowFileSpan(asciiRows);
        EXPECT_EQ(content.substr(size_t(span.Offset), size_t(span.Length)), c.Tail);
        // Both encodings decode to the same "café".
        EXPECT_EQ(sheet.DecodeText(sheet.Cell(0, asciiRows)), QStringLiteral("caf\u00E9"));
        if (c.Encoding == TTextEncoding::Windows1252) {
            // In Windows-1252, 0x80 is the euro sign, and the unassigned 0x81 comes through as
            // U+0081.
            EXPECT_EQ(sheet.DecodeText(sheet.Cell(1, asciiRows)), QStringLiteral("\u20AC\u0081"));
        }
    }
}

TEST_F(EncodingLoadTest, ForcedEncodingIsUsedOnce)
{
    const std::string content = "\xEF\xBB\xBF\xC3\xA9,b\r\n";
    const auto fileInfo = OpenDocument(WriteFile(QStringLiteral("forced.csv"), content));
    // Forced Latin-1 skips mark detection, so the three mark bytes stay in the first value.
    fileInfo->SetForcedEncoding(TTextEncoding::Latin1);
    TSheet sheet;
    ASSERT_TRUE(Load(sheet, fileInfo));
    // Read as Latin-1 the mark is text: its bytes are the first value's.
    EXPECT_EQ(sheet.Cell(0, 0), "\xEF\xBB\xBF\xC3\xA9");
    EXPECT_EQ(fileInfo->TextFormat(), (TvtnTextFormat { TTextEncoding::Latin1, false }));
    EXPECT_EQ(sheet.DecodeText(sheet.Cell(0, 0)), QStringLiteral("\u00EF\u00BB\u00BF\u00C3\u00A9"));
    // Cleared by the load, so it applies to that load only.
    EXPECT_FALSE(fileInfo->ForcedEncoding().has_value());

    // The next load detects again.
    ASSERT_TRUE(Load(sheet, fileInfo));
    EXPECT_EQ(sheet.Cell(0, 0), "\xC3\xA9");
    EXPECT_EQ(fileInfo->TextFormat(), (TvtnTextFormat { TTextEncoding::Utf8, true }));

    // UTF-16 chosen for a file without a mark reads the whole file as UTF-16.
    std::string wide;
    // Starts empty, so these are big-endian units with no mark.
    AppendUtf8AsUtf16(wide, "a,\xC3\xA9\n", true);
    const auto wideInfo = OpenDocument(WriteFile(QStringLiteral("wide.csv"), wide));
    wideInfo->SetForcedEncoding(TTextEncoding::Utf16BE);
    ASSERT_TRUE(Load(sheet, wideInfo));
    ExpectRows(sheet, { { "a", "\xC3\xA9" } });
    EXPECT_EQ(wideInfo->TextFormat(), (TvtnTextFormat { TTextEncoding::Utf16BE, false }));
}

TEST_F(EncodingLoadTest, StatisticsComeFromTheRowsRead)
{
    // For "mixed line ends", the rows end in CR LF, LF, CR and nothing. The LF inside the quoted
    // value belongs to a value, so each count is 1 across 4 rows. A file that is only an open
    // quote has no ended row, so its first line ending is empty.
    const struct
    {
        const char* Name;
        std::string Content;
        int64_t CrLf, Lf, Cr;
        std::string FirstLineEnding;
        int64_t Rows, Widest, Narrowest, Ragged;
        bool OpenQuote;
    } cases[] = {
        // The line break inside the quoted value ends no row.
        { "mixed line ends", "a,b\r\n\"x\ny\",z\nc,d\re,f", 1, 1, 1, "\r\n", 4, 2, 2, 0, false },
        { "unix first", "a\nb\r\n", 1, 1, 0, "\n", 2, 1, 1, 0, false },
        // An empty line is a row of no values.
        { "ragged", "a,b,c\n1,2\n1,2,3,4\n\n", 0, 4, 0, "\n", 4, 4, 0, 3, false },
        { "open quote at the end", "a,b\r\n\"open\r\nstill\r\n", 1, 0, 0, "\r\n", 2, 2, 1, 1, true },
        { "only an open quote", "\"x\n", 0, 0, 0, "", 1, 1, 1, 0, true },
        { "no line break", "a;b", 0, 0, 0, "", 1, 1, 1, 0, false },
        { "empty", "", 0, 0, 0, "", 0, 0, 0, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto fileInfo = OpenDocument(WriteFile(QStringLiteral("stats.csv"), c.Content));
        TSheet sheet;
        ASSERT_TRUE(Load(sheet, fileInfo));
        const TvtnFileStatistics s = fileInfo->Statistics();
        EXPECT_TRUE(s.Valid);
        EXPECT_EQ(s.FileSize, int64_t(c.Content.size()));
        EXPECT_EQ(s.CrLf, c.CrLf);
        EXPECT_EQ(s.Lf, c.Lf);
        EXPECT_EQ(s.Cr, c.Cr);
        EXPECT_EQ(s.FirstLineEnding, c.FirstLineEnding);
        EXPECT_EQ(s.Rows, c.Rows);
        EXPECT_EQ(s.WidestRow, c.Widest);
        EXPECT_EQ(s.NarrowestRow, c.Narrowest);
        EXPECT_EQ(s.RaggedRows, c.Ragged);
        EXPECT_EQ(s.EndsInOpenQuote, c.OpenQuote);
    }
}

TEST_F(EncodingLoadTest, SameAsTheFileTakesTheFirstLineEndingLoaded)
{
    // With the line-ending setting at 2 the document's line ending follows the file, but only
    // after a load has seen one.
    AppSettings().Bag().SetInteger(SKeyLineEnding, 2);
    const auto fileInfo = OpenDocument(WriteFile(QStringLiteral("cr.csv"), "a\rb\r\nc\n"));
    EXPECT_EQ(fileInfo->LineEnding(), "\r\n"); // nothing loaded yet
    TSheet sheet;
    ASSERT_TRUE(Load(sheet, fileInfo));
    // The file's first row ends with a bare CR, so that becomes the line ending.
    EXPECT_EQ(fileInfo->LineEnding(), "\r");
}

TEST_F(EncodingLoadTest, FailedLoadLeavesNoSourceToCopyFrom)
{
    // The file is never written, so the load must fail.
    const auto fileInfo = OpenDocument(Path(QStringLiteral("missing.csv")));
    TvtnSourceIdentity stale;
    stale.Valid = true;
    // A valid identity set beforehand shows that the failed load clears it rather than just
    // leaving it unset.
    fileInfo->SetSourceIdentity(stale);
    TSheet sheet;
    EXPECT_FALSE(Load(sheet, fileInfo));
    EXPECT_FALSE(fileInfo->SourceIdentity().Valid);
    EXPECT_FALSE(fileInfo->Statistics().Valid);
}

} // namespace
