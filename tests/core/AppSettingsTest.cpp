/*
 * Exercises the settings store through GoogleTest. Each test builds a TvtnAppSettings on a file
 * inside a per-test temporary folder, fills or loads its property bag, and checks the exact bytes
 * written and what a fresh instance reads back. Further tests cover malformed, truncated and
 * deeply nested XML, and the renaming aside of an unusable file before the next save. The rest
 * check the file modes a save leaves, the errors a failing save throws, and how InitAppSettings,
 * InitAppSettingsFromFile and AppSettings choose the process-wide instance. The fixture resets
 * that global instance before and after each test, so no test sees another's store.
 */
#include "core/AppSettings.h"

#include "SettingsTestSupport.h"
#include "core/Errors.h"
#include "core/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes UTF-8 so that the escaped multi-byte sequences in the test literals become single
// characters rather than one character per byte.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened yields a fixed placeholder instead of an empty array, so a
    // comparison with an expected empty file still fails visibly.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

void WriteAll(const QString& fileName, const QByteArray& data)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(data), data.size());
}

// What a fresh settings object reads from the file.
std::vector<std::pair<QString, QString>> Reload(const QString& fileName)
{
    TvtnAppSettings settings(fileName);
    settings.Load();
    // Entries keep bag order, so comparisons with this result check the order of keys as well as
    // their values.
    return settings.Bag().Entries();
}

// A single supplementary private-use character; the cases built from it must round-trip unchanged
// however the store escapes text.
const QString MarkerChar = QString::fromUcs4(U"\U000F0000");

class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Clears the process-wide instance so that InitAppSettings and AppSettings behave as in a
        // fresh process; the next-to-executable test depends on this.
        ResetAppSettings();
    }
    // Resets again so a global instance made by one test, possibly pointing into this temporary
    // folder, does not outlive it.
    void TearDown() override { ResetAppSettings(); }

    QString Path(const char* name) const { return FDir.filePath(S(name)); }

    QStringList FolderEntries() const
    {
        // Hidden entries are included so that any file a save leaves behind shows up in the
        // listings the tests compare.
        return QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Removed with all its contents when the fixture is destroyed, which is why tests that lock
    // folders restore their modes first.
    QTemporaryDir FDir;
};

TEST_F(AppSettingsTest, SavedFileHasTheExactBytes)
{
    TvtnAppSettings settings(Path("app.config"));
    TvtnPropertyBag& bag = settings.Bag();
    bag.SetInteger(S("options.appUpdate"), 2);
    bag.SetString(S("search.findWhat"), S("a&b<c>d'e\"f&amp;"));
    bag.SetString(S("list"), S("x\r\ny\tz\n"));
    bag.SetString(S("caf\xC3\xA9"), S("\xE4\xB8\xAD"));
    bag.SetChar(S("control"), 1);
    settings.Save();
    // A byte-order mark, CRLF line ends and two-space indentation; the five XML specials escaped,
    // with an already escaped &amp; escaped again; CR, LF and tab left raw inside the value;
    // non-ASCII as UTF-8; and the control character 1 written in the store's escaped form, not as
    // a raw byte.
    const QByteArray expected(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<configuration>\r\n"
        "  <settings>\r\n"
        "    <add name=\"options.appUpdate\" value=\"2\"/>\r\n"
        "    <add name=\"search.findWhat\" value=\"a&amp;b&lt;c&gt;d&apos;e&quot;f&amp;amp;\"/>\r\n"
        "    <add name=\"list\" value=\"x\r\ny\tz\n\"/>\r\n"
        "    <add name=\"caf\xC3\xA9\" value=\"\xE4\xB8\xAD\"/>\r\n"
        "    <add name=\"control\" value=\"\xF3\xB0\x80\x80"
        "0001\"/>\r\n"
        "  </settings>\r\n"
        "</configuration>\r\n");
    EXPECT_EQ(settings.ToXml(), expected);
    EXPECT_EQ(ReadAll(settings.FileName()), expected);
    // A fresh instance must read back the same pairs in the same order, so the escapes above are
    // undone exactly.
    EXPECT_EQ(Reload(settings.FileName()), bag.Entries());
}

TEST_F(AppSettingsTest, EmptyBagWritesAnEmptySettingsElement)
{
    TvtnAppSettings settings(Path("empty.config"));
    settings.Save();
    // Even with no entries the full document skeleton is written, with nothing between the opening
    // and closing settings tags.
    EXPECT_EQ(ReadAll(settings.FileName()),
        QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<configuration>\r\n  <settings>\r\n"
                   "  </settings>\r\n</configuration>\r\n"));
    TvtnAppSettings reread(settings.FileName());
    // An empty settings element is a valid document, so the load reports success rather than the
    // failure that malformed input gives.
    EXPECT_TRUE(reread.LoadFromXml(ReadAll(settings.FileName())));
    EXPECT_EQ(reread.Bag().Count(), 0);
}

TEST_F(AppSettingsTest, AllDelimiterCodesSurviveSaveAndLoad)
{
    TvtnAppSettings settings(Path("codes.config"));
    // Every byte value from 0 to 255, including control bytes that XML 1.0 cannot carry even as
    // character references.
    for (int code = 0; code < 256; ++code)
        settings.Bag().SetChar(
            S("options.fileTypes.delimiter.") + QString::number(code), static_cast<unsigned char>(code));
    settings.Save();

    // The file is XML 1.0: none of the forbidden control bytes appear in it.
    const QByteArray bytes = ReadAll(settings.FileName());
    // Tab, LF and CR may appear raw because they are legal in XML; every other byte below 0x20
    // must have gone through the store's escape.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_FALSE(u < 0x20 && u != '\t' && u != '\n' && u != '\r') << int(u);
    }
    TvtnAppSettings reread(settings.FileName());
    reread.Load();
    ASSERT_EQ(reread.Bag().Count(), 256);
    for (int code = 0; code < 256; ++code) {
        // The default 0xFF ^ code never equals code (for code 0 it is 255, for 65 it is 190), so a
        // key that failed to load cannot pass by returning its default.
        EXPECT_EQ(reread.Bag().GetChar(S("options.fileTypes.delimiter.") + QString::number(code), 0xFF ^ code), code)
            << code;
    }
}

TEST_F(AppSettingsTest, TextsSurviveSaveAndLoad)
{
    // Mixes line breaks, surrounding spaces, XML syntax, text that looks like references, 4-byte
    // UTF-8, the escape marker in awkward positions, lone surrogates, noncharacters and C0/C1
    // controls.
    const QString cases[] = {
        S("\t"),
        S("Comma delimited\r\nTab delimited\r\nPipe delimited\r\nSemicolon delimited"),
        S("cr\ronly\nlf\r\n\r\n"),
        S("  leading and trailing spaces  "),
        S("&amp; <tag attr='1'> \"quoted\" ]]>"),
        S("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xE2\x82\xAC"),
        S("&#9; &#x41; &lt;"),
        // The private escape's own marker, alone, doubled, followed by hex digits, at the end.
        MarkerChar,
        MarkerChar + MarkerChar,
        MarkerChar + S("0041"),
        S("x") + MarkerChar + S("00"),
        MarkerChar + MarkerChar + S("001F") + MarkerChar,
        // Other private-use characters and the characters XML cannot carry at all.
        QString::fromUcs4(U"\uE000\uF8FF\U000F0001\U0010FFFD"),
        QString(QChar(0xFFFE)) + QChar(0xFFFF),
        QString(QChar(0xD800)) + S("lone high, lone low") + QChar(0xDC00),
        QString(QChar(0xDB80)) + MarkerChar, // a lone half of the marker before the marker
        QString(QChar(0)) + S("nul\x01\x0B\x0C\x1F") + QChar(0x7F) + QChar(0x85),
    };
    TvtnAppSettings settings(Path("texts.config"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        settings.Bag().SetString(S("value.") + QString::number(i), cases[i]);
        // Each text is also used inside a key, so names go through the same escaping on save and
        // unescaping on load as values.
        settings.Bag().SetString(cases[i] + S(".name"), S("v"));
    }
    settings.Save();
    EXPECT_EQ(Reload(settings.FileName()), settings.Bag().Entries());
}

TEST_F(AppSettingsTest, ReaderAcceptsAnyRootAndIgnoresLetterCase)
{
    TvtnAppSettings settings(Path("x.config"));
    EXPECT_TRUE(settings.LoadFromXml("<?xml version=\"1.0\"?>\n<Root><other><add name=\"no\" value=\"1\"/></other>"
                                     "<SETTINGS><comment/><Add name=\"a\" VALUE=\"1\"/><!-- c --><ADD value=\"only\"/>"
                                     "<add name=\"b\"/><skip name=\"c\" value=\"3\"/></SETTINGS>"
                                     "<settings><add name=\"second\" value=\"ignored\"/></settings></Root>"));
    // Element and attribute names match in any letter case. Only the first settings element and
    // its direct add children count, so "no", "c" and "second" are dropped. A missing name gives
    // an empty name, and a missing value gives an empty value.
    std::vector<std::pair<QString, QString>> expected { { S("a"), S("1") }, { S(""), S("only") }, { S("b"), S("") } };
    EXPECT_EQ(settings.Bag().Entries(), expected);
}

TEST_F(AppSettingsTest, LaterAddsOverwriteAndEmptyValuesRemove)
{
    TvtnAppSettings settings(Path("x.config"));
    // Set before the load to show that loading merges into the existing bag rather than clearing
    // it.
    settings.Bag().SetString(S("kept"), S("before"));
    EXPECT_TRUE(
        settings.LoadFromXml("<configuration><settings><add name=\"a\" value=\"1\"/><add name=\"b\" value=\"2\"/>"
                             "<add name=\"A\" value=\"3\"/><add name=\"b\" value=\"\"/>"
                             "<add name=\"kept\" value=\"after\"/></settings></configuration>"));
    // Names match without regard to case, so "A" overwrites the value of "a", which keeps its
    // first spelling and position. The empty value removes "b", and "kept" keeps its place but
    // takes the loaded value.
    std::vector<std::pair<QString, QString>> expected { { S("kept"), S("after") }, { S("a"), S("3") } };
    EXPECT_EQ(settings.Bag().Entries(), expected);
}

TEST_F(AppSettingsTest, TabsAndLineBreaksInAttributesAreNotNormalised)
{
    TvtnAppSettings settings(Path("x.config"));
    EXPECT_TRUE(
        settings.LoadFromXml("<c><settings><add name=\"d\" value=\"\t\"/><add name=\"l\" value=\"a\r\nb\rc\nd\"/>"
                             "<add name=\"ref\" value=\"&#9;&#13;&#10;&#x41;\"/></settings></c>"));
    std::vector<std::pair<QString, QString>> expected { { S("d"), S("\t") }, { S("l"), S("a\r\nb\rc\nd") },
        { S("ref"), S("\t\r\nA") } };
    EXPECT_EQ(settings.Bag().Entries(), expected);
}

TEST_F(AppSettingsTest, InputThatIsNotASettingsDocumentLeavesTheBagUnchanged)
{
    // Each input must make LoadFromXml return false and leave the bag exactly as it was, so no
    // entry may be applied before the whole document has parsed.
    const QByteArray cases[] = {
        "",
        "not xml at all",
        "\xEF\xBB\xBF",
        "<configuration><add name=\"a\" value=\"1\"/></configuration>", // no settings element
        "<configuration><settings><add name=\"a\" value=\"1\"/></settings>", // unclosed root
        "<configuration><settings><add name=\"a\" value=\"1\"></settings></configuration>",
        "<?xml version=\"1.0\"?><!-- only a comment -->",
        QByteArray("<c><settings><add name=\"a\" value=\"1\"/></settings></c>", 20) + QByteArray(1, '\0') + "junk",
    };
    for (const QByteArray& data : cases) {
        TvtnAppSettings settings(Path("x.config"));
        settings.Bag().SetString(S("kept"), S("1"));
        EXPECT_FALSE(settings.LoadFromXml(data)) << data.constData();
        std::vector<std::pair<QString, QString>> expected { { S("kept"), S("1") } };
        EXPECT_EQ(settings.Bag().Entries(), expected) << data.constData();
    }
}

TEST_F(AppSettingsTest, EveryTruncationOfAFileLoadsAllOrNothing)
{
    TvtnAppSettings original(Path("x.config"));
    original.Bag().SetString(S("one"), S("1"));
    original.Bag().SetString(S("two"), S("a\tb"));
    original.Bag().SetChar(S("nul"), 0);
    const QByteArray full = original.ToXml();
    // Every strict prefix, from the empty one upwards, must either load all three entries or leave
    // the bag empty; a partly applied load would fail both branches.
    for (qsizetype length = 0; length < full.size(); ++length) {
        TvtnAppSettings settings(Path("x.config"));
        if (settings.LoadFromXml(full.left(length)))
            EXPECT_EQ(settings.Bag().Entries(), original.Bag().Entries()) << length;
        else
            EXPECT_EQ(settings.Bag().Count(), 0) << length;
    }
}

TEST_F(AppSettingsTest, EntitiesAreNeverExpanded)
{
    WriteAll(Path("secret.txt"), "secret");
    // Declares an external entity naming a real local file and nested internal entities. The
    // reader must neither read the file nor expand either entity, leaving each reference as
    // literal text, while the predefined &amp; is still decoded.
    const QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE configuration [\n"
                                "  <!ENTITY xxe SYSTEM \"file://"
        + QFile::encodeName(Path("secret.txt"))
        + "\">\n  <!ENTITY lol \"lol\">\n  <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n]>\n"
          "<configuration><settings><add name=\"a\" value=\"&xxe;|&lol2;|&amp;\"/></settings></configuration>";
    TvtnAppSettings settings(Path("x.config"));
    EXPECT_TRUE(settings.LoadFromXml(document));
    EXPECT_EQ(settings.Bag().Value(S("a")), S("&xxe;|&lol2;|&"));
}

TEST_F(AppSettingsTest, HostileShapesDoNotCrash)
{
    // Deep enough that a reader recursing once per nesting level could exhaust the stack; the
    // shapes may be accepted or rejected, but must not crash.
    const int depth = 200000;
    QByteArray deepElements = "<configuration><settings>";
    for (int i = 0; i < depth; ++i)
        deepElements += "<add name=\"n\" value=\"v\">";
    for (int i = 0; i < depth; ++i)
        deepElements += "</add>";
    deepElements += "</settings></configuration>";

    QByteArray deepDoctype = "<!DOCTYPE c [";
    for (int i = 0; i < depth; ++i)
        deepDoctype += "<![ INCLUDE [";
    for (int i = 0; i < depth; ++i)
        deepDoctype += "]]>";
    deepDoctype += "]><c><settings><add name=\"n\" value=\"v\"/></settings></c>";

    QByteArray unclosed = "<c><settings>";
    for (int i = 0; i < depth; ++i)
        unclosed += "<a>";

    QByteArray manyAttributes = "<c><settings><add ";
    for (int i = 0; i < 100000; ++i)
        manyAttributes += "x" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\" ";
    // The name attribute appears again at the end with another value, and the extra 100000
    // attributes come before the ones that matter.
    manyAttributes += "name=\"n\" value=\"v\" name=\"second\"/></settings></c>";

    for (const QByteArray* data : { &deepElements, &deepDoctype, &unclosed, &manyAttributes }) {
        TvtnAppSettings settings(Path("x.config"));
        // Whichever way the reader decides, a success must yield exactly the one direct entry, and
        // a failure must leave nothing.
        if (settings.LoadFromXml(*data)) {
            // Only the direct children of settings count; the first "name" attribute wins.
            std::vector<std::pair<QString, QString>> expected { { S("n"), S("v") } };
            EXPECT_EQ(settings.Bag().Entries(), expected);
        } else {
            EXPECT_EQ(settings.Bag().Count(), 0);
        }
    }
}

TEST_F(AppSettingsTest, MissingOrUnreadableFileLoadsNothing)
{
    // Load must neither throw nor fill the bag, both for a path that does not exist and for one
    // that names a folder.
    TvtnAppSettings missing(Path("missing.config"));
    missing.Load();
    EXPECT_EQ(missing.Bag().Count(), 0);

    ASSERT_TRUE(QDir(FDir.path()).mkdir(S("folder.config")));
    TvtnAppSettings folder(Path("folder.config"));
    folder.Load();
    EXPECT_EQ(folder.Bag().Count(), 0);
}

TEST_F(AppSettingsTest, FileThatIsNotXmlIsReplacedByTheNextSave)
{
    WriteAll(Path("broken.config"), "\x01\x02 garbage <<<");
    TvtnAppSettings settings(Path("broken.config"));
    settings.Load();
    EXPECT_EQ(settings.Bag().Count(), 0);
    settings.Bag().SetString(S("a"), S("1"));
    settings.Save();
    // The next save writes a complete new document whatever the old bytes were.
    EXPECT_EQ(ReadAll(settings.FileName()), settings.ToXml());
}

mode_t ModeOf(const QString& fileName)
{
    // Returns the permission bits together with the setuid, setgid and sticky bits; stat follows
    // symlinks. A failed stat returns all bits set, which no expected mode equals.
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// A file that the settings cannot use is never lost: the next save first renames it to
// "<name>.broken-YYYYMMDD-HHMMSS" and then writes a new file of the user's alone.
TEST_F(AppSettingsTest, UnusableFileIsKeptBeforeANewOneIsWritten)
{
    const QByteArray valid = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<configuration>\r\n"
                             "  <settings>\r\n    <add name=\"mru\" value=\"/home/u/a.csv\"/>\r\n  </settings>\r\n"
                             "</configuration>\r\n";
    const struct
    {
        const char* Name;
        QByteArray Content;
        mode_t Mode;
        const char* Problem;
    } cases[] = {
        { "not-xml", "\x01\x02 garbage <<<", 0644, "it is not a valid settings file" },
        { "no-settings", "<?xml version=\"1.0\"?><configuration><other/></configuration>", 0640,
            "no settings element" },
        { "cut-short", valid.left(valid.size() - 20), 0600, "it is not a valid settings file" },
        { "unreadable", valid, 0000, "Permission denied" },
    };
    // The kept copy's name is the file name plus a suffix of eight digits, a dash and six digits,
    // and nothing else.
    const QRegularExpression keptName(QStringLiteral("^app\\.config\\.broken-\\d{8}-\\d{6}$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Mode == 0000 && ::geteuid() == 0) {
            // Root reads any file; the CLI test runs this case as another user.
            continue;
        }
        ASSERT_TRUE(QDir(FDir.path()).mkdir(S(c.Name)));
        const QString folder = FDir.filePath(S(c.Name));
        const QString fileName = folder + S("/app.config");
        WriteAll(fileName, c.Content);
        // The mode is set after writing because WriteAll needs write access; 0000 makes the load
        // fail with the system's permission error.
        ASSERT_EQ(::chmod(QFile::encodeName(fileName).constData(), c.Mode), 0);

        TvtnAppSettings settings(fileName);
        settings.Load();
        EXPECT_EQ(settings.Bag().Count(), 0);
        // LoadProblem carries the reason, while LoadProblemMessage names the file in double
        // quotes.
        EXPECT_TRUE(settings.LoadProblem().contains(S(c.Problem))) << qPrintable(settings.LoadProblem());
        EXPECT_TRUE(settings.LoadProblemMessage().contains(QLatin1Char('"') + fileName + QLatin1Char('"')));
        settings.Bag().SetString(S("a"), S("1"));
        settings.Save();

        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Exactly the new file and the kept copy, with no other file left. The listing is sorted
        // by name, so the shorter "app.config" comes first.
        ASSERT_EQ(entries.size(), 2) << qPrintable(entries.join(u' '));
        EXPECT_EQ(entries[0], S("app.config"));
        EXPECT_TRUE(keptName.match(entries[1]).hasMatch()) << qPrintable(entries[1]);
        const QString kept = folder + QLatin1Char('/') + entries[1];
        EXPECT_EQ(settings.KeptBrokenFile(), kept);
        EXPECT_TRUE(settings.LoadProblemMessage().contains(QLatin1Char('"') + kept + QLatin1Char('"')));
        // The kept file is the user's file as it was, mode included.
        EXPECT_EQ(ModeOf(kept), c.Mode);
        ::chmod(QFile::encodeName(kept).constData(), 0600);
        EXPECT_EQ(ReadAll(kept), c.Content);
        EXPECT_EQ(ReadAll(fileName), settings.ToXml());
        // The rewritten file gets 0600 here whatever mode the broken file had, since the new file
        // is written fresh.
        EXPECT_EQ(ModeOf(fileName), mode_t(0600));

        // A later save has nothing more to keep.
        settings.Save();
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    }
}

TEST_F(AppSettingsTest, KeptFilesNeverReplaceEachOther)
{
    const QString fileName = Path("app.config");
    // A fresh store per round loads the broken content and saves, so up to three copies are made
    // within one second and their names must not collide.
    for (const char* content : { "first <<<", "second <<<", "third <<<" }) {
        WriteAll(fileName, content);
        TvtnAppSettings settings(fileName);
        settings.Load();
        ASSERT_FALSE(settings.LoadProblem().isEmpty());
        settings.Save();
    }
    // Within one second the names differ by a suffix; either way every text is still there.
    QList<QByteArray> kept;
    for (const QString& name : FolderEntries()) {
        if (name.startsWith(S("app.config.broken-")))
            kept.append(ReadAll(Path(name.toUtf8().constData())));
    }
    // Sorted by content because the order of the names depends on whether the suffixes differ by
    // time or by a counter.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, QList<QByteArray>({ "first <<<", "second <<<", "third <<<" }));
}

TEST_F(AppSettingsTest, FileReplacedSinceTheLoadIsNotKept)
{
    const QString fileName = Path("app.config");
    WriteAll(fileName, "broken <<<");
    TvtnAppSettings settings(fileName);
    settings.Load();
    ASSERT_FALSE(settings.LoadProblem().isEmpty());
    // Another program wrote a good file meanwhile (a new file renamed over the old one).
    TvtnAppSettings other(fileName);
    other.Bag().SetString(S("b"), S("2"));
    other.Save();
    // The store must notice that the file on disk is no longer the one it failed to load, and must
    // overwrite it without keeping a copy.
    settings.Save();
    EXPECT_TRUE(settings.KeptBrokenFile().isEmpty());
    EXPECT_EQ(FolderEntries(), QStringList({ S("app.config") }));
}

TEST_F(AppSettingsTest, EmptyOrMissingFileIsNoProblem)
{
    // A zero-byte file is treated like a missing one: nothing loads and no problem is reported.
    WriteAll(Path("empty.config"), QByteArray());
    for (const char* name : { "empty.config", "missing.config" }) {
        TvtnAppSettings settings(Path(name));
        settings.Load();
        EXPECT_TRUE(settings.LoadProblem().isEmpty()) << name;
        EXPECT_TRUE(settings.LoadProblemMessage().isEmpty()) << name;
    }
}

TEST_F(AppSettingsTest, OwnerAlwaysKeepsReadAndWriteAccess)
{
    // A mode without read or write for the owner would make every later load or save fail.
    const struct
    {
        mode_t Before;
        mode_t After;
    } cases[] = { { 0000, 0600 }, { 0400, 0600 }, { 0200, 0600 }, { 0440, 0640 }, { 0644, 0644 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Before);
        const QString fileName = Path("app.config");
        // A valid empty document, so the load reports no problem and the save does not rename
        // anything aside.
        WriteAll(fileName, TvtnAppSettings(fileName).ToXml());
        ASSERT_EQ(::chmod(QFile::encodeName(fileName).constData(), c.Before), 0);
        TvtnAppSettings settings(fileName);
        settings.Load();
        settings.Bag().SetString(S("a"), S("1"));
        settings.Save();
        EXPECT_EQ(ModeOf(fileName), c.After);
        // Clears the folder so the next case starts from a new file rather than the one this case
        // left.
        for (const QString& name : FolderEntries())
            QFile::remove(Path(name.toUtf8().constData()));
    }
}

TEST_F(AppSettingsTest, NewFileAndTheFoldersMadeForItAreTheUsersAlone)
{
    // Even with a umask that lets everybody read.
    const mode_t oldMask = ::umask(0);
    TEnvironmentGuard config("XDG_CONFIG_HOME", QFile::encodeName(FDir.path() + S("/made/config")));
    TvtnAppSettings& settings = InitAppSettings(TvtnSettingsMode::PerUser, S("Veltrane"), S("Tabulon CSV"));
    settings.Bag().SetString(S("a"), S("1"));
    settings.Save();
    ::umask(oldMask);
    // Every folder the store had to create gets 0700, including the two above the vendor and
    // product folders.
    for (const char* folder : { "/made", "/made/config", "/made/config/Veltrane", "/made/config/Veltrane/Tabulon CSV" })
        EXPECT_EQ(ModeOf(FDir.path() + S(folder)), mode_t(0700)) << folder;
    EXPECT_EQ(ModeOf(settings.FileName()), mode_t(0600));
}

TEST_F(AppSettingsTest, SaveKeepsPermissionsFollowsSymlinksAndLeavesNoTemporaryFile)
{
    WriteAll(Path("real.config"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("real.config")).constData(), 0640), 0);
    // The link target is relative, so it resolves within the temporary folder; the save must write
    // through the link, not replace it.
    ASSERT_TRUE(QFile::link(S("real.config"), Path("link.config")));

    TvtnAppSettings settings(Path("link.config"));
    settings.Bag().SetString(S("a"), S("1"));
    settings.Save();

    EXPECT_TRUE(QFileInfo(Path("link.config")).isSymLink());
    EXPECT_EQ(ReadAll(Path("real.config")), settings.ToXml());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(Path("real.config")).constData(), &info), 0);
    // The target's existing mode 0640 survives the save, unlike the 0600 a newly created file
    // gets.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(), QStringList({ S("link.config"), S("real.config") }));
}

// Every failing save names the file and the reason, and leaves what was there before.
class SaveFailureTest : public AppSettingsTest
{
protected:
    void ExpectSaveFails(const QString& fileName, const char* reason)
    {
        TvtnAppSettings settings(fileName);
        // A 5000-character value makes the document larger than the 1000-byte file-size limit of
        // the short-write test.
        settings.Bag().SetString(S("a"), QString(5000, QLatin1Char('x')));
        try {
            settings.Save();
            ADD_FAILURE() << "no error saving " << qPrintable(fileName);
        } catch (const EFileError& e) {
            // The message must quote the file name exactly and contain the system's error text for
            // the failure.
            EXPECT_TRUE(e.Message().contains(QLatin1Char('"') + fileName + QLatin1Char('"')))
                << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(S(reason))) << qPrintable(e.Message());
        }
    }
};

TEST_F(SaveFailureTest, TargetIsAFolder)
{
    ASSERT_TRUE(QDir(FDir.path()).mkpath(S("target.config/inside")));
    ExpectSaveFails(Path("target.config"), "Is a directory");
    // A failed save must leave the folder and its contents in place and create nothing next to it.
    EXPECT_TRUE(QFileInfo(Path("target.config/inside")).isDir());
    EXPECT_EQ(FolderEntries(), QStringList({ S("target.config") }));
}

TEST_F(SaveFailureTest, FolderIsAFileOrMissing)
{
    WriteAll(Path("plain"), "plain");
    ExpectSaveFails(Path("plain/app.config"), "Not a directory");
    ExpectSaveFails(Path("missing/app.config"), "No such file or directory");
    EXPECT_EQ(ReadAll(Path("plain")), QByteArray("plain"));
}

TEST_F(SaveFailureTest, FolderIsNotWritable)
{
    // The permission check that this test relies on does not apply to root, so the test is skipped
    // instead of failing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ASSERT_TRUE(QDir(FDir.path()).mkdir(S("locked")));
    WriteAll(Path("locked/app.config"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("locked")).constData(), 0555), 0);
    ExpectSaveFails(Path("locked/app.config"), "Permission denied");
    ::chmod(QFile::encodeName(Path("locked")).constData(), 0755);
    EXPECT_EQ(ReadAll(Path("locked/app.config")), QByteArray("old"));
}

TEST_F(SaveFailureTest, ShortWriteKeepsTheOldFile)
{
    // A file-size limit makes write() stop part-way, as a full disk does.
    WriteAll(Path("app.config"), "old contents");
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the test
    // process; both the limit and the handler are restored below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The text of EFBIG; the old file must survive the failed write, and no partial file may
    // remain beside it.
    ExpectSaveFails(Path("app.config"), "File too large");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadAll(Path("app.config")), QByteArray("old contents"));
    EXPECT_EQ(FolderEntries(), QStringList({ S("app.config") }));
}

TEST_F(AppSettingsTest, PerUserFileLivesUnderTheConfigFolder)
{
    TEnvironmentGuard config("XDG_CONFIG_HOME", QFile::encodeName(FDir.path()));
    const QString folder = FDir.path() + S("/Veltrane/Tabulon CSV");
    // Config folder, then vendor and product folders, then the executable's file name with
    // ".config" appended.
    const QString expected = folder + S("/") + QFileInfo(ModuleFileName()).fileName() + S(".config");
    EXPECT_EQ(TvtnAppSettings::SettingsFileName(TvtnSettingsMode::PerUser, S("Veltrane"), S("Tabulon CSV")), expected);

    // The folder is created, and an existing file is loaded.
    ASSERT_TRUE(QDir().mkpath(folder));
    TvtnAppSettings seed(expected);
    seed.Bag().SetString(S("mainform.width"), S("1024"));
    seed.Save();

    TvtnAppSettings& settings = InitAppSettings(TvtnSettingsMode::PerUser, S("Veltrane"), S("Tabulon CSV"));
    EXPECT_EQ(settings.FileName(), expected);
    EXPECT_EQ(settings.Bag().GetInteger(S("mainform.width"), 800), 1024);
    // Later calls return the same instance, whatever they ask for.
    EXPECT_EQ(&InitAppSettings(TvtnSettingsMode::NextToExecutable, S("x"), S("y")), &settings);
    EXPECT_EQ(&AppSettings(), &settings);
}

TEST_F(AppSettingsTest, PerUserFolderIsCreatedWithItsParents)
{
    TEnvironmentGuard config("XDG_CONFIG_HOME", QFile::encodeName(FDir.path() + S("/deep/config")));
    TvtnAppSettings& settings = InitAppSettings(TvtnSettingsMode::PerUser, S("Veltrane"), S("Tabulon CSV"));
    EXPECT_TRUE(QFileInfo(FDir.path() + S("/deep/config/Veltrane/Tabulon CSV")).isDir());
    EXPECT_EQ(settings.Bag().Count(), 0);
    // The folder chain is made at initialisation, but no file is written until a save.
    EXPECT_FALSE(QFileInfo::exists(settings.FileName())); // creating does not save
}

TEST_F(AppSettingsTest, UninitializedStoreSitsNextToTheExecutable)
{
    // Without any initialisation the global store uses the executable's path plus ".config"; in
    // that mode SettingsFileName ignores both names.
    EXPECT_EQ(AppSettings().FileName(), ModuleFileName() + S(".config"));
    EXPECT_EQ(TvtnAppSettings::SettingsFileName(TvtnSettingsMode::NextToExecutable, S("a"), S("b")),
        ModuleFileName() + S(".config"));
}

TEST_F(AppSettingsTest, ExplicitFileReplacesTheInstance)
{
    TvtnAppSettings seed(Path("explicit.config"));
    seed.Bag().SetString(S("k"), S("v"));
    seed.Save();
    TEnvironmentGuard config("XDG_CONFIG_HOME", QFile::encodeName(FDir.path()));
    InitAppSettings(TvtnSettingsMode::PerUser, S("Veltrane"), S("Tabulon CSV"));
    // Replaces the instance that InitAppSettings made, unlike a second InitAppSettings call, and
    // loads the given file at once.
    TvtnAppSettings& settings = InitAppSettingsFromFile(Path("explicit.config"));
    EXPECT_EQ(AppSettings().FileName(), Path("explicit.config"));
    EXPECT_EQ(&AppSettings(), &settings);
    EXPECT_EQ(settings.Bag().Value(S("k")), S("v"));
}

} // namespace
