/*
 * Checks DecideOpen, which inspects a file on disk and chooses to load it with a delimiter, to ask
 * the user (unknown or ambiguous delimiter) or to treat it as a workbook. Each test writes its
 * bytes into a temporary directory and wraps the path in a TvtnFileInfo set up like an unmodified,
 * existing document. It then calls DecideOpen and checks both the returned TOpenInspection and the
 * delimiter and file type index written back onto the file info. SetUp builds fresh default
 * settings and TearDown resets them, so a test that edits the settings bag leaves the next test
 * untouched.
 */
#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "csv/FileInfo.h"
#include "csv/OpenDecision.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Settings with the four built-in file types: 0 comma (csv), 1 tab (txt, tab, tsv), 2 pipe (txt,
// psv), 3 semicolon (csv).
class OpenDecisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // RegisterDefaults fills the bag with the four built-in file types described above, which
        // every case below relies on.
        RegisterDefaults(InitAppSettingsFromFile(FDir.filePath(QStringLiteral("settings.config"))).Bag());
    }
    // Undoes the bag edits that several tests make through AppSettings().Bag().
    void TearDown() override { ResetAppSettings(); }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void.
    QString WriteFile(const QString& name, const std::string& bytes)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
        return path;
    }

    // A document opened as the main window opens a file.
    static std::shared_ptr<TvtnFileInfo> OpenDocument(const QString& path)
    {
        auto fileInfo = std::make_shared<TvtnFileInfo>();
        fileInfo->SetFileName(path);
        fileInfo->SetModified(false);
        fileInfo->SetIsNew(false);
        return fileInfo;
    }

    QTemporaryDir FDir;
};

// Builds a 2048-byte buffer that starts with an eight-byte signature. When isWorkbook is set, it
// adds eight more bytes at offset 512; the rest is zero padding. The tests expect the first form
// to be reported as an Excel workbook and the second only as a compound document.
std::string Workbook(bool isWorkbook)
{
    std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes.resize(512, '\0');
    if (isWorkbook)
        bytes += std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8);
    bytes.resize(2048, '\0');
    return bytes;
}

struct TDecisionCase
{
    const char* Name;
    QString FileName;
    std::string Content;
    // True for the Open As command, which asks in every case below.
    bool OpenAs;
    // Number of file types whose extensions match the file name; the match ignores case, as
    // "i.CSV" shows.
    int CountForExtension;
    TOpenDecision Decision;
    // Expected both in the result and on the document, even when DecideOpen asks.
    char LoadDelimiter;
    // Expected as BestIndex and as the document's file type index; it can differ from the
    // extension's own type, as "d.tsv" loading with type 3 shows.
    int FileTypeIndex;
};

TEST_F(OpenDecisionTest, FollowsTheDecisionTable)
{
    const std::vector<TDecisionCase> cases = {
        // Open As always asks, with the unknown-delimiter message; the best type stays on Cancel.
        { "open as", QStringLiteral("a.csv"), "a;b\r\nc;d\r\n", true, 2, TOpenDecision::AskUnknown, ';', 3 },
        { "open as, one column", QStringLiteral("b.csv"), "a\r\n", true, 2, TOpenDecision::AskUnknown, ',', 0 },
        // One type for the extension: load with the best type's delimiter.
        { "one type, found", QStringLiteral("c.tsv"), "a\tb\r\nc\td\r\n", false, 1, TOpenDecision::Load, '\t', 1 },
        { "one type, other delimiter found", QStringLiteral("d.tsv"), "a;b\r\nc;d\r\n", false, 1, TOpenDecision::Load,
            ';', 3 },
        { "one type, nothing found", QStringLiteral("e.psv"), "a\tb;c\r\nd\te;f\r\n", false, 1, TOpenDecision::Load,
            '\t', 1 },
        // No type for the extension.
        { "no type, found", QStringLiteral("f.dat"), "a|b\r\nc|d\r\n", false, 0, TOpenDecision::Load, '|', 2 },
        { "no type, nothing found", QStringLiteral("g.dat"), "alpha\r\nbeta\r\n", false, 0, TOpenDecision::AskUnknown,
            ',', 0 },
        { "no extension, found", QStringLiteral("noextension"), "a;b\r\n", false, 0, TOpenDecision::Load, ';', 3 },
        // Several types for the extension.
        { "several types, comma", QStringLiteral("h.csv"), "a,b\r\nc,d\r\n", false, 2, TOpenDecision::Load, ',', 0 },
        { "several types, semicolon", QStringLiteral("i.CSV"), "a;b\r\nc;d\r\n", false, 2, TOpenDecision::Load, ';',
            3 },
        { "several types, pipe", QStringLiteral("j.txt"), "a|b\r\nc|d\r\n", false, 2, TOpenDecision::Load, '|', 2 },
        { "several types, one column", QStringLiteral("k.csv"), "alpha\r\n", false, 2, TOpenDecision::AskAmbiguous, ',',
            0 },
        { "several types, two delimiters", QStringLiteral("l.txt"), "a\tb|c|d\r\n", false, 2,
            TOpenDecision::AskAmbiguous, '|', 2 },
        // Compound documents.
        { "workbook", QStringLiteral("m.csv"), Workbook(true), false, 2, TOpenDecision::Workbook, ',', 0 },
        { "other compound document", QStringLiteral("n.doc"), Workbook(false), false, 0, TOpenDecision::Load, ',', 0 },
    };
    // SCOPED_TRACE adds the case name to any failure inside the loop. The file names are distinct,
    // so no case overwrites another's file.
    for (const TDecisionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto fileInfo = OpenDocument(WriteFile(c.FileName, c.Content));
        const TOpenInspection result = DecideOpen(*fileInfo, c.OpenAs);
        EXPECT_EQ(result.CountForExtension, c.CountForExtension);
        EXPECT_EQ(result.Decision, c.Decision);
        EXPECT_EQ(result.LoadDelimiter, c.LoadDelimiter);
        // DecideOpen also stores the chosen delimiter on the document, so the file info must agree
        // with the result.
        EXPECT_EQ(fileInfo->Delimiter(), c.LoadDelimiter);
        EXPECT_EQ(fileInfo->FileTypeIndex(), c.FileTypeIndex);
        EXPECT_EQ(result.BestIndex, c.FileTypeIndex);
    }
}

TEST_F(OpenDecisionTest, ReportsTheInspection)
{
    auto text = OpenDocument(WriteFile(QStringLiteral("data.csv"), "a;b\r\n"));
    const TOpenInspection textResult = DecideOpen(*text, false);
    EXPECT_TRUE(textResult.IsText);
    EXPECT_FALSE(textResult.IsCompoundDocument);
    EXPECT_FALSE(textResult.IsExcelWorkbook);
    EXPECT_TRUE(textResult.DelimiterFound);
    EXPECT_EQ(textResult.Delimiter, ';');

    auto book = OpenDocument(WriteFile(QStringLiteral("book.xls"), Workbook(true)));
    const TOpenInspection bookResult = DecideOpen(*book, false);
    EXPECT_FALSE(bookResult.IsText);
    EXPECT_TRUE(bookResult.IsCompoundDocument);
    EXPECT_TRUE(bookResult.IsExcelWorkbook);
    EXPECT_FALSE(bookResult.DelimiterFound);
    // A compound document is not read as text, so no delimiter is found and the field stays zero.
    EXPECT_EQ(bookResult.Delimiter, 0);
}

TEST_F(OpenDecisionTest, CandidatesFollowTheFileTypesOfTheSettings)
{
    // A fifth type with the comma as well: comma files are no longer found, so .csv asks.
    TvtnPropertyBag& bag = AppSettings().Bag();
    // File type names are a CRLF-separated list in one string, so appending a line adds a fifth
    // type, with index 4.
    bag.SetString(QStringLiteral("options.fileTypes"),
        bag.GetString(QStringLiteral("options.fileTypes"), QString()) + QStringLiteral("\r\nMy comma"));
    bag.SetString(QStringLiteral("options.fileTypes.extension.4"), QStringLiteral("mcv"));
    bag.SetChar(QStringLiteral("options.fileTypes.delimiter.4"), ',');

    auto csv = OpenDocument(WriteFile(QStringLiteral("data.csv"), "a,b\r\nc,d\r\n"));
    const TOpenInspection result = DecideOpen(*csv, false);
    // The comma now belongs to types 0 and 4, so it no longer identifies a single type and the
    // .csv file is ambiguous; the best index stays at the first comma type, 0.
    EXPECT_FALSE(result.DelimiterFound);
    EXPECT_EQ(result.Decision, TOpenDecision::AskAmbiguous);
    EXPECT_EQ(result.BestIndex, 0);

    auto mcv = OpenDocument(WriteFile(QStringLiteral("data.mcv"), "a;b\r\n"));
    const TOpenInspection mcvResult = DecideOpen(*mcv, false);
    // Only the new type lists "mcv". It still loads with the semicolon found in the content, not
    // with its own comma.
    EXPECT_EQ(mcvResult.CountForExtension, 1);
    EXPECT_EQ(mcvResult.Decision, TOpenDecision::Load);
    EXPECT_EQ(mcvResult.LoadDelimiter, ';');
}

TEST_F(OpenDecisionTest, InspectsWithTheQuoteCharacterOfTheSettings)
{
    const QString path = WriteFile(QStringLiteral("quoted.csv"), "'a;b',c\r\n'd;e',f\r\n");
    auto doubleQuote = OpenDocument(path);
    // With the default quote character the single quotes are plain text, so each line shows both
    // ';' and ',' and the choice is ambiguous.
    EXPECT_EQ(DecideOpen(*doubleQuote, false).Decision, TOpenDecision::AskAmbiguous);

    // Making the single quote the quote character puts the semicolons inside quoted values, which
    // leaves only the comma as a candidate.
    AppSettings().Bag().SetInteger(QStringLiteral("options.fileTypes.default.quoteCharacter"), '\'');
    auto singleQuote = OpenDocument(path);
    const TOpenInspection result = DecideOpen(*singleQuote, false);
    EXPECT_EQ(result.Decision, TOpenDecision::Load);
    EXPECT_EQ(result.LoadDelimiter, ',');
}

TEST_F(OpenDecisionTest, ErrorsReachTheCaller)
{
    // The file is never written, so opening it must fail with an EFileError whose message names
    // the file.
    auto missing = OpenDocument(FDir.filePath(QStringLiteral("missing.csv")));
    try {
        DecideOpen(*missing, false);
        // Reached only if DecideOpen returns normally.
        ADD_FAILURE() << "no error raised";
    } catch (const EFileError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("missing.csv"))) << error.Message().toStdString();
    }

    // Without any file type the document cannot take a type.
    auto text = OpenDocument(WriteFile(QStringLiteral("data.csv"), "a,b\r\n"));
    // Emptying the list of file type names leaves no type to assign, and the test expects
    // EvtnArrayError.
    AppSettings().Bag().SetString(QStringLiteral("options.fileTypes"), QString());
    EXPECT_THROW(DecideOpen(*text, false), EvtnArrayError);
}

} // namespace
