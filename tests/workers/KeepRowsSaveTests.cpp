// Saving with "Keep unchanged rows exactly as they were read": files loaded by the load worker,
// edited through the sheet and saved by the save worker must come back byte for byte except for
// the rows the user changed.

#include "WorkerTestSupport.h"
#include "core/SettingsKeys.h"
#include "csv/CsvParser.h"
#include "sheet/SheetHelpers.h"
#include "workers/CsvLoadThread.h"
#include "workers/CsvSaveThread.h"
#include "workers/SafeFileWriter.h"

#include <QFile>
#include <cerrno>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// UTF-16 bytes of UTF-8 text, made with Qt so that the test does not lean on the converter
// under test.
std::string Utf16(const std::string& utf8, bool bigEndian, bool mark = true)
{
    std::string out;
    if (mark)
        out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (const char16_t unit : QString::fromUtf8(utf8).toStdU16String()) {
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

class KeepRowsSaveTest : public TWorkerTest
{
protected:
    void SetUp() override
    {
        TWorkerTest::SetUp();
        SetKeepRows(true);
    }

    static void SetKeepRows(bool on) { AppSettings().Bag().SetBool(SKeyKeepUnchangedRows, on); }

    // Loads path into sheet as the editor opens a file.
    static std::shared_ptr<TvtnFileInfo> Load(TSheet& sheet, const QString& path)
    {
        std::shared_ptr<TvtnFileInfo> fileInfo = OpenDocument(path);
        TvtnCsvLoadThread loader;
        loader.SetFileInfo(fileInfo);
        loader.SetSheet(&sheet);
        EXPECT_TRUE(RunToEnd(loader));
        EXPECT_EQ(loader.Error(), nullptr);
        return fileInfo;
    }

    struct TSaved
    {
        bool Succeeded = false;
        int32_t RowsCopied = -1;
        std::string Bytes;
    };

    // Saves the document to its file name and reads the file back.
    static TSaved Save(TSheet& sheet, const std::shared_ptr<TvtnFileInfo>& fileInfo)
    {
        fileInfo->SetModified(true);
        TvtnCsvSaveThread saver;
        saver.SetFileInfo(fileInfo);
        saver.SetSheet(&sheet);
        TSaved saved;
        EXPECT_TRUE(RunToEnd(saver));
        saved.Succeeded = saver.Error() == nullptr;
        EXPECT_EQ(saver.Error(), nullptr) << saver.Error()->Message().toStdString();
        EXPECT_FALSE(fileInfo->Modified());
        saved.RowsCopied = saver.RowsCopied();
        saved.Bytes = ReadFile(fileInfo->FileName());
        return saved;
    }

    // The cells of a saved file as the parser reads them (UTF-8 / single-byte files).
    static std::vector<std::vector<std::string>> ParseBack(const QString& path)
    {
        TvtnCsvParser parser;
        parser.SetDelimiter(',');
        parser.SetQuoteChar('"');
        parser.LoadFromFile(path);
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string_view> values;
        while (parser.ReadRow(values))
            rows.emplace_back(values.begin(), values.end());
        return rows;
    }
};

struct TRoundTrip
{
    const char* Name;
    std::string File;
    int32_t Col;
    int32_t Row;
    std::string Text; // the edit, in the document's in-memory bytes
    std::string Expected;
    int32_t RowsCopied;
};

void PrintTo(const TRoundTrip& trip, std::ostream* out)
{
    *out << trip.Name;
}

// One cell is edited in a row of its own; every other row must keep its bytes. The edited row is
// formatted by the default settings (quotes only where needed, the used column count) and ends with
// the file's line ending.
const TRoundTrip RoundTrips[] = {
    { "Utf8WithByteOrderMark", "\xEF\xBB\xBF\"name\",value\r\n\"quoted\",1\r\nx,2\r\n", 0, 2, "y",
        "\xEF\xBB\xBF\"name\",value\r\n\"quoted\",1\r\ny,2\r\n", 2 },
    { "Utf16LittleEndianWithByteOrderMark",
        Utf16("name,city\r\n\"Zo\xC3\xAB\",\"Krak\xC3\xB3w \xF0\x9D\x84\x9E\"\r\n x , y \r\nlast,row\r\n", false), 0, 3,
        "L\xC3\xA4st",
        Utf16(
            "name,city\r\n\"Zo\xC3\xAB\",\"Krak\xC3\xB3w \xF0\x9D\x84\x9E\"\r\n x , y \r\nL\xC3\xA4st,row\r\n", false),
        3 },
    { "Utf16BigEndianWithByteOrderMark", Utf16("a,\"b\"\n\xE2\x82\xAC,c\n", true), 1, 1, "d",
        Utf16("a,\"b\"\n\xE2\x82\xAC,d\n", true), 1 },
    { "MixedLineEndings", "a,b\nc,d\r\ne,f\ng,h\rlast,row\r\n", 0, 2, "E", "a,b\nc,d\r\nE,f\ng,h\rlast,row\r\n", 4 },
    { "NoFinalLineBreak", "a,b\r\nc,d\r\ne,f", 0, 0, "A", "A,b\r\nc,d\r\ne,f", 2 },
    { "QuotedEmptyVersusEmpty", "a,\"\",c\r\n,,\r\n\"\",x,\r\nq,r,s\r\n", 0, 3, "Q",
        "a,\"\",c\r\n,,\r\n\"\",x,\r\nQ,r,s\r\n", 3 },
    { "QuotedLineBreak", "id,note\r\n1,\"line one\r\nline two\"\r\n2,\"x\ny\"\r\n3,plain\r\n", 1, 3, "changed",
        "id,note\r\n1,\"line one\r\nline two\"\r\n2,\"x\ny\"\r\n3,changed\r\n", 3 },
    { "RaggedRows", "a\r\nb,c,d\r\ne,f\r\n\r\ng\r\n", 0, 4, "G", "a\r\nb,c,d\r\ne,f\r\n\r\nG,,\r\n", 4 },
    { "TrailingEmptyRows", "a,b\r\nc,d\r\n,\r\n\r\n", 0, 0, "A", "A,b\r\nc,d\r\n,\r\n\r\n", 3 },
    { "LeadingZerosAndSpacing", "zip, code \r\n\"01234\", 007 \r\n00,0.50\r\n", 1, 2, "0.75",
        "zip, code \r\n\"01234\", 007 \r\n00,0.75\r\n", 2 },
    { "Windows1252AccentedLetters", "caf\xE9,na\xEFve\r\n\"r\xE9sum\xE9\",\x80 5\r\nx,y\r\n", 0, 2, "\xE0",
        "caf\xE9,na\xEFve\r\n\"r\xE9sum\xE9\",\x80 5\r\n\xE0,y\r\n", 2 },
};

class KeepRowsRoundTripTest : public KeepRowsSaveTest, public ::testing::WithParamInterface<TRoundTrip>
{
};

TEST_P(KeepRowsRoundTripTest, OnlyTheEditedRowChanges)
{
    const TRoundTrip& trip = GetParam();
    const QString path = WriteFile(QStringLiteral("round.csv"), trip.File);
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    ASSERT_TRUE(fileInfo->SourceIdentity().Valid);
    sheet.SetCell(trip.Col, trip.Row, trip.Text);

    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, trip.Expected);
    EXPECT_EQ(saved.RowsCopied, trip.RowsCopied);
}

TEST_P(KeepRowsRoundTripTest, UneditedDocumentSavesIdentically)
{
    const TRoundTrip& trip = GetParam();
    const QString path = WriteFile(QStringLiteral("same.csv"), trip.File);
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, trip.File);
    EXPECT_EQ(saved.RowsCopied, trip.RowsCopied + 1);
}

INSTANTIATE_TEST_SUITE_P(Files, KeepRowsRoundTripTest, ::testing::ValuesIn(RoundTrips),
    [](const ::testing::TestParamInfo<TRoundTrip>& info) { return std::string(info.param.Name); });

TEST_F(KeepRowsSaveTest, OptionOffFormatsEveryRow)
{
    SetKeepRows(false);
    const QString path = WriteFile(QStringLiteral("off.csv"), "\"a\",b\n1, 2 ,\"3\"\nx");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,b,\r\n1,\" 2 \",3\r\nx,,\r\n");
    EXPECT_EQ(saved.RowsCopied, 0);
}

TEST_F(KeepRowsSaveTest, SecondSaveStillCopies)
{
    const QString path = WriteFile(QStringLiteral("twice.csv"), "\"a\",b\r\n\"c\",d\n\"e\",f\r\n\"g\",h");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    sheet.SetCell(1, 0, "B");
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,B\r\n\"c\",d\n\"e\",f\r\n\"g\",h");
    EXPECT_EQ(saved.RowsCopied, 3);

    // The rows now lie elsewhere in the new file (the first row got shorter).
    sheet.SetCell(1, 2, "F");
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,B\r\n\"c\",d\ne,F\r\n\"g\",h");
    EXPECT_EQ(saved.RowsCopied, 2);
}

TEST_F(KeepRowsSaveTest, TextFormatChangesKeepCopyingAcrossSaves)
{
    const std::string file = "\"a\",1\r\n\"b\",2\r\n";
    const QString path = WriteFile(QStringLiteral("formats.csv"), file);
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);

    fileInfo->SetTextFormat(TvtnTextFormat { TTextEncoding::Utf8, true });
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "\xEF\xBB\xBF" + file);
    EXPECT_EQ(saved.RowsCopied, 2);

    // From behind a mark into UTF-16, and copied again out of the UTF-16 file's text.
    fileInfo->SetTextFormat(TvtnTextFormat { TTextEncoding::Utf16LE, true });
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, Utf16(file, false));
    EXPECT_EQ(saved.RowsCopied, 2);
    sheet.SetCell(1, 0, "10");
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, Utf16("a,10\r\n\"b\",2\r\n", false));
    EXPECT_EQ(saved.RowsCopied, 1);

    fileInfo->SetTextFormat(TvtnTextFormat { TTextEncoding::Utf16BE, false });
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, Utf16("a,10\r\n\"b\",2\r\n", true, false));
    EXPECT_EQ(saved.RowsCopied, 1);
    fileInfo->SetTextFormat(TvtnTextFormat { TTextEncoding::Utf8, false });
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,10\r\n\"b\",2\r\n");
    EXPECT_EQ(saved.RowsCopied, 1);

    // Cells held as UTF-8 cannot be copied into a single-byte file's bytes.
    fileInfo->SetTextFormat(TvtnTextFormat { TTextEncoding::Windows1252, false });
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,10\r\nb,2\r\n");
    EXPECT_EQ(saved.RowsCopied, 0);
}

TEST_F(KeepRowsSaveTest, SourceChangedBehindOurBackIsFormatted)
{
    const QString path = WriteFile(QStringLiteral("changed.csv"), "\"a\",b\r\n\"c\",d\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    // Another program rewrites the file with bytes of the same length.
    ::usleep(20000);
    WriteTestFile(path, "\"x\",y\r\n\"z\",w\r\n");
    sheet.SetCell(1, 1, "D");
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,b\r\nc,D\r\n");
    EXPECT_EQ(saved.RowsCopied, 0);

    // The formatted unchanged row now lies in the saved file, and is copied from there.
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,b\r\nc,D\r\n");
    EXPECT_EQ(saved.RowsCopied, 1);
}

TEST_F(KeepRowsSaveTest, SourceDeletedIsFormatted)
{
    const QString path = WriteFile(QStringLiteral("gone.csv"), "\"a\",b\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    ASSERT_TRUE(QFile::remove(path));
    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,b\r\n");
    EXPECT_EQ(saved.RowsCopied, 0);
}

TEST_F(KeepRowsSaveTest, MovedRowsAreCopiedAndEditedRowsFormatted)
{
    const QString path = WriteFile(QStringLiteral("moved.csv"), "\"h\",1\r\n\"a\",2\n\"b\",3\r\n\"c\",4");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    // The last row, which has no line break, moves up: it gets one, the new last row keeps its own.
    EXPECT_EQ(MoveRowUp(sheet, 3), 2);
    sheet.SetCell(1, 1, "20");
    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "\"h\",1\r\na,20\r\n\"c\",4\r\n\"b\",3\r\n");
    EXPECT_EQ(saved.RowsCopied, 3);
}

TEST_F(KeepRowsSaveTest, DeletedColumnFormatsEveryRow)
{
    const QString path = WriteFile(QStringLiteral("column.csv"), "\"a\",b,c\r\n\"d\",e,f\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    sheet.DeleteCells(TRect { 1, 0, 1, 1 }, idmColumns);
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,c\r\nd,f\r\n");
    EXPECT_EQ(saved.RowsCopied, 0);
    // Put back, the column's rows are still the loaded rows; the source is now the new file,
    // whose bytes no longer match them, so they are formatted again.
    sheet.Undo();
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,b,c\r\nd,e,f\r\n");
    EXPECT_EQ(saved.RowsCopied, 0);
}

TEST_F(KeepRowsSaveTest, RowRestoredByUndoAfterSaveIsWrittenRight)
{
    const QString path = WriteFile(QStringLiteral("undo.csv"), "\"a\",1\r\n\"bbbbbbbb\",2\r\n\"c\",3\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    sheet.DeleteCells(TRect { 0, 1, 1, 1 }, idmRows);
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "\"a\",1\r\n\"c\",3\r\n");
    EXPECT_EQ(saved.RowsCopied, 2);
    // The deleted row was held by the undo history while its file was replaced: it must not be
    // copied from where it used to lie.
    sheet.Undo();
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "\"a\",1\r\nbbbbbbbb,2\r\n\"c\",3\r\n");
    EXPECT_EQ(saved.RowsCopied, 2);
}

TEST_F(KeepRowsSaveTest, SaveAsCopiesFromTheLoadedFile)
{
    const QString path = WriteFile(QStringLiteral("first.csv"), "\"a\",1\r\n\"b\",2\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    sheet.SetCell(1, 0, "10");
    fileInfo->SetFileName(Path(QStringLiteral("second.csv")));
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,10\r\n\"b\",2\r\n");
    EXPECT_EQ(saved.RowsCopied, 1);
    EXPECT_EQ(ReadFile(path), "\"a\",1\r\n\"b\",2\r\n");

    // The saved file is the source now: emptying the first file does not matter.
    WriteTestFile(path, "");
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,10\r\n\"b\",2\r\n");
    EXPECT_EQ(saved.RowsCopied, 1);
    fileInfo->SetFileName(Path(QStringLiteral("third.csv")));
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,10\r\n\"b\",2\r\n");
    EXPECT_EQ(saved.RowsCopied, 1);
}

TEST_F(KeepRowsSaveTest, FileWithSeveralLinksIsCopiedFromItsBackup)
{
    // A second hard link makes the writer rewrite the file in place, over the bytes it copies.
    const QString path = WriteFile(QStringLiteral("linked.csv"), "\"a\",1\r\n\"b\",2\r\n\"c\",3\r\n");
    const QString link = Path(QStringLiteral("link.csv"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    sheet.SetCell(1, 0, "one");
    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,one\r\n\"b\",2\r\n\"c\",3\r\n");
    EXPECT_EQ(saved.RowsCopied, 2);
    EXPECT_EQ(ReadFile(link), saved.Bytes);
}

// Kept rows keep the file to one line ending: the rows written take the file's, not the setting's.
TEST_F(KeepRowsSaveTest, LineEndingSettingAppliesOnlyWhenRowsAreNotKept)
{
    AppSettings().Bag().SetInteger(SKeyLineEnding, 1);
    const QString path = WriteFile(QStringLiteral("unix.csv"), "\"a\",1\r\n\"b\",2\r\n\"c\",3");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    sheet.SwapRows(1, 2);
    sheet.SetCell(1, 0, "10");
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,10\r\n\"c\",3\r\n\"b\",2\r\n");
    EXPECT_EQ(saved.RowsCopied, 2);

    SetKeepRows(false);
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,10\nc,3\nb,2\n");
    EXPECT_EQ(saved.RowsCopied, 0);
}

TEST_F(KeepRowsSaveTest, SameAsTheFileMeansTheFileAsTheLastSaveWroteIt)
{
    // A CR LF file saved once with LF, then with "Same as the file": LF, as the file now is.
    SetKeepRows(false);
    const QString path = WriteFile(QStringLiteral("dos.csv"), "a,b\r\n1,2\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    AppSettings().Bag().SetInteger(SKeyLineEnding, 1);
    EXPECT_EQ(Save(sheet, fileInfo).Bytes, "a,b\n1,2\n");
    AppSettings().Bag().SetInteger(SKeyLineEnding, 2);
    EXPECT_EQ(Save(sheet, fileInfo).Bytes, "a,b\n1,2\n");
}

TEST_F(KeepRowsSaveTest, EditedAndNewRowsOfAnLfFileEndWithLf)
{
    // The line ending option is left at CR LF.
    const QString path = WriteFile(QStringLiteral("lf.csv"), "id,name\n1,ann\n2,bob\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    EXPECT_EQ(fileInfo->LineEnding(), "\r\n");
    EXPECT_EQ(fileInfo->SaveLineEnding(), "\n");
    sheet.SetCell(1, 1, "amy");
    sheet.SetCell(0, 3, "3");
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "id,name\n1,amy\n2,bob\n3,\n");
    EXPECT_EQ(saved.RowsCopied, 2);
    EXPECT_EQ(fileInfo->Statistics().FirstLineEnding, "\n");

    // Without kept rows the option holds, and the file then has its line ending.
    SetKeepRows(false);
    EXPECT_EQ(fileInfo->SaveLineEnding(), "\r\n");
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "id,name\r\n1,amy\r\n2,bob\r\n3,\r\n");
    EXPECT_EQ(fileInfo->Statistics().FirstLineEnding, "\r\n");
}

// The disk is full after the first bytes: every later write fails.
// Succeeds for the first WritesLeft calls, then reports a full disk.
int WritesLeft = 0;
ssize_t WriteThenFail(int handle, const void* data, size_t size)
{
    if (WritesLeft-- > 0)
        return ::write(handle, data, size);
    errno = ENOSPC;
    return -1;
}

// A save of the document that fails after writes successful write calls.
void SaveOntoFullDisk(TSheet& sheet, const std::shared_ptr<TvtnFileInfo>& fileInfo, int writes)
{
    fileInfo->SetModified(true);
    WritesLeft = writes;
    TvtnSafeFileWriter::SetWriteFunction(&WriteThenFail);
    TvtnCsvSaveThread saver;
    saver.SetFileInfo(fileInfo);
    saver.SetSheet(&sheet);
    EXPECT_TRUE(RunToEnd(saver));
    TvtnSafeFileWriter::SetWriteFunction(nullptr);
    EXPECT_NE(saver.Error(), nullptr);
}

TEST_F(KeepRowsSaveTest, FailedSaveLeavesTheRowsCopyable)
{
    const QString path = WriteFile(QStringLiteral("full.csv"), "\"a\",1\r\n\"b\",2\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    sheet.SetCell(1, 0, "10");
    SaveOntoFullDisk(sheet, fileInfo, 0);
    EXPECT_TRUE(fileInfo->Modified());
    EXPECT_EQ(ReadFile(path), "\"a\",1\r\n\"b\",2\r\n");
    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a,10\r\n\"b\",2\r\n");
    EXPECT_EQ(saved.RowsCopied, 1);
}

TEST_F(KeepRowsSaveTest, ManyRowsAcrossBatchesAndBlocksSurviveSavesAndAFailureBetween)
{
    // 30,000 rows of about 70 bytes: several batches of spans and several 1 MB blocks of copies.
    constexpr int Rows = 30000;
    std::string content;
    std::vector<std::string> lines;
    for (int i = 0; i < Rows; ++i) {
        lines.push_back("\"row " + std::to_string(i) + "\"," + std::to_string(i * 7) + ",some text to copy as it is"
            + (i % 3 == 0 ? "\r\n" : "\n"));
        content += lines.back();
    }
    const QString path = WriteFile(QStringLiteral("many.csv"), content);
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    const auto expected = [&lines]() {
        std::string all;
        for (const std::string& line : lines)
            all += line;
        return all;
    };

    sheet.SetCell(1, 15000, "changed");
    // A formatted row: values with spaces are quoted, the line ends with CR LF.
    lines[15000] = "\"row 15000\",changed,\"some text to copy as it is\"\r\n";
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, expected());
    EXPECT_EQ(saved.RowsCopied, Rows - 1);

    // A save that fails after its first block: the file stays, and the spans moved so far go back.
    sheet.SetCell(1, 100, "again");
    SaveOntoFullDisk(sheet, fileInfo, 1);
    EXPECT_EQ(ReadFile(path), expected());

    lines[100] = "\"row 100\",again,\"some text to copy as it is\"\r\n";
    saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, expected());
    // The two edited rows are formatted; every other row is copied again, including those whose
    // spans the failed save had moved and put back.
    EXPECT_EQ(saved.RowsCopied, Rows - 2);
}

TEST_F(KeepRowsSaveTest, ChangedDelimiterFormatsEveryRow)
{
    const QString path = WriteFile(QStringLiteral("delimiter.csv"), "\"a\",b\r\nc,d\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    fileInfo->SetDelimiter(';');
    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "a;b\r\nc;d\r\n");
    EXPECT_EQ(saved.RowsCopied, 0);
}

TEST_F(KeepRowsSaveTest, OpenQuoteAtTheEndIsNotCopiedBeforeAnotherRow)
{
    // Copied first, the last row's open quote would swallow the rows after it when read back.
    const QString path = WriteFile(QStringLiteral("open.csv"), "a,b\r\nc,\"d\r\ne");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    sheet.SwapRows(0, 1);
    const TSaved saved = Save(sheet, fileInfo);
    const auto rows = ParseBack(fileInfo->FileName());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string> { "c", "d\r\ne" }));
    EXPECT_EQ(rows[1], (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(saved.RowsCopied, 1);
}

TEST_F(KeepRowsSaveTest, NewDocumentIsFormattedAndThenCopied)
{
    TSheet sheet;
    std::shared_ptr<TvtnFileInfo> fileInfo = OpenDocument(Path(QStringLiteral("new.csv")));
    sheet.SetCell(0, 0, "a b");
    sheet.SetCell(1, 1, "c");
    TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, "\"a b\",\r\n,c\r\n");
    EXPECT_EQ(saved.RowsCopied, 0);

    // Loaded again and the quoting setting changed, unchanged rows stay as they are.
    TSheet reloaded;
    fileInfo = Load(reloaded, fileInfo->FileName());
    AppSettings().Bag().SetInteger(SKeyQuoteWhen, 3);
    reloaded.SetCell(0, 2, "d");
    saved = Save(reloaded, fileInfo);
    EXPECT_EQ(saved.Bytes, "\"a b\",\r\n,c\r\n\"d\",\"\"\r\n");
    EXPECT_EQ(saved.RowsCopied, 2);
}

struct TBulkEdit
{
    const char* Name;
    void (*Edit)(TSheet& sheet);
    std::string Expected;
    int32_t RowsCopied;
};

void PrintTo(const TBulkEdit& edit, std::ostream* out)
{
    *out << edit.Name;
}

// Rows written by bulk edits (patched rows) are formatted; the rows they did not touch are copied.
// A row written back to its own text may count as changed.
const TBulkEdit BulkEdits[] = {
    { "ClearOfARectangle",
        [](TSheet& s) {
            s.ClearCells({ 1, 1, 2, 2 });
        },
        "\"k\", v ,w\r\nx,,\r\n1,,\r\n\"q\",r,s\r\n", 2 },
    { "TiledPaste",
        [](TSheet& s) {
            TSheet::TCellWriter writer(s, QStringLiteral("Paste"));
            for (int32_t row = 2; row <= 3; ++row)
                writer.Set(0, row, "p");
        },
        "\"k\", v ,w\r\nx,\"y\",z\r\np,2,3\r\np,r,s\r\n", 2 },
    { "WrittenBackToItsText",
        [](TSheet& s) {
            {
                TSheet::TCellWriter writer(s, QStringLiteral("Paste"));
                writer.Set(0, 3, "Q");
            }
            TSheet::TCellWriter writer(s, QStringLiteral("Paste"));
            writer.Set(0, 3, "q");
        },
        "\"k\", v ,w\r\nx,\"y\",z\r\n1,2,3\r\nq,r,s\r\n", 3 },
    { "WholeColumnClear",
        [](TSheet& s) {
            s.ClearCells({ 2, 0, 2, CellStore::MaxRows - 1 });
        },
        "k,\" v \"\r\nx,y\r\n1,2\r\nq,r\r\n", 0 },
};

class KeepRowsBulkEditTest : public KeepRowsSaveTest, public ::testing::WithParamInterface<TBulkEdit>
{
};

TEST_P(KeepRowsBulkEditTest, TouchedRowsAreFormattedOthersCopied)
{
    const TBulkEdit& edit = GetParam();
    const QString path = WriteFile(QStringLiteral("bulk.csv"), "\"k\", v ,w\r\nx,\"y\",z\r\n1,2,3\r\n\"q\",r,s\r\n");
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = Load(sheet, path);
    edit.Edit(sheet);
    const TSaved saved = Save(sheet, fileInfo);
    EXPECT_EQ(saved.Bytes, edit.Expected);
    EXPECT_EQ(saved.RowsCopied, edit.RowsCopied);
    // After the save the history is gone and the patches compacted: a second save is the same.
    sheet.ClearHistory();
    EXPECT_EQ(Save(sheet, fileInfo).Bytes, edit.Expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, KeepRowsBulkEditTest, ::testing::ValuesIn(BulkEdits),
    [](const ::testing::TestParamInfo<TBulkEdit>& info) { return std::string(info.param.Name); });

} // namespace
