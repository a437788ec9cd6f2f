/*
 * Checks TvtnFileTypeInspector, which reads a file's first bytes to tell a compound document (and
 * a workbook among them) from text. For text it finds the format from a byte order mark or a
 * forced encoding and picks a delimiter among candidate characters. Each test writes bytes to a
 * temporary folder, builds an inspector with candidates and a quote character, calls Inspect and
 * reads the results. As the cases show, a delimiter counts as found only when exactly one
 * candidate splits the first ten records into the same number of fields, more than one. BestIndex
 * names the highest-scoring candidate even when nothing is found.
 */
#include "core/AppSettings.h"
#include "core/Errors.h"
#include "csv/FileTypeInspector.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The delimiters of the built-in file types, in their order: comma, tab, pipe, semicolon.
const std::vector<char> BuiltInCandidates = { ',', '\t', '|', ';' };

class FileTypeInspectorTest : public ::testing::Test
{
protected:
    // Write errors are reported through EXPECT rather than ASSERT, because ASSERT cannot be used
    // in a function returning a value.
    QString WriteFile(const QString& name, const std::string& bytes)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
        return path;
    }

    static TvtnFileTypeInspector MakeInspector(
        const std::vector<char>& candidates = BuiltInCandidates, char quoteChar = '"')
    {
        // Candidates are added in the given order, and BestIndex reports positions in that order.
        TvtnFileTypeInspector inspector(quoteChar);
        for (char candidate : candidates)
            inspector.Candidates().Add(candidate);
        return inspector;
    }

    QTemporaryDir FDir;
};

std::string Repeat(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

// A compound file: the header signature, zeros up to the first sector, then firstSector; padded
// with zeros to totalLength (or cut to it).
std::string CompoundFile(const std::string& firstSector, size_t totalLength)
{
    // The string length is given explicitly, and resizing pads with zeros up to offset 512, where
    // firstSector begins.
    std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes.resize(512, '\0');
    bytes += firstSector;
    // Pads with zeros or cuts, so files shorter than header plus record can be built; for example,
    // 519 bytes keeps only seven of the record's eight bytes.
    bytes.resize(totalLength, '\0');
    return bytes;
}

// Built with an explicit length because the bytes contain NULs, which would end a plain C string
// early.
const std::string BiffBof("\x09\x08\x10\x00\x00\x06\x05\x00", 8);

// Six bytes in all, four fixed bytes then the type byte and the final byte, so a complete
// sub-header at offset 512 needs a file of at least 518 bytes.
std::string SubHeader(unsigned char type, unsigned char last = 0x02)
{
    return std::string("\xFD\xFF\xFF\xFF", 4) + static_cast<char>(type) + static_cast<char>(last);
}

struct TTextCase
{
    const char* Name;
    std::string Content;
    bool DelimiterFound;
    char Delimiter;
    int BestIndex;
};

TEST_F(FileTypeInspectorTest, DetectsTheDelimiterOfTextFiles)
{
    // An empty first line makes the count zero and nothing is found. Later empty lines are passed
    // over but still use up one of the ten sampled records, which is why a differing eleventh
    // record is ignored while a differing tenth one is not. A tie, or two candidates that both
    // split every record evenly, finds nothing, and BestIndex then points at the candidate with
    // more delimiters (semicolon, 3) or at the first tied one.
    const std::vector<TTextCase> cases = {
        { "comma", "a,b,c\r\n1,2,3\r\n", true, ',', 0 },
        { "semicolon", "a;b\r\n1;2\r\n", true, ';', 3 },
        { "tab with commas inside values", "a,x\tb\r\n1\t2,y,z\r\n", true, '\t', 1 },
        { "3, 3 and 4 fields", "a,b,c\r\n1,2,3\r\n1,2,3,4\r\n", false, 0, 0 },
        { "one column", "alpha\r\nbeta\r\ngamma\r\n", false, 0, 0 },
        { "commas and semicolons, tie", "a,b;c\r\n1,2;3\r\n", false, 0, 0 },
        { "more semicolons than commas", "a;b;c,d\r\n1;2;3,4\r\n", false, 0, 3 },
        { "quoted delimiter does not split", "\"a,b\",c\r\nd,e\r\n", true, ',', 0 },
        { "empty file", "", false, 0, 0 },
        { "only empty lines", "\r\n\r\n\r\n", false, 0, 0 },
        { "leading empty line", "\r\na,b\r\nc,d\r\n", false, 0, 0 },
        { "empty line in the middle", "a,b\r\n\r\nc,d\r\n", true, ',', 0 },
        { "single record", "a|b|c", true, '|', 2 },
        { "lone LF and CR line ends", "a;b\nc;d\re;f", true, ';', 3 },
        { "record 11 differs", Repeat("a,b\r\n", 10) + "a,b,c\r\n", true, ',', 0 },
        { "record 10 differs", Repeat("a,b\r\n", 9) + "a,b,c\r\n", false, 0, 0 },
        { "empty lines count toward ten", Repeat("a,b\r\n", 5) + "\r\n" + Repeat("a,b\r\n", 4) + "a\r\n", true, ',',
            0 },
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = WriteFile(QStringLiteral("data.csv"), c.Content);
        TvtnFileTypeInspector inspector = MakeInspector();
        inspector.Inspect(path);
        EXPECT_EQ(inspector.FileName(), path);
        EXPECT_TRUE(inspector.IsText());
        EXPECT_FALSE(inspector.IsCompoundDocument());
        EXPECT_FALSE(inspector.IsExcelWorkbook());
        EXPECT_EQ(inspector.DelimiterFound(), c.DelimiterFound);
        EXPECT_EQ(inspector.Delimiter(), c.Delimiter);
        EXPECT_EQ(inspector.BestIndex(), c.BestIndex);
    }
}

// The text as UTF-16 code units in the given byte order (ASCII and Latin-1 characters only).
std::string Wide(const std::string& latin1, bool bigEndian)
{
    std::string bytes;
    for (char ch : latin1) {
        bytes += bigEndian ? '\0' : ch;
        bytes += bigEndian ? ch : '\0';
    }
    return bytes;
}

TEST_F(FileTypeInspectorTest, ReadsTheTextAfterAByteOrderMark)
{
    // The quoted first value hides a comma only when the quote is the value's first byte.
    const std::string text = "\"a,b\",c\r\nd,e\r\n";
    const struct
    {
        const char* Name;
        std::string Content;
        TvtnTextFormat Format;
    } cases[] = {
        { "no mark", text, { TTextEncoding::Utf8, false } },
        { "UTF-8", "\xEF\xBB\xBF" + text, { TTextEncoding::Utf8, true } },
        { "UTF-16 LE", "\xFF\xFE" + Wide(text, false), { TTextEncoding::Utf16LE, true } },
        { "UTF-16 BE", "\xFE\xFF" + Wide(text, true), { TTextEncoding::Utf16BE, true } },
        { "Windows-1252", "\"\xE9,b\",c\r\nd,e\r\n", { TTextEncoding::Windows1252, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TvtnFileTypeInspector inspector = MakeInspector();
        inspector.Inspect(WriteFile(QStringLiteral("data.csv"), c.Content));
        EXPECT_TRUE(inspector.IsText());
        EXPECT_EQ(inspector.TextFormat(), c.Format);
        EXPECT_TRUE(inspector.DelimiterFound());
        EXPECT_EQ(inspector.Delimiter(), ',');
    }
}

// A forced UTF-8 encoding still recognises and skips the mark, which is reported in the text
// format.
TEST_F(FileTypeInspectorTest, ForcedEncodingIsTakenAsGiven)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), "\xEF\xBB\xBF\"a,b\",c\r\nd,e\r\n");
    TvtnFileTypeInspector utf8 = MakeInspector();
    utf8.SetForcedEncoding(TTextEncoding::Utf8);
    utf8.Inspect(path);
    EXPECT_EQ(utf8.TextFormat(), (TvtnTextFormat { TTextEncoding::Utf8, true }));
    EXPECT_TRUE(utf8.DelimiterFound());

    // As Latin-1 the mark is three characters of the first value, which the quote then no longer
    // starts: the comma inside it splits the first record.
    TvtnFileTypeInspector latin1 = MakeInspector();
    latin1.SetForcedEncoding(TTextEncoding::Latin1);
    latin1.Inspect(path);
    EXPECT_EQ(latin1.TextFormat(), (TvtnTextFormat { TTextEncoding::Latin1, false }));
    EXPECT_FALSE(latin1.DelimiterFound());
}

// The score is the first record's delimiter count when all sampled records have the same count,
// and 0 otherwise. For example, "a,b" then "1,2,3" gives 1 against 2, so the score is 0. Quoted
// text, including line breaks and doubled quotes, stays inside one value.
TEST_F(FileTypeInspectorTest, ColumnScoreIsTheDelimiterCountOfStableRecords)
{
    const struct
    {
        std::string Content;
        char Delimiter;
        int Score;
    } cases[] = {
        { "a,b,c\r\n", ',', 2 },
        { "a,b,c\r\n1,2,3\r\n", ';', 0 },
        { ",\r\n,\r\n", ',', 1 },
        { "a,b\r\n1,2,3\r\n", ',', 0 },
        { "\"x\r\ny,z\",1\r\n2,3\r\n", ',', 1 }, // a quoted line break stays inside one record
        { "a,\"b\"\"c,d\"\r\n", ',', 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Content);
        const QString path = WriteFile(QStringLiteral("score.txt"), c.Content);
        EXPECT_EQ(MakeInspector().ColumnScore(path, c.Delimiter), c.Score);
    }
}

// Both commas score equally, so neither is chosen. BestIndex stays at 1, the first of the tied
// pair.
TEST_F(FileTypeInspectorTest, TwoCandidatesWithTheSameDelimiterNeverFindIt)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), "a,b\r\nc,d\r\n");
    TvtnFileTypeInspector inspector = MakeInspector({ ';', ',', ',' });
    inspector.Inspect(path);
    EXPECT_FALSE(inspector.DelimiterFound());
    EXPECT_EQ(inspector.Delimiter(), 0);
    EXPECT_EQ(inspector.BestIndex(), 1);
}

TEST_F(FileTypeInspectorTest, NoCandidatesFindNothing)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), "a,b\r\n");
    TvtnFileTypeInspector inspector = MakeInspector({});
    inspector.Inspect(path);
    EXPECT_TRUE(inspector.IsText());
    EXPECT_FALSE(inspector.DelimiterFound());
    EXPECT_EQ(inspector.BestIndex(), 0);
}

// The inspector splits with its own quote character, so the same bytes give one stable comma
// column with ' as the quote and differing records with ".
TEST_F(FileTypeInspectorTest, ReadsRecordsWithItsQuoteCharacter)
{
    // With ' as the quote the first value holds a comma; with " it splits and the records differ.
    const QString path = WriteFile(QStringLiteral("data.csv"), "'a,b',c\r\nd,e\r\n");
    TvtnFileTypeInspector single = MakeInspector(BuiltInCandidates, '\'');
    single.Inspect(path);
    EXPECT_TRUE(single.DelimiterFound());
    EXPECT_EQ(single.Delimiter(), ',');

    TvtnFileTypeInspector dbl = MakeInspector(BuiltInCandidates, '"');
    dbl.Inspect(path);
    EXPECT_FALSE(dbl.DelimiterFound());
}

// The default constructor reads the quote from the settings key; 39 gives ', and a value of 200
// comes back as byte 200.
TEST_F(FileTypeInspectorTest, QuoteCharacterComesFromTheSettings)
{
    const QString settingsPath = FDir.filePath(QStringLiteral("settings.config"));
    InitAppSettingsFromFile(settingsPath);
    EXPECT_EQ(TvtnFileTypeInspector().QuoteChar(), '"');
    AppSettings().Bag().SetInteger(QStringLiteral("options.fileTypes.default.quoteCharacter"), 39);
    EXPECT_EQ(TvtnFileTypeInspector().QuoteChar(), '\'');
    AppSettings().Bag().SetInteger(QStringLiteral("options.fileTypes.default.quoteCharacter"), 200);
    EXPECT_EQ(static_cast<unsigned char>(TvtnFileTypeInspector().QuoteChar()), 200);
    ResetAppSettings();
}

struct TSignatureCase
{
    const char* Name;
    std::string Content;
    bool IsCompoundDocument;
    bool IsExcelWorkbook;
};

// The first eight bytes alone decide whether the file is a compound document, whatever its name.
// It counts as a workbook only when offset 512 holds the complete begin-of-file record (512 + 8 =
// 520 bytes needed) or a complete sub-header with one of the accepted type bytes and the final
// byte 0x02 (512 + 6 = 518). A compound document is never text and gets no delimiter.
TEST_F(FileTypeInspectorTest, RecognisesCompoundDocumentsAndWorkbooks)
{
    const std::vector<TSignatureCase> cases = {
        { "begin-of-file record", CompoundFile(BiffBof, 4096), true, true },
        { "begin-of-file record, exactly 520 bytes", CompoundFile(BiffBof, 520), true, true },
        { "begin-of-file record cut at 519 bytes", CompoundFile(BiffBof, 519), true, false },
        { "begin-of-file record, other substream",
            CompoundFile(std::string("\x09\x08\x10\x00\x00\x06\x10\x00", 8), 4096), true, false },
        { "sub-header 0x10", CompoundFile(SubHeader(0x10), 1024), true, true },
        { "sub-header 0x22", CompoundFile(SubHeader(0x22), 1024), true, true },
        { "sub-header 0x23", CompoundFile(SubHeader(0x23), 1024), true, true },
        { "sub-header 0x28", CompoundFile(SubHeader(0x28), 1024), true, true },
        { "sub-header 0x29, exactly 518 bytes", CompoundFile(SubHeader(0x29), 518), true, true },
        { "sub-header cut at 517 bytes", CompoundFile(SubHeader(0x29), 517), true, false },
        { "sub-header with another type byte", CompoundFile(SubHeader(0x11), 1024), true, false },
        { "sub-header without the final 02", CompoundFile(SubHeader(0x10, 0x03), 1024), true, false },
        { "other compound document", CompoundFile("", 1024), true, false },
        { "signature only", CompoundFile("", 8), true, false },
        { "seven bytes of the signature", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), false, false },
        { "workbook bytes without the signature", std::string(512, 'x') + BiffBof, false, false },
    };
    for (const TSignatureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Named .csv: the content decides, not the name.
        const QString path = WriteFile(QStringLiteral("book.csv"), c.Content);
        TvtnFileTypeInspector inspector = MakeInspector();
        inspector.Inspect(path);
        EXPECT_EQ(inspector.IsCompoundDocument(), c.IsCompoundDocument);
        EXPECT_EQ(inspector.IsExcelWorkbook(), c.IsExcelWorkbook);
        EXPECT_EQ(inspector.IsText(), !c.IsCompoundDocument);
        if (c.IsCompoundDocument) {
            EXPECT_FALSE(inspector.DelimiterFound());
            EXPECT_EQ(inspector.BestIndex(), 0);
        }
    }
}

// Each Inspect clears the previous results, so a workbook after a text file reports no delimiter,
// and text after a workbook is no longer flagged as compound.
TEST_F(FileTypeInspectorTest, EveryInspectionStartsFromFreshResults)
{
    const QString book = WriteFile(QStringLiteral("book.xls"), CompoundFile(BiffBof, 1024));
    const QString text = WriteFile(QStringLiteral("data.csv"), "a;b\r\nc;d\r\n");
    TvtnFileTypeInspector inspector = MakeInspector();

    inspector.Inspect(text);
    EXPECT_TRUE(inspector.DelimiterFound());
    EXPECT_EQ(inspector.BestIndex(), 3);

    inspector.Inspect(book);
    EXPECT_EQ(inspector.FileName(), book);
    EXPECT_TRUE(inspector.IsExcelWorkbook());
    EXPECT_FALSE(inspector.IsText());
    EXPECT_FALSE(inspector.DelimiterFound());
    EXPECT_EQ(inspector.Delimiter(), 0);
    EXPECT_EQ(inspector.BestIndex(), 0);

    inspector.Inspect(text);
    EXPECT_FALSE(inspector.IsCompoundDocument());
    EXPECT_FALSE(inspector.IsExcelWorkbook());
    EXPECT_TRUE(inspector.IsText());
    EXPECT_EQ(inspector.Delimiter(), ';');
}

TEST_F(FileTypeInspectorTest, FileErrorsNameTheFile)
{
    // A missing path and a folder both raise EFileError, and the message contains the path.
    const QString missing = FDir.filePath(QStringLiteral("missing.csv"));
    const QString folder = FDir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.csv")));
    for (const QString& path : { missing, folder }) {
        SCOPED_TRACE(path.toStdString());
        TvtnFileTypeInspector inspector = MakeInspector();
        try {
            inspector.Inspect(path);
            ADD_FAILURE() << "no error raised";
        } catch (const EFileError& error) {
            EXPECT_TRUE(error.Message().contains(path)) << error.Message().toStdString();
        }
    }
}

TEST(FileTypeInspectorMessages, Texts)
{
    // The %s in SAmbiguousFileType is the place for the file extension.
    EXPECT_STREQ(SAmbiguousFileType,
        "More than one file type is associated to the file extension '%s'.  Select the appropriate file "
        "type or specify the delimiter character.");
    EXPECT_STREQ(SUnknownDelimiter,
        "The delimiter character for this file is unknown.  Select the appropriate file type or specify "
        "the delimiter character.");
}

} // namespace
