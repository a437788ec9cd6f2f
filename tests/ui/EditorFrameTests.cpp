// The editor frame: how it opens files (decision table, chooser, workbook), loads and saves through
// the workers, keeps the modified flag, remembers and fits column widths, keeps the first row
// frozen, and carries out the command messages.

#include "GatedLoad.h"
#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "csv/FileInfo.h"
#include "csv/FileTypeInspector.h"
#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"
#include "ui/frames/CommandMessages.h"
#include "ui/frames/EditorFrame.h"
#include "ui/frames/FindTextSource.h"
#include "ui/frames/SortKeySource.h"
#include "ui/grid/SpreadSheet.h"
#include "ui/report/Report.h"
#include "workers/DisplayInterfaces.h"
#include "workers/SafeFileWriter.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The main window as the frame sees it: the display interfaces and the last search texts.
class TTestDisplay : public QObject,
                     public IvtnProgressDisplay,
                     public IvtnErrorDisplay,
                     public IvtnStatusDisplay,
                     public IFindTextSource
{
public:
    // Busy counts open progress displays: BeginProgress adds one and EndProgress takes one away,
    // so it is back at 0 only when every begin had its end, which LoadEditSaveRoundTrip checks
    // after a load.
    void EndProgress() override { --Busy; }
    void BeginProgress() override { ++Busy; }
    // The percentage is dropped; the tests only check that progress was opened and closed, never
    // how far it got.
    void SetProgress(uint8_t) override { }
    // The kind and the message are pushed side by side, so ErrorKinds[i] and Errors[i] always
    // describe the same report and a test can check both at one index.
    void ShowError(int32_t kind, const EvtnError& error) override
    {
        ErrorKinds.push_back(kind);
        Errors.push_back(error.Message());
    }
    // Every status text is kept in order of arrival; the workbook test expects exactly one entry
    // after an open.
    void SetStatusText(const QString& text) override { StatusTexts.push_back(text); }
    // The frame reads the search and replacement texts through these two answers, so a test sets
    // FindText and ReplaceText before it performs a search or replace command.
    QString LastFindText() const override { return FindText; }
    QString LastReplaceText() const override { return ReplaceText; }

    // Above 0 while a progress display is open; a load or save that forgets an EndProgress leaves
    // it positive.
    int Busy = 0;
    std::vector<int32_t> ErrorKinds;
    std::vector<QString> Errors;
    std::vector<QString> StatusTexts;
    QString FindText;
    QString ReplaceText;
};

// The Sort dialog's part of the Sort command: remembers the range, answers fixed keys.
class TFakeSortKeys : public ISortKeySource
{
public:
    // ok is what Execute answers (false acts as the user cancelling the dialog), keys are answered
    // by index, and seenRange must outlive this object because SetRange writes through the
    // pointer.
    TFakeSortKeys(bool ok, std::vector<TSortKey> keys, TRect* seenRange)
        : FOk(ok)
        , FKeys(std::move(keys))
        , FSeenRange(seenRange)
    {
    }
    void SetRange(const TRect& range) override { *FSeenRange = range; }
    bool Execute() override { return FOk; }
    int KeyCount() const override { return int(FKeys.size()); }
    // The index goes straight into FKeys, so callers must stay below KeyCount.
    int32_t KeyColumn(int index) const override { return FKeys[size_t(index)].Column; }
    bool KeyDescending(int index) const override { return FKeys[size_t(index)].Descending; }

private:
    bool FOk;
    std::vector<TSortKey> FKeys;
    TRect* FSeenRange;
};

// Builds a std::string from the sheet's value, so comparisons with literals work and gtest prints
// a mismatch as readable text.
std::string Cell(const TEditorFrame& frame, int32_t column, int32_t row)
{
    return std::string(frame.Sheet().Cell(column, row));
}

// Collects the cells of one row across every used column: for "a,b,c" UsedColumnCount is 3 and the
// result is {"a","b","c"}; a sheet with no used columns yields an empty vector.
std::vector<std::string> Row(const TEditorFrame& frame, int32_t row)
{
    std::vector<std::string> values;
    for (int32_t column = 0; column < frame.Sheet().UsedColumnCount(); ++column)
        values.push_back(Cell(frame, column, row));
    return values;
}

// Each test gets its own temporary folder holding its settings file, so options and remembered
// column widths written by one test never reach another.
class EditorFrameTest : public ::testing::Test
{
protected:
    // The settings are read from a file in the test's own folder and the defaults registered over
    // that bag; an invalid folder stops the test before any frame exists.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        RegisterDefaults(InitAppSettingsFromFile(FDir.filePath(QStringLiteral("settings.config"))).Bag());
    }
    // Frames are destroyed before the settings are reset, because a closing frame writes its
    // column widths into the settings, as the width tests show, and the settings must still be
    // there to take them.
    void TearDown() override
    {
        FFrames.clear();
        ResetAppSettings();
    }

    TvtnPropertyBag& Settings() { return AppSettings().Bag(); }

    // Truncates any earlier file of that name, so tests that reuse "data.csv" start from only the
    // bytes given; a failed open or short write is recorded as a failure, but the path is still
    // returned.
    QString WriteFile(const QString& name, const std::string& bytes) const
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
        return path;
    }

    // A file that cannot be opened reads as "<missing>", so a comparison fails with a telling
    // value instead of looking like an empty file.
    static std::string ReadFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }

    // A shown frame of a useful size; the chooser hook fails the test unless a test expects it.
    TEditorFrame& NewFrame()
    {
        // The parent is null and the display is the fixture's FDisplay; the fixture keeps the
        // frame alive through FFrames until CloseFrame or TearDown.
        auto frame = std::make_unique<TEditorFrame>(nullptr, &FDisplay);
        // Both hooks fail the test by default, so any test that does not expect the type chooser
        // or the cell editor notices when either opens; tests that expect them put their own hook
        // in place.
        frame->ChooseFileTypeHook = [](QWidget*, const QString& message, const std::shared_ptr<IFileInfo>&) {
            ADD_FAILURE() << "unexpected chooser: " << message.toStdString();
            return false;
        };
        frame->CellEditorHook = [](QWidget*, const QString&, QString&) {
            ADD_FAILURE() << "unexpected cell editor";
            return false;
        };
        // Sizing and showing the frame gives the grid a real layout, so scroll bars, grabs, mouse
        // positions and key clicks act on visible cells.
        frame->resize(800, 500);
        frame->show();
        // The reference stays valid when FFrames grows, since the vector moves only the
        // unique_ptrs and never the frames they own.
        FFrames.push_back(std::move(frame));
        return *FFrames.back();
    }

    // Erasing the unique_ptr destroys the frame, which is when the width tests expect its widths
    // to reach the settings; a frame not in FFrames is left alone.
    void CloseFrame(TEditorFrame& frame)
    {
        for (auto it = FFrames.begin(); it != FFrames.end(); ++it) {
            if (it->get() == &frame) {
                FFrames.erase(it);
                return;
            }
        }
    }

    // A document as the main window opens one: named, not new, not modified.
    static std::shared_ptr<TvtnFileInfo> Document(const QString& path)
    {
        auto fileInfo = std::make_shared<TvtnFileInfo>();
        fileInfo->SetFileName(path);
        fileInfo->SetModified(false);
        fileInfo->SetIsNew(false);
        return fileInfo;
    }

    // Opens and waits for the load to end when one starts.
    std::shared_ptr<TvtnFileInfo> Open(TEditorFrame& frame, const QString& path, bool openAs = false)
    {
        // The spy is made before OpenFile so a LoadCompleted sent during the call is not missed;
        // the wait happens only when IsBusy is true, because a missing file, a workbook or a
        // failure while deciding ends inside OpenFile with no worker.
        auto fileInfo = Document(path);
        QSignalSpy loaded(&frame, &TEditorFrame::LoadCompleted);
        frame.OpenFile(fileInfo, openAs);
        if (frame.IsBusy()) {
            // Thirty seconds is the upper bound for any load here; the wait returns as soon as the
            // signal arrives.
            EXPECT_TRUE(loaded.wait(30000)) << "the load did not end";
        }
        return fileInfo;
    }

    // Always writes data.csv, which is why the display names checked in the tests are "data.csv"
    // and "data.csv*".
    std::shared_ptr<TvtnFileInfo> OpenCsv(TEditorFrame& frame, const std::string& bytes)
    {
        return Open(frame, WriteFile(QStringLiteral("data.csv"), bytes));
    }

    // Members are destroyed in reverse order, so the frames in FFrames go before FDisplay, which
    // they point to, and before the folder that holds their files.
    QTemporaryDir FDir;
    TTestDisplay FDisplay;
    std::vector<std::unique_ptr<TEditorFrame>> FFrames;
};

// ---- Opening: the decision table ---------------------------------------------------------------

enum class TAsk
{
    // The type chooser must not be called at all.
    None,
    // The chooser is called once with SAmbiguousFileType as its message.
    Ambiguous,
    // The chooser is called once with SUnknownDelimiter as its message.
    Unknown,
};

// One row of the open decision table: the file name and bytes written, whether Open As was used,
// what the chooser is asked and answers, and what the document ends with.
struct TOpenCase
{
    const char* Name;
    const char* FileName;
    std::string Bytes;
    bool OpenAs;
    TAsk ExpectedAsk;
    int ChooserDelimiter; // the chooser's answer: a code for OK, -1 for Cancel
    // The delimiter the document holds after the open, whether it came from detection or from the
    // chooser.
    char ExpectedDelimiter;
    // The cells of row 0 after the load, which show which delimiter split the text.
    std::vector<std::string> ExpectedFirstRow;
};

// Lets gtest print a case by its name instead of dumping the bytes of every field.
void PrintTo(const TOpenCase& c, std::ostream* os)
{
    *os << c.Name;
}

class EditorFrameOpenTest : public EditorFrameTest, public ::testing::WithParamInterface<TOpenCase>
{
};

TEST_P(EditorFrameOpenTest, DecidesAndLoads)
{
    const TOpenCase& c = GetParam();
    TEditorFrame& frame = NewFrame();
    int asked = 0;
    QString askedMessage;
    // Counts each call and keeps its message; a negative ChooserDelimiter answers Cancel and
    // leaves the delimiter as detection left it, any other value is stored in the document and
    // answered as OK.
    frame.ChooseFileTypeHook = [&](QWidget*, const QString& message, const std::shared_ptr<IFileInfo>& fileInfo) {
        ++asked;
        askedMessage = message;
        if (c.ChooserDelimiter < 0)
            return false;
        fileInfo->SetDelimiter(static_cast<char>(c.ChooserDelimiter));
        return true;
    };

    // The case's own file name is used, since the extension is part of the decision: the same
    // comma bytes load without asking in a .csv or .tsv file.
    const auto fileInfo = Open(frame, WriteFile(QString::fromLatin1(c.FileName), c.Bytes), c.OpenAs);

    switch (c.ExpectedAsk) {
    case TAsk::None:
        EXPECT_EQ(asked, 0);
        break;
    case TAsk::Ambiguous:
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(askedMessage, QString::fromLatin1(SAmbiguousFileType)); // "%s" left for the chooser
        break;
    case TAsk::Unknown:
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(askedMessage, QString::fromLatin1(SUnknownDelimiter));
        break;
    }
    // Whatever path the decision took, the end state is the same: the expected delimiter and first
    // row, a clean document, no worker running and no error shown.
    EXPECT_EQ(fileInfo->Delimiter(), c.ExpectedDelimiter);
    EXPECT_EQ(Row(frame, 0), c.ExpectedFirstRow);
    EXPECT_FALSE(frame.IsDirty());
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_TRUE(FDisplay.Errors.empty());
}

// Built with an explicit length of eight bytes; the case named for compound documents puts these
// bytes in front of plain CSV text, and the file still loads as text with the bytes kept in the
// first cell.
const std::string CompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Worked examples: "a\tb|c" asks because of the tab and the pipe; Cancel keeps the tab and gives
// {"a","b|c"}, while choosing '|' gives {"a\tb","c"}; Open As asks even for a clean comma file,
// and its Cancel still loads with the comma found.
const TOpenCase OpenCases[] = {
    { "CommaCsvLoadsWithoutAsking", "data.csv", "a,b,c\r\n1,2,3\r\n", false, TAsk::None, -1, ',', { "a", "b", "c" } },
    { "SemicolonCsvLoadsWithTheSemicolon", "data.csv", "a;b;c\r\n1;2;3\r\n", false, TAsk::None, -1, ';',
        { "a", "b", "c" } },
    { "CommaTsvLoadsWithTheComma", "data.tsv", "a,b\r\n1,2\r\n", false, TAsk::None, -1, ',', { "a", "b" } },
    { "TabTxtLoadsWithTheTab", "data.txt", "a\tb\r\n1\t2\r\n", false, TAsk::None, -1, '\t', { "a", "b" } },
    { "TabAndPipeTxtAsksAndCancelKeepsTheBestType", "data.txt", "a\tb|c\r\n1\t2|3\r\n", false, TAsk::Ambiguous, -1,
        '\t', { "a", "b|c" } },
    { "TabAndPipeTxtAsksAndOkTakesTheChoice", "data.txt", "a\tb|c\r\n1\t2|3\r\n", false, TAsk::Ambiguous, '|', '|',
        { "a\tb", "c" } },
    { "OneColumnCsvAsksAmbiguous", "data.csv", "abc\r\ndef\r\n", false, TAsk::Ambiguous, -1, ',', { "abc" } },
    { "UnregisteredExtensionWithFoundDelimiter", "data.dat", "a;b\r\n1;2\r\n", false, TAsk::None, -1, ';',
        { "a", "b" } },
    { "UnregisteredExtensionWithoutDelimiterAsksUnknown", "data.dat", "abc\r\n", false, TAsk::Unknown, -1, ',',
        { "abc" } },
    { "OpenAsAlwaysAsksUnknown", "data.csv", "a,b,c\r\n", true, TAsk::Unknown, ';', ';', { "a,b,c" } },
    { "OpenAsCancelStillLoads", "data.csv", "a,b,c\r\n", true, TAsk::Unknown, -1, ',', { "a", "b", "c" } },
    { "CompoundDocumentThatIsNoWorkbookLoadsAsText", "data.csv", CompoundSignature + "x,y\r\n", false, TAsk::None, -1,
        ',', { CompoundSignature + "x", "y" } },
};

// Each case is named by its Name field in the test output, so every Name must be a valid test
// name.
INSTANTIATE_TEST_SUITE_P(Cases, EditorFrameOpenTest, ::testing::ValuesIn(OpenCases),
    [](const ::testing::TestParamInfo<TOpenCase>& info) { return std::string(info.param.Name); });

// Neither a name with no file behind it nor an empty name starts a load or shows an error, and the
// grid keeps what it held.
TEST_F(EditorFrameTest, MissingFileOrUntitledDocumentKeepsTheGrid)
{
    TEditorFrame& frame = NewFrame();
    frame.Sheet().SetCell(0, 0, "kept");
    // gone.csv is never written, so this name has nothing behind it.
    frame.OpenFile(Document(FDir.filePath(QStringLiteral("gone.csv"))), false);
    // An untitled document with Open As still returns without asking, since the default hook would
    // fail the test if the chooser opened.
    frame.OpenFile(Document(QString()), true);
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_EQ(Cell(frame, 0, 0), "kept");
    EXPECT_TRUE(FDisplay.Errors.empty());
}

// An exception thrown by the chooser is turned into one LoadError report with the exception's
// message, and no worker is started.
TEST_F(EditorFrameTest, FailureWhileDecidingIsALoadErrorAndStartsNoLoad)
{
    TEditorFrame& frame = NewFrame();
    frame.Sheet().SetCell(0, 0, "kept");
    frame.ChooseFileTypeHook = [](QWidget*, const QString&, const std::shared_ptr<IFileInfo>&) -> bool {
        throw EvtnError(QStringLiteral("chooser broke"));
    };
    // A .dat file holding one column leaves no delimiter found, which takes the decision to the
    // chooser, where the hook throws.
    Open(frame, WriteFile(QStringLiteral("data.dat"), "abc\r\n"));
    EXPECT_FALSE(frame.IsBusy());
    ASSERT_EQ(FDisplay.Errors.size(), 1u);
    EXPECT_EQ(FDisplay.ErrorKinds[0], LoadError);
    EXPECT_EQ(FDisplay.Errors[0], QStringLiteral("chooser broke"));
    EXPECT_EQ(Cell(frame, 0, 0), "kept");
}

// Only a name with nothing behind it is a file that has gone; anything else that cannot be read
// is an error that names the file and the system's reason.
TEST_F(EditorFrameTest, NamesThatCannotBeReadAreLoadErrorsWithTheRealReason)
{
    // A folder named like a CSV file: it exists, but it cannot be read as one.
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.csv")));
    const QString loop = FDir.filePath(QStringLiteral("loop.csv"));
    // A symbolic link that points to itself, so opening it fails with the system's reason for a
    // link loop.
    ASSERT_TRUE(QFile::link(loop, loop));
    const struct
    {
        QString FileName;
        QString Reason;
    } cases[] = {
        { loop, QStringLiteral("Too many levels of symbolic links") },
        { FDir.filePath(QStringLiteral("folder.csv")), QStringLiteral("Is a directory") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FileName.toStdString());
        FDisplay.Errors.clear();
        FDisplay.ErrorKinds.clear();
        // A new frame for each case, so nothing from the earlier case's open is left in it; the
        // older frame stays in FFrames until TearDown.
        TEditorFrame& frame = NewFrame();
        frame.Sheet().SetCell(0, 0, "kept");
        const auto fileInfo = Document(c.FileName);
        frame.OpenFile(fileInfo, false);
        EXPECT_FALSE(frame.IsBusy());
        ASSERT_EQ(FDisplay.Errors.size(), 1u);
        EXPECT_EQ(FDisplay.ErrorKinds[0], LoadError);
        EXPECT_EQ(FDisplay.Errors[0], QStringLiteral("Cannot open file \"%1\". %2").arg(c.FileName, c.Reason));
        // Besides the error, the document is marked incomplete.
        EXPECT_TRUE(fileInfo->IsIncomplete());
        EXPECT_EQ(Cell(frame, 0, 0), "kept");
    }
}

// A std::bad_alloc while deciding is reported as a LoadError whose text names the file and says
// the memory ran out, instead of escaping OpenFile.
TEST_F(EditorFrameTest, MemoryRunningOutWhileOpeningNamesTheFile)
{
    TEditorFrame& frame = NewFrame();
    frame.ChooseFileTypeHook
        = [](QWidget*, const QString&, const std::shared_ptr<IFileInfo>&) -> bool { throw std::bad_alloc(); };
    const QString path = WriteFile(QStringLiteral("data.dat"), "abc\r\n");
    Open(frame, path);
    ASSERT_EQ(FDisplay.Errors.size(), 1u);
    EXPECT_EQ(FDisplay.ErrorKinds[0], LoadError);
    EXPECT_EQ(FDisplay.Errors[0], QStringLiteral("Cannot load file \"%1\". Out of memory.").arg(path));
}

TEST_F(EditorFrameTest, WorkbookIsReadAtOnceAndLaterSheetsAreNoted)
{
    TEditorFrame& frame = NewFrame();
    // The workbook fixture comes from the folder the build passes in as a macro.
    const QString path = QStringLiteral(TABULON_FIXTURES_DIR "/workbook.xls");
    const auto fileInfo = Document(path);
    frame.OpenFile(fileInfo, false);

    EXPECT_FALSE(frame.IsBusy()); // no worker
    // Both cells are read straight after OpenFile returns, since a workbook is read without a
    // worker.
    EXPECT_EQ(Cell(frame, 0, 1), "42");
    EXPECT_EQ(Cell(frame, 4, 5), "last");
    // A freshly read workbook is clean and has no history to undo.
    EXPECT_FALSE(fileInfo->Modified());
    EXPECT_FALSE(frame.Sheet().CanUndo());
    // A workbook cannot be saved back over itself in place.
    EXPECT_FALSE(fileInfo->CanSaveInPlace());
    // Word break is turned on for a workbook's grid.
    EXPECT_TRUE(frame.ActiveSpreadSheet()->WordBreak());
    ASSERT_EQ(FDisplay.StatusTexts.size(), 1u);
    // One status text notes the sheets after the first; the check looks only for "1 more
    // worksheet" inside it.
    EXPECT_TRUE(FDisplay.StatusTexts[0].contains(QStringLiteral("1 more worksheet")))
        << FDisplay.StatusTexts[0].toStdString();
    EXPECT_TRUE(FDisplay.Errors.empty());
}

TEST_F(EditorFrameTest, DamagedWorkbookIsALoadError)
{
    TEditorFrame& frame = NewFrame();
    // A damaged workbook is one LoadError whose text contains the file's name.
    frame.OpenFile(Document(QStringLiteral(TABULON_FIXTURES_DIR "/workbook-damaged.xls")), false);
    ASSERT_EQ(FDisplay.ErrorKinds.size(), 1u);
    EXPECT_EQ(FDisplay.ErrorKinds[0], LoadError);
    EXPECT_TRUE(FDisplay.Errors[0].contains(QStringLiteral("workbook-damaged.xls")));
}

// ---- Loading and saving through the workers ----------------------------------------------------

TEST_F(EditorFrameTest, LoadEditSaveRoundTrip)
{
    TEditorFrame& frame = NewFrame();
    const auto fileInfo = OpenCsv(frame, "a,b\r\n1,2\r\n");
    // Busy at 0 shows every progress display opened for the load was closed again.
    EXPECT_EQ(FDisplay.Busy, 0);
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    grid.SetActiveCell(1, 1);
    ASSERT_TRUE(grid.StartEditing(QStringLiteral("xy"))); // still open when Save comes

    QSignalSpy saved(&frame, &TEditorFrame::SaveCompleted);
    // Save answers 0 and first ends the open in-place edit, so "xy" is committed to the sheet
    // before the worker starts writing.
    EXPECT_EQ(frame.Perform(WM_SAVEFILE), 0);
    EXPECT_FALSE(grid.IsEditing());
    // The document is still modified until the worker reports that the file was written.
    EXPECT_TRUE(frame.IsDirty());
    // While the worker writes, nothing may change the cells.
    EXPECT_TRUE(frame.IsBusy());
    EXPECT_TRUE(grid.IsReadOnly());
    FDisplay.FindText = QStringLiteral("a");
    FDisplay.ReplaceText = QStringLiteral("changed");
    // Replace All answers 0 replacements during the save, and the file written below shows "a"
    // unchanged.
    EXPECT_EQ(frame.Perform(WM_REPLACEALL), 0);
    ASSERT_TRUE(saved.wait(30000));

    // The file holds the committed edit and no replacement.
    EXPECT_EQ(ReadFile(fileInfo->FileName()), "a,b\r\n1,xy\r\n");
    EXPECT_FALSE(frame.IsDirty());
    EXPECT_FALSE(frame.Sheet().CanUndo()); // the history ends at the saved state
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_FALSE(frame.ActiveSpreadSheet()->IsReadOnly());
}

TEST_F(EditorFrameTest, FailedSaveKeepsTheModifiedFlagAndTheHistory)
{
    TEditorFrame& frame = NewFrame();
    const auto fileInfo = OpenCsv(frame, "a,b\r\n");
    frame.Sheet().SetCell(0, 0, "changed");
    // Pointing the document at a folder that does not exist makes the worker fail to create the
    // file.
    fileInfo->SetFileName(FDir.filePath(QStringLiteral("no-such-folder/out.csv")));

    QSignalSpy saved(&frame, &TEditorFrame::SaveCompleted);
    frame.Perform(WM_SAVEFILE);
    ASSERT_TRUE(saved.wait(30000));

    ASSERT_EQ(FDisplay.ErrorKinds.size(), 1u);
    // The failure is one report of kind FileCreateError, and the document keeps its modified flag
    // and its undo history.
    EXPECT_EQ(FDisplay.ErrorKinds[0], FileCreateError);
    EXPECT_TRUE(frame.IsDirty());
    EXPECT_TRUE(frame.Sheet().CanUndo());
}

TEST_F(EditorFrameTest, CommandsThatTouchCellsAreRefusedWhileLoading)
{
    TEditorFrame& frame = NewFrame();
    // A first small file is loaded so the sheet already holds cells that the refused commands
    // could touch.
    OpenCsv(frame, "apple,pear\r\n");
    std::string big;
    // 5000 rows each holding "apple"; the count of 5000 at the end proves no replacement happened
    // while the load ran.
    for (int i = 0; i < 5000; ++i)
        big += "apple," + std::to_string(i) + "\r\n";
    FDisplay.FindText = QStringLiteral("apple");
    FDisplay.ReplaceText = QStringLiteral("plum");
    int editorCalls = 0;
    int sortCalls = 0;
    // Counts calls and would answer OK; the counter must stay 0 because the command is refused
    // before the editor opens.
    frame.CellEditorHook = [&](QWidget*, const QString&, QString&) { return ++editorCalls > 0; };
    // Counts calls and offers no dialog; a refused Sort never reaches this factory.
    frame.SortKeySourceFactory = [&](QWidget*) -> std::unique_ptr<ISortKeySource> {
        ++sortCalls;
        return nullptr;
    };
    int printCalls = 0;
    // Counts the call and always answers false, since the incremented counter is never below 0;
    // the preview hook only counts, and both counters must stay 0.
    frame.Report().PrintDialogHook = [&](QWidget*, QPrinter&, int) { return ++printCalls < 0; };
    frame.Report().PreviewHook = [&](QWidget*, TvtnReport&) { ++printCalls; };

    QSignalSpy loaded(&frame, &TEditorFrame::LoadCompleted);
    QSignalSpy saved(&frame, &TEditorFrame::SaveCompleted);
    const auto fileInfo = Document(WriteFile(QStringLiteral("big.csv"), big));
    frame.OpenFile(fileInfo, false);
    // The worker cannot finish before this thread serves its calls: the document is busy now.
    ASSERT_TRUE(frame.IsBusy());
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    EXPECT_TRUE(grid.IsReadOnly());
    EXPECT_FALSE(grid.StartEditing());
    EXPECT_TRUE(frame.CellTextBox()->isReadOnly());
    // The search commands that would change or count cells answer 0 while the worker runs.
    EXPECT_EQ(frame.Perform(WM_REPLACEALL), 0);
    EXPECT_EQ(frame.Perform(WM_REPLACE), 0);
    EXPECT_EQ(frame.Perform(WM_COUNTALL), 0);
    frame.Perform(WM_SORT);
    frame.Perform(WM_CELLEDITOR);
    frame.Perform(WM_PRINTFILE);
    frame.Perform(WM_PREVIEWFILE);
    // Two columns are selected so that Hide Columns has something to hide; column A staying shown
    // proves the command was refused.
    grid.SetSelection(TRect { 0, 0, 1, 0 });
    frame.Perform(WM_HIDECOLUMNS);
    EXPECT_FALSE(frame.Sheet().IsColumnHidden(0));
    frame.Perform(WM_SAVEFILE);
    frame.OpenFile(fileInfo, false); // no second load

    ASSERT_TRUE(loaded.wait(30000));
    // A short wait lets any queued second LoadCompleted or any SaveCompleted arrive before the
    // counts are checked.
    QTest::qWait(50);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(editorCalls, 0);
    EXPECT_EQ(sortCalls, 0);
    EXPECT_EQ(printCalls, 0);
    EXPECT_FALSE(frame.Report().IsPrepared());
    EXPECT_FALSE(frame.IsBusy());
    // When the load ends, the grid and the cell text box become writable again.
    EXPECT_FALSE(grid.IsReadOnly());
    EXPECT_FALSE(frame.CellTextBox()->isReadOnly());
    EXPECT_EQ(frame.Sheet().UsedRowCount(), 5000);
    EXPECT_EQ(frame.Perform(WM_COUNTALL), 5000); // everything was loaded, nothing replaced
}

TEST_F(EditorFrameTest, RowsArriveOnScreenWhileEditsWaitAndEscapeStopsTheLoad)
{
    TEditorFrame& frame = NewFrame();
    // The factory hands each load the same shared gate object as its text measurer; the test calls
    // its Open later so that the load can go on to its end.
    auto gate = std::make_shared<TGateMeasure>();
    frame.TextMeasureFactory = [gate](const QFont&, const std::shared_ptr<IFileInfo>&) { return gate; };
    const std::string bytes = GatedFile();
    const auto fileInfo = Document(WriteFile(QStringLiteral("gated.csv"), bytes));
    QSignalSpy cancelled(&frame, &TEditorFrame::LoadCancelled);
    QSignalSpy loaded(&frame, &TEditorFrame::LoadCompleted);
    frame.OpenFile(fileInfo, false);
    // Waits until the sheet shows RowsBeforeTheGateHolds rows while the load is still going.
    ASSERT_TRUE(WaitForShownRows(frame.Sheet(), RowsBeforeTheGateHolds));
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    // The scroll bar follows the rows read, so the user can go down to them.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return grid.verticalScrollBar()->maximum() >= RowsBeforeTheGateHolds - 1; }));
    // The load must still be running for the checks below to test the busy state.
    EXPECT_TRUE(frame.IsLoadRunning());

    // What is on screen is the file's rows, wherever the user scrolls.
    grid.SetTopLeft(0, 500'000);
    grid.SetActiveCell(1, 500'001);
    // Grabbing the grid paints it, so the cell texts below come from rows on screen.
    ASSERT_FALSE(grid.grab().isNull());
    // Row 0 holds non-ASCII text, which is shown decoded.
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("\u00E9t\u00E9"));
    EXPECT_EQ(grid.CellText(0, 500'000), QStringLiteral("500000"));
    EXPECT_EQ(grid.CellText(1, 500'001), QStringLiteral("x"));
    // The cell text box follows the active cell even while the load runs.
    EXPECT_EQ(frame.CellTextBox()->text(), QStringLiteral("x"));

    // Nothing may change the cells until the load ends.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    EXPECT_FALSE(grid.StartEditing());
    // Typing a letter, Delete, Ctrl+V and Ctrl+X would each change cells on an idle grid; none of
    // them may start an edit or change a cell here.
    QTest::keyClick(&grid, Qt::Key_Q);
    QTest::keyClick(&grid, Qt::Key_Delete);
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_TRUE(frame.CellTextBox()->isReadOnly());
    FDisplay.FindText = QStringLiteral("x");
    FDisplay.ReplaceText = QStringLiteral("y");
    EXPECT_EQ(frame.Perform(WM_REPLACEALL), 0);
    EXPECT_EQ(frame.Sheet().Cell(1, 500'001), "x");
    // No undo step was recorded, which shows nothing reached the sheet.
    EXPECT_FALSE(frame.Sheet().CanUndo());

    // Escape asks the load to stop, and the gate is opened after it so the worker can notice the
    // stop and end.
    QTest::keyClick(&grid, Qt::Key_Escape);
    gate->Open();
    // A cancelled load still sends LoadCompleted, and LoadCancelled is sent exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return loaded.count() > 0; }, 30000));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_FALSE(frame.IsDirty());
    // A cancelled load leaves an empty, clean sheet, and the file on disk is untouched.
    EXPECT_EQ(frame.Sheet().UsedRowCount(), 0);
    EXPECT_EQ(grid.CellText(1, 500'001), QString());
    EXPECT_EQ(ReadFile(fileInfo->FileName()), bytes);
}

TEST_F(EditorFrameTest, BackupOfASaveThatWasCutShortIsOfferedBeforeReading)
{
    const std::string before = "a,b\r\n1,2\r\n";
    // Runs once declining the backup and once accepting it.
    for (const bool accept : { false, true }) {
        SCOPED_TRACE(accept);
        // data.csv as a save that stopped part way left it.
        const QString path = WriteFile(QStringLiteral("data.csv"), "a,b\r\n1"); // cut off mid-write
        // A backup and a temporary file placed next to data.csv with names built from it; the
        // backup holds the content from before the cut save.
        const QString backup = WriteFile(QStringLiteral(".data.csv.~AbCdEfGh.bak"), before);
        const QString temporary = WriteFile(QStringLiteral(".data.csv.~ZyXwVuTs.tmp"), "a,b");
        TEditorFrame& frame = NewFrame();
        // The cut-off file may not tell its delimiter: its best guess is fine here.
        frame.ChooseFileTypeHook = [](QWidget*, const QString&, const std::shared_ptr<IFileInfo>&) { return false; };
        QStringList offered;
        // Records the document and the backup offered, and answers the iteration's choice.
        frame.RestoreBackupHook = [&](QWidget*, const QString& fileName, const QString& found) {
            offered << fileName << found;
            return accept;
        };
        Open(frame, path);
        // The backup is offered with the document's path and the backup's path, before the file is
        // read.
        EXPECT_EQ(offered, (QStringList { path, backup }));
        if (accept) {
            // Put back through a save of its own, which also clears the leftovers.
            EXPECT_EQ(ReadFile(path), before);
            // The cells loaded come from the restored content.
            EXPECT_EQ(Cell(frame, 0, 1), "1");
            EXPECT_EQ(Cell(frame, 1, 1), "2");
            EXPECT_FALSE(QFile::exists(backup));
            EXPECT_FALSE(QFile::exists(temporary));
        } else {
            EXPECT_EQ(ReadFile(path), "a,b\r\n1");
            EXPECT_TRUE(QFile::exists(backup));
            // Declined: the file and backup stay as they were, and the test removes the leftovers
            // itself so the next iteration starts from only the files it writes.
            QFile::remove(backup);
            QFile::remove(temporary);
        }
    }
}

TEST_F(EditorFrameTest, BackupInTheTemporaryFolderOfASaveThatWasCutShortIsOffered)
{
    // A save into a folder that takes no new files keeps its backup in the temporary folder.
    const std::string before = "a,b\r\n1,2\r\n";
    const QString path = WriteFile(QStringLiteral("data.csv"), before);
    // Making the folder read-only (0555) means no new file can be created beside the target.
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0555), 0);
    QString backup;
    {
        // The writer lives only in this block, so it is destroyed before the test goes on.
        TvtnSafeFileWriter writer(path);
        writer.Open();
        // The writer still reports writing in place, even though the folder takes no new files.
        ASSERT_TRUE(writer.IsInPlace());
        backup = writer.BackupFileName();
        writer.Write("a,b\r\n1"); // and the process dies here: the backup stays
        // The backup is copied while the writer is still alive and renamed back after its block
        // ends, so a backup exists afterwards whatever the writer does with its own when it is
        // destroyed.
        ASSERT_TRUE(QFile::copy(backup, backup + QStringLiteral(".kept")));
    }
    ASSERT_TRUE(QFile::rename(backup + QStringLiteral(".kept"), backup));
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755);
    {
        // Leaves the document cut off, as the interrupted save would have.
        QFile cut(path);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write("a,b\r\n1");
    }
    // A file of the same name in another folder has no backup.
    QTemporaryDir other;
    // Only a file at that exact path has the backup; a file of the same name in another folder
    // gets an empty list.
    const QString namesake = other.filePath(QStringLiteral("data.csv"));
    {
        QFile file(namesake);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\r\n");
    }
    EXPECT_TRUE(TvtnSafeFileWriter::InterruptedSaveBackups(namesake).isEmpty());

    TEditorFrame& frame = NewFrame();
    frame.ChooseFileTypeHook = [](QWidget*, const QString&, const std::shared_ptr<IFileInfo>&) { return false; };
    QStringList offered;
    frame.RestoreBackupHook = [&](QWidget*, const QString& fileName, const QString& found) {
        offered << fileName << found;
        return true;
    };
    Open(frame, path);
    EXPECT_EQ(offered, (QStringList { path, backup }));
    // Accepting the offer puts the old content back and removes the backup.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(QFile::exists(backup));
}

// ---- The modified flag -------------------------------------------------------------------------

TEST_F(EditorFrameTest, ModifiedFlagFollowsUndoAndRedo)
{
    TEditorFrame& frame = NewFrame();
    const auto fileInfo = OpenCsv(frame, "a,b\r\n");
    EXPECT_FALSE(frame.IsDirty());
    EXPECT_EQ(fileInfo->DisplayName(), QStringLiteral("data.csv"));

    // Two edits make two undo steps.
    frame.Sheet().SetCell(0, 0, "x");
    frame.Sheet().SetCell(1, 0, "y");
    EXPECT_TRUE(frame.IsDirty());
    // A modified document shows a trailing "*" in its display name.
    EXPECT_EQ(fileInfo->DisplayName(), QStringLiteral("data.csv*"));

    frame.Sheet().Undo();
    EXPECT_TRUE(frame.IsDirty());
    frame.Sheet().Undo();
    EXPECT_FALSE(frame.IsDirty()); // back at the state loaded, whatever the redo list holds
    // The undone edit is still on the redo list even though the document is clean.
    EXPECT_TRUE(frame.Sheet().CanRedo());
    EXPECT_EQ(fileInfo->DisplayName(), QStringLiteral("data.csv"));

    frame.Sheet().Redo();
    // Redoing moves the sheet away from the loaded state again, so it is modified.
    EXPECT_TRUE(frame.IsDirty());

    frame.SetIsDirty(false); // marking it saved drops both lists
    EXPECT_FALSE(frame.Sheet().CanUndo());
    EXPECT_FALSE(frame.Sheet().CanRedo());
    // Marking the document saved keeps the cells as they are; only the history is dropped.
    EXPECT_EQ(Cell(frame, 0, 0), "x");
}

// ---- Column widths -----------------------------------------------------------------------------

struct TWidthCase
{
    // The value stored under SKeyUnhideColumnsOnFileOpen for this case.
    bool Unhide;
    int32_t ExpectedNewColumnWidth; // for the columns nobody remembered
};

class EditorFrameWidthTest : public EditorFrameTest, public ::testing::WithParamInterface<TWidthCase>
{
};

TEST_P(EditorFrameWidthTest, RemembersWidthsAcrossFrames)
{
    // Widths are remembered only when SKeySaveColumnWidth is on, and there are stored widths for
    // indices 0 and 1.
    Settings().SetBool(SKeySaveColumnWidth, true);
    Settings().SetBool(SKeyUnhideColumnsOnFileOpen, GetParam().Unhide);
    // A count of 1 goes with entries for indices 0 and 1 here, and a count of 4 further down goes
    // with an entry written for index 4.
    Settings().SetInteger(SKeyContentColumnCount, 1);
    Settings().SetInteger(ColumnSizeKey(0), 80);
    Settings().SetInteger(ColumnSizeKey(1), 90);

    TEditorFrame& first = NewFrame();
    EXPECT_EQ(first.Sheet().ColumnWidth(0), 80); // restored at construction
    OpenCsv(first, "a,b,c,d\r\n");
    const TSheet& sheet = first.Sheet();
    EXPECT_EQ(sheet.ColumnWidth(0), 80);
    EXPECT_EQ(sheet.ColumnWidth(1), 90);
    for (int32_t column = 2; column <= 4; ++column)
        EXPECT_EQ(sheet.ColumnWidth(column), GetParam().ExpectedNewColumnWidth) << "column " << column;
    // The first frame changes widths for columns 1 and 3.
    first.Sheet().SetColumnWidth(1, 120);
    first.Sheet().SetColumnWidth(3, 70);

    TEditorFrame& second = NewFrame();
    OpenCsv(second, "a,b\r\n");
    // The second frame changes only column 0.
    second.Sheet().SetColumnWidth(0, 50);

    // Closing the first frame writes its widths into the settings.
    CloseFrame(first);
    EXPECT_EQ(Settings().GetInteger(SKeyContentColumnCount, -1), 4);
    EXPECT_EQ(Settings().GetInteger(ColumnSizeKey(1), -1), 120);
    EXPECT_EQ(Settings().GetInteger(ColumnSizeKey(3), -1), 70);
    CloseFrame(second); // closed last: its widths win; the count never shrinks
    EXPECT_EQ(Settings().GetInteger(SKeyContentColumnCount, -1), 4);
    EXPECT_EQ(Settings().GetInteger(ColumnSizeKey(0), -1), 50);
    // Column 1 goes back to 90, the width the second frame restored and kept, overwriting the
    // first frame's 120.
    EXPECT_EQ(Settings().GetInteger(ColumnSizeKey(1), -1), 90);
    EXPECT_EQ(Settings().GetInteger(ColumnSizeKey(2), -1), GetParam().ExpectedNewColumnWidth);
    EXPECT_EQ(Settings().GetInteger(ColumnSizeKey(3), -1), TvtnSpreadSheet::DefaultColumnWidth); // untouched there
    // ... and the file on disk has them.
    EXPECT_NE(ReadFile(AppSettings().FileName()).find("content.colsize4"), std::string::npos);
}

// UnhideOff expects width 0 and UnhideOn the default width for columns nobody remembered.
INSTANTIATE_TEST_SUITE_P(Unhide, EditorFrameWidthTest,
    ::testing::Values(TWidthCase { false, 0 }, TWidthCase { true, TvtnSpreadSheet::DefaultColumnWidth }),
    [](const ::testing::TestParamInfo<TWidthCase>& info) {
        return std::string(info.param.Unhide ? "UnhideOn" : "UnhideOff");
    });

TEST_F(EditorFrameTest, WidthsAreNeitherRestoredNorSavedWithTheOptionOff)
{
    // Widths are stored, but SKeySaveColumnWidth is left at its default.
    Settings().SetInteger(SKeyContentColumnCount, 1);
    Settings().SetInteger(ColumnSizeKey(0), 80);
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "a,b\r\n");
    // With the option off, the stored 80 is not applied.
    EXPECT_EQ(frame.Sheet().ColumnWidth(0), TvtnSpreadSheet::DefaultColumnWidth);
    frame.Sheet().SetColumnWidth(0, 33);
    CloseFrame(frame);
    // Closing the frame does not overwrite the stored width with 33.
    EXPECT_EQ(Settings().GetInteger(ColumnSizeKey(0), -1), 80);
}

TEST_F(EditorFrameTest, DamagedRememberedWidthsDoNotStopAnOpen)
{
    Settings().SetBool(SKeySaveColumnWidth, true);
    Settings().SetBool(SKeyUnhideColumnsOnFileOpen, true);
    // A count far past any real column count and a width that is no number.
    Settings().SetString(SKeyContentColumnCount, QStringLiteral("2000000000"));
    Settings().SetString(ColumnSizeKey(0), QStringLiteral("wide"));
    Settings().SetInteger(ColumnSizeKey(1), 77);
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "a,b\r\n");
    // The unreadable width falls back to the default, while the valid 77 next to it is still
    // applied.
    EXPECT_EQ(frame.Sheet().ColumnWidth(0), TvtnSpreadSheet::DefaultColumnWidth);
    EXPECT_EQ(frame.Sheet().ColumnWidth(1), 77);
    CloseFrame(frame);
    // The count written back on close is held at 65535.
    EXPECT_EQ(Settings().GetInteger(SKeyContentColumnCount, -1), 65535);
}

TEST_F(EditorFrameTest, AutoFitUsesTheMeasuredWidthsPlusTen)
{
    TEditorFrame& frame = NewFrame();
    // The third column is empty in every row, so its measured text width is 0.
    OpenCsv(frame, "a,a much longer text,\r\nbb,x,\r\n");
    const std::vector<int32_t> widths = frame.ColumnTextWidths();
    ASSERT_EQ(widths.size(), 3u);
    // The long text in column B measures wider than column A's.
    EXPECT_GT(widths[1], widths[0]);
    EXPECT_EQ(widths[2], 0);

    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    // A double click on the border between B and C fits B.
    const QPoint border(int(grid.ColumnLeft(2)) - 1, grid.HeaderHeight() / 2);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, border);
    // The fitted width is the measured width plus 10, so a measured 150 would give 160.
    EXPECT_EQ(frame.Sheet().ColumnWidth(1), widths[1] + 10);
    // A column whose values were all empty keeps its width.
    const QPoint emptyBorder(int(grid.ColumnLeft(3)) - 1, grid.HeaderHeight() / 2);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, emptyBorder);
    // The border between C and D fits C, whose measured width is 0, so its width does not change.
    EXPECT_EQ(frame.Sheet().ColumnWidth(2), TvtnSpreadSheet::DefaultColumnWidth);
    // A double click inside a header section fits nothing.
    const int32_t before = frame.Sheet().ColumnWidth(0);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(int(grid.ColumnLeft(0)) + before / 2, grid.HeaderHeight() / 2));
    EXPECT_EQ(frame.Sheet().ColumnWidth(0), before);

    // Typed text widens the entry, never narrows it.
    frame.NoteTextWidth(5, QStringLiteral("a fairly wide text for column F"));
    ASSERT_EQ(frame.ColumnTextWidths().size(), 6u);
    const int32_t wide = frame.ColumnTextWidths()[5];
    EXPECT_GT(wide, 0);
    // A narrower text leaves the recorded width as it was.
    frame.NoteTextWidth(5, QStringLiteral("x"));
    EXPECT_EQ(frame.ColumnTextWidths()[5], wide);
    // Fitting the column directly uses the same measured width plus 10.
    frame.AutoFitColumn(5);
    EXPECT_EQ(frame.Sheet().ColumnWidth(5), wide + 10);
}

TEST_F(EditorFrameTest, BestFitAfterLoadUnlessRememberedWidthsWin)
{
    // Best fit is on, and remembered widths are off for the first open.
    Settings().SetBool(SKeyAutoSizeToBestFit, true);
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "a rather long first value,,b\r\n");
    const std::vector<int32_t> widths = frame.ColumnTextWidths();
    EXPECT_EQ(frame.Sheet().ColumnWidth(0), widths[0] + 10);
    // Column B is empty, so best fit leaves it at the default width.
    EXPECT_EQ(frame.Sheet().ColumnWidth(1), TvtnSpreadSheet::DefaultColumnWidth);
    EXPECT_EQ(frame.Sheet().ColumnWidth(2), widths[2] + 10);

    Settings().SetBool(SKeySaveColumnWidth, true);
    Settings().SetInteger(SKeyContentColumnCount, 2);
    // With remembered widths on, indices 0 to 2 get 40, 41 and 42.
    for (int i = 0; i <= 2; ++i)
        Settings().SetInteger(ColumnSizeKey(i), 40 + i);
    OpenCsv(frame, "a rather long first value,,b\r\n");
    // On the reopen, the remembered widths are used instead of best fit.
    EXPECT_EQ(frame.Sheet().ColumnWidth(0), 40);
    EXPECT_EQ(frame.Sheet().ColumnWidth(2), 42);
}

// ---- Cell text box, cell reference, cell editor ------------------------------------------------

TEST_F(EditorFrameTest, CellReferenceNamesTheCorners)
{
    TEditorFrame& frame = NewFrame();
    // A single cell reads as "A1"; a range names its top-left and bottom-right cells joined by " x
    // "; column 27 reads "AB", since letters go past Z to AA at 26; rows count from 1.
    EXPECT_EQ(frame.CellReference(TRect { 0, 0, 0, 0 }), QStringLiteral("A1"));
    EXPECT_EQ(frame.CellReference(TRect { 1, 1, 3, 6 }), QStringLiteral("B2 x D7"));
    EXPECT_EQ(frame.CellReference(TRect { 27, 99, 27, 99 }), QStringLiteral("AB100"));
    // The active cell panel shows the selection's reference.
    frame.ActiveSpreadSheet()->SetSelection(TRect { 2, 4, 3, 4 });
    EXPECT_EQ(frame.ActiveCellPanel()->text(), QStringLiteral("C5 x D5"));
}

TEST_F(EditorFrameTest, CellTextBoxShowsAndWritesTheActiveCell)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "a,b\r\nc,d\r\n");
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    QLineEdit& box = *frame.CellTextBox();

    grid.SetActiveCell(1, 1);
    // The box shows the active cell's text.
    EXPECT_EQ(box.text(), QStringLiteral("d"));
    EXPECT_FALSE(frame.IsDirty()); // showing is not writing

    QTest::keyClicks(&box, QStringLiteral("xy"));
    EXPECT_EQ(Cell(frame, 1, 1), "xyd"); // every keystroke writes through, caret at the start
    EXPECT_TRUE(frame.IsDirty());
    // CellTextLock is back at 0 after the box has written through.
    EXPECT_EQ(frame.CellTextLock(), 0);
    // Typing also records text widths, so the width list reaches past column B.
    EXPECT_GT(frame.ColumnTextWidths().size(), 1u);

    // Enter moves one row down and gives the grid the focus.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(grid.ActiveColumn(), 1);
    EXPECT_EQ(grid.ActiveRow(), 2);

    // An undo elsewhere shows in the box when its cell is active again.
    grid.SetActiveCell(1, 1);
    // Two undos, one for each keystroke, bring the cell back to "d", and the box shows it.
    frame.Sheet().Undo();
    frame.Sheet().Undo();
    EXPECT_EQ(box.text(), QStringLiteral("d"));
}

TEST_F(EditorFrameTest, CellTextBoxLeavesUndecodableBytesAlone)
{
    TEditorFrame& frame = NewFrame();
    // The byte after "caf" is no valid UTF-8 on its own.
    OpenCsv(frame, "caf\xE9,x\r\n"); // Latin-1, not UTF-8
    frame.ActiveSpreadSheet()->SetActiveCell(0, 0);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    // The focus-in is sent straight to the box, so the check does not wait for the window to
    // become active.
    QApplication::sendEvent(frame.CellTextBox(), &focusIn);
    // The box shows the byte as "é", yet the focus-in does not write the decoded text back: the
    // raw byte stays in the cell and the document stays clean.
    EXPECT_EQ(frame.CellTextBox()->text(), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(Cell(frame, 0, 0), "caf\xE9");
    EXPECT_FALSE(frame.IsDirty());
}

TEST_F(EditorFrameTest, CellEditorChangesTheActiveCellAsOneUndoableStep)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "a,b\r\n");
    frame.ActiveSpreadSheet()->SetActiveCell(1, 0);
    QString seenReference;
    // The editor gets the active cell's reference and text; answering true with a changed text
    // stores it.
    frame.CellEditorHook = [&](QWidget*, const QString& reference, QString& text) {
        seenReference = reference;
        EXPECT_EQ(text, QStringLiteral("b"));
        text = QStringLiteral("line1\nline2");
        return true;
    };
    EXPECT_EQ(frame.Perform(WM_CELLEDITOR), 0);
    EXPECT_EQ(seenReference, QStringLiteral("B1"));
    EXPECT_EQ(Cell(frame, 1, 0), "line1\nline2");
    // The box shows the new text once the editor is closed with OK.
    EXPECT_EQ(frame.CellTextBox()->text(), QStringLiteral("line1\nline2"));
    EXPECT_TRUE(frame.IsDirty());
    // One undo restores "b", so the editor's change is a single step.
    frame.Sheet().Undo();
    EXPECT_EQ(Cell(frame, 1, 0), "b");

    // Cancel changes nothing; the ellipsis button opens the same editor.
    frame.CellEditorHook = [](QWidget*, const QString&, QString& text) {
        text = QStringLiteral("ignored");
        return false;
    };
    // The ellipsis button beside the box opens the same editor hook.
    QTest::mouseClick(frame.CellTextButton(), Qt::LeftButton);
    EXPECT_EQ(Cell(frame, 1, 0), "b");
}

// ---- Frozen first row --------------------------------------------------------------------------

std::string NumberedRows(int count)
{
    // The header row counts as one of the count lines, so NumberedRows(5) gives the header and
    // row1..row4, with row2 holding "row2,20".
    std::string bytes = "name,value\r\n";
    for (int i = 1; i < count; ++i)
        bytes += "row" + std::to_string(i) + "," + std::to_string(i * 10) + "\r\n";
    return bytes;
}

TEST_F(EditorFrameTest, FrozenRowRefusesInPlaceEditingOfTheTopSlot)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, NumberedRows(60));
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    EXPECT_FALSE(frame.FreezePane());
    EXPECT_EQ(frame.FixedRowNumber(), 0);

    // Toggling freeze on fixes one row and no columns.
    frame.Perform(WM_TOGGLEFREEZE);
    EXPECT_TRUE(frame.FreezePane());
    EXPECT_EQ(frame.FixedRowNumber(), 1);
    EXPECT_EQ(frame.FixedColNumber(), 0);

    struct TEditCase
    {
        int32_t TopRow;
        int32_t Row;
        bool Allowed;
    };
    // With row 0 frozen, the slot at the top of the screen shows row 0 over whatever is scrolled
    // there: the row at the top (10 when scrolled to 10) and row 0 itself refuse editing, while
    // the row just below (11) is editable.
    const TEditCase cases[]
        = { { 0, 0, false }, { 0, 1, true }, { 10, 10, false }, { 10, 11, true }, { 10, 0, false } };
    for (const TEditCase& c : cases) {
        grid.SetTopLeft(0, c.TopRow);
        ASSERT_EQ(grid.FirstVisibleRow(), c.TopRow);
        grid.SetActiveCell(1, c.Row);
        EXPECT_EQ(grid.StartEditing(), c.Allowed) << "top " << c.TopRow << ", row " << c.Row;
        // Cancelling after each case, so the next case starts with no open edit.
        grid.CancelEditing();
    }
    // Typing on the frozen row's cell while the grid shows rows further down changes nothing.
    grid.SetTopLeft(0, 10);
    grid.SetActiveCell(0, 0);
    // Typing a letter would start an edit on an editable cell.
    QTest::keyClick(&grid, Qt::Key_Z);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(Cell(frame, 0, 0), "name");
    EXPECT_FALSE(frame.IsDirty());

    // Freeze off makes row 0 editable again at the top.
    frame.Perform(WM_TOGGLEFREEZE);
    grid.SetTopLeft(0, 0);
    grid.SetActiveCell(1, 0);
    EXPECT_TRUE(grid.StartEditing());
    grid.CancelEditing();
}

TEST_F(EditorFrameTest, FrozenRowIsReadOnlyInTheBoxAndInTheCellEditor)
{
    Settings().SetBool(SKeyFreezeFirstRow, true);
    TEditorFrame& frame = NewFrame();
    // The frame reads the freeze option from the settings when it is built.
    EXPECT_TRUE(frame.FreezePane()); // from the settings
    OpenCsv(frame, NumberedRows(5));
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();

    grid.SetActiveCell(1, 0);
    // The frozen row's cells are not editable, but the box still shows their text.
    EXPECT_FALSE(frame.IsCellEditable());
    EXPECT_EQ(frame.CellTextBox()->text(), QStringLiteral("value"));
    // Typing into the box changes neither the cell nor the modified flag.
    QTest::keyClicks(frame.CellTextBox(), QStringLiteral("zz"));
    EXPECT_EQ(Cell(frame, 1, 0), "value");
    EXPECT_FALSE(frame.IsDirty());

    // The cell editor shows the frozen row's text; its OK changes nothing there.
    QString shown;
    frame.CellEditorHook = [&shown](QWidget*, const QString&, QString& text) {
        shown = text;
        text = QStringLiteral("amount");
        return true;
    };
    // The editor still opens on the frozen row and shows its text, but its OK is not applied.
    frame.Perform(WM_CELLEDITOR);
    EXPECT_EQ(shown, QStringLiteral("value"));
    EXPECT_EQ(Cell(frame, 1, 0), "value");
    EXPECT_EQ(frame.CellTextBox()->text(), QStringLiteral("value"));
    EXPECT_FALSE(frame.IsDirty());

    grid.SetActiveCell(1, 1);
    // On row 1 the same OK is applied.
    frame.Perform(WM_CELLEDITOR);
    EXPECT_EQ(Cell(frame, 1, 1), "amount");

    grid.SetActiveCell(1, 2);
    EXPECT_TRUE(frame.IsCellEditable());
    // The caret sits at the start of the box, so typing "5" into "20" gives "520".
    QTest::keyClicks(frame.CellTextBox(), QStringLiteral("5"));
    EXPECT_EQ(Cell(frame, 1, 2), "520");
}

// Every command that changes cells leaves the frozen row alone and still changes the rows below it.
TEST_F(EditorFrameTest, FrozenRowIsLeftAloneByEveryCommandThatChangesCells)
{
    // Each case runs a command on a fresh frame with row 0 frozen, then checks that row 0 still
    // holds "h" everywhere and that the named column of row 3 changed.
    struct TCommandCase
    {
        const char* Name;
        std::function<void(TEditorFrame& frame, TvtnSpreadSheet& grid)> Run;
        int32_t ChangedColumn; // a cell of row 3 the command changes
    };
    const TCommandCase cases[] = {
        { "F2AndTyping",
            [](TEditorFrame&, TvtnSpreadSheet& grid) {
                // F2 and typing on the frozen row open no editor; on row 3 typing "z" opens one,
                // and Return commits it.
                grid.SetActiveCell(0, 0);
                QTest::keyClick(&grid, Qt::Key_F2);
                EXPECT_FALSE(grid.IsEditing());
                QTest::keyClick(&grid, Qt::Key_Z);
                EXPECT_FALSE(grid.IsEditing());
                grid.SetActiveCell(0, 2);
                QTest::keyClick(&grid, Qt::Key_Z);
                ASSERT_TRUE(grid.IsEditing());
                QTest::keyClick(grid.Editor(), Qt::Key_Return);
            },
            0 },
        { "Paste",
            [](TEditorFrame&, TvtnSpreadSheet& grid) {
                // Three lines pasted from row 0 of column C: the frozen row is skipped and the
                // rows below still change.
                QApplication::clipboard()->setText(QStringLiteral("p\nq\nr\n"));
                grid.SetActiveCell(2, 0);
                grid.PasteIntoSelection();
            },
            2 },
        { "Delete",
            [](TEditorFrame&, TvtnSpreadSheet& grid) {
                // A1:D3 with D1 active: Delete clears rows 2 and 3 only.
                grid.SetSelection(TRect { 0, 0, 3, 2 }, 3, 0);
                QTest::keyClick(&grid, Qt::Key_Delete);
            },
            3 },
        { "Cut",
            [](TEditorFrame&, TvtnSpreadSheet& grid) {
                // Cutting column B rows 1 to 3 leaves row 1 in place.
                grid.SetSelection(TRect { 1, 0, 1, 2 }, 1, 0);
                grid.CutToClipboard();
            },
            1 },
        { "Replace",
            [](TEditorFrame& frame, TvtnSpreadSheet& grid) {
                grid.SetActiveCell(0, 0);
                // Replace on the frozen cell answers 0 replacements; on row 3 it answers 1.
                EXPECT_EQ(frame.Perform(WM_REPLACE), 0);
                grid.SetActiveCell(0, 2);
                EXPECT_EQ(frame.Perform(WM_REPLACE), 1);
            },
            0 },
        { "ReplaceAll", [](TEditorFrame& frame, TvtnSpreadSheet&) { EXPECT_EQ(frame.Perform(WM_REPLACEALL), 8); }, 2 },
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditorFrame& frame = NewFrame();
        // Three rows of four "h" cells.
        OpenCsv(frame, "h,h,h,h\r\nh,h,h,h\r\nh,h,h,h\r\n");
        TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
        frame.Perform(WM_TOGGLEFREEZE);
        grid.SetTopLeft(0, 1); // the frozen row covers row 2 at the top
        FDisplay.FindText = QStringLiteral("h");
        FDisplay.ReplaceText = QStringLiteral("x");
        c.Run(frame, grid);
        // The frozen row must still hold "h" in every column.
        for (int32_t column = 0; column < 4; ++column)
            EXPECT_EQ(Cell(frame, column, 0), "h") << column;
        EXPECT_NE(Cell(frame, c.ChangedColumn, 2), "h");
    }
}

TEST_F(EditorFrameTest, SelectCellKeepsTheCellOutFromUnderTheFrozenRow)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, NumberedRows(200));
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    // Freeze is set directly rather than through the command message.
    frame.SetFreezePane(true);

    frame.SelectCell(1, 150); // far below: scrolled into view
    // The active row is set even when the cell was far below what was shown.
    EXPECT_EQ(grid.ActiveRow(), 150);
    EXPECT_GT(150, grid.FirstVisibleRow());
    EXPECT_LT(150, grid.LastVisibleRow());

    grid.SetTopLeft(0, 40); // row 40 lies under the frozen row now
    frame.SelectCell(0, 40);
    // The grid scrolls up so row 40 is no longer covered by the frozen row, and the selection is
    // that single cell.
    EXPECT_LT(grid.FirstVisibleRow(), 40);
    EXPECT_EQ(grid.Selection(), (TRect { 0, 40, 0, 40 }));

    const int32_t top = grid.FirstVisibleRow();
    frame.SelectCell(0, top + 2); // already in view: no scrolling
    EXPECT_EQ(grid.FirstVisibleRow(), top);
}

// ---- Search, count, replace, go to -------------------------------------------------------------

TEST_F(EditorFrameTest, SearchCommandsWorkFromTheActiveCell)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "apple,banana\r\ncherry,apple pie\r\nplum,grape\r\n");
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    // The find text in capitals still matches "apple" and "apple pie", so the search ignores case.
    FDisplay.FindText = QStringLiteral("APPLE");
    FDisplay.ReplaceText = QStringLiteral("fruit");

    EXPECT_EQ(frame.Perform(WM_COUNTALL), 2);
    // From the active A1, Find Next selects B2 ("apple pie"), and Find Previous from there goes
    // back to A1.
    EXPECT_EQ(frame.Perform(WM_FINDNEXT), 0);
    EXPECT_EQ(grid.Selection(), (TRect { 1, 1, 1, 1 }));
    EXPECT_EQ(frame.Perform(WM_FINDPREVIOUS), 0);
    EXPECT_EQ(grid.Selection(), (TRect { 0, 0, 0, 0 }));

    FDisplay.FindText = QStringLiteral("kiwi");
    grid.SetSelection(TRect { 0, 1, 1, 2 });
    // No match answers -1 and leaves the selection as it was.
    EXPECT_EQ(frame.Perform(WM_FINDNEXT), -1);
    EXPECT_EQ(grid.Selection(), (TRect { 0, 1, 1, 2 })); // unchanged
    EXPECT_EQ(frame.Perform(WM_COUNTALL), 0);

    FDisplay.FindText = QStringLiteral("apple");
    grid.SetActiveCell(0, 1); // "cherry": no match
    // Replace on a cell that does not match answers 0.
    EXPECT_EQ(frame.Perform(WM_REPLACE), 0);
    grid.SetActiveCell(1, 1);
    EXPECT_EQ(frame.Perform(WM_REPLACE), 1);
    EXPECT_EQ(Cell(frame, 1, 1), "fruit"); // the whole cell is replaced
    EXPECT_EQ(frame.CellTextBox()->text(), QStringLiteral("fruit"));

    // Replace, then find the next: A1 is the only match left.
    grid.SetActiveCell(0, 0);
    // Replace-and-find-next replaces A1, finds no further match and answers -1.
    EXPECT_EQ(frame.Perform(WM_REPLACEFINDNEXT), -1);
    EXPECT_EQ(Cell(frame, 0, 0), "fruit");
    // The cell text lock is released again afterwards.
    EXPECT_EQ(frame.CellTextLock(), 0);
}

TEST_F(EditorFrameTest, ReplaceAllIsOneUndoStep)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "a,x\r\nx,b\r\nx,x\r\n");
    FDisplay.FindText = QStringLiteral("x");
    FDisplay.ReplaceText = QStringLiteral("y");
    // Four cells hold "x", and after the replacement none is left.
    EXPECT_EQ(frame.Perform(WM_REPLACEALL), 4);
    EXPECT_EQ(frame.Perform(WM_COUNTALL), 0);
    // All four replacements are one undo step named "ReplaceAll".
    EXPECT_EQ(frame.Sheet().UndoCount(), 1);
    EXPECT_EQ(frame.Sheet().UndoName(), QStringLiteral("ReplaceAll"));
    EXPECT_EQ(frame.CellTextLock(), 0);
    frame.Sheet().Undo();
    EXPECT_EQ(frame.Perform(WM_COUNTALL), 4);
    // Undoing that step brings back all four matches and the loaded, clean state.
    EXPECT_FALSE(frame.IsDirty());
}

TEST_F(EditorFrameTest, GoToCellKeepsTheActiveColumnOrRowForNegativeParts)
{
    TEditorFrame& frame = NewFrame();
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    struct TGoCase
    {
        int32_t Column;
        int32_t Row;
        TRect Expected;
    };
    const TGoCase cases[] = {
        { -1, 5, TRect { 2, 5, 2, 5 } }, // the active column stays
        { 7, -1, TRect { 7, 3, 7, 3 } }, // the active row stays
        { -1, -1, TRect { 2, 3, 2, 3 } }, // the selection collapses to the active cell
        { 30, 5000, TRect { 30, 5000, 30, 5000 } }, // far away: scrolled into view
    };
    for (const TGoCase& c : cases) {
        // Each case starts from C4:E7 with C4 as the active cell.
        grid.SetSelection(TRect { 2, 3, 4, 6 }, 2, 3);
        EXPECT_EQ(frame.Perform(WM_GOTOCELL, c.Column, c.Row), 0);
        EXPECT_EQ(grid.Selection(), c.Expected) << c.Column << "," << c.Row;
    }
    // The last case scrolled row 5000 into view.
    EXPECT_LE(grid.FirstVisibleRow(), 5000);
    EXPECT_GT(grid.LastVisibleRow(), 5000);
}

// ---- Sort --------------------------------------------------------------------------------------

struct TSortCase
{
    // One sort case: whether row 0 is frozen, the selection before Sort, the range the sort dialog
    // should be given, and both columns after an ascending sort on column A.
    const char* Name;
    bool Freeze;
    TRect Selection;
    TRect ExpectedRange;
    std::vector<std::string> ExpectedColumnA;
    std::vector<std::string> ExpectedColumnB;
};

// Lets gtest print a case by its name.
void PrintTo(const TSortCase& c, std::ostream* os)
{
    *os << c.Name;
}

class EditorFrameSortTest : public EditorFrameTest, public ::testing::WithParamInterface<TSortCase>
{
};

TEST_P(EditorFrameSortTest, SortsTheChosenRangeAndRestoresTheSelection)
{
    const TSortCase& c = GetParam();
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "name,n\r\nc,3\r\na,1\r\nb,2\r\n");
    frame.SetFreezePane(c.Freeze);
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    // The active cell is the selection's top-left cell.
    grid.SetSelection(c.Selection, c.Selection.Left, c.Selection.Top);
    TRect seen { -1, -1, -1, -1 };
    TRect selectedDuring { -1, -1, -1, -1 };
    // The factory is called when Sort starts; it records the selection at that moment and returns
    // a dialog that answers OK with one ascending key on column A.
    frame.SortKeySourceFactory = [&](QWidget*) -> std::unique_ptr<ISortKeySource> {
        selectedDuring = grid.Selection();
        return std::make_unique<TFakeSortKeys>(true, std::vector<TSortKey> { TSortKey { 0, false } }, &seen);
    };

    EXPECT_EQ(frame.Perform(WM_SORT), 0);
    // The range the frame passed to the dialog's SetRange.
    EXPECT_EQ(seen, c.ExpectedRange);
    EXPECT_EQ(selectedDuring, c.ExpectedRange); // the user sees what is sorted
    std::vector<std::string> columnA;
    std::vector<std::string> columnB;
    for (int32_t row = 0; row < 4; ++row) {
        columnA.push_back(Cell(frame, 0, row));
        columnB.push_back(Cell(frame, 1, row));
    }
    EXPECT_EQ(columnA, c.ExpectedColumnA);
    EXPECT_EQ(columnB, c.ExpectedColumnB);
    // After the sort the user's own selection is back.
    EXPECT_EQ(grid.Selection(), c.Selection);
    EXPECT_EQ(frame.Sheet().UndoCount(), 1);
    // The sort is one undo step, and undoing it puts "c" back in row 1.
    frame.Sheet().Undo();
    EXPECT_EQ(Cell(frame, 0, 1), "c");
}

// A single cell sorts the whole used range A1:B4, header included, so "name" ends last after "a",
// "b" and "c"; with freeze the range starts at row 1; a selection from row 0 of column A only
// sorts rows 1 to 3 of column A, leaving column B as 3, 1, 2.
const TSortCase SortCases[] = {
    { "SingleCellSortsEveryUsedRow", false, TRect { 1, 2, 1, 2 }, TRect { 0, 0, 1, 3 }, { "a", "b", "c", "name" },
        { "1", "2", "3", "n" } },
    { "SingleCellWithFrozenRowLeavesTheFirstRow", true, TRect { 1, 2, 1, 2 }, TRect { 0, 1, 1, 3 },
        { "name", "a", "b", "c" }, { "n", "1", "2", "3" } },
    { "SelectionFromTheFrozenRowStartsBelowIt", true, TRect { 0, 0, 0, 3 }, TRect { 0, 1, 0, 3 },
        { "name", "a", "b", "c" }, { "n", "3", "1", "2" } },
};

INSTANTIATE_TEST_SUITE_P(Cases, EditorFrameSortTest, ::testing::ValuesIn(SortCases),
    [](const ::testing::TestParamInfo<TSortCase>& info) { return std::string(info.param.Name); });

TEST_F(EditorFrameTest, CancelledSortChangesNothing)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "c,1\r\na,2\r\nb,3\r\n");
    // The dialog's Execute answers false, which acts as Cancel.
    TRect seen;
    frame.SortKeySourceFactory = [&](QWidget*) -> std::unique_ptr<ISortKeySource> {
        return std::make_unique<TFakeSortKeys>(false, std::vector<TSortKey> { TSortKey { 0, false } }, &seen);
    };
    frame.ActiveSpreadSheet()->SetActiveCell(0, 1);
    frame.Perform(WM_SORT);
    EXPECT_EQ(Cell(frame, 0, 0), "c");
    EXPECT_FALSE(frame.Sheet().CanUndo());
    // No cell changed, no step was recorded, and the selection is back to the active A2.
    EXPECT_EQ(frame.ActiveSpreadSheet()->Selection(), (TRect { 0, 1, 0, 1 }));
}

TEST_F(EditorFrameTest, DataRangeCoversTheUsedCellsBelowTheFrozenRow)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, "a,b,c\r\n1,2,\r\n");
    // Rows 0 and 1 across columns A to C are used, even though C2 is empty.
    EXPECT_EQ(frame.DataRange(), (TRect { 0, 0, 2, 1 }));
    frame.SetFreezePane(true);
    // With freeze on, the range starts below the frozen row.
    EXPECT_EQ(frame.DataRange(), (TRect { 0, 1, 2, 1 }));
}

// ---- Hide and show -----------------------------------------------------------------------------

TEST_F(EditorFrameTest, HideAndShowColumnsAndRows)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, NumberedRows(10));
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    const TSheet& sheet = frame.Sheet();

    grid.SetSelection(TRect { 1, 0, 2, 0 }, 1, 0);
    // Hiding columns B and C moves the selection to the next shown columns, D and E.
    frame.Perform(WM_HIDECOLUMNS);
    EXPECT_TRUE(sheet.IsColumnHidden(1));
    EXPECT_TRUE(sheet.IsColumnHidden(2));
    EXPECT_EQ(grid.Selection(), (TRect { 3, 0, 4, 0 })); // moved off the hidden columns

    grid.SetSelection(TRect { 2, 3, 2, 5 }, 2, 3);
    // The selection C4:C6 is hidden, and the selection moves to the next shown rows, 6 to 8.
    frame.Perform(WM_HIDEROWS);
    EXPECT_TRUE(sheet.IsRowHidden(4));
    EXPECT_EQ(grid.Selection(), (TRect { 2, 6, 2, 8 }));

    grid.SetSelection(TRect { 0, 0, 1, 3 }, 0, 0);
    // Showing acts only inside the selection A1:B4: column B and row 4 come back, column C and row
    // 5 stay hidden.
    frame.Perform(WM_SHOWCOLUMNS);
    frame.Perform(WM_SHOWROWS);
    EXPECT_FALSE(sheet.IsColumnHidden(1));
    EXPECT_TRUE(sheet.IsColumnHidden(2)); // outside the selection
    EXPECT_FALSE(sheet.IsRowHidden(3));
    EXPECT_TRUE(sheet.IsRowHidden(4));
    // A column shown again gets the default width.
    EXPECT_EQ(sheet.ColumnWidth(1), TvtnSpreadSheet::DefaultColumnWidth);

    // Show hidden cells brings back every hidden row and column, whatever is selected.
    frame.Perform(WM_SHOWHIDDENCELLS);
    EXPECT_FALSE(sheet.IsColumnHidden(2));
    EXPECT_FALSE(sheet.IsRowHidden(4));
    EXPECT_FALSE(sheet.IsRowHidden(5));
}

TEST_F(EditorFrameTest, HidingAndShowingAreUndoableButDoNotModifyTheDocument)
{
    TEditorFrame& frame = NewFrame();
    const auto fileInfo = OpenCsv(frame, NumberedRows(5));
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    TSheet& sheet = frame.Sheet();
    // Four commands, giving four undo steps: hide column B, hide row 3, show all, hide row 4.
    const auto hideAndShow = [&]() {
        grid.SetSelection(TRect { 1, 0, 1, 0 }, 1, 0);
        frame.Perform(WM_HIDECOLUMNS);
        grid.SetSelection(TRect { 0, 2, 0, 2 }, 0, 2);
        frame.Perform(WM_HIDEROWS);
        frame.Perform(WM_SHOWHIDDENCELLS);
        grid.SetSelection(TRect { 0, 3, 0, 3 }, 0, 3);
        frame.Perform(WM_HIDEROWS);
    };

    hideAndShow();
    EXPECT_TRUE(sheet.IsRowHidden(3));
    EXPECT_EQ(sheet.UndoCount(), 4);
    // Hiding and showing never mark the document modified, and its display name gets no "*".
    EXPECT_FALSE(frame.IsDirty());
    EXPECT_EQ(fileInfo->DisplayName(), QStringLiteral("data.csv"));
    // Undoing the last hide brings the row back and the document stays clean.
    sheet.Undo();
    EXPECT_FALSE(sheet.IsRowHidden(3));
    EXPECT_FALSE(frame.IsDirty());

    // After an edit the document is modified until the edit is undone, whatever is hidden.
    sheet.SetCell(0, 1, "x");
    hideAndShow();
    EXPECT_TRUE(frame.IsDirty());
    while (sheet.UndoName() != QStringLiteral("Edit cell"))
        sheet.Undo();
    EXPECT_TRUE(frame.IsDirty());
    sheet.Undo();
    EXPECT_FALSE(frame.IsDirty());

    // A document modified without an undo step stays modified when something is hidden.
    fileInfo->SetModified(true);
    grid.SetSelection(TRect { 2, 0, 2, 0 }, 2, 0);
    frame.Perform(WM_HIDECOLUMNS);
    sheet.Undo();
    EXPECT_TRUE(frame.IsDirty());
}

TEST_F(EditorFrameTest, ShowAllHiddenCellsReachesBeyondTheScreen)
{
    TEditorFrame& frame = NewFrame();
    // Rows and columns far beyond the shown part of the grid are hidden.
    frame.Sheet().HideRows(90000, 90000);
    frame.Sheet().HideColumns(5000, 5001);
    frame.Perform(WM_SHOWHIDDENCELLS);
    EXPECT_FALSE(frame.Sheet().IsRowHidden(90000));
    EXPECT_FALSE(frame.Sheet().IsColumnHidden(5001));
    // Showing them is one undo step named "Show hidden cells".
    EXPECT_EQ(frame.Sheet().UndoName(), QStringLiteral("Show hidden cells"));
}

TEST_F(EditorFrameTest, ContextMenuShowsTheMainWindowsPopup)
{
    TEditorFrame& frame = NewFrame();
    QMenu popup;
    popup.addAction(QStringLiteral("Cut"));
    // The popup belongs to the test, standing for the main window's menu; the frame only shows it.
    frame.SetSpreadsheetPopupMenu(&popup);
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    const QPoint point = grid.CellRect(1, 1).center();
    // A mouse context-menu event at the centre of cell B2, in both viewport and screen
    // coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, grid.viewport()->mapToGlobal(point));
    QApplication::sendEvent(grid.viewport(), &event);
    EXPECT_TRUE(popup.isVisible());
    // Closing the popup leaves no window open for the following tests.
    popup.close();
}

TEST_F(EditorFrameTest, PrintAndPreviewAreRecognisedAndUnknownMessagesAnswerZero)
{
    TEditorFrame& frame = NewFrame();
    int printDialogs = 0;
    int previews = 0;
    // The print dialog hook counts and answers false, so nothing is printed; the preview hook only
    // counts.
    frame.Report().PrintDialogHook = [&](QWidget*, QPrinter&, int) {
        ++printDialogs;
        return false;
    };
    frame.Report().PreviewHook = [&](QWidget*, TvtnReport&) { ++previews; };
    EXPECT_EQ(frame.Perform(WM_PRINTFILE), 0);
    EXPECT_EQ(frame.Perform(WM_PREVIEWFILE), 0);
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(previews, 1);
    // An unknown message number answers 0.
    EXPECT_EQ(frame.Perform(1234), 0);
}

// ---- How it looks ------------------------------------------------------------------------------

std::string PeopleRows(int count)
{
    // Builds a header and count-1 rows that cycle through fixed names and cities; the amount is
    // i*37 mod 1000 with a fraction made of i mod 10 followed by 5, so i=3 gives 111.35, and every
    // fourth row gets a note.
    static const char* const Names[] = { "Ada Lovelace", "Alan Turing", "Grace Hopper", "Edsger Dijkstra",
        "Barbara Liskov", "Donald Knuth", "Frances Allen" };
    static const char* const Cities[] = { "London", "Wilmslow", "New York", "Rotterdam", "Boston", "Stanford" };
    std::string bytes = "Name,City,Amount,Note\r\n";
    for (int i = 1; i < count; ++i) {
        bytes += std::string(Names[i % 7]) + "," + Cities[i % 6] + "," + std::to_string(i * 37 % 1000) + "."
            + std::to_string(i % 10) + "5," + (i % 4 == 0 ? "reviewed" : "") + "\r\n";
    }
    return bytes;
}

TEST_F(EditorFrameTest, FrozenRowPaintsRowOneOverTheTopSlot)
{
    TEditorFrame& frame = NewFrame();
    OpenCsv(frame, PeopleRows(80));
    TvtnSpreadSheet& grid = *frame.ActiveSpreadSheet();
    // The selection is kept away from the top rows, so it does not paint into the slots compared
    // below.
    grid.SetSelection(TRect { 0, 30, 1, 33 }, 0, 30); // not in the top rows
    grid.SetTopLeft(0, 0);
    frame.SetFreezePane(false);
    QApplication::processEvents();
    // A grab of the unscrolled grid with no frozen row, to compare against.
    const QImage plain = grid.viewport()->grab().toImage();

    frame.SetFreezePane(true);
    // Freeze on and scrolled down to row 25, so the frozen row covers the top slot.
    grid.SetTopLeft(0, 25);
    QApplication::processEvents();
    const QImage frozen = grid.viewport()->grab().toImage();

    // The top slot of the scrolled, frozen grid shows what the unscrolled grid shows in row 1:
    // the header "1" and the first row's cells (the last pixel line is the frozen row's edge).
    const QRect slot(0, grid.HeaderHeight(), grid.viewport()->width(), grid.Sheet()->RowHeight(0) - 1);
    EXPECT_EQ(frozen.copy(slot), plain.copy(slot));
    // The second slot shows row 27, not row 2.
    const QRect second = slot.translated(0, grid.Sheet()->RowHeight(0));
    EXPECT_NE(frozen.copy(second), plain.copy(second));

    // For people: the whole frame with data, a selection and the frozen row.
    const QString folder = qEnvironmentVariableIsSet("TABULON_SCREENSHOT_DIR")
        ? qEnvironmentVariable("TABULON_SCREENSHOT_DIR")
        : QDir::tempPath();
    // A selection across columns B and C in rows shown under the frozen row.
    grid.SetSelection(TRect { 1, 27, 2, 29 }, 1, 27);
    grid.setFocus();
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(QStringLiteral("editor-frame.png"));
    EXPECT_TRUE(frame.grab().save(path)) << path.toStdString();
    // A whole column selected: the frozen row shows its part of the selection.
    grid.SetSelection(grid.WholeColumns(1, 1), 1, 0);
    grid.SetTopLeft(0, 25);
    QApplication::processEvents();
    const QString columnPath = QDir(folder).filePath(QStringLiteral("editor-frame-column.png"));
    EXPECT_TRUE(frame.grab().save(columnPath)) << columnPath.toStdString();
}

} // namespace
