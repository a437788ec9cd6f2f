/*
 * Tests for the CSV load worker. Each test writes a file, runs a TvtnCsvLoadThread against a
 * TSheet, and checks what the worker left behind: the cells, the column widths, the order of
 * display and flag events, the error text, and the state of the sheet and file info. Expected
 * values come from outside the worker: TvtnCsvParser reads the same file, and ReferenceWidths
 * measures every value by brute force. Load wires one worker to a recording display and gathers
 * its results into a TResult. The later tests use a gate measure to hold the worker partway
 * through, so they can look at the rows shown so far and cancel at three different points.
 */
#include "GatedLoad.h"
#include "WorkerTestSupport.h"
#include "csv/CsvParser.h"
#include "sheet/CellStore.h"
#include "workers/CsvLoadThread.h"
#include "workers/SimpleTextMeasure.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TRows = std::vector<std::vector<std::string>>;

// One pixel per ASCII byte (the delimiter-like '#' three), two per character of other text, so
// widths are easy to reason about and the skip bound (3 per byte) is exercised.
std::shared_ptr<TvtnSimpleTextMeasure> TestMeasure()
{
    // Every ASCII byte starts at one pixel and '#' is raised to three. Non-ASCII text goes through
    // the lambda at two per character. With this measure "last" is 4 wide, as the wide-row test
    // expects.
    std::array<int32_t, 128> advances {};
    advances.fill(1);
    advances['#'] = 3;
    return std::make_shared<TvtnSimpleTextMeasure>(
        advances,
        [](std::string_view text) { return static_cast<int32_t>(2 * TvtnSimpleTextMeasure::CharacterCount(text)); }, 3);
}

// The widest value of each column by brute force: what the worker's array must hold.
std::vector<int32_t> ReferenceWidths(const TRows& rows, const IvtnTextMeasure& measure)
{
    // The vector grows to the longest row seen so far. A short row only updates the columns it
    // has, and an empty row changes nothing. So a file made only of empty lines yields an empty
    // vector. Example: rows {"a","bb"} and {"ccc"} give {3,2}.
    std::vector<int32_t> widths;
    for (const auto& row : rows) {
        if (row.size() > widths.size())
            widths.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], measure.TextWidth(row[i]));
    }
    return widths;
}

// The rows the reader itself gives for the file: the sheet must hold exactly these.
TRows ParserRows(const QString& path, char delimiter, char quote)
{
    // The parser is set to the same delimiter and quote as the load, so its rows are the reference
    // the sheet is compared with. ReadRow returning false ends the file.
    TvtnCsvParser parser;
    parser.SetDelimiter(delimiter);
    parser.SetQuoteChar(quote);
    parser.LoadFromFile(path);
    TRows rows;
    while (parser.ReadRow())
        rows.push_back(parser.Fields());
    return rows;
}

class LoadThreadTest : public TWorkerTest
{
protected:
    // Holds what one load reported once it has finished. Log lives on the heap because the display
    // keeps a reference to it, and the heap address stays valid when TResult is moved out of Load.
    struct TResult
    {
        bool Finished = false;
        bool WidthsCalled = false;
        std::vector<int32_t> Widths;
        std::unique_ptr<TEventLog> Log = std::make_unique<TEventLog>();
        std::unique_ptr<TRecordingDisplay> Display;
        QString LoadTimeText;
        int64_t RowCount = 0;
        std::string Error;
        int32_t ErrorKind = 0;
    };

    // Runs one load on the test thread's event loop and collects its outcome. Passing nullptr as
    // measure checks the unmeasured path.
    TResult Load(TSheet& sheet, const std::shared_ptr<TvtnFileInfo>& fileInfo, bool showLoadTime = false,
        std::shared_ptr<const IvtnTextMeasure> measure = TestMeasure())
    {
        TResult result;
        result.Display = std::make_unique<TRecordingDisplay>(*result.Log, &sheet);
        // Logs the file info's flag changes, such as the IsLoading entries. As a local it lives
        // until the load has ended.
        TFlagRecorder flags(*result.Log, *fileInfo);
        TvtnCsvLoadThread loader;
        loader.SetFileInfo(fileInfo);
        loader.SetSheet(&sheet);
        loader.SetDisplay(result.Display.get());
        loader.SetShowLoadTime(showLoadTime);
        loader.SetTextMeasure(std::move(measure));
        // Captures result and sheet by reference. That is valid because the loader is local and
        // gone before either of them. The log entry records which thread the callback ran on and
        // the sheet's state at that moment.
        loader.OnColumnWidths = [&result, &sheet](TvtnCsvLoadThread&, const std::vector<int32_t>& widths) {
            result.Log->Add(
                std::string(OnMainThread() ? "ColumnWidths (main)" : "ColumnWidths (worker)") + SheetState(&sheet));
            result.WidthsCalled = true;
            result.Widths = widths;
        };
        // RunToEnd comes from the test base; its result is stored as Finished and checked by the
        // callers.
        result.Finished = RunToEnd(loader, result.Log.get());
        result.LoadTimeText = loader.LoadTimeText();
        result.RowCount = loader.RowCount();
        // Error is null on success, and Error stays empty then.
        if (loader.Error() != nullptr)
            result.Error = loader.Error()->Message().toStdString();
        result.ErrorKind = loader.ErrorKind();
        // After every load, each display call must have come on the main thread and the busy count
        // must be back to zero.
        EXPECT_TRUE(result.Display->AllOnMainThread);
        EXPECT_EQ(result.Display->Busy(), 0);
        return result;
    }

    // Used counts only see non-empty values, while stored extents count every row and the widest
    // row. Example: ",," gives one row of three empty cells, so UsedRowCount and UsedColumnCount
    // are 0 but StoredRowExtent is 1 and StoredColumnExtent is 3.
    static void ExpectSheetHolds(const TSheet& sheet, const TRows& rows)
    {
        int32_t usedRows = 0;
        int32_t usedColumns = 0;
        size_t widest = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            widest = std::max(widest, rows[r].size());
            for (size_t c = 0; c < rows[r].size(); ++c) {
                ASSERT_EQ(sheet.Cell(int32_t(c), int32_t(r)), rows[r][c]) << "cell " << c << "," << r;
                if (!rows[r][c].empty()) {
                    usedRows = int32_t(r) + 1;
                    usedColumns = std::max(usedColumns, int32_t(c) + 1);
                }
            }
            // Shorter rows leave the rest of their cells empty.
            for (size_t c = rows[r].size(); c < widest + 1; ++c)
                ASSERT_EQ(sheet.Cell(int32_t(c), int32_t(r)), "") << "cell " << c << "," << r;
        }
        EXPECT_EQ(sheet.UsedRowCount(), usedRows);
        EXPECT_EQ(sheet.UsedColumnCount(), usedColumns);
        EXPECT_EQ(sheet.StoredRowExtent(), int32_t(rows.size()));
        EXPECT_EQ(sheet.StoredColumnExtent(), int32_t(widest));
    }
};

// The whole event sequence is compared exactly. The widths callback runs on the worker thread,
// before the status text and the final progress.
TEST_F(LoadThreadTest, NotificationsComeInTheDocumentedOrder)
{
    const QString path = WriteFile(QStringLiteral("order.csv"), "a,b\r\nc,d\r\n");
    TSheet sheet;
    const TResult result = Load(sheet, OpenDocument(path), true);
    ASSERT_TRUE(result.Finished);
    const std::vector<std::string> expected = {
        "IsLoading=1 (worker)",
        "SetProgress(0) [free]",
        "BeginProgress [free]",
        "SetProgress(0) [free]",
        "ColumnWidths (worker) [held]",
        "SetStatusText [held]",
        "SetProgress(100) [free]",
        "EndProgress [free]",
        "IsLoading=0 (worker)",
        "Terminate",
    };
    EXPECT_EQ(result.Log->Events(), expected);
    ASSERT_EQ(result.Display->StatusTexts.size(), 1u);
    EXPECT_EQ(result.Display->StatusTexts[0], result.LoadTimeText);
    // The load time reads as hours, minutes, seconds and milliseconds, for example "0:00:00.012".
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+:\\d\\d:\\d\\d\\.\\d\\d\\d$")).match(result.LoadTimeText).hasMatch())
        << result.LoadTimeText.toStdString();
}

// The same sheet is used for both passes. The second pass therefore starts from a sheet the first
// one already cleared, and must still end empty.
TEST_F(LoadThreadTest, FailedLoadReportsTheErrorInsteadOfTheWidths)
{
    TSheet sheet;
    sheet.SetCell(0, 0, "old");
    for (const bool showLoadTime : { true, false }) {
        SCOPED_TRACE(showLoadTime);
        const QString missing = Path(QStringLiteral("missing.csv"));
        const auto fileInfo = OpenDocument(missing);
        const TResult result = Load(sheet, fileInfo, showLoadTime);
        // What the sheet holds is not the file: it must never be saved over it as if it were.
        EXPECT_TRUE(fileInfo->IsIncomplete());
        EXPECT_FALSE(fileInfo->CanSaveInPlace());
        ASSERT_TRUE(result.Finished);
        std::vector<std::string> expected = {
            "IsLoading=1 (worker)",
            "SetProgress(0) [free]",
            "BeginProgress [free]",
            "SetProgress(0) [free]",
            "ShowError(1) [held]",
        };
        // The load time is shown even when the load failed, but only when it was asked for.
        if (showLoadTime)
            expected.push_back("SetStatusText [held]");
        expected.insert(
            expected.end(), { "SetProgress(100) [free]", "EndProgress [free]", "IsLoading=0 (worker)", "Terminate" });
        EXPECT_EQ(result.Log->Events(), expected);
        EXPECT_FALSE(result.WidthsCalled);
        EXPECT_EQ(result.ErrorKind, LoadError);
        ASSERT_EQ(result.Display->Messages.size(), 1u);
        // The open error names the file and the system's reason.
        EXPECT_TRUE(result.Display->Messages[0].contains(missing));
        EXPECT_TRUE(result.Display->Messages[0].contains(QStringLiteral("No such file")));
        // The sheet was cleared at the start and stays empty.
        EXPECT_EQ(sheet.UsedRowCount(), 0);
        EXPECT_EQ(sheet.Cell(0, 0), "");
        EXPECT_FALSE(sheet.IsUpdating());
        EXPECT_FALSE(sheet.IsUndoSuspended());
    }
}

// One file for the parameterized content test. Name becomes the test's suffix, Bytes are written
// as they are, and Rows are the values expected in the sheet and from the parser.
struct TContentCase
{
    const char* Name;
    std::string Bytes;
    char Delimiter;
    char Quote;
    TRows Rows;
};

class LoadContentTest : public LoadThreadTest, public ::testing::WithParamInterface<TContentCase>
{
};

TEST_P(LoadContentTest, SheetHoldsTheValuesAndWidthsOfTheFile)
{
    const TContentCase& c = GetParam();
    const QString path = WriteFile(QStringLiteral("content.csv"), c.Bytes);
    // The quote character reaches the load through this settings key, while the delimiter is
    // passed to OpenDocument. The cast to unsigned char keeps byte values above 127 from turning
    // negative.
    AppSettings().Bag().SetInteger(
        QStringLiteral("options.fileTypes.default.quoteCharacter"), static_cast<unsigned char>(c.Quote));
    TSheet sheet;
    // Whatever the sheet held before goes.
    sheet.SetCell(5, 7, "previous");
    const TResult result = Load(sheet, OpenDocument(path, c.Delimiter));
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.Error, "");
    ExpectSheetHolds(sheet, c.Rows);
    EXPECT_EQ(result.RowCount, int64_t(c.Rows.size()));
    EXPECT_TRUE(result.WidthsCalled);
    EXPECT_EQ(result.Widths, ReferenceWidths(c.Rows, *TestMeasure()));
    // The reader and the sheet agree on every value.
    EXPECT_EQ(ParserRows(path, c.Delimiter, c.Quote), c.Rows);
}

// Among the cases: lone LF and CRLF both end a line; a line break inside quotes stays in the
// value; the NUL case is built with an explicit length of 9, so that its embedded NULs and its
// unterminated final row survive; bytes that are not UTF-8 are kept as they are; and "=1+2" or
// "0012" stay text.
INSTANTIATE_TEST_SUITE_P(Files, LoadContentTest,
    ::testing::Values(TContentCase { "Empty", "", ',', '"', {} },
        TContentCase {
            "RowsOfDifferentLengths", "a,b,c\r\n1,2\r\nx\r\n", ',', '"', { { "a", "b", "c" }, { "1", "2" }, { "x" } } },
        TContentCase { "OnlyEmptyLines", "\r\n\n\r\n", ',', '"', { {}, {}, {} } },
        TContentCase { "EmptyLineInside", "a\r\n\r\nb", ',', '"', { { "a" }, {}, { "b" } } },
        TContentCase { "EmptyValuesAreCells", ",,\r\n", ',', '"', { { "", "", "" } } },
        TContentCase { "QuotesAndLineBreaks", "\"a,b\",\"c\"\"d\"\r\n\"multi\r\nline\",x\n", ',', '"',
            { { "a,b", "c\"d" }, { "multi\r\nline", "x" } } },
        TContentCase { "NulBytes", std::string("a\0b,c\0\r\n\0", 9), ',', '"',
            { { std::string("a\0b", 3), std::string("c\0", 2) }, { std::string("\0", 1) } } },
        TContentCase { "TabsAndSingleQuotes", "'x\ty'\t#\r\n", '\t', '\'', { { "x\ty", "#" } } },
        TContentCase {
            "BytesThatAreNotUtf8", "\xe9t\xe9,caf\xc3\xa9\r\n", ',', '"', { { "\xe9t\xe9", "caf\xc3\xa9" } } },
        TContentCase { "ValuesAsTextNotNumbers", "=1+2,0012,1e3\r\n", ',', '"', { { "=1+2", "0012", "1e3" } } }),
    [](const ::testing::TestParamInfo<TContentCase>& info) { return std::string(info.param.Name); });

// Even an empty file triggers the widths callback. The three SetProgress events are 0, 0 again
// after BeginProgress, and 100, as in the order test.
TEST_F(LoadThreadTest, EmptyFileStillReportsAnEmptyWidthArray)
{
    const QString path = WriteFile(QStringLiteral("empty.csv"), "");
    TSheet sheet;
    const TResult result = Load(sheet, OpenDocument(path));
    EXPECT_TRUE(result.WidthsCalled);
    EXPECT_TRUE(result.Widths.empty());
    // Progress shows only 0 and 100 for a load shorter than a second.
    const std::vector<std::string> events = result.Log->Events();
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("SetProgress"); }),
        3);
}

// The typed edit makes CanUndo true first, so the false afterwards shows the load cleared the
// history. Undo after the load is a no-op and leaves "new" in place.
TEST_F(LoadThreadTest, LoadIsNotUndoableAndClearsTheHistory)
{
    const QString path = WriteFile(QStringLiteral("undo.csv"), "new,values\r\n");
    TSheet sheet;
    sheet.SetCell(0, 0, "typed");
    ASSERT_TRUE(sheet.CanUndo());
    Load(sheet, OpenDocument(path));
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_FALSE(sheet.CanRedo());
    sheet.Undo();
    EXPECT_EQ(sheet.Cell(0, 0), "new");
    // Edits after the load are recorded again.
    sheet.SetCell(1, 0, "edited");
    EXPECT_TRUE(sheet.CanUndo());
}

// A fixed seed makes the file the same on every run. Rows hold 0 to 11 values of 0 to 39 bytes.
// Zero values gives an empty line. The 0xC3 and 0xA9 bytes land independently, so they form both
// valid pairs and stray bytes. The other picks are the letters 'd' to 't'.
TEST_F(LoadThreadTest, WidthsMatchBruteForceOnRandomRows)
{
    // Values of random lengths and bytes (some wide '#', some not ASCII) in rows of random
    // lengths: skipping values that cannot widen their column must not change any width, and
    // neither may measuring on a thread of its own in batches (enough rows for several).
    std::mt19937 random(1234);
    std::string bytes;
    for (int row = 0; row < 10000; ++row) {
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                bytes += ',';
            const int length = int(random() % 40);
            for (int k = 0; k < length; ++k) {
                const unsigned pick = random() % 20;
                bytes += pick == 0 ? '#' : pick == 1 ? '\xc3' : pick == 2 ? '\xa9' : char('a' + pick);
            }
        }
        bytes += "\r\n";
    }
    const QString path = WriteFile(QStringLiteral("random.csv"), bytes);
    TSheet sheet;
    const TResult result = Load(sheet, OpenDocument(path));
    const TRows rows = ParserRows(path, ',', '"');
    ExpectSheetHolds(sheet, rows);
    EXPECT_EQ(result.Widths, ReferenceWidths(rows, *TestMeasure()));
}

// 20000 rows of 4 columns, drawn from the pool with a fixed seed. The last two pool entries share
// their first 23 bytes, and the second is one byte longer.
TEST_F(LoadThreadTest, RepeatedValuesAreMeasuredAsTheyAre)
{
    // Short values that are not ASCII are remembered per column once measured; the widths must
    // still be those of measuring every value (values of the same length and different bytes,
    // ones just over the remembered length, ASCII ones, the same value in other columns).
    const std::vector<std::string> pool
        = { "\xc3\xa9", "ab\xc3\xa9", "ba\xc3\xa9", "Zo\xc3\xab", "\xd0\x96\xd0\x96\xd0\x96", "plain",
              "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe6\x9d\xb1\xe4\xba",
              "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe6\x9d\xb1\xe4\xba\xac" };
    std::mt19937 random(99);
    std::string bytes;
    for (int row = 0; row < 20000; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (column > 0)
                bytes += ',';
            bytes += pool[random() % pool.size()];
        }
        bytes += "\r\n";
    }
    const QString path = WriteFile(QStringLiteral("repeated.csv"), bytes);
    TSheet sheet;
    const TResult result = Load(sheet, OpenDocument(path));
    const TRows rows = ParserRows(path, ',', '"');
    EXPECT_EQ(result.Widths, ReferenceWidths(rows, *TestMeasure()));
}

// With a UTF-8 reading, the load must refuse the delimiter byte 167. It names the code and the
// path, leaves the sheet empty, and marks the file incomplete.
TEST_F(LoadThreadTest, SeparatorCodesAbove127SplitNoCharacter)
{
    // "§" is C2 A7 in UTF-8: with delimiter 167 the reader split it and left a stray lead byte.
    const QString path = WriteFile(QStringLiteral("section.csv"),
        "a\xc2\xa7"
        "b,c\r\n");
    {
        TSheet sheet;
        const auto fileInfo = OpenDocument(path, '\xa7');
        const TResult result = Load(sheet, fileInfo);
        EXPECT_EQ(result.ErrorKind, LoadError);
        EXPECT_NE(result.Error.find("The delimiter (code 167) cannot be used in a UTF-8 document"), std::string::npos)
            << result.Error;
        EXPECT_NE(result.Error.find(path.toStdString()), std::string::npos) << result.Error;
        EXPECT_EQ(sheet.UsedRowCount(), 0);
        EXPECT_TRUE(fileInfo->IsIncomplete());
    }
    {
        // Read as Windows-1252 every byte is a character, and 167 is one of them.
        TSheet sheet;
        const auto fileInfo = OpenDocument(path, '\xa7');
        // Forcing Windows-1252 makes byte 0xA7 the delimiter. The line splits into "a\xc2" and
        // "b,c", and the comma is no longer a separator.
        fileInfo->SetForcedEncoding(TTextEncoding::Windows1252);
        const TResult result = Load(sheet, fileInfo);
        EXPECT_EQ(result.Error, "");
        EXPECT_EQ(sheet.Cell(0, 0), "a\xc2");
        EXPECT_EQ(sheet.Cell(1, 0), "b,c");
    }
}

// Without a measure, the width vector still has one entry per column (two here), each of them 0.
TEST_F(LoadThreadTest, WithoutMeasureEveryWidthIsZero)
{
    const QString path = WriteFile(QStringLiteral("plain.csv"), "abc,de\r\nf\r\n");
    TSheet sheet;
    const TResult result = Load(sheet, OpenDocument(path), false, nullptr);
    EXPECT_EQ(result.Widths, (std::vector<int32_t> { 0, 0 }));
}

// With a plain QObject or no display at all, the load still runs to its end. It fills the sheet,
// clears IsLoading and reports progress 100. No widths callback is set here.
TEST_F(LoadThreadTest, DisplayWithoutInterfacesOrNoneAtAllIsSkipped)
{
    const QString path = WriteFile(QStringLiteral("plain.csv"), "a,b\r\n");
    QObject plain;
    for (QObject* display : { &plain, static_cast<QObject*>(nullptr) }) {
        TSheet sheet;
        auto fileInfo = OpenDocument(path);
        TvtnCsvLoadThread loader;
        loader.SetFileInfo(fileInfo);
        loader.SetSheet(&sheet);
        loader.SetDisplay(display);
        loader.SetShowLoadTime(true);
        ASSERT_TRUE(RunToEnd(loader));
        EXPECT_EQ(sheet.Cell(1, 0), "b");
        EXPECT_FALSE(fileInfo->IsLoading());
        EXPECT_EQ(loader.Progress(), 100);
    }
}

// Four self-freeing workers run at once against one display. The sheets sit in unique_ptrs, so
// their addresses stay fixed while the vector grows. The loop quits when the fourth OnTerminate
// runs, or after the 60 second timer. This display has no sheet, so its entries are matched
// exactly as "BeginProgress" and "EndProgress".
TEST_F(LoadThreadTest, SeveralDocumentsLoadAtOnceSharingOneDisplay)
{
    TEventLog log;
    TRecordingDisplay display(log);
    constexpr int Count = 4;
    std::vector<std::unique_ptr<TSheet>> sheets;
    int finished = 0;
    int deleted = 0;
    QEventLoop loop;
    for (int i = 0; i < Count; ++i) {
        std::string bytes;
        for (int row = 0; row < 500; ++row)
            bytes += "doc" + std::to_string(i) + ",row" + std::to_string(row) + "\r\n";
        const QString path = WriteFile(QStringLiteral("doc%1.csv").arg(i), bytes);
        sheets.push_back(std::make_unique<TSheet>());
        auto* loader = new TvtnCsvLoadThread;
        loader->SetFileInfo(OpenDocument(path));
        loader->SetSheet(sheets.back().get());
        loader->SetDisplay(&display);
        loader->SetFreeOnTerminate(true);
        // Counts deletions, to check each self-freeing worker is really destroyed.
        QObject::connect(loader, &QObject::destroyed, [&deleted]() { ++deleted; });
        loader->OnTerminate = [&](TvtnFileWorker&) {
            if (++finished == Count)
                loop.quit();
        };
        loader->Start();
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(finished, Count);
    EXPECT_EQ(display.Busy(), 0);
    EXPECT_TRUE(display.AllOnMainThread);
    const std::vector<std::string> events = log.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "BeginProgress"), Count);
    EXPECT_EQ(std::count(events.begin(), events.end(), "EndProgress"), Count);
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(sheets[size_t(i)]->UsedRowCount(), 500);
        EXPECT_EQ(sheets[size_t(i)]->Cell(1, 499), "row499");
        EXPECT_EQ(sheets[size_t(i)]->Cell(0, 0), "doc" + std::to_string(i));
    }
    // The self-freeing workers are deleted by the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deleted, Count);
}

// ---- Bad input ----

TEST_F(LoadThreadTest, RowOfOneMillionValues)
{
    // A single row of a million values, then "last" on a second row. Column 0 holds "0" and
    // "last", so its width is 4. The last value is 999999 % 1000 = "999", so its width is 3.
    constexpr int Count = 1000000;
    std::string bytes;
    for (int i = 0; i < Count; ++i) {
        bytes += std::to_string(i % 1000);
        bytes += i + 1 < Count ? ',' : '\n';
    }
    bytes += "last\n";
    const QString path = WriteFile(QStringLiteral("wide.csv"), bytes);
    TSheet sheet;
    const TResult result = Load(sheet, OpenDocument(path));
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(sheet.StoredColumnExtent(), Count);
    EXPECT_EQ(sheet.UsedColumnCount(), Count);
    EXPECT_EQ(sheet.Cell(Count - 1, 0), "999");
    EXPECT_EQ(sheet.Cell(0, 1), "last");
    ASSERT_EQ(result.Widths.size(), size_t(Count));
    EXPECT_EQ(result.Widths[0], 4); // "last"
    EXPECT_EQ(result.Widths[Count - 1], 3);
}

// One MiB of random bytes. No content is expected, only agreement with the reader. The check on
// row count makes sure the comparison covers many real row splits.
TEST_F(LoadThreadTest, BinaryFileLoadsAsTheReaderReadsIt)
{
    std::mt19937 random(99);
    std::string bytes(1 << 20, '\0');
    for (char& b : bytes)
        b = char(random());
    const QString path = WriteFile(QStringLiteral("binary.bin"), bytes);
    TSheet sheet;
    const TResult result = Load(sheet, OpenDocument(path));
    EXPECT_EQ(result.Error, "");
    const TRows rows = ParserRows(path, ',', '"');
    ASSERT_GT(rows.size(), 100u);
    ExpectSheetHolds(sheet, rows);
    EXPECT_EQ(result.Widths, ReferenceWidths(rows, *TestMeasure()));
}

// Reads MemAvailable, given in kB, from /proc/meminfo. It returns 0 when the file cannot be opened
// or the line is absent, so the large tests then skip.
int64_t AvailableMemory()
{
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return 0;
    char line[256];
    long long kilobytes = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1)
            break;
    }
    std::fclose(file);
    return int64_t(kilobytes) * 1024;
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// Under the thread or address sanitizer, the memory-heavy tests skip.
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// Size is 200 MiB, and the test needs four times that free. The line feed replaces one 'v', so the
// value keeps Size bytes. Clearing bytes before the load frees the test's own copy. Width 1 equals
// Size because every byte in it is ASCII.
TEST_F(LoadThreadTest, QuotedValueOf200Megabytes)
{
    constexpr int64_t Size = int64_t(200) << 20;
    if (Sanitized || AvailableMemory() < 4 * Size)
        GTEST_SKIP() << "needs about 800 MB of free memory and no sanitizer";
    std::string bytes = "head,\"";
    bytes.append(size_t(Size), 'v');
    bytes[bytes.size() / 2] = '\n'; // a line break inside the quotes
    bytes += "\",tail\r\nnext\r\n";
    const QString path = WriteFile(QStringLiteral("huge-value.csv"), bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    TSheet sheet;
    const TResult result = Load(sheet, OpenDocument(path));
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(sheet.StoredRowExtent(), 2);
    EXPECT_EQ(sheet.Cell(1, 0).size(), size_t(Size));
    EXPECT_EQ(sheet.Cell(2, 0), "tail");
    EXPECT_EQ(sheet.Cell(0, 1), "next");
    EXPECT_EQ(result.Widths[1], int32_t(Size)); // one pixel per byte here
}

// Beyond 2 GiB every size and position is 64-bit. The file is sparse (rows of NUL bytes cut by a
// line feed every MiB, then real rows), so it costs little disk, but the sheet holds its 2.5 GB.
TEST_F(LoadThreadTest, FileOfTwoAndAHalfGigabytes)
{
    constexpr int64_t MiB = int64_t(1) << 20;
    constexpr int64_t TailStart = int64_t(2560) * MiB;
    if (Sanitized || AvailableMemory() < int64_t(6) << 30)
        GTEST_SKIP() << "needs about 6 GB of free memory and no sanitizer";
    const QString path = Path(QStringLiteral("large.csv"));
    const std::string tail = "x,y\r\n\"q,uoted\",z";
    {
        const QByteArray name = QFile::encodeName(path);
        const int handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(handle, 0);
        bool ok = true;
        for (int64_t at = MiB - 1; ok && at < TailStart; at += MiB)
            ok = ::pwrite(handle, "\n", 1, at) == 1;
        ok = ok && ::pwrite(handle, tail.data(), tail.size(), TailStart) == ssize_t(tail.size());
        struct stat info
        {
        };
        ok = ok && ::fstat(handle, &info) == 0;
        ::close(handle);
        if (!ok || info.st_blocks * 512 > 256 * MiB)
            GTEST_SKIP() << "cannot write a sparse file here";
    }
    TSheet sheet;
    // Without a measure the widths are all zero, and no width work is needed for this size.
    const TResult result = Load(sheet, OpenDocument(path), false, nullptr);
    EXPECT_EQ(result.Error, "");
    constexpr int32_t NulRows = int32_t(TailStart / MiB);
    ASSERT_EQ(sheet.StoredRowExtent(), NulRows + 2);
    EXPECT_EQ(sheet.Cell(0, 0), std::string(size_t(MiB - 1), '\0'));
    EXPECT_EQ(sheet.Cell(0, NulRows), "x");
    EXPECT_EQ(sheet.Cell(0, NulRows + 1), "q,uoted");
    EXPECT_EQ(sheet.Cell(1, NulRows + 1), "z");
    // The second tail row starts after "x,y\r\n", which is 5 bytes. That gives offset TailStart+5,
    // and the span covers the rest of the tail.
    const auto span = sheet.Store().RowFileSpan(NulRows + 1);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->Offset, TailStart + 5);
    EXPECT_EQ(span->Length, int64_t(tail.size()) - 5);
}

} // namespace

// ---- Rows shown while loading, and cancelling --------------------------------------------------

namespace {

// Serves the worker's calls until done is set (or a minute has passed); returns done.
bool ServeUntil(const bool& done)
{
    // Processes events in 10 ms slices, so the worker's queued calls to the main thread run.
    // OnTerminate sets done on this same thread.
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done;
}

int ThreadCount()
{
    // Counts the entries under /proc/self/task, one per thread of this process.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// The gate measure stalls the worker partway through, so the test can look at the rows shown so
// far. Row r holds r in column 0 and "x" in column 1. While held, the sheet is still updating, and
// the last row is empty.
TEST_F(LoadThreadTest, RowsReadSoFarAreShownWhileTheLoadRuns)
{
    const QString path = WriteFile(QStringLiteral("gated.csv"), GatedFile());
    TSheet sheet;
    auto gate = std::make_shared<TGateMeasure>();
    TvtnCsvLoadThread loader;
    loader.SetFileInfo(OpenDocument(path));
    loader.SetSheet(&sheet);
    loader.SetTextMeasure(gate);
    bool done = false;
    loader.OnTerminate = [&](TvtnFileWorker&) { done = true; };
    loader.Start();

    ASSERT_TRUE(WaitForShownRows(sheet, RowsBeforeTheGateHolds));
    // Held by the gate: part of the file is on show, the rest is still to come.
    const int32_t shown = sheet.UsedRowCount();
    EXPECT_FALSE(done);
    EXPECT_LT(shown, GatedRows);
    EXPECT_TRUE(sheet.IsUpdating());
    EXPECT_EQ(sheet.UsedColumnCount(), 2);
    EXPECT_EQ(sheet.Cell(0, 0), "\xc3\xa9t\xc3\xa9");
    for (const int32_t row : { 1, 4096, 500'000, shown - 1 }) {
        SCOPED_TRACE(row);
        EXPECT_EQ(sheet.Cell(0, row), std::to_string(row));
        EXPECT_EQ(sheet.Cell(1, row), "x");
        EXPECT_EQ(sheet.Cell(2, row), "");
    }
    // The load waits before the end of the file (it may still be getting to the gate).
    EXPECT_EQ(sheet.Cell(0, GatedRows - 1), "");

    // Opening the gate lets the load finish. Afterwards the sheet no longer shows loading rows,
    // and every row is in place.
    gate->Open();
    ASSERT_TRUE(ServeUntil(done));
    EXPECT_FALSE(loader.Cancelled());
    EXPECT_FALSE(sheet.ShowsLoadingRows());
    EXPECT_EQ(sheet.UsedRowCount(), GatedRows);
    EXPECT_EQ(sheet.Cell(0, GatedRows - 1), std::to_string(GatedRows - 1));
}

// Where the load is cancelled. Each value takes a different path through the worker.
enum class TCancelAt
{
    Start, // before the first row
    Middle, // rows on show, more to come
    End, // every row read, not yet in place
};

class LoadCancelTest : public LoadThreadTest, public ::testing::WithParamInterface<TCancelAt>
{
};

// For Start, Cancel comes before Start. For End, it is called from inside the widths callback,
// which runs on the worker thread. For Middle, the gate stays closed until rows show, then Cancel,
// then Open. In every case the sheet must end empty, the file unchanged, and the thread count back
// where it began.
TEST_P(LoadCancelTest, CancelledLoadLeavesTheSheetEmptyAndTheFileAsItWas)
{
    const std::string bytes = GatedFile();
    const QString path = WriteFile(QStringLiteral("cancel.csv"), bytes);
    TSheet sheet;
    sheet.SetCell(0, 0, "before");
    const auto fileInfo = OpenDocument(path);
    auto gate = std::make_shared<TGateMeasure>();
    TEventLog log;
    TRecordingDisplay recorder(log, &sheet);
    const int threadsBefore = ThreadCount();
    {
        // The loader lives in this scope, so its destructor has run before the thread count is
        // compared.
        TvtnCsvLoadThread loader;
        loader.SetFileInfo(fileInfo);
        loader.SetSheet(&sheet);
        loader.SetDisplay(&recorder);
        loader.SetShowLoadTime(true);
        loader.SetTextMeasure(gate);
        bool widthsCalled = false;
        loader.OnColumnWidths = [&](TvtnCsvLoadThread& sender, const std::vector<int32_t>&) {
            widthsCalled = true;
            if (GetParam() == TCancelAt::End)
                sender.Cancel();
        };
        bool done = false;
        loader.OnTerminate = [&](TvtnFileWorker&) { done = true; };
        if (GetParam() == TCancelAt::Start)
            loader.Cancel();
        // In the Start and End cases the gate opens before Start, so measuring never blocks.
        if (GetParam() != TCancelAt::Middle)
            gate->Open();
        loader.Start();
        if (GetParam() == TCancelAt::Middle) {
            ASSERT_TRUE(WaitForShownRows(sheet, RowsBeforeTheGateHolds));
            loader.Cancel();
            gate->Open();
        }
        // Serving is needed here because the worker's display calls are queued to this thread.
        ASSERT_TRUE(ServeUntil(done));
        EXPECT_TRUE(loader.Cancelled());
        EXPECT_EQ(widthsCalled, GetParam() == TCancelAt::End);
        EXPECT_EQ(loader.Error(), nullptr);
    }
    // Not an error, and no load time for a load that did not happen.
    EXPECT_TRUE(recorder.Messages.empty());
    EXPECT_TRUE(recorder.StatusTexts.empty());
    EXPECT_EQ(recorder.Busy(), 0);
    EXPECT_FALSE(fileInfo->IsLoading());
    EXPECT_FALSE(fileInfo->SourceIdentity().Valid);
    EXPECT_FALSE(sheet.ShowsLoadingRows());
    EXPECT_FALSE(sheet.IsUpdating());
    EXPECT_FALSE(sheet.IsUndoSuspended());
    EXPECT_EQ(sheet.UsedRowCount(), 0);
    EXPECT_EQ(sheet.Cell(0, 0), "");
    EXPECT_EQ(ReadFile(path), bytes);
    // Neither the worker nor its helpers (measuring, memory preparation) keep running.
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadCancelTest, ::testing::Values(TCancelAt::Start, TCancelAt::Middle, TCancelAt::End),
    [](const auto& info) {
        switch (info.param) {
        case TCancelAt::Start:
            return std::string("Start");
        case TCancelAt::Middle:
            return std::string("Middle");
        default:
            return std::string("End");
        }
    });
