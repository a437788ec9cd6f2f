/*
 * Runs TvtnCsvSaveThread end to end on sheets filled in memory. Checks the order of the events it
 * reports, the error kind and message for each failure, the file left on disk, and the CSV text
 * produced under the quoting, delimiter and end-of-line settings. Save connects a sheet, a
 * recording display and a flag recorder to one saver, runs it to the end and checks that no busy,
 * updating or saving state is left set. Full-disk failures come from a budgeted write hook on
 * TvtnSafeFileWriter, installed and removed by a guard. The written text is also read back through
 * TvtnCsvParser to check the round trip.
 */
#include "WorkerTestSupport.h"
#include "csv/CsvParser.h"
#include "workers/CsvSaveThread.h"
#include "workers/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <random>
#include <sys/stat.h>

namespace {

using TCells = std::vector<std::vector<std::string>>; // rows of values from A1

// SetCell takes the column first, so cells[r][c] goes to column c of row r.
void Fill(TSheet& sheet, const TCells& cells)
{
    for (size_t r = 0; r < cells.size(); ++r) {
        for (size_t c = 0; c < cells[r].size(); ++c)
            sheet.SetCell(int32_t(c), int32_t(r), cells[r][c]);
    }
}

// Lets the first `budget` bytes through, then the disk is "full": one short write, then ENOSPC.
std::atomic<int64_t> WriteBudget { 0 };
// With a budget of 1,572,864, writes pass whole until the remainder is smaller than a request.
// That request is cut short, and every later call fails with ENOSPC.
ssize_t FullDiskWrite(int handle, const void* data, size_t size)
{
    const int64_t left = WriteBudget.load();
    if (left <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t now = std::min<size_t>(size, size_t(left));
    const ssize_t written = ::write(handle, data, now);
    if (written > 0)
        WriteBudget -= written;
    return written;
}

// Installs FullDiskWrite with the given budget for its lifetime and clears the hook in the
// destructor, even when an assertion leaves the scope early. Copying is deleted, so the hook is
// cleared only once.
class TWriteHookGuard
{
public:
    explicit TWriteHookGuard(int64_t budget)
    {
        WriteBudget = budget;
        TvtnSafeFileWriter::SetWriteFunction(&FullDiskWrite);
    }
    ~TWriteHookGuard() { TvtnSafeFileWriter::SetWriteFunction(nullptr); }
    TWriteHookGuard(const TWriteHookGuard&) = delete;
    TWriteHookGuard& operator=(const TWriteHookGuard&) = delete;
};

class SaveThreadTest : public TWorkerTest
{
protected:
    // Log and Display are held by pointer because the display keeps a reference to the log. Their
    // addresses stay the same when a TResult is moved or assigned out of Save.
    struct TResult
    {
        bool Finished = false;
        std::unique_ptr<TEventLog> Log = std::make_unique<TEventLog>();
        std::unique_ptr<TRecordingDisplay> Display;
        int32_t ErrorKind = 0;
        std::string Error;
    };

    // Saves the sheet as a modified document named path.
    TResult Save(TSheet& sheet, const std::shared_ptr<TvtnFileInfo>& fileInfo)
    {
        TResult result;
        result.Display = std::make_unique<TRecordingDisplay>(*result.Log, &sheet);
        // Lives only for this run and writes the file-info flag changes into the same log as the
        // display.
        TFlagRecorder flags(*result.Log, *fileInfo);
        TvtnCsvSaveThread saver;
        saver.SetFileInfo(fileInfo);
        saver.SetSheet(&sheet);
        saver.SetDisplay(result.Display.get());
        result.Finished = RunToEnd(saver, result.Log.get());
        result.ErrorKind = saver.ErrorKind();
        // Error is null after a successful save. The message is copied so it outlives the saver.
        if (saver.Error() != nullptr)
            result.Error = saver.Error()->Message().toStdString();
        // These hold after every save, whatever the outcome: display calls ran on the main thread,
        // the busy count is back to zero, the sheet is neither updating nor suspending undo, and
        // the file is no longer marked as saving.
        EXPECT_TRUE(result.Display->AllOnMainThread);
        EXPECT_EQ(result.Display->Busy(), 0);
        EXPECT_FALSE(sheet.IsUpdating());
        EXPECT_FALSE(sheet.IsUndoSuspended());
        EXPECT_FALSE(fileInfo->IsSaving());
        return result;
    }

    // Marks the document modified and new, so a successful save visibly clears both flags and a
    // failed one visibly keeps them.
    std::shared_ptr<TvtnFileInfo> ModifiedDocument(const QString& path, char delimiter = ',')
    {
        auto fileInfo = OpenDocument(path, delimiter);
        fileInfo->SetModified(true);
        fileInfo->SetIsNew(true);
        return fileInfo;
    }

    QStringList FolderEntries() const
    {
        return QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(SaveThreadTest, NotificationsComeInTheDocumentedOrder)
{
    TSheet sheet;
    Fill(sheet, { { "a", "b" } });
    const QString path = Path(QStringLiteral("out.csv"));
    const TResult result = Save(sheet, ModifiedDocument(path));
    // IsSaving brackets the whole run on the worker. Modified and IsNew are cleared on the main
    // thread between BeginProgress and the final progress step.
    const std::vector<std::string> expected = {
        "IsSaving=1 (worker)",
        "SetProgress(0) [free]",
        "BeginProgress [free]",
        "Modified=0 (main)",
        "IsNew=0 (main)",
        "SetProgress(100) [free]",
        "EndProgress [free]",
        "IsSaving=0 (worker)",
        "Terminate",
    };
    EXPECT_EQ(result.Log->Events(), expected);
    // One row of two cells, ended with CR LF.
    EXPECT_EQ(ReadFile(path), "a,b\r\n");
}

TEST_F(SaveThreadTest, FailureToCreateTheFileIsAFileCreateError)
{
    TSheet sheet;
    Fill(sheet, { { "a" } });
    const QString path = Path(QStringLiteral("no-such-folder/out.csv"));
    auto fileInfo = ModifiedDocument(path);
    const TResult result = Save(sheet, fileInfo);
    // The error is shown held, and no Modified or IsNew change appears, unlike a successful save.
    const std::vector<std::string> expected = {
        "IsSaving=1 (worker)",
        "SetProgress(0) [free]",
        "BeginProgress [free]",
        "ShowError(3) [held]",
        "SetProgress(100) [free]",
        "EndProgress [free]",
        "IsSaving=0 (worker)",
        "Terminate",
    };
    EXPECT_EQ(result.Log->Events(), expected);
    EXPECT_EQ(result.ErrorKind, FileCreateError);
    EXPECT_NE(result.Error.find(path.toStdString()), std::string::npos) << result.Error;
    // A failed save changes nothing of the document: a later Save tries again.
    EXPECT_TRUE(fileInfo->Modified());
    EXPECT_TRUE(fileInfo->IsNew());
}

// The window shows FileCreateError as "read-only, or open in another application" without a
// name; a folder or a symlink loop is neither, and goes out as a save error with its own message.
TEST_F(SaveThreadTest, FolderOrSymlinkLoopIsASaveErrorThatSaysWhat)
{
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.csv")));
    const QString loop = Path(QStringLiteral("loop.csv"));
    // QFile::link takes the target first. loop.csv points at loop2.csv, and the next line creates
    // loop2.csv pointing back, which closes the cycle.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("loop2.csv")), loop));
    ASSERT_TRUE(QFile::link(loop, Path(QStringLiteral("loop2.csv"))));
    const struct
    {
        QString Target;
        std::string Message;
    } cases[] = {
        { Path(QStringLiteral("folder.csv")),
            "Cannot save file \"" + Path(QStringLiteral("folder.csv")).toStdString() + "\". It is a folder." },
        { loop, "Cannot create file \"" + loop.toStdString() + "\". Too many levels of symbolic links" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        TSheet sheet;
        Fill(sheet, { { "a" } });
        auto fileInfo = ModifiedDocument(c.Target);
        const TResult result = Save(sheet, fileInfo);
        // Both cases must give SaveError with the exact whole message: "Cannot save" for the
        // folder and "Cannot create" for the loop.
        EXPECT_EQ(result.ErrorKind, SaveError);
        EXPECT_EQ(result.Error, c.Message);
        EXPECT_TRUE(fileInfo->Modified());
    }
    // The folder named like the target is left untouched.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("folder.csv"))).isDir());
}

TEST_F(SaveThreadTest, FullDiskIsASaveErrorAndTheOriginalStays)
{
    const std::string original = "old,content\r\n";
    const QString path = WriteFile(QStringLiteral("keep.csv"), original);
    const QStringList before = FolderEntries();
    TSheet sheet;
    // About 3.4 MB of output against 1.5 MB of room.
    Fill(sheet, TCells(40000, std::vector<std::string>(4, std::string(20, 'x'))));
    auto fileInfo = ModifiedDocument(path);
    TResult result;
    {
        // 3 * 1024 * 1024 / 2 is 1,572,864 bytes, less than half of the output, so the save fails
        // partway through.
        const TWriteHookGuard fullDisk(3 * 1024 * 1024 / 2);
        result = Save(sheet, fileInfo);
    }
    EXPECT_EQ(result.ErrorKind, SaveError);
    EXPECT_NE(result.Error.find("No space left on device"), std::string::npos) << result.Error;
    EXPECT_NE(result.Error.find(path.toStdString()), std::string::npos) << result.Error;
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(FolderEntries(), before); // no temporary file left
    EXPECT_TRUE(fileInfo->Modified());
    const std::vector<std::string> events = result.Log->Events();
    // Full-disk errors go out as a held ShowError(2), while the create error above is
    // ShowError(3).
    EXPECT_NE(std::find(events.begin(), events.end(), "ShowError(2) [held]"), events.end());
}

TEST_F(SaveThreadTest, ReadOnlyFileIsAFileCreateErrorAndStaysUnchanged)
{
    const std::string original = "read,only\r\n";
    const QString path = WriteFile(QStringLiteral("ro.csv"), original);
    // Only the file is read-only. The folder stays writable.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    TSheet sheet;
    Fill(sheet, { { "new" } });
    auto fileInfo = ModifiedDocument(path);
    const TResult result = Save(sheet, fileInfo);
    EXPECT_EQ(result.ErrorKind, FileCreateError);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(fileInfo->Modified());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The exact mode, special bits included, is still 0444.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

TEST_F(SaveThreadTest, ReadOnlyFolderWritesAnExistingFileInPlace)
{
    const QString path = WriteFile(QStringLiteral("in-place.csv"), "old\r\n");
    const QStringList before = FolderEntries();
    const QByteArray folder = QFile::encodeName(FDir.path());
    // With mode 0555 no new entry can be made, yet the existing file is still saved, and the
    // listing is unchanged.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    TSheet sheet;
    Fill(sheet, { { "new", "text" } });
    const TResult result = Save(sheet, ModifiedDocument(path));
    ::chmod(folder.constData(), 0755);
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(ReadFile(path), "new,text\r\n");
    EXPECT_EQ(FolderEntries(), before);
}

// ---- The writing rules ----

struct TWriteCase
{
    const char* Name;
    TCells Cells;
    int QuoteWhen;
    bool AppendDelimiter;
    char Delimiter;
    char Quote;
    std::string Expected;
};

class SaveRulesTest : public SaveThreadTest, public ::testing::WithParamInterface<TWriteCase>
{
};

TEST_P(SaveRulesTest, WritesTheUsedRectangle)
{
    const TWriteCase& c = GetParam();
    // The three per-case options are written into the shared settings before the save reads them.
    TvtnPropertyBag& bag = AppSettings().Bag();
    bag.SetInteger(QStringLiteral("options.fileTypes.default.quoteWhen"), c.QuoteWhen);
    // The cast through unsigned char stores a quote above 127 as 128 to 255 rather than as a
    // negative number.
    bag.SetInteger(QStringLiteral("options.fileTypes.default.quoteCharacter"), static_cast<unsigned char>(c.Quote));
    bag.SetBool(QStringLiteral("options.fileTypes.default.appendDelimiterAtEOL"), c.AppendDelimiter);
    TSheet sheet;
    Fill(sheet, c.Cells);
    const QString path = Path(QStringLiteral("rules.csv"));
    const TResult result = Save(sheet, ModifiedDocument(path, c.Delimiter));
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(ReadFile(path), c.Expected);
}

const TCells OneColumnGap = { { "a" }, { "" }, { "c" } };
const TCells EmptyMiddleRow = { { "a", "b", "c" }, { "", "", "" }, { "x", "y", "z" } };
const TCells Awkward = { { " lead", "tail ", "t\tab", "line\nbreak", "q\"uote" } };

// From these cases: setting 1 quotes values with a space, tab, line break or quote, and doubles
// the quote. Setting 2 quotes values containing the delimiter but leaves quotes bare. Setting 3
// quotes every value. An unlisted setting such as 7 quotes nothing. Under settings 0 to 3, a lone
// empty cell in a one-column row is written as two quotes. Empty cells at the end of a row, or
// rows after the last value, are not written.
INSTANTIATE_TEST_SUITE_P(Rules, SaveRulesTest,
    ::testing::Values(
        // One column with an empty cell in the middle: two quotes under every setting.
        TWriteCase { "GapSetting0", OneColumnGap, 0, false, ',', '"', "a\r\n\"\"\r\nc\r\n" },
        TWriteCase { "GapSetting1", OneColumnGap, 1, false, ',', '"', "a\r\n\"\"\r\nc\r\n" },
        TWriteCase { "GapSetting2", OneColumnGap, 2, false, ',', '"', "a\r\n\"\"\r\nc\r\n" },
        TWriteCase { "GapSetting3", OneColumnGap, 3, false, ',', '"', "\"a\"\r\n\"\"\r\n\"c\"\r\n" },
        // An empty row inside the rectangle: C - 1 delimiters, C with the append option.
        TWriteCase { "EmptyRow", EmptyMiddleRow, 1, false, ',', '"', "a,b,c\r\n,,\r\nx,y,z\r\n" },
        TWriteCase { "EmptyRowAppend", EmptyMiddleRow, 0, true, ',', '"', "a,b,c,\r\n,,,\r\nx,y,z,\r\n" },
        TWriteCase { "Setting1QuotesSpacesTabsBreaks", Awkward, 1, false, ',', '"',
            "\" lead\",\"tail \",\"t\tab\",\"line\nbreak\",\"q\"\"uote\"\r\n" },
        TWriteCase { "Setting1OtherQuoteCharacter", { { "a'b" } }, 1, false, ',', '\'', "'a''b'\r\n" },
        TWriteCase { "Setting2LeavesQuotesBare", { { "a\"b", "c,d" } }, 2, false, ',', '"', "a\"b,\"c,d\"\r\n" },
        TWriteCase { "Setting3QuotesEverything", { { "", "x", "" }, { "", "", "z" } }, 3, false, ';', '"',
            "\"\";\"x\";\"\"\r\n\"\";\"\";\"z\"\r\n" },
        TWriteCase { "OtherSettingNeverQuotes", { { "a,b", "", "\"c" } }, 7, false, ',', '"', "a,b,,\"c\r\n" },
        TWriteCase { "TabDelimiterAppended", { { "a b", "c" } }, 1, true, '\t', '"', "\"a b\"\tc\t\r\n" },
        TWriteCase {
            "TrailingEmptiesNotWritten", { { "a", "", "" }, { "", "", "" }, { "", "" } }, 1, false, ',', '"', "a\r\n" },
        TWriteCase { "EmptySheetIsAnEmptyFile", {}, 1, false, ',', '"', "" }),
    [](const ::testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.Name); });

TEST_F(SaveThreadTest, HiddenRowsAndColumnsAreWritten)
{
    TSheet sheet;
    Fill(sheet, { { "a", "b" }, { "c", "d" } });
    // Hiding row 0 and column 1 only affects the view. Both still appear in the file.
    sheet.HideRows(0, 0);
    sheet.HideColumns(1, 1);
    const QString path = Path(QStringLiteral("hidden.csv"));
    Save(sheet, ModifiedDocument(path));
    EXPECT_EQ(ReadFile(path), "a,b\r\nc,d\r\n");
}

TEST_F(SaveThreadTest, RandomValuesReadBackUnchanged)
{
    // The fixed seed makes every run produce the same values, so a failure can be reproduced.
    std::mt19937 random(7);
    const std::string alphabet = std::string("ab ,;\"'\t\r\n\x01\xff\xc3\xa9") + "x";
    // Only settings 1 and 3 are tried. Setting 2 leaves quotes bare and other settings quote
    // nothing, as the rule cases show, so neither could read back unchanged.
    for (const int quoteWhen : { 1, 3 }) {
        SCOPED_TRACE(quoteWhen);
        AppSettings().Bag().SetInteger(QStringLiteral("options.fileTypes.default.quoteWhen"), quoteWhen);
        TCells cells(300, std::vector<std::string>(6));
        for (auto& row : cells) {
            for (auto& value : row) {
                // Each value is 0 to 7 characters drawn from an alphabet of delimiters, quotes,
                // CR, LF, a control byte and bytes above 127.
                const size_t length = random() % 8;
                for (size_t i = 0; i < length; ++i)
                    value += alphabet[random() % alphabet.size()];
            }
        }
        cells.back().back() = "end"; // the used rectangle is the whole table
        TSheet sheet;
        Fill(sheet, cells);
        const QString path = Path(QStringLiteral("roundtrip.csv"));
        const TResult result = Save(sheet, ModifiedDocument(path));
        ASSERT_EQ(result.Error, "");
        TvtnCsvParser parser;
        parser.LoadFromFile(path);
        TCells read;
        // Every row read back through the parser must equal the original cells exactly, value by
        // value.
        while (parser.ReadRow())
            read.push_back(parser.Fields());
        EXPECT_EQ(read, cells);
    }
}

TEST_F(SaveThreadTest, LargeSheetIsWrittenInBlocks)
{
    // More than one write block, so the block boundary and the progress check are passed.
    TSheet sheet;
    std::string expected;
    // Row 12 gives "\"row 12\",84\r\n": the first column is quoted because it contains a space,
    // and the number is left bare.
    for (int row = 0; row < 60000; ++row) {
        const std::string value = "row " + std::to_string(row);
        sheet.SetCell(0, row, value);
        sheet.SetCell(1, row, std::to_string(row * 7));
        expected += "\"" + value + "\"," + std::to_string(row * 7) + "\r\n";
    }
    // The output must be larger than one write block, otherwise the boundary is never crossed.
    ASSERT_GT(expected.size(), TvtnCsvSaveThread::WriteBlockSize);
    const QString path = Path(QStringLiteral("large.csv"));
    Save(sheet, ModifiedDocument(path));
    EXPECT_EQ(ReadFile(path), expected);
}

} // namespace

// In UTF-8 the bytes 128 to 255 are parts of characters: a quote of code 169 doubled the trail
// byte of "é" and wrote text that read back as other characters.
TEST_F(SaveThreadTest, SeparatorCodesAbove127InAUnicodeDocumentAreRefusedBeforeWriting)
{
    const std::string original = "old\r\n";
    const QString path = WriteFile(QStringLiteral("unicode.csv"), original);
    TSheet sheet;
    Fill(sheet, { { "caf\xc3\xa9", "x" } });
    auto fileInfo = ModifiedDocument(path, '\xa7');
    const TResult result = Save(sheet, fileInfo);
    EXPECT_EQ(result.ErrorKind, SaveError);
    EXPECT_NE(result.Error.find("The delimiter (code 167) cannot be used in a UTF-8 document"), std::string::npos)
        << result.Error;
    EXPECT_NE(result.Error.find(path.toStdString()), std::string::npos) << result.Error;
    // The refusal happens before anything is written: the old text stays and the document is still
    // marked modified.
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(fileInfo->Modified());
}
