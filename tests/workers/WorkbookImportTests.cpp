/*
 * Tests loading a binary workbook into a sheet. Successful loads must put the first worksheet's
 * cells in as text, replace the old content in a single batch, and leave no undo history. Damaged
 * or missing files must raise an error whose message starts with the file name, and they must
 * leave an empty sheet with no child process and no extra file descriptor behind. The fixtures are
 * read from TABULON_FIXTURES_DIR, and the damaged files are written to a temporary folder.
 */
#include "core/Errors.h"
#include "sheet/Sheet.h"
#include "workers/WorkbookImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

QString Fixture(const char* name)
{
    // TABULON_FIXTURES_DIR must be a string literal, since it is joined with "/" at compile time.
    return QStringLiteral(TABULON_FIXTURES_DIR "/") + QString::fromLatin1(name);
}

std::string FixtureBytes(const char* name)
{
    QFile file(Fixture(name));
    // If the fixture cannot be opened, the failure names it and readAll returns no bytes, so the
    // case goes on with an empty file.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

int OpenFileCount()
{
    // The count includes every entry under /proc/self/fd, so it is compared only against another
    // count taken the same way.
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Counts the sheet's signals, to see that a load is one batch.
struct TSignalCounts
{
    int Content = 0;
    int History = 0;
    // The connections are never removed, so this object must outlive any signal the sheet still
    // sends.
    explicit TSignalCounts(TSheet& sheet)
    {
        QObject::connect(&sheet, &TSheet::ContentChanged, [this]() { ++Content; });
        QObject::connect(&sheet, &TSheet::HistoryChanged, [this]() { ++History; });
    }
};

// A sheet holding an undoable edit, as a document that was being worked on.
void PrepareUsedSheet(TSheet& sheet)
{
    sheet.SetCell(10, 20, "old content");
    // ASSERT_TRUE leaves only this helper, so callers carry on even if the edit was not recorded.
    ASSERT_TRUE(sheet.CanUndo());
}

struct TCellCase
{
    int32_t Col;
    int32_t Row;
    const char* Text;
};

// The first sheet of workbook.xls (see make-workbook.py), cell by cell.
const TCellCase WorkbookCells[] = {
    { 0, 0, "Ünïcödé – naïve café" }, { 1, 0, "" }, // styled, no value
    { 2, 0, "日本語テキスト" }, { 0, 1, "42" }, { 1, 1, "-7" }, { 2, 1, "123456789012" }, { 3, 1, "0.1" },
    { 4, 1, "1e+20" }, { 5, 1, "2.5" }, { 6, 1, "-0.000123" }, { 0, 2, "2024-03-15" }, { 1, 2, "2024-03-15T13:45:30" },
    { 2, 2, "08:05:09" }, { 0, 3, "before" }, { 1, 3, "" }, { 2, 3, "after" }, { 0, 4, "" }, { 6, 4, "" },
    { 4, 5, "last" }, { 0, 6, "" }, { 7, 7, "" }, // the second sheet's 99 stays out
};

TEST(WorkbookImportTest, ReadsTheFirstWorksheetAsText)
{
    TSheet sheet;
    const TWorkbookImport result = LoadWorkbook(sheet, Fixture("workbook.xls"));

    // The fixture holds two sheets, and everything after the first is counted as ignored.
    EXPECT_EQ(result.SheetCount, 2);
    EXPECT_EQ(result.IgnoredSheetCount(), 1);
    EXPECT_EQ(result.SheetName, QStringLiteral("Data"));
    EXPECT_EQ(result.RowCount, 6);
    EXPECT_EQ(result.ColumnCount, 7);
    // Cell (7,7) lies outside the 7-column, 6-row used range, so reading it must give an empty
    // text.
    for (const TCellCase& cell : WorkbookCells)
        EXPECT_EQ(sheet.Cell(cell.Col, cell.Row), cell.Text) << "cell " << cell.Col << "," << cell.Row;
    EXPECT_EQ(sheet.UsedColumnCount(), 7);
    EXPECT_EQ(sheet.UsedRowCount(), 6);
}

TEST(WorkbookImportTest, NumbersReadAsASpreadsheetShowsThem)
{
    const struct
    {
        double Value;
        const char* Text;
    } cases[] = {
        { 0, "0" },
        { -0.0, "0" },
        { -0.5, "-0.5" },
        { 2.0 / 3.0, "0.6666666666666666" },
        { 1e-7, "0.0000001" },
        { 1e10, "10000000000" },
        { 123456789012345, "123456789012345" },
        { 1e15, "1e+15" },
        { 1e16, "1e+16" },
        { 1e300, "1e+300" },
        { 1.5e-20, "1.5e-20" },
        { 0.1, "0.1" },
        { 45366.5, "45366.5" },
        { 1234567890123456789.0, "1.2345678901234568e+18" },
    };
    // The expected texts use the fewest digits that give back the same double, with fixed notation
    // up to 123456789012345 and exponent form from 1e15. Negative zero shows as "0".
    for (const auto& c : cases)
        EXPECT_EQ(WorkbookNumberText(c.Value), c.Text) << c.Value;
}

TEST(WorkbookImportTest, ReplacesTheCellsInOneBatchThatCannotBeUndone)
{
    TSheet sheet;
    PrepareUsedSheet(sheet);
    TSignalCounts counts(sheet);

    LoadWorkbook(sheet, Fixture("workbook.xls"));

    EXPECT_EQ(sheet.Cell(10, 20), "");
    EXPECT_EQ(sheet.Cell(4, 5), "last");
    // A batched load sends exactly one content signal and one history signal, however many cells
    // it writes.
    EXPECT_EQ(counts.Content, 1);
    EXPECT_EQ(counts.History, 1);
    // The old undoable edit is dropped with the old content, so neither undo nor redo is left.
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_FALSE(sheet.CanRedo());
    EXPECT_FALSE(sheet.IsUpdating());
    EXPECT_FALSE(sheet.IsUndoSuspended());

    // Later edits are recorded as usual.
    sheet.SetCell(0, 0, "edited");
    // A load leaves undo recording switched on, so the next edit can be undone.
    EXPECT_TRUE(sheet.CanUndo());
}

struct TDamagedCase
{
    const char* Name;
    // Writes the file under test into the folder and returns its path.
    QString (*Make)(const QTemporaryDir& dir);
    const char* Reason; // part of the message after the file name
    // When this is false, the error is expected as some other EvtnError, and the message prefix is
    // "Cannot load file" instead of "Cannot open file".
    bool OpenError; // raised as EFOpenError
};

QString WriteBytes(const QTemporaryDir& dir, const char* name, const std::string& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

std::string Patched(std::string bytes, size_t offset, std::string_view with)
{
    // replace with a length equal to the patch overwrites in place, so the file keeps its size,
    // and an offset beyond the end throws std::out_of_range.
    bytes.replace(offset, with.size(), with);
    return bytes;
}

// Each Make lambda captures nothing, so it converts to the plain function pointer the struct
// holds.
const TDamagedCase DamagedCases[] = {
    { "missing", [](const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("missing.xls")); },
        "No such file or directory", true },
    { "folder", [](const QTemporaryDir& dir) { return dir.path(); }, "Is a directory", true },
    { "empty", [](const QTemporaryDir& dir) { return WriteBytes(dir, "empty.xls", ""); },
        "The file is not a binary workbook.", false },
    { "text", [](const QTemporaryDir& dir) { return WriteBytes(dir, "text.xls", "a,b,c\r\n1,2,3\r\n"); },
        "The file is not a binary workbook.", false },
    { "header only",
        [](const QTemporaryDir& dir) {
            // Only the first 512 bytes are kept, and the expected reason is that the file is
            // damaged or truncated.
            return WriteBytes(dir, "header.xls", FixtureBytes("workbook.xls").substr(0, 512));
        },
        "damaged or truncated", false },
    { "truncated",
        [](const QTemporaryDir& dir) {
            return WriteBytes(dir, "cut.xls", FixtureBytes("workbook.xls").substr(0, 3000));
        },
        "damaged or truncated", false },
    { "bad sector size",
        [](const QTemporaryDir& dir) {
            // A single byte at offset 0x1E is overwritten with 0x05, and the expected reason names
            // the compound file header.
            return WriteBytes(dir, "sector.xls", Patched(FixtureBytes("workbook.xls"), 0x1E, "\x05"));
        },
        "its compound file header is invalid", false },
    { "no worksheet",
        [](const QTemporaryDir& dir) {
            // Eight zero bytes at offset 512 must end in the "no worksheet" reason, not a damage
            // error.
            return WriteBytes(dir, "nosheet.xls",
                Patched(FixtureBytes("workbook.xls"), 512, std::string_view("\0\0\0\0\0\0\0\0", 8)));
        },
        "The workbook holds no worksheet.", false },
    { "reader crashes",
        [](const QTemporaryDir& dir) { return WriteBytes(dir, "crash.xls", FixtureBytes("workbook-damaged.xls")); },
        "The workbook is damaged: its records cannot be read.", false },
};

class WorkbookImportDamagedTest : public ::testing::TestWithParam<TDamagedCase>
{
};

TEST_P(WorkbookImportDamagedTest, RaisesAClearErrorAndLeavesAnEmptySheet)
{
    const TDamagedCase& test = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = test.Make(dir);
    TSheet sheet;
    PrepareUsedSheet(sheet);
    // The count is taken before the load, so any descriptor the failed load leaves open shows up
    // in the later comparison.
    const int filesBefore = OpenFileCount();

    QString message;
    bool openError = false;
    try {
        LoadWorkbook(sheet, path);
        ADD_FAILURE() << "no error for " << test.Name;
    } catch (const EFOpenError& error) {
        openError = true;
        message = error.Message();
    } catch (const EvtnError& error) {
        message = error.Message();
    }

    EXPECT_EQ(openError, test.OpenError) << message.toStdString();
    const QString prefix = test.OpenError ? QStringLiteral("Cannot open file \"%1\". ").arg(path)
                                          : QStringLiteral("Cannot load file \"%1\". ").arg(path);
    // The message must start with the path quoted after the prefix, and the reason may follow
    // anywhere after it.
    EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(test.Reason))) << message.toStdString();

    // A failed load still empties the sheet, removes the earlier edit and its undo, and ends the
    // batch update.
    EXPECT_EQ(sheet.UsedRowCount(), 0);
    EXPECT_EQ(sheet.Cell(10, 20), "");
    EXPECT_FALSE(sheet.CanUndo());
    EXPECT_FALSE(sheet.IsUpdating());
    // The reader process is reaped and its pipe closed.
    errno = 0;
    // waitpid with -1 and WNOHANG fails with ECHILD only when this process has no child left, so
    // the reader was waited for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

// The generator turns spaces into underscores because gtest parameter names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, WorkbookImportDamagedTest, ::testing::ValuesIn(DamagedCases),
    [](const ::testing::TestParamInfo<TDamagedCase>& info) {
        std::string name = info.param.Name;
        for (char& c : name) {
            if (c == ' ')
                c = '_';
        }
        return name;
    });

} // namespace
