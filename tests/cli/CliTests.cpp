/*
 * Runs the tabulon-cli executable as a child process and checks its exit code, standard output and
 * standard error byte for byte. CliTest gives each test a temporary folder and a settings path
 * inside it. Run passes that path with --settings, can switch the child to another user, waits up
 * to a minute and collects both streams. WriteFile puts exact bytes into that folder. Usage errors
 * are expected to end with 2 and file or settings errors with 1. CliBadValueTest first stores a
 * value of the wrong type, so each of its tests starts from that broken settings file.
 */
#include "core/AppSettings.h"
#include "core/VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One run's outcome. ExitCode stays -1 when the process did not end normally, for example after a
// crash or a kill, so such a run can never match an expected code of 0, 1 or 2.
struct TCliResult
{
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// FSettings names a file that no test has created yet, so a test can tell whether a command wrote
// settings by checking whether that file exists.
class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Asserting here stops the test before any Run when the temporary folder could not be
        // made; otherwise every path below would point nowhere.
        ASSERT_TRUE(FDir.isValid());
        FSettings = FDir.filePath(QStringLiteral("settings.config"));
    }

    // Runs tabulon-cli with --settings pointing into the temporary folder (unless told otherwise).
    // A user id other than -1 runs it as that user (only root may).
    TCliResult Run(const QStringList& arguments, bool withSettings = true, int userId = -1) const
    {
        QProcess process;
        QStringList all;
        // --settings goes before the caller's words so it is read as a global option. Tests of the
        // usage text pass withSettings false so that only their own words reach the parser.
        if (withSettings)
            all << QStringLiteral("--settings") << FSettings;
        all << arguments;
        if (userId >= 0) {
            // The modifier runs in the child between fork and exec. Groups are dropped first, then
            // the group id, then the user id, because setgroups and setgid need the rights that
            // setuid gives up. Any failure ends the child with 127 before the tool starts, so it
            // never runs with the test's own rights by mistake.
            process.setChildProcessModifier([userId]() {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(userId)) != 0 || ::setuid(uid_t(userId)) != 0)
                    ::_exit(127);
            });
        }
        process.start(QStringLiteral(TABULON_CLI_PATH), all);
        // A run slower than a minute is recorded as a failure; the streams are still read
        // afterwards so the message can show what was written.
        EXPECT_TRUE(process.waitForFinished(60000));
        TCliResult result;
        // exitCode only means something after a normal exit, so a crash is mapped to -1 instead of
        // whatever code Qt reports.
        result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.Out = process.readAllStandardOutput().toStdString();
        result.Err = process.readAllStandardError().toStdString();
        return result;
    }

    // Truncate lets a loop write the same name once per case, as "bom.csv" and "utf8.csv" do. The
    // path is returned even when writing failed; that failure is already recorded by the
    // expectations.
    QString WriteFile(const QString& name, const std::string& bytes) const
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
        return path;
    }

    QTemporaryDir FDir;
    QString FSettings;
};

// Splits on '\n' only, so a "\r" inside a value would stay in its line. A final newline adds no
// empty element: "a\nb\n" and "a\nb" both give {"a","b"}, "" gives {}, and "\n\n" gives {"",""}
// (start 0 finds '\n' at 0 and pushes "", start 1 finds '\n' at 1 and pushes "", start 2 ends the
// loop).
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST_F(CliTest, ParsePrintsOneJsonArrayPerRow)
{
    // The rows end in CRLF, then a bare LF, then nothing. The empty line must print as [] with no
    // values, while a line holding only the delimiter prints two empty strings. The doubled quote
    // inside "q""" reads back as one escaped quote.
    const QString path = WriteFile(QStringLiteral("data.csv"), "a,b\r\n\"x,y\",\"q\"\"\"\r\n\r\n,\nlast");
    const TCliResult result = Run({ QStringLiteral("parse"), path });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "[\"a\",\"b\"]\n[\"x,y\",\"q\\\"\"]\n[]\n[\"\",\"\"]\n[\"last\"]\n");
    EXPECT_EQ(result.Err, "");
}

TEST_F(CliTest, ParseReadsTheTextAfterAByteOrderMark)
{
    // "q",é😀 CR LF x: a quoted first value, a two-byte and a four-byte character.
    const std::string expected = "[\"q\",\"\xC3\xA9\xF0\x9F\x98\x80\"]\n[\"x\"]\n";
    // All three encodings must decode to the same rows. The UTF-16 contents are built with an
    // explicit length of 22 because they hold zero bytes, at which a std::string made from a plain
    // char pointer would stop.
    const struct
    {
        const char* Name;
        std::string Content;
    } cases[] = {
        { "UTF-8", "\xEF\xBB\xBF\"q\",\xC3\xA9\xF0\x9F\x98\x80\r\nx" },
        { "UTF-16 LE", std::string("\xFF\xFE\"\0q\0\"\0,\0\xE9\0\x3D\xD8\x00\xDE\r\0\n\0x\0", 22) },
        { "UTF-16 BE", std::string("\xFE\xFF\0\"\0q\0\"\0,\0\xE9\xD8\x3D\xDE\x00\0\r\0\n\0x", 22) },
    };
    // Each case rewrites the same file, so a case cannot pass on the bytes of an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCliResult result = Run({ QStringLiteral("parse"), WriteFile(QStringLiteral("bom.csv"), c.Content) });
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, expected);
    }
}

TEST_F(CliTest, ParseWritesValuesAsUtf8WithEscapes)
{
    const struct
    {
        const char* Name;
        std::string Value; // written quoted, quotes doubled
        std::string Json;
    } cases[] = {
        { "plain UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"" },
        { "quote and backslash", "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\"" },
        { "named escapes", "\t\r\n\b\f", "\"\\t\\r\\n\\b\\f\"" },
        { "other controls", std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\x7F\"" },
        { "lone bytes",
            "a\xFF"
            "b\x80",
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"" },
        { "truncated sequence",
            "\xE2\x82"
            "x",
            "\"\xEF\xBF\xBDx\"" },
        { "overlong and surrogate", "\xC0\xAF\xED\xA0\x80",
            "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "sequence cut by the end", "\xF0\x9F\x98", "\"\xEF\xBF\xBD\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Wraps the value in quotes and doubles any quote inside it, so the parser reads back
        // exactly the bytes of Value, line breaks included.
        std::string quoted = "\"";
        for (char ch : c.Value)
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        quoted += "\"";
        const TCliResult result = Run({ QStringLiteral("parse"), WriteFile(QStringLiteral("utf8.csv"), quoted) });
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, "[" + c.Json + "]\n");
    }
}

// With --raw, each byte is printed as the character with the same number (the check compares with
// fromLatin1), instead of being read as UTF-8 and replaced when it is invalid.
TEST_F(CliTest, ParseRawKeepsEveryByte)
{
    // Every byte 0..255 once, in one quoted value, and once more as single-byte values.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string content = "\"";
    for (char ch : all)
        content += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    content += "\"\r\n";
    // The second row repeats every byte as its own unquoted value, skipping the four bytes that
    // would end a value or a row or start a quoted one. Byte 255 is never skipped, so it is always
    // last and is followed by the line end.
    for (int b = 0; b < 256; ++b) {
        if (b == ',' || b == '"' || b == '\r' || b == '\n')
            continue;
        content += static_cast<char>(b);
        content += b == 255 ? "\r\n" : ",";
    }
    const TCliResult result
        = Run({ QStringLiteral("parse"), QStringLiteral("--raw"), WriteFile(QStringLiteral("bytes.csv"), content) });
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // Two lines means two rows: the CR and LF inside the first value must come out escaped, or
    // Lines would split it.
    const std::vector<std::string> lines = Lines(result.Out);
    ASSERT_EQ(lines.size(), 2u);

    QJsonParseError error;
    const QJsonDocument first = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0]), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(first.array().size(), 1);
    // QJsonDocument decodes the escapes, so this compares the 256 characters themselves and not
    // the way they were written.
    EXPECT_EQ(first.array()[0].toString(), QString::fromLatin1(all.data(), static_cast<qsizetype>(all.size())));

    const QJsonDocument second = QJsonDocument::fromJson(QByteArray::fromStdString(lines[1]), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray values = second.array();
    // 256 bytes minus the four skipped ones leaves 252 values.
    ASSERT_EQ(values.size(), 252);
    int index = 0;
    for (int b = 0; b < 256; ++b) {
        if (b == ',' || b == '"' || b == '\r' || b == '\n')
            continue;
        // The index advances only for bytes that were written, so value index and byte value stay
        // paired across the gaps.
        EXPECT_EQ(values[index++].toString(), QString(QChar(b))) << "byte " << b;
    }
    // Controls use the short escapes where JSON has them.
    EXPECT_NE(lines[0].find("\\u0000\\u0001"), std::string::npos);
    EXPECT_NE(lines[0].find("\\b\\t\\n\\u000b\\f\\r"), std::string::npos);
}

TEST_F(CliTest, ParseCountsRowsAndValues)
{
    // Four rows: the empty line counts as a row with no values, and the quoted CRLF in "x\r\ny"
    // stays inside a value instead of starting a row. Values: 3 + 0 + 2 + 1 = 6. An empty file has
    // no rows at all.
    const QString path = WriteFile(QStringLiteral("count.csv"), "a,b,c\r\n\r\n\"x\r\ny\",z\r\nlast");
    const TCliResult result = Run({ QStringLiteral("parse"), QStringLiteral("--count"), path });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "{\"rows\":4,\"values\":6}\n");

    const TCliResult empty
        = Run({ QStringLiteral("parse"), QStringLiteral("--count"), WriteFile(QStringLiteral("empty.csv"), "") });
    EXPECT_EQ(empty.Out, "{\"rows\":0,\"values\":0}\n");
}

TEST_F(CliTest, ParseTakesDelimiterAndQuoteOptions)
{
    // One line holding commas, semicolons, a tab and single quotes, so each delimiter and quote
    // setting splits it differently. By default the comma splits it and the single quotes are
    // plain text.
    const QString path = WriteFile(QStringLiteral("options.txt"), "'a;b'\t'c''d',e;f\r\n");
    const struct
    {
        QStringList Options;
        std::string Out;
    } cases[] = {
        { {}, "[\"'a;b'\\t'c''d'\",\"e;f\"]\n" },
        { { QStringLiteral("--delimiter"), QStringLiteral(";") }, "[\"'a\",\"b'\\t'c''d',e\",\"f\"]\n" },
        { { QStringLiteral("--delimiter=;") }, "[\"'a\",\"b'\\t'c''d',e\",\"f\"]\n" },
        { { QStringLiteral("--delimiter"), QStringLiteral("\\t") }, "[\"'a;b'\",\"'c''d',e;f\"]\n" },
        { { QStringLiteral("--delimiter"), QStringLiteral("\t") }, "[\"'a;b'\",\"'c''d',e;f\"]\n" },
        { { QStringLiteral("--delimiter-code"), QStringLiteral("9"), QStringLiteral("--quote"), QStringLiteral("'") },
            "[\"a;b\",\"'c'd',e;f\"]\n" },
        { { QStringLiteral("--quote-code"), QStringLiteral("39"), QStringLiteral("--delimiter-code"),
              QStringLiteral("59") },
            "[\"'a;b'\\t'c''d',e\",\"f\"]\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options.join(QLatin1Char(' ')).toStdString());
        // The options sit between the command and the file name, which is how the parser must
        // accept them.
        const TCliResult result = Run(QStringList { QStringLiteral("parse") } + c.Options + QStringList { path });
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, c.Out);
    }
}

TEST_F(CliTest, DetectPrintsTheInspectionAndTheDecision)
{
    // Expected output is compared as a whole string, so both the order of the keys and which keys
    // appear are part of the contract. The workbook case, for instance, has no encoding or
    // byteOrderMark keys.
    const struct
    {
        QString Name;
        std::string Content;
        std::string Json;
    } cases[] = {
        { QStringLiteral("comma.csv"), "a,b,c\r\n1,2,3\r\n",
            "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":true,"
            "\"delimiter\":44,\"bestIndex\":0,\"countForExtension\":2,\"decision\":\"load\",\"loadDelimiter\":44,"
            "\"encoding\":\"UTF-8\",\"byteOrderMark\":false}\n" },
        { QStringLiteral("semicolon.csv"), "a;b\r\n",
            "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":true,"
            "\"delimiter\":59,\"bestIndex\":3,\"countForExtension\":2,\"decision\":\"load\",\"loadDelimiter\":59,"
            "\"encoding\":\"UTF-8\",\"byteOrderMark\":false}\n" },
        { QStringLiteral("column.csv"), "alpha\r\nbeta\r\n",
            "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":false,"
            "\"delimiter\":0,\"bestIndex\":0,\"countForExtension\":2,\"decision\":\"ask-ambiguous\","
            "\"loadDelimiter\":44,\"encoding\":\"UTF-8\",\"byteOrderMark\":false}\n" },
        { QStringLiteral("mixed.txt"), "a\tb|c|d\r\n",
            "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":false,"
            "\"delimiter\":0,\"bestIndex\":2,\"countForExtension\":2,\"decision\":\"ask-ambiguous\","
            "\"loadDelimiter\":124,\"encoding\":\"UTF-8\",\"byteOrderMark\":false}\n" },
        { QStringLiteral("column.dat"), "alpha\r\n",
            "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":false,"
            "\"delimiter\":0,\"bestIndex\":0,\"countForExtension\":0,\"decision\":\"ask-unknown\","
            "\"loadDelimiter\":44,\"encoding\":\"UTF-8\",\"byteOrderMark\":false}\n" },
        // A byte-order mark is no part of the first value; UTF-16 is inspected as text; bytes that
        // are not UTF-8 read as Windows-1252.
        { QStringLiteral("bom.csv"), "\xEF\xBB\xBF\"a\";b\r\n1;2\r\n",
            "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":true,"
            "\"delimiter\":59,\"bestIndex\":3,\"countForExtension\":2,\"decision\":\"load\",\"loadDelimiter\":59,"
            "\"encoding\":\"UTF-8\",\"byteOrderMark\":true}\n" },
        { QStringLiteral("wide.csv"),
            std::string("\xFF\xFE"
                        "a\0;\0b\0\r\0\n\0",
                12),
            "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":true,"
            "\"delimiter\":59,\"bestIndex\":3,\"countForExtension\":2,\"decision\":\"load\",\"loadDelimiter\":59,"
            "\"encoding\":\"UTF-16 LE\",\"byteOrderMark\":true}\n" },
        { QStringLiteral("legacy.csv"), "caf\xE9,b\r\n",
            "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":true,"
            "\"delimiter\":44,\"bestIndex\":0,\"countForExtension\":2,\"decision\":\"load\",\"loadDelimiter\":44,"
            "\"encoding\":\"Windows-1252\",\"byteOrderMark\":false}\n" },
        { QStringLiteral("book.csv"),
            std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0')
                + std::string("\xFD\xFF\xFF\xFF\x10\x02", 6),
            "{\"isCompoundDocument\":true,\"isExcelWorkbook\":true,\"isText\":false,\"delimiterFound\":false,"
            "\"delimiter\":0,\"bestIndex\":0,\"countForExtension\":2,\"decision\":\"workbook\","
            "\"loadDelimiter\":44}\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // The file name is part of each case because the extension selects the file types counted
        // in countForExtension.
        const TCliResult result = Run({ QStringLiteral("detect"), WriteFile(c.Name, c.Content) });
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, c.Json);
    }
    // Detecting reads the settings but never writes them.
    EXPECT_FALSE(QFileInfo::exists(FSettings));
}

TEST_F(CliTest, DetectUsesTheFileTypesOfTheSettingsFile)
{
    // One file type only: comma for "csv"; a semicolon file then loads with the comma.
    ASSERT_EQ(Run({ QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("options.fileTypes"),
                      QStringLiteral("Only comma") })
                  .ExitCode,
        0);
    // This run uses the same --settings path, so it reads the file the set command above just
    // wrote.
    const TCliResult result = Run({ QStringLiteral("detect"), WriteFile(QStringLiteral("s.csv"), "a;b\r\n") });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out,
        "{\"isCompoundDocument\":false,\"isExcelWorkbook\":false,\"isText\":true,\"delimiterFound\":false,"
        "\"delimiter\":0,\"bestIndex\":0,\"countForExtension\":1,\"decision\":\"load\",\"loadDelimiter\":44,"
        "\"encoding\":\"UTF-8\",\"byteOrderMark\":false}\n");
}

TEST_F(CliTest, SettingsRoundTrip)
{
    // A key with no registered default, so get prints an empty line until it is set.
    const QString key = QStringLiteral("search.ignoreCase");
    // Reading registers the defaults in memory only.
    TCliResult result = Run({ QStringLiteral("settings"), QStringLiteral("get"),
        QStringLiteral("options.fileTypes.default.quoteCharacter") });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // The default quote character is reported without the file being created; the exists check
    // below proves it.
    EXPECT_EQ(result.Out, "34\n");
    result = Run({ QStringLiteral("settings"), QStringLiteral("get"), key });
    EXPECT_EQ(result.Out, "\n");
    EXPECT_FALSE(QFileInfo::exists(FSettings));

    // The value holds quotes, angle brackets, an ampersand and a tab, so the get below only
    // matches if the saved file escapes and restores all of them.
    result = Run({ QStringLiteral("settings"), QStringLiteral("set"), key, QStringLiteral("a \"b\" <c> & \t d") });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "");
    EXPECT_TRUE(QFileInfo::exists(FSettings));
    result = Run({ QStringLiteral("settings"), QStringLiteral("get"), key });
    EXPECT_EQ(result.Out, "a \"b\" <c> & \t d\n");

    // list: name=value lines in the bag's order, the defaults following the file's own keys.
    result = Run({ QStringLiteral("settings"), QStringLiteral("list") });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const std::vector<std::string> lines = Lines(result.Out);
    ASSERT_FALSE(lines.empty());
    // The index of the first line starting with prefix, or -1. Comparing indexes checks the order
    // of the list and not only what it contains.
    const auto position = [&lines](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].starts_with(prefix))
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_GE(position("search.ignoreCase=a \"b\" <c> & \t d"), 0);
    // These two defaults must sit next to each other, in the order they were registered. The next
    // two checks place the file's own keys before the defaults that follow them.
    EXPECT_EQ(position("options.integrateWithExplorer="), position("options.fileTypes.default.quoteWhen=") - 1);
    EXPECT_LT(position("options.fileTypes.default.quoteCharacter=34"), position("options.fileTypes=Comma delimited"));
    EXPECT_LT(position("options.fileTypes.delimiter.3=;"), position("fileExplorer.isVisible="));

    // Words after the action are values even when they look like options.
    result = Run({ QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("options.appUpdate"),
        QStringLiteral("-1") });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(
        Run({ QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("options.appUpdate") }).Out, "-1\n");

    // set with an empty value removes the key; defaults saves the registered defaults.
    result = Run({ QStringLiteral("settings"), QStringLiteral("set"), key, QString() });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const QString other = FDir.filePath(QStringLiteral("other.config"));
    // --file chooses another settings file for this command only, and defaults writes the
    // registered defaults there. A key that was only ever set, like search.ignoreCase, must
    // therefore be absent.
    result = Run({ QStringLiteral("settings"), QStringLiteral("--file"), other, QStringLiteral("defaults") });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    QFile saved(other);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray xml = saved.readAll();
    EXPECT_TRUE(xml.contains("name=\"options.fileTypes.extension.1\" value=\"txt; tab; tsv\"")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("search.ignoreCase"));
    result = Run({ QStringLiteral("settings"), QStringLiteral("get"), key });
    EXPECT_EQ(result.Out, "\n");
}

TEST_F(CliTest, VersionIsTheFileVersionOfTheExecutable)
{
    // The version is read from the executable's own resources, so the output is compared with that
    // and not with a fixed number.
    const TvtnVersionInfo version(QStringLiteral(TABULON_CLI_PATH));
    const TCliResult result = Run({ QStringLiteral("--version") }, false);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, version.GetValue(TvtnVersionKey::FileVersion).toStdString() + "\n");
    // Guards against both sides being empty, which would let the comparison above pass with
    // nothing printed.
    EXPECT_FALSE(version.GetValue(TvtnVersionKey::FileVersion).isEmpty());
}

TEST_F(CliTest, HelpListsTheCommands)
{
    // No settings file is passed, so help works without one.
    const TCliResult result = Run({ QStringLiteral("--help") }, false);
    EXPECT_EQ(result.ExitCode, 0);
    // rfind from position 0 finds the text only at the start, so the output must begin with the
    // usage line.
    EXPECT_EQ(result.Out.rfind("Usage: tabulon-cli", 0), 0u);
    for (const char* command : { "parse", "detect", "convert", "settings", "--version" })
        EXPECT_NE(result.Out.find(command), std::string::npos) << command;
    EXPECT_EQ(result.Err, "");
}

TEST_F(CliTest, BadArgumentsShowTheUsage)
{
    const QString file = WriteFile(QStringLiteral("ok.csv"), "a,b\r\n");
    // Each case is malformed in one way only: a missing or surplus word, an unknown command or
    // option, a delimiter that is empty or two characters long, a code that is not a number or is
    // outside 0 to 255, two delimiter options at once, --raw with --count, a value given to a
    // flag, an option the command does not take, an unknown settings action, or --file without a
    // value or after the action.
    const std::vector<QStringList> cases = {
        {},
        { QStringLiteral("convert"), file },
        { QStringLiteral("frobnicate") },
        { QStringLiteral("--bogus"), QStringLiteral("parse"), file },
        { QStringLiteral("parse") },
        { QStringLiteral("parse"), file, file },
        { QStringLiteral("parse"), QStringLiteral("--bogus"), file },
        { QStringLiteral("parse"), QStringLiteral("--delimiter") },
        { QStringLiteral("parse"), QStringLiteral("--delimiter"), QStringLiteral(";;"), file },
        { QStringLiteral("parse"), QStringLiteral("--delimiter"), QString(), file },
        { QStringLiteral("parse"), QStringLiteral("--delimiter-code"), QStringLiteral("256"), file },
        { QStringLiteral("parse"), QStringLiteral("--delimiter-code"), QStringLiteral("-1"), file },
        { QStringLiteral("parse"), QStringLiteral("--delimiter-code"), QStringLiteral("x"), file },
        { QStringLiteral("parse"), QStringLiteral("--quote-code"), QStringLiteral("1000"), file },
        { QStringLiteral("parse"), QStringLiteral("--delimiter"), QStringLiteral(";"),
            QStringLiteral("--delimiter-code"), QStringLiteral("9"), file },
        { QStringLiteral("parse"), QStringLiteral("--raw"), QStringLiteral("--count"), file },
        { QStringLiteral("parse"), QStringLiteral("--raw=1"), file },
        { QStringLiteral("detect") },
        { QStringLiteral("detect"), file, file },
        { QStringLiteral("detect"), QStringLiteral("--raw"), file },
        { QStringLiteral("settings") },
        { QStringLiteral("settings"), QStringLiteral("get") },
        { QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("a"), QStringLiteral("b") },
        { QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("a") },
        { QStringLiteral("settings"), QStringLiteral("list"), QStringLiteral("extra") },
        { QStringLiteral("settings"), QStringLiteral("remove"), QStringLiteral("a") },
        { QStringLiteral("settings"), QStringLiteral("--file") },
        { QStringLiteral("settings"), QStringLiteral("--file"), QString(), QStringLiteral("list") },
        { QStringLiteral("settings"), QStringLiteral("list"), QStringLiteral("--file"), QStringLiteral("x") },
        { QStringLiteral("--settings") },
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        // withSettings is false, so the last case, a bare --settings, is the only word the parser
        // gets.
        const TCliResult result = Run(arguments, false);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_NE(result.Err.find("Usage: tabulon-cli"), std::string::npos) << result.Err;
        // Nothing goes to standard output on a usage error, so a script reading it gets no partial
        // result.
        EXPECT_EQ(result.Out, "");
    }
}

TEST_F(CliTest, UnreadableFilesFailWithTheirName)
{
    const QString missing = FDir.filePath(QStringLiteral("missing.csv"));
    const QString folder = FDir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.csv")));
    // A missing file and a folder named like a file must both fail with exit 1, name the path, and
    // not show the usage, which is kept for bad arguments.
    for (const QString& command : { QStringLiteral("parse"), QStringLiteral("detect") }) {
        for (const QString& path : { missing, folder }) {
            SCOPED_TRACE((command + QLatin1Char(' ') + path).toStdString());
            const TCliResult result = Run({ command, path });
            EXPECT_EQ(result.ExitCode, 1);
            EXPECT_NE(result.Err.find(path.toStdString()), std::string::npos) << result.Err;
            EXPECT_EQ(result.Err.find("Usage:"), std::string::npos);
            EXPECT_EQ(result.Out, "");
        }
    }
    // A settings file that cannot be written (its folder would be a regular file).
    const QString file = WriteFile(QStringLiteral("plain.txt"), "x");
    // The settings file's folder would have to be a regular file, so it can never be created, and
    // the failure must name the file.
    const TCliResult result = Run({ QStringLiteral("settings"), QStringLiteral("--file"),
        file + QStringLiteral("/none.config"), QStringLiteral("set"), QStringLiteral("a"), QStringLiteral("b") });
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("none.config"), std::string::npos) << result.Err;
}

TEST_F(CliTest, FilesThatCannotBeReadAreNamedWithTheRealReason)
{
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.csv")));
    const QString loop = FDir.filePath(QStringLiteral("loop.csv"));
    // QFile::link makes a symbolic link to its own path. Opening it then fails with the system's
    // loop error, which is not a missing file or a permission error.
    ASSERT_TRUE(QFile::link(loop, loop)); // a link to itself: every open meets a loop
    const struct
    {
        QString Path;
        const char* Reason;
    } cases[] = {
        { FDir.filePath(QStringLiteral("missing.csv")), "No such file or directory" },
        { FDir.filePath(QStringLiteral("folder.csv")), "Is a directory" },
        { loop, "Too many levels of symbolic links" },
    };
    for (const auto& c : cases) {
        for (const QStringList& command :
            { QStringList { QStringLiteral("parse"), c.Path }, QStringList { QStringLiteral("detect"), c.Path },
                QStringList { QStringLiteral("convert"), c.Path, FDir.filePath(QStringLiteral("out.csv")) } }) {
            SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
            const TCliResult result = Run(command);
            EXPECT_EQ(result.ExitCode, 1);
            // The message must carry the system's own reason right after the quoted path and a
            // full stop, not a general "cannot open".
            EXPECT_NE(result.Err.find("\"" + c.Path.toStdString() + "\". " + c.Reason), std::string::npos)
                << result.Err;
        }
    }
    // A failed read stops convert before any output file is created.
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("out.csv"))));
}

TEST_F(CliTest, ConvertOntoAFolderSaysSo)
{
    const QString in = WriteFile(QStringLiteral("in.csv"), "a,b\r\n");
    const QString out = FDir.filePath(QStringLiteral("out.csv"));
    // A folder stands where the output file should go; the message must say so, and the folder
    // must be left in place.
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("out.csv")));
    const TCliResult result = Run({ QStringLiteral("convert"), in, out });
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("Cannot save file \"" + out.toStdString() + "\". It is a folder."), std::string::npos)
        << result.Err;
    EXPECT_TRUE(QFileInfo(out).isDir());
}

// A stored value of the wrong type names its key and file; it does not lock out the commands that
// look at the settings and repair them.
class CliBadValueTest : public CliTest
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        TvtnAppSettings settings(FSettings);
        settings.Bag().SetString(QStringLiteral("options.appUpdate"), QStringLiteral("weekly"));
        settings.Bag().SetString(QStringLiteral("custom.key"), QStringLiteral("kept"));
        settings.Save();
        FKeyAndFile = "(setting \"options.appUpdate\" in \"" + FSettings.toStdString() + "\")";
        FInput = WriteFile(QStringLiteral("in.csv"), "a,b\r\n");
    }
    // The stored text for key, one line ending in '\n', or just "\n" when it has none.
    std::string Get(const char* key) const
    {
        return Run({ QStringLiteral("settings"), QStringLiteral("get"), QString::fromLatin1(key) }).Out;
    }

    std::string FKeyAndFile;
    QString FInput;
};

TEST_F(CliBadValueTest, CommandsThatNeedTheValueFailNamingKeyFileAndRepair)
{
    // Each of these commands needs the value as an integer. They must stop with exit 1, quote the
    // bad text, and name the settings reset command that repairs it.
    for (const QStringList& command : { QStringList { QStringLiteral("detect"), FInput },
             QStringList { QStringLiteral("convert"), FInput, FDir.filePath(QStringLiteral("out.csv")) },
             QStringList { QStringLiteral("settings"), QStringLiteral("defaults") } }) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        const TCliResult result = Run(command);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_NE(result.Err.find("'weekly' is not a valid integer value " + FKeyAndFile), std::string::npos)
            << result.Err;
        EXPECT_NE(result.Err.find("tabulon-cli settings reset options.appUpdate"), std::string::npos) << result.Err;
    }
}

TEST_F(CliBadValueTest, GetListAndOtherSetsWorkAndNameTheBadValue)
{
    const struct
    {
        QStringList Command;
        const char* Output;
    } cases[] = {
        { { QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("options.appUpdate") }, "weekly\n" },
        { { QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("options.fileTypes.extension.0") },
            "csv\n" },
        { { QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("custom.key"), QStringLiteral("new") },
            "" },
    };
    // These runs do not need the bad value as an integer, so they succeed. Each still warns on
    // standard error, naming the key and the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command.join(QLatin1Char(' ')).toStdString());
        const TCliResult result = Run(c.Command);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, c.Output);
        EXPECT_NE(result.Err.find(FKeyAndFile), std::string::npos) << result.Err;
    }
    const TCliResult list = Run({ QStringLiteral("settings"), QStringLiteral("list") });
    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_NE(list.Out.find("options.appUpdate=weekly\n"), std::string::npos) << list.Out;
    // The other set was saved, and the bad text is still there to be repaired.
    EXPECT_EQ(Get("custom.key"), "new\n");
    EXPECT_EQ(Get("options.appUpdate"), "weekly\n");
}

TEST_F(CliBadValueTest, SetAndResetRepairIt)
{
    const struct
    {
        QStringList Command;
        const char* Value;
    } cases[] = {
        { { QStringLiteral("set"), QStringLiteral("options.appUpdate"), QStringLiteral("3") }, "3\n" },
        // reset: the stored value goes and the default applies.
        { { QStringLiteral("reset"), QStringLiteral("OPTIONS.APPUPDATE") }, "2\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command.join(QLatin1Char(' ')).toStdString());
        // SetUp runs again for each case to write the bad value back after the previous case
        // repaired it. FInput is rewritten too, because WriteFile truncates.
        SetUp();
        const TCliResult result = Run(QStringList { QStringLiteral("settings") } + c.Command);
        // After the repair nothing is left to warn about, so standard error must be empty. Reset
        // matches the key regardless of case and falls back to the default of 2.
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_EQ(Get("options.appUpdate"), c.Value);
        EXPECT_EQ(Get("custom.key"), "kept\n");
        // detect needs options.appUpdate as an integer, so it is the check that the repair took
        // effect.
        const TCliResult detect = Run({ QStringLiteral("detect"), FInput });
        EXPECT_EQ(detect.ExitCode, 0) << detect.Err;
    }
}

TEST_F(CliBadValueTest, SetRefusesAValueOfTheWrongTypeAndSavesNothing)
{
    // The file's bytes before the set; empty if it cannot be opened. The bad value already stored
    // must not cause this set to be accepted, nor to rewrite the file.
    const QByteArray before = [this]() {
        QFile file(FSettings);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const TCliResult result = Run({ QStringLiteral("settings"), QStringLiteral("set"),
        QStringLiteral("options.fileTypes.default.quoteWhen"), QStringLiteral("often") });
    // A wrong-typed value for a key whose default is an integer is refused with exit 1, and the
    // file below is unchanged byte for byte.
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("'often' is not a valid integer value (setting \"options.fileTypes.default.quoteWhen\""),
        std::string::npos)
        << result.Err;
    QFile after(FSettings);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(CliTest, ResetOfAKeyWithoutDefaultRemovesIt)
{
    ASSERT_EQ(
        Run({ QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("custom.key"), QStringLiteral("v") })
            .ExitCode,
        0);
    // With no default to return to, reset must remove the key from the file instead of leaving it
    // stored with an empty value.
    const TCliResult result
        = Run({ QStringLiteral("settings"), QStringLiteral("reset"), QStringLiteral("custom.key") });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    QFile file(FSettings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("custom.key"));
}

// A settings file that cannot be read or parsed is reported and kept, never silently replaced; the
// new file is the user's alone.
TEST_F(CliTest, UnusableSettingsFileIsKeptAndReported)
{
    // As root the unreadable file is set up for another user, who runs the tool.
    const bool asRoot = ::geteuid() == 0;
    // The user id the unreadable case runs under when the test runs as root.
    const int nobody = 65534;
    // 0711 lets another user pass through the temporary folder into the case folders without
    // listing it. It is set back to 0700 after the loop.
    ASSERT_EQ(::chmod(QFile::encodeName(FDir.path()).constData(), 0711), 0);
    const struct
    {
        const char* Name;
        QByteArray Content;
        mode_t Mode;
        const char* Problem;
    } cases[] = {
        { "malformed", "<configuration><settings><add name=", 0644, "is not a valid settings file" },
        { "unreadable", "<configuration><settings><add name=\"a\" value=\"1\"/></settings></configuration>", 0000,
            "Permission denied" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Root can read a file with mode 0000, so as root the unreadable case runs under the other
        // user. Without root, mode 0000 already keeps the owner out.
        const int userId = asRoot && c.Mode == 0000 ? nobody : -1;
        const QString folder = FDir.filePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString settings = folder + QStringLiteral("/app.config");
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Content);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), c.Mode), 0);
        // The other user must own both the folder and the file, or it could not set the broken
        // file aside and create the new one.
        if (userId >= 0) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid_t(userId), gid_t(userId)), 0);
            ASSERT_EQ(::chown(QFile::encodeName(settings).constData(), uid_t(userId), gid_t(userId)), 0);
        }

        // Reading only: reported, nothing moved.
        const QStringList read { QStringLiteral("settings"), QStringLiteral("--file"), settings, QStringLiteral("get"),
            QStringLiteral("a") };
        // A get only reads the file, so it still succeeds with exit 0; the warning must quote the
        // path and give the reason, and nothing may be moved or added.
        TCliResult result = Run(read, true, userId);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_NE(result.Err.find("\"" + settings.toStdString() + "\" could not be read"), std::string::npos)
            << result.Err;
        EXPECT_NE(result.Err.find(c.Problem), std::string::npos) << result.Err;
        // QDir::Hidden is included so that a leftover temporary or hidden file would also make the
        // list differ.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("app.config") }));

        // Saving: kept first, then a new file.
        result = Run({ QStringLiteral("settings"), QStringLiteral("--file"), settings, QStringLiteral("set"),
                         QStringLiteral("a"), QStringLiteral("2") },
            true, userId);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // QDir lists by name by default, so "app.config" comes first and the kept copy, whose name
        // only adds a suffix, is entries[1].
        ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char(' ')).toStdString();
        // The kept name is the settings file's name followed by ".broken-", eight digits, a dash
        // and six digits.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^app\\.config\\.broken-\\d{8}-\\d{6}$")).match(entries[1]).hasMatch())
            << entries[1].toStdString();
        const QString kept = folder + QLatin1Char('/') + entries[1];
        EXPECT_NE(result.Err.find("kept as \"" + kept.toStdString() + "\""), std::string::npos) << result.Err;
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &info), 0);
        // The kept file still has the mode the test gave it, 0644 or 0000.
        EXPECT_EQ(info.st_mode & 07777, c.Mode);
        ::chmod(QFile::encodeName(kept).constData(), 0600);
        QFile keptFile(kept);
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), c.Content);
        ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &info), 0);
        // The new file is created with mode 0600 whatever mode the broken one had.
        EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
        // The repeated read now finds a valid file holding the value just set, so it prints 2 and
        // gives no warning.
        result = Run(read, true, userId);
        EXPECT_EQ(result.Out, "2\n");
        EXPECT_EQ(result.Err, "");
    }
    ::chmod(QFile::encodeName(FDir.path()).constData(), 0700);
}

} // namespace
