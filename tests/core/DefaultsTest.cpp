/*
 * Tests RegisterDefaults, which fills a property bag from the table of default settings. Missing
 * keys are added in table order, and stored values are kept but rewritten in their canonical text.
 * A stored value that does not convert stops registration with an ESettingValueError, while
 * RegisterDefaultsKeepingInvalid collects those errors and still registers the rest. The overload
 * without arguments opens the per-user store under XDG_CONFIG_HOME and writes no file. Tests that
 * touch the date stamp pin the C locale with TLocaleGuard, since the stamp text follows the
 * current locale.
 */
#include "core/Defaults.h"

#include "SettingsTestSupport.h"
#include "core/AppSettings.h"
#include "core/Errors.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Converts a UTF-8 literal so that expected names and values compare as QString.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Lists the names in entry order, so a test can check which key comes first.
QStringList NamesOf(const TvtnPropertyBag& bag)
{
    QStringList names;
    for (const auto& entry : bag.Entries())
        names << entry.first;
    return names;
}

TEST(DefaultsTest, EmptyBagReceivesEveryDefaultInTableOrder)
{
    TLocaleGuard locale(QLocale::c());
    TvtnPropertyBag bag;
    // Taken one second early because the stamp is stored only to the second and can compare below
    // an unrounded start time from the same second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    RegisterDefaults(bag);
    // The date entry takes its expected value from the bag itself because it is the current time;
    // the stamp is checked separately below.
    const std::vector<std::pair<QString, QString>> expected {
        { S("options.integrateWithExplorer"), S("-1") },
        { S("options.fileTypes.default.quoteWhen"), S("1") },
        { S("options.fileTypes.default.quoteCharacter"), S("34") },
        { S("options.fileTypes.default.appendDelimiterAtEOL"), S("0") },
        { S("options.fileTypes.default.lineEnding"), S("0") },
        { S("options.fileTypes.default.keepUnchangedRows"), S("0") },
        { S("options.fileTypes"), S("Comma delimited\r\nTab delimited\r\nPipe delimited\r\nSemicolon delimited") },
        { S("options.fileTypes.extension.0"), S("csv") },
        { S("options.fileTypes.delimiter.0"), S(",") },
        { S("options.fileTypes.extension.1"), S("txt; tab; tsv") },
        { S("options.fileTypes.delimiter.1"), S("\t") },
        { S("options.fileTypes.extension.2"), S("txt; psv") },
        { S("options.fileTypes.delimiter.2"), S("|") },
        { S("options.fileTypes.extension.3"), S("csv") },
        { S("options.fileTypes.delimiter.3"), S(";") },
        { S("options.appUpdate"), S("2") },
        { S("options.promptBeforeUpdating"), S("-1") },
        { S("lastAppUpdateCheckDate"), bag.Value(S("lastAppUpdateCheckDate")) },
        { S("fileExplorer.isVisible"), S("0") },
    };
    // Comparing the whole entry list checks the values, the table order and that no other entry
    // was added.
    EXPECT_EQ(bag.Entries(), expected);
    // The date stamp is "now", written in the locale's format to the second.
    const QDateTime stamp = bag.GetDateTime(SKeyLastAppUpdateCheckDate, QDateTime());
    EXPECT_TRUE(stamp >= before && stamp <= QDateTime::currentDateTime())
        << qPrintable(bag.Value(S("lastAppUpdateCheckDate")));
}

TEST(DefaultsTest, ExistingValuesAreKeptInTheirCanonicalText)
{
    TLocaleGuard locale(QLocale::c());
    TvtnPropertyBag bag;
    bag.SetString(S("mainform.width"), S("1024")); // not registered: untouched, stays first
    // Upper-case name: matching ignores case, so the default updates this entry and its spelling
    // stays, as index 1 shows below.
    bag.SetString(S("OPTIONS.INTEGRATEWITHEXPLORER"), S("False"));
    bag.SetString(S("options.promptBeforeUpdating"), S("True"));
    bag.SetString(S("options.appUpdate"), S("$4"));
    // A custom names list with a single entry, kept exactly as written.
    bag.SetString(S("options.fileTypes"), S("Mine\r\n"));
    // A two-character delimiter is kept, since string settings are not converted.
    bag.SetString(S("options.fileTypes.delimiter.0"), S("ab"));
    bag.SetString(S("lastAppUpdateCheckDate"), S("5 Mar 2024 14:07:09"));
    RegisterDefaults(bag);

    EXPECT_EQ(NamesOf(bag).first(), S("mainform.width"));
    EXPECT_EQ(bag.Value(S("mainform.width")), S("1024"));
    EXPECT_EQ(bag.Names(1), S("OPTIONS.INTEGRATEWITHEXPLORER"));
    // Boolean texts come back in canonical form, with False as 0 and True as -1, and the
    // hexadecimal $4 becomes 4.
    EXPECT_EQ(bag.Value(SKeyIntegrateWithExplorer), S("0"));
    EXPECT_EQ(bag.Value(SKeyPromptBeforeUpdating), S("-1"));
    EXPECT_EQ(bag.Value(SKeyAppUpdate), S("4"));
    EXPECT_EQ(bag.Value(SKeyFileTypes), S("Mine\r\n"));
    EXPECT_EQ(bag.Value(FileTypeDelimiterKey(0)), S("ab"));
    EXPECT_EQ(bag.Value(SKeyLastAppUpdateCheckDate), S("5 Mar 2024 14:07:09"));
    // Deleted per-index keys come back; they are ignored while the names list is shorter.
    EXPECT_EQ(bag.Value(FileTypeExtensionKey(3)), S("csv"));
    // Twenty entries: the nineteen table entries plus the unregistered mainform.width.
    EXPECT_EQ(bag.Count(), 20);
}

TEST(DefaultsTest, UnreadableDateIsReplacedByNow)
{
    TLocaleGuard locale(QLocale::c());
    TvtnPropertyBag bag;
    bag.SetString(SKeyLastAppUpdateCheckDate, S("not a date"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Text that does not parse as a date in the current locale raises no error; registration
    // writes the current time in its place.
    RegisterDefaults(bag);
    const QDateTime stamp = bag.GetDateTime(SKeyLastAppUpdateCheckDate, QDateTime());
    EXPECT_TRUE(stamp >= before && stamp <= QDateTime::currentDateTime());
}

TEST(DefaultsTest, StoredTextThatDoesNotConvertStopsRegistration)
{
    // The ' 2' case shows that a leading space is not trimmed before integer conversion.
    const struct
    {
        const char* Key;
        const char* Text;
        const char* Message;
    } cases[] = {
        { "options.integrateWithExplorer", "yes",
            "'yes' is not a valid boolean value (setting \"options.integrateWithExplorer\" in \"/x/app.config\")" },
        { "options.fileTypes.default.quoteWhen", "one",
            "'one' is not a valid integer value (setting \"options.fileTypes.default.quoteWhen\" in "
            "\"/x/app.config\")" },
        { "options.appUpdate", " 2",
            "' 2' is not a valid integer value (setting \"options.appUpdate\" in \"/x/app.config\")" },
    };
    for (const auto& c : cases) {
        // A fresh settings object for each case, so its bag holds only the one bad value; the file
        // name of the settings appears in the message.
        TvtnAppSettings settings(S("/x/app.config"));
        settings.Bag().SetString(S(c.Key), S(c.Text));
        try {
            RegisterDefaults(settings.Bag());
            ADD_FAILURE() << c.Key;
        } catch (const ESettingValueError& e) {
            EXPECT_EQ(e.Message(), S(c.Message));
            EXPECT_EQ(e.Key(), S(c.Key));
        }
    }
}

TEST(DefaultsTest, KeepingInvalidValuesRegistersTheRestAndNamesEachBadOne)
{
    TLocaleGuard locale(QLocale::c());
    TvtnPropertyBag bag;
    bag.SetString(SKeyAppUpdate, S("weekly"));
    bag.SetString(SKeyIntegrateWithExplorer, S("yes"));
    // Returns the errors instead of throwing, and the bad values stay in the bag as written.
    const std::vector<ESettingValueError> errors = RegisterDefaultsKeepingInvalid(bag);
    ASSERT_EQ(errors.size(), 2u);
    // In the order of the defaults table, not of the bag.
    EXPECT_EQ(errors[0].Key(), QString(SKeyIntegrateWithExplorer));
    EXPECT_EQ(errors[1].Key(), QString(SKeyAppUpdate));
    EXPECT_EQ(bag.Value(SKeyAppUpdate), S("weekly"));
    EXPECT_EQ(bag.Value(SKeyIntegrateWithExplorer), S("yes"));

    // Every other default is there, as a full registration of an empty bag gives it.
    TvtnPropertyBag reference;
    RegisterDefaults(reference);
    for (const auto& [name, value] : reference.Entries()) {
        // Skipped because the two bad keys keep their stored text and the date stamp differs
        // between the two registrations.
        if (name == QString(SKeyAppUpdate) || name == QString(SKeyIntegrateWithExplorer)
            || name == QString(SKeyLastAppUpdateCheckDate))
            continue;
        EXPECT_EQ(bag.Value(name), value) << qPrintable(name);
    }
    // A bag already holding every default registers again without errors, so each default text
    // converts back.
    EXPECT_TRUE(RegisterDefaultsKeepingInvalid(reference).empty());
}

TEST(DefaultsTest, BuiltInFileTypesMatchTheRegisteredNames)
{
    QStringList names;
    // Joining with CRLF reproduces the format of the stored names list.
    for (const TvtnBuiltInFileType& type : BuiltInFileTypes)
        names << type.Name;
    EXPECT_EQ(names.join(S("\r\n")), QString(DefaultFileTypeNames));
}

TEST(DefaultsTest, RegisterDefaultsOpensThePerUserStoreWithoutSaving)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points XDG_CONFIG_HOME at the temporary directory, so the per-user store resolves inside it
    // for this test.
    TEnvironmentGuard config("XDG_CONFIG_HOME", dir.path().toUtf8());
    // Reset before and after, so the shared AppSettings instance is created under the temporary
    // directory and is not left behind for other tests.
    ResetAppSettings();
    RegisterDefaults();
    TvtnAppSettings& settings = AppSettings();
    EXPECT_TRUE(settings.FileName().startsWith(dir.path() + S("/Veltrane/Tabulon CSV/")))
        << qPrintable(settings.FileName());
    EXPECT_EQ(settings.Bag().GetInteger(SKeyAppUpdate, 0), 2);
    // Registration fills the bag in memory only; the settings file does not exist afterwards.
    EXPECT_FALSE(QFileInfo::exists(settings.FileName()));
    ResetAppSettings();
}

} // namespace
