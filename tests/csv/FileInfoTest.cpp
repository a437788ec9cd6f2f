/*
 * Checks TvtnFileInfo, which holds one document's file name, delimiter, file-type index and state
 * flags, and reads its quoting and line-ending values from the application settings. The fixture
 * creates a settings file in a temporary folder and registers the defaults, which include four
 * built-in file types. It then attaches a counting observer to a fresh shared TvtnFileInfo. Most
 * tests check both the resulting state and how many notifications the observer received. Values
 * taken from the bag are looked up at each call, so tests change the bag and read again without
 * building a new object.
 */
#include "csv/FileInfo.h"

#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Counts notifications and remembers what the last one passed.
class TCountingObserver : public IObserver
{
public:
    // Runs once per notification, on whichever thread sends it; records the owner passed and
    // counts the call.
    void Update(IInterface* owner) override
    {
        LastOwner = owner;
        ++Count;
    }
    // Atomic because one test notifies from a worker thread while the main thread may read the
    // count.
    std::atomic<int> Count { 0 };
    IInterface* LastOwner = nullptr;
};

// The application settings in a temporary file with the four built-in file types:
// 0 comma (csv), 1 tab (txt, tab, tsv), 2 pipe (txt, psv), 3 semicolon (csv).
class FileInfoTest : public ::testing::Test
{
protected:
    // By the time this runs, FSettings has already been initialised from the temporary folder,
    // because member initialisers run before SetUp.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Registers the defaults before FInfo exists, so the file types and settings it reads are
        // already in place.
        RegisterDefaults(Bag());
        FInfo = std::make_shared<TvtnFileInfo>();
        // Attaching notifies at once (see AttachNotifiesTheNewObserverAtOnce), so the count is
        // cleared afterwards and each test starts from zero.
        FInfo->Subject().Attach(&FObserver);
        FObserver.Count = 0;
    }
    void TearDown() override
    {
        // FInfo is null when an assertion in SetUp stopped it before the object was made, so there
        // is nothing to detach.
        if (FInfo)
            FInfo->Subject().Detach(&FObserver);
        // Drops the global settings set up by the FSettings initialiser, so the next test builds
        // them anew from its own temporary folder.
        ResetAppSettings();
    }
    TvtnPropertyBag& Bag() { return FSettings.Bag(); }

    QTemporaryDir FDir;
    // Must be declared after FDir: members initialise in declaration order, and the path is taken
    // from the folder.
    TvtnAppSettings& FSettings = InitAppSettingsFromFile(FDir.filePath(QStringLiteral("settings.config")));
    std::shared_ptr<TvtnFileInfo> FInfo;
    TCountingObserver FObserver;
};

// A default-constructed object has no name and counts as new. Its delimiter stays NUL until a name
// or file type sets one, and without statistics it uses CRLF line endings.
TEST_F(FileInfoTest, StartsAsAnUnnamedNewDocument)
{
    const TvtnFileInfo info;
    EXPECT_EQ(info.FileName(), "");
    EXPECT_FALSE(info.Modified());
    EXPECT_FALSE(info.IsLoading());
    EXPECT_TRUE(info.IsNew());
    EXPECT_FALSE(info.IsSaving());
    EXPECT_EQ(info.FileTypeIndex(), 0);
    EXPECT_EQ(info.Delimiter(), '\0');
    EXPECT_EQ(info.LineEnding(), "\r\n");
    EXPECT_EQ(info.FileExt(), "");
    EXPECT_EQ(info.DisplayName(), "");
}

TEST_F(FileInfoTest, FileExtDisplayNameAndSaveInPlace)
{
    // In these cases FileExt runs from the last period after the last '/' to the end and keeps the
    // period, so "/home/ann.b/data" has none while ".hidden" is all extension. DisplayName is the
    // text after the last '/'. CanSaveInPlace is false only for .xls in any letter case.
    const struct
    {
        const char* FileName;
        const char* Ext;
        const char* DisplayName;
        bool CanSaveInPlace;
    } cases[] = {
        { "/home/ann/data.csv", ".csv", "data.csv", true }, { "/home/ann/DATA.XLS", ".XLS", "DATA.XLS", false },
        { "/home/ann/DATA.xls", ".xls", "DATA.xls", false }, { "/home/ann/DATA.Xls", ".Xls", "DATA.Xls", false },
        { "/home/ann/data.xlsx", ".xlsx", "data.xlsx", true },
        { "/home/ann/archive.tar.gz", ".gz", "archive.tar.gz", true },
        { "/home/ann.b/data", "", "data", true }, // a period in a folder name is no extension
        { "/home/ann/folder.xls/data", "", "data", true }, { "/home/ann/ends.", ".", "ends.", true },
        { "/home/ann/.hidden", ".hidden", ".hidden", true }, { "Untitled1", "", "Untitled1", true },
        { "list.csv", ".csv", "list.csv", true }, { "/home/ann/", "", "", true },
        { "C:\\data\\list.csv", ".csv", "C:\\data\\list.csv", true }, // only '/' separates folders
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FileName);
        FInfo->SetFileName(QString::fromUtf8(c.FileName));
        // Clears the flag left set by the previous case, so DisplayName is first read without the
        // trailing '*'.
        FInfo->SetModified(false);
        EXPECT_EQ(FInfo->FileExt(), c.Ext);
        EXPECT_EQ(FInfo->DisplayName(), c.DisplayName);
        EXPECT_EQ(FInfo->CanSaveInPlace(), c.CanSaveInPlace);
        FInfo->SetModified(true);
        EXPECT_EQ(FInfo->DisplayName(), QString::fromUtf8(c.DisplayName) + u'*');
    }
}

TEST_F(FileInfoTest, SetFileNameTakesTheDelimiterOfTheExtension)
{
    // The delimiter comes from the first file type whose extensions match the name. For example,
    // .txt is listed by both tab and pipe, so it gets tab, and an unknown or missing extension
    // falls back to comma. The type index is not touched, and each call notifies exactly once.
    const struct
    {
        const char* FileName;
        char Delimiter;
    } cases[] = {
        { "/d/a.csv", ',' },
        { "/d/a.txt", '\t' },
        { "/d/a.TSV", '\t' },
        { "/d/a.psv", '|' },
        { "/d/a.xyz", ',' },
        { "/d/a", ',' },
    };
    // With index 2 (pipe) selected, a delimiter taken from the name can be told apart from the one
    // the type would give.
    FInfo->SetFileTypeIndex(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FileName);
        FObserver.Count = 0;
        FInfo->SetFileName(QString::fromUtf8(c.FileName));
        EXPECT_EQ(FInfo->FileName(), c.FileName);
        EXPECT_EQ(FInfo->Delimiter(), c.Delimiter);
        EXPECT_EQ(FInfo->FileTypeIndex(), 2); // unchanged
        EXPECT_EQ(FObserver.Count, 1);
    }
}

// The name is compared exactly, case included. Re-setting the same name keeps a delimiter chosen
// by hand and sends nothing, while "/d/A.txt" counts as new and takes tab again.
TEST_F(FileInfoTest, SetFileNameWithTheSameNameDoesNothing)
{
    FInfo->SetFileName(QStringLiteral("/d/a.txt"));
    FInfo->SetDelimiter(';');
    FObserver.Count = 0;
    FInfo->SetFileName(QStringLiteral("/d/a.txt"));
    EXPECT_EQ(FInfo->Delimiter(), ';');
    EXPECT_EQ(FObserver.Count, 0);
    // Letter case counts.
    FInfo->SetFileName(QStringLiteral("/d/A.txt"));
    EXPECT_EQ(FInfo->Delimiter(), '\t');
    EXPECT_EQ(FObserver.Count, 1);
}

// Whichever call comes last decides the delimiter: the index set after the .txt name replaces tab
// with type 2's pipe.
TEST_F(FileInfoTest, SaveAsUnderATxtNameThenChoosingAFilter)
{
    FInfo->SetFileName(QStringLiteral("/d/out.txt"));
    EXPECT_EQ(FInfo->Delimiter(), '\t');
    FInfo->SetFileTypeIndex(2);
    EXPECT_EQ(FInfo->FileTypeIndex(), 2);
    EXPECT_EQ(FInfo->Delimiter(), '|');
}

TEST_F(FileInfoTest, SetFileTypeIndexKeepsTheIndexValidAndAlwaysNotifiesTwice)
{
    // An index below zero or not below the type count (4 here) becomes 0, which gives comma. Every
    // call sends two notifications, even when index and delimiter stay the same, as in the cases
    // for 0 and for 1000 when the index is already 0.
    const struct
    {
        int Index;
        int Expected;
        char Delimiter;
    } cases[] = {
        { 3, 3, ';' }, { 1, 1, '\t' }, { 4, 0, ',' }, // equal to the number of types
        { -1, 0, ',' }, { 1000, 0, ',' }, { 0, 0, ',' }, // nothing changes: still two notifications
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        FObserver.Count = 0;
        FInfo->SetFileTypeIndex(c.Index);
        EXPECT_EQ(FInfo->FileTypeIndex(), c.Expected);
        EXPECT_EQ(FInfo->Delimiter(), c.Delimiter);
        EXPECT_EQ(FObserver.Count, 2);
    }
}

// ApplyFileType reads the current type's delimiter from the bag again, so the '#' written for type
// 1 replaces tab, with one notification.
TEST_F(FileInfoTest, ApplyFileTypeReadsTheCurrentSettings)
{
    FInfo->SetFileTypeIndex(1);
    Bag().SetChar(FileTypeDelimiterKey(1), '#');
    FObserver.Count = 0;
    FInfo->ApplyFileType();
    EXPECT_EQ(FInfo->Delimiter(), '#');
    EXPECT_EQ(FObserver.Count, 1);
}

// With no type names the list is empty, so looking up type 0 raises the list's own index error.
// Clamping in SetFileTypeIndex cannot help, since index 0 is missing too.
TEST_F(FileInfoTest, ApplyFileTypeWithoutFileTypesRaisesTheListError)
{
    Bag().SetString(SKeyFileTypes, QString());
    try {
        FInfo->ApplyFileType();
        ADD_FAILURE() << "no error";
    } catch (const EvtnArrayError& e) {
        EXPECT_EQ(e.Message(), "Index is out of bounds (TvtnObjectList.olGetItem index: 0)");
    }
    // SetFileTypeIndex cannot make the index valid either.
    EXPECT_THROW(FInfo->SetFileTypeIndex(0), EvtnArrayError);
}

TEST_F(FileInfoTest, SettersNotifyOnlyOnChange)
{
    // For each flag: setting its current value sends nothing, each real change sends one
    // notification, and a repeat of the new value sends none. A full round therefore ends at two.
    const struct
    {
        const char* Name;
        std::function<void(bool)> Set;
        std::function<bool()> Get;
        bool Initial;
    } flags[] = {
        { "Modified", [&](bool v) { FInfo->SetModified(v); }, [&] { return FInfo->Modified(); }, false },
        { "IsLoading", [&](bool v) { FInfo->SetIsLoading(v); }, [&] { return FInfo->IsLoading(); }, false },
        { "IsNew", [&](bool v) { FInfo->SetIsNew(v); }, [&] { return FInfo->IsNew(); }, true },
        { "IsSaving", [&](bool v) { FInfo->SetIsSaving(v); }, [&] { return FInfo->IsSaving(); }, false },
    };
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.Name);
        FObserver.Count = 0;
        flag.Set(flag.Initial);
        EXPECT_EQ(FObserver.Count, 0);
        flag.Set(!flag.Initial);
        EXPECT_EQ(flag.Get(), !flag.Initial);
        EXPECT_EQ(FObserver.Count, 1);
        flag.Set(!flag.Initial);
        EXPECT_EQ(FObserver.Count, 1);
        flag.Set(flag.Initial);
        EXPECT_EQ(flag.Get(), flag.Initial);
        EXPECT_EQ(FObserver.Count, 2);
    }

    FObserver.Count = 0;
    // NUL is the starting delimiter, so setting it is no change.
    FInfo->SetDelimiter('\0');
    EXPECT_EQ(FObserver.Count, 0);
    FInfo->SetDelimiter('\t');
    FInfo->SetDelimiter('\t');
    EXPECT_EQ(FInfo->Delimiter(), '\t');
    EXPECT_EQ(FObserver.Count, 1);
    // A byte above 0x7F is stored and returned unchanged, and counts as a change from tab.
    FInfo->SetDelimiter(static_cast<char>(0xE9));
    EXPECT_EQ(FInfo->Delimiter(), static_cast<char>(0xE9));
    EXPECT_EQ(FObserver.Count, 2);
}

TEST_F(FileInfoTest, ObserversReceiveTheFileInfoItself)
{
    // The owner handed to observers is the TvtnFileInfo itself, reachable through IFileInfo and
    // IObjectAccess, and GetObject returns its address.
    FInfo->SetModified(true);
    ASSERT_NE(FObserver.LastOwner, nullptr);
    auto* asFileInfo = dynamic_cast<IFileInfo*>(FObserver.LastOwner);
    EXPECT_EQ(asFileInfo, static_cast<IFileInfo*>(FInfo.get()));
    auto* asObjectAccess = dynamic_cast<IObjectAccess*>(FObserver.LastOwner);
    ASSERT_NE(asObjectAccess, nullptr);
    EXPECT_EQ(asObjectAccess->GetObject(), static_cast<void*>(FInfo.get()));

    // Through the shared interface reference the identity is the same object.
    const std::shared_ptr<IFileInfo> shared = FInfo;
    EXPECT_EQ(dynamic_cast<IObjectAccess&>(*shared).GetObject(), FInfo->GetObject());
    // shared_from_this works here only because SetUp created FInfo with make_shared.
    EXPECT_EQ(FInfo->shared_from_this(), FInfo);
}

TEST_F(FileInfoTest, AttachNotifiesTheNewObserverAtOnce)
{
    // Attaching a second observer notifies every attached observer, the earlier one included, so
    // both counts become 1.
    TCountingObserver second;
    FInfo->Subject().Attach(&second);
    EXPECT_EQ(second.Count, 1);
    EXPECT_EQ(FObserver.Count, 1);
    FInfo->Subject().Detach(&second);
}

TEST_F(FileInfoTest, QuotingValuesFollowTheSettingsAtEveryCall)
{
    // Without overrides the defaults are quote 34, QuoteWhen 1 and no delimiter at line end.
    // Changes to the bag show at the next call, and a missing key reads as its default.
    EXPECT_EQ(FInfo->QuoteChar(), 34);
    EXPECT_EQ(FInfo->QuoteWhen(), 1);
    EXPECT_FALSE(FInfo->AppendDelimiterAtEOL());

    Bag().SetInteger(SKeyQuoteCharacter, 39);
    Bag().SetInteger(SKeyQuoteWhen, 3);
    Bag().SetBool(SKeyAppendDelimiterAtEOL, true);
    EXPECT_EQ(FInfo->QuoteChar(), 39);
    EXPECT_EQ(FInfo->QuoteWhen(), 3);
    EXPECT_TRUE(FInfo->AppendDelimiterAtEOL());

    // Missing keys read as their defaults.
    Bag().Clear();
    EXPECT_EQ(FInfo->QuoteChar(), 34);
    EXPECT_EQ(FInfo->QuoteWhen(), 1);
    EXPECT_FALSE(FInfo->AppendDelimiterAtEOL());

    Bag().SetString(SKeyQuoteWhen, QStringLiteral("often"));
    // Text that is not a number raises EConvertError when read. Its message quotes the bad value
    // and names the setting key.
    try {
        FInfo->QuoteWhen();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        // The message names the setting, so the user can find and repair it.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("'often' is not a valid integer value (setting \"")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromLatin1(SKeyQuoteWhen))) << e.Message().toStdString();
    }
}

TEST_F(FileInfoTest, FlagsSetOnAWorkerThreadNotifyOnThatThread)
{
    // Each of the four flag changes notifies on the worker thread while the main thread keeps
    // reading DisplayName.
    std::thread worker([&] {
        FInfo->SetIsLoading(true);
        FInfo->SetIsLoading(false);
        FInfo->SetIsSaving(true);
        FInfo->SetIsSaving(false);
    });
    // The main thread reads meanwhile, as the main window does.
    for (int i = 0; i < 1000; ++i)
        (void)FInfo->DisplayName();
    // Joining before the checks ensures all four notifications have arrived.
    worker.join();
    EXPECT_EQ(FObserver.Count, 4);
    EXPECT_FALSE(FInfo->IsLoading());
    EXPECT_FALSE(FInfo->IsSaving());
}

} // namespace

TEST_F(FileInfoTest, LineEndingFollowsTheSetting)
{
    // Setting 0 always gives CRLF and 1 always LF. Setting 2 takes the file's first line ending
    // from the statistics, and falls back to CRLF for a new document or a file without a line
    // break. Unknown values such as 7 give CRLF.
    TvtnFileStatistics unix;
    unix.FirstLineEnding = "\n";
    TvtnFileStatistics none;
    const struct
    {
        int Setting;
        const TvtnFileStatistics* Statistics; // null: a new document
        const char* Expected;
    } cases[] = {
        { 0, &unix, "\r\n" }, { 1, nullptr, "\n" }, { 1, &unix, "\n" }, { 2, &unix, "\n" },
        { 2, &none, "\r\n" }, // a file without a line break
        { 2, nullptr, "\r\n" }, { 7, &unix, "\r\n" }, // an unknown value: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        Bag().SetInteger(SKeyLineEnding, c.Setting);
        // A fresh object per case, so statistics from an earlier case cannot carry over.
        TvtnFileInfo info;
        if (c.Statistics != nullptr)
            info.SetStatistics(*c.Statistics);
        EXPECT_EQ(info.LineEnding(), c.Expected);
    }
    // The setting is read at every call.
    FInfo->SetStatistics(unix);
    Bag().SetInteger(SKeyLineEnding, 2);
    EXPECT_EQ(FInfo->LineEnding(), "\n");
    Bag().SetInteger(SKeyLineEnding, 0);
    EXPECT_EQ(FInfo->LineEnding(), "\r\n");
}

TEST_F(FileInfoTest, SourceMembersNotifyWhereTheViewShowsThem)
{
    // Text format and statistics notify when they change, and setting an equal text format sends
    // nothing. The forced encoding and the source identity are stored without any notification, so
    // the count stays at 2.
    EXPECT_EQ(FInfo->TextFormat(), TvtnTextFormat {});
    EXPECT_FALSE(FInfo->KeepUnchangedRows());
    Bag().SetBool(SKeyKeepUnchangedRows, true);
    EXPECT_TRUE(FInfo->KeepUnchangedRows());

    FInfo->SetTextFormat({ TTextEncoding::Utf16BE, true });
    EXPECT_EQ(FObserver.Count, 1);
    FInfo->SetTextFormat({ TTextEncoding::Utf16BE, true }); // unchanged: no notification
    EXPECT_EQ(FObserver.Count, 1);
    TvtnFileStatistics statistics;
    statistics.Valid = true;
    statistics.Rows = 3;
    FInfo->SetStatistics(statistics);
    EXPECT_EQ(FObserver.Count, 2);
    EXPECT_EQ(FInfo->Statistics(), statistics);

    // The forced encoding and the source identity are the workers' business, not the view's.
    FInfo->SetForcedEncoding(TTextEncoding::Latin1);
    EXPECT_EQ(FInfo->ForcedEncoding(), TTextEncoding::Latin1);
    TvtnSourceIdentity identity;
    identity.Valid = true;
    identity.Size = 10;
    FInfo->SetSourceIdentity(identity);
    EXPECT_EQ(FInfo->SourceIdentity(), identity);
    EXPECT_EQ(FObserver.Count, 2);
}
