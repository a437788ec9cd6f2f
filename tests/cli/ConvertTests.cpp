// tabulon-cli convert: the load worker, the sheet and the save worker run end to end in the tool.

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Captures one run of the tool. The two output streams are read only after the process has ended.
struct TConvertResult
{
    // Stays at -1 when the process crashed or was killed, so a test that expects 0, 1 or 2 cannot
    // pass on an abnormal end.
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Each test gets its own temporary folder. The tool's settings file points into that folder and
// exists only if the tool writes it.
class ConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Only a path. Nothing creates this file, which lets WritingOptionsShapeTheOutput check
        // that the tool did not write it.
        FSettings = FDir.filePath(QStringLiteral("settings.config"));
    }
    // Restores the mode of the temporary folder before QTemporaryDir removes it, so a test that
    // changed its permissions does not block the cleanup.
    void TearDown() override { ::chmod(QFile::encodeName(FDir.path()).constData(), 0755); }

    // Runs program with prefix, then "--settings FSettings convert", then arguments. The memory
    // test passes /bin/sh as program and "-c script CLI" as prefix, so the shell gets the CLI path
    // as $0 and the rest as $@.
    TConvertResult Convert(const QStringList& arguments, const QString& program = QStringLiteral(TABULON_CLI_PATH),
        const QStringList& prefix = {}) const
    {
        QProcess process;
        process.start(program,
            prefix + QStringList { QStringLiteral("--settings"), FSettings, QStringLiteral("convert") } + arguments);
        // EXPECT rather than ASSERT, so a run that times out still returns whatever it wrote, with
        // ExitCode -1 through the check below.
        EXPECT_TRUE(process.waitForFinished(120000));
        TConvertResult result;
        // A crash counts as -1 instead of whatever exitCode() holds after an abnormal exit.
        result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.Out = process.readAllStandardOutput().toStdString();
        result.Err = process.readAllStandardError().toStdString();
        return result;
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // The path this returns is the one the tool receives, so tests can pass it on and look for it
    // in messages.
    QString WriteFile(const QString& name, const std::string& bytes) const
    {
        const QString path = Path(name);
        WriteTestFile(path, bytes);
        return path;
    }

    static std::string ReadFile(const QString& path) { return ReadTestFile(path); }

    // The reader's view of a file, through the tool itself (--raw keeps every byte).
    std::string ParseRaw(const QString& path, const QString& delimiterCode = QStringLiteral("44")) const
    {
        // Runs without --settings, unlike Convert. The delimiter code is a character code, 44 by
        // default, which is the ASCII comma.
        QProcess process;
        process.start(QStringLiteral(TABULON_CLI_PATH),
            { QStringLiteral("parse"), QStringLiteral("--raw"), QStringLiteral("--delimiter-code"), delimiterCode,
                path });
        EXPECT_TRUE(process.waitForFinished(60000));
        // A nonzero exit fails the calling test, but the output is still returned for comparison.
        EXPECT_EQ(process.exitCode(), 0);
        return process.readAllStandardOutput().toStdString();
    }

    QTemporaryDir FDir;
    QString FSettings;
};

TEST_F(ConvertTest, RoundTripKeepsQuotesAndLineBreaks)
{
    // One row per case: a quoted comma, doubled quotes, a quoted CRLF, a quoted bare LF, an empty
    // field and quoted surrounding spaces.
    const std::string canonical = "id,text,note\r\n"
                                  "1,\"with, comma\",\"say \"\"hi\"\"\"\r\n"
                                  "2,\"two\r\nlines\",\"lf\nonly\"\r\n"
                                  "3,,\" padded \"\r\n";
    const QString in = WriteFile(QStringLiteral("in.csv"), canonical);
    const QString out = Path(QStringLiteral("out.csv"));
    const TConvertResult result = Convert({ in, out });
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    // Already in the writer's form, so the bytes come back unchanged; the values certainly do.
    EXPECT_EQ(ReadFile(out), canonical);
    // Comparing the parsed rows as well as the bytes checks the values apart from how they are
    // written.
    EXPECT_EQ(ParseRaw(out), ParseRaw(in));
}

TEST_F(ConvertTest, ValuesSurviveWhileTheFormIsNormalised)
{
    // Bare line feeds and CRs end rows, doubled quotes collapse, an unquoted value with spaces
    // gets quotes: the bytes change, the reader's rows do not.
    const QString in = WriteFile(QStringLiteral("in.csv"), "a b,c\n\"x\"\"y\",z\rlast,\"q\"");
    const QString out = Path(QStringLiteral("out.csv"));
    ASSERT_EQ(Convert({ in, out }).ExitCode, 0);
    // Traced: "a b" gains quotes for its space, "x""y" stays quoted because it holds a quote, the
    // lone CR ends the second row, and the final "q" loses its quotes and gets a CRLF it lacked.
    EXPECT_EQ(ReadFile(out), "\"a b\",c\r\n\"x\"\"y\",z\r\nlast,q\r\n");
    EXPECT_EQ(ParseRaw(out), ParseRaw(in));
    // Converting the result again changes nothing.
    const QString again = Path(QStringLiteral("again.csv"));
    ASSERT_EQ(Convert({ out, again }).ExitCode, 0);
    // The second pass shows the normalised form is a fixed point.
    EXPECT_EQ(ReadFile(again), ReadFile(out));
}

TEST_F(ConvertTest, WritingOptionsShapeTheOutput)
{
    // The rows have three and two fields. With no options the output pads the second row to three
    // fields, which gives "'q',x,".
    const QString in = WriteFile(QStringLiteral("in.csv"), "a,,b c\r\n'q',x\r\n");
    const struct
    {
        QStringList Options;
        std::string Expected;
    } cases[] = {
        { {}, "a,,\"b c\"\r\n'q',x,\r\n" },
        { { QStringLiteral("--quote-when"), QStringLiteral("3") }, "\"a\",\"\",\"b c\"\r\n\"'q'\",\"x\",\"\"\r\n" },
        { { QStringLiteral("--quote-when=2"), QStringLiteral("--append-delimiter") }, "a,,b c,\r\n'q',x,,\r\n" },
        { { QStringLiteral("--quote-code"), QStringLiteral("39") }, "a,,'b c'\r\nq,x,\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options.join(u' ').toStdString());
        // Every case writes the same output path, so each run replaces the previous output.
        const QString out = Path(QStringLiteral("out.csv"));
        const TConvertResult result = Convert(c.Options + QStringList { in, out });
        ASSERT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(ReadFile(out), c.Expected);
    }
    // The options held for that run only: the settings file was not written.
    EXPECT_FALSE(QFile::exists(FSettings));
}

TEST_F(ConvertTest, DelimiterCodeReadsAndWritesWithThatDelimiter)
{
    // With ';' as the delimiter, "b,c" is one plain field that needs no quotes and "d;e" keeps its
    // quotes, so the output matches the input byte for byte.
    const QString in = WriteFile(QStringLiteral("in.txt"), "a;b,c;\"d;e\"\r\n");
    const QString out = Path(QStringLiteral("out.csv"));
    ASSERT_EQ(Convert({ QStringLiteral("--delimiter-code"), QStringLiteral("59"), in, out }).ExitCode, 0);
    EXPECT_EQ(ReadFile(out), "a;b,c;\"d;e\"\r\n");
    // A tab-delimited file stays tab-delimited under an output name whose type is comma.
    const QString tabs = WriteFile(QStringLiteral("tabs.tsv"), "a\tb c\r\n");
    ASSERT_EQ(Convert({ tabs, out }).ExitCode, 0);
    // The space rule still quotes "b c" whatever the delimiter.
    EXPECT_EQ(ReadFile(out), "a\t\"b c\"\r\n");
}

TEST_F(ConvertTest, MissingInputFailsWithItsName)
{
    const QString missing = Path(QStringLiteral("missing.csv"));
    const QString out = Path(QStringLiteral("out.csv"));
    // Exit code 1 means the run failed, as distinct from the usage errors that exit with 2.
    const TConvertResult result = Convert({ missing, out });
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find(missing.toStdString()), std::string::npos) << result.Err;
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ConvertTest, BadArgumentsAreUsageErrors)
{
    const QString in = WriteFile(QStringLiteral("in.csv"), "a\r\n");
    // In order: no paths, one path, three paths, a quote code of 300, a non-numeric quote mode,
    // --delimiter-code swallowing the input path as its value, a value on a plain flag, and an
    // unknown option.
    const QStringList cases[] = {
        {},
        { in },
        { in, Path(QStringLiteral("a.csv")), Path(QStringLiteral("b.csv")) },
        { QStringLiteral("--quote-code"), QStringLiteral("300"), in, Path(QStringLiteral("a.csv")) },
        { QStringLiteral("--quote-when"), QStringLiteral("x"), in, Path(QStringLiteral("a.csv")) },
        { QStringLiteral("--delimiter-code"), in, Path(QStringLiteral("a.csv")) },
        { QStringLiteral("--append-delimiter=yes"), in, Path(QStringLiteral("a.csv")) },
        { QStringLiteral("--bogus"), in, Path(QStringLiteral("a.csv")) },
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const TConvertResult result = Convert(arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_NE(result.Err.find("Usage:"), std::string::npos);
        // A usage error must stop the tool before any output is written.
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("a.csv"))));
    }
}

TEST_F(ConvertTest, UnwritableOutputFailsAndCreatesNothing)
{
    const QString in = WriteFile(QStringLiteral("in.csv"), "a,b\r\n");
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("locked")));
    const QString locked = Path(QStringLiteral("locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // Two ways to fail: a parent folder that does not exist, and a folder with mode 0555 where no
    // entry can be created.
    for (const QString& out : { Path(QStringLiteral("no-folder/out.csv")), locked + QStringLiteral("/out.csv") }) {
        SCOPED_TRACE(out.toStdString());
        const TConvertResult result = Convert({ in, out });
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_NE(result.Err.find(out.toStdString()), std::string::npos) << result.Err;
        EXPECT_FALSE(QFile::exists(out));
    }
    // The listing includes hidden entries, so any leftover file in the locked folder, hidden or
    // not, fails this check.
    EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(ConvertTest, ReadOnlyOutputFileStaysAsItWas)
{
    const QString in = WriteFile(QStringLiteral("in.csv"), "new\r\n");
    const QString out = WriteFile(QStringLiteral("out.csv"), "old\r\n");
    // Mode 0444 makes the file itself read-only while its folder stays writable.
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0444), 0);
    const TConvertResult result = Convert({ in, out });
    EXPECT_EQ(result.ExitCode, 1);
    // The old contents must survive the failed run intact.
    EXPECT_EQ(ReadFile(out), "old\r\n");
}

TEST_F(ConvertTest, ConvertingAFileOntoItselfIsSafe)
{
    const QString path = WriteFile(QStringLiteral("same.csv"), "a b,c\n");
    ASSERT_EQ(Convert({ path, path }).ExitCode, 0);
    // The input is fully read before the output replaces it, so the result is the normalised form
    // of the original.
    EXPECT_EQ(ReadFile(path), "\"a b\",c\r\n");
}

TEST_F(ConvertTest, RunningOutOfMemoryFailsTheLoadNotTheProgram)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The search below relies on the tool's own address-space use, which sanitizers inflate.
    GTEST_SKIP() << "sanitizers reserve address space of their own";
#else
    // The smallest address-space limit under which a small file converts, then a file far larger
    // than what that limit leaves free.
    const QString small = WriteFile(QStringLiteral("small.csv"), "a,b\r\n");
    const QString out = Path(QStringLiteral("out.csv"));
    const QString shell = QStringLiteral("/bin/sh");
    // "ulimit -v" takes kibibytes, so 64 MB becomes "ulimit -v 65536". exec replaces the shell
    // with the tool, so the limit and the exit code belong to the tool.
    auto underLimit = [&](int megabytes, const QString& in) {
        const QString script = QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(megabytes * 1024);
        return Convert({ in, out }, shell, { QStringLiteral("-c"), script, QStringLiteral(TABULON_CLI_PATH) });
    };
    int limit = 0;
    // Tries 64, 96, 128 and so on up to 2048. If the small file first converts at 96, then limit
    // is 160, which leaves 64 MB of headroom above the startup cost.
    for (int megabytes = 64; megabytes <= 2048; megabytes += 32) {
        if (underLimit(megabytes, small).ExitCode == 0) {
            limit = megabytes + 64;
            break;
        }
    }
    if (limit == 0)
        GTEST_SKIP() << "the tool does not start under any address-space limit tried";
    std::string big;
    const std::string row = "some text,\"quoted, value\",12345.678,another column of text\r\n";
    // Repeats the row until the text reaches 256 MiB (256 << 20 bytes), far more than the 64 MB
    // headroom.
    while (big.size() < size_t(256) << 20)
        big += row;
    const QString in = WriteFile(QStringLiteral("big.csv"), big);
    // Frees the 256 MiB held by the test process once the file is on disk.
    big.clear();
    big.shrink_to_fit();
    // The probe runs wrote out.csv, so it is removed to make the last check depend only on the
    // limited run.
    QFile::remove(out);
    const TConvertResult result = underLimit(limit, in);
    // Exit code 1 with a named file is the same failure path as any other load error, rather than
    // a crash, which would give -1.
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_NE(result.Err.find("Out of memory"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find(in.toStdString()), std::string::npos) << result.Err;
    EXPECT_FALSE(QFile::exists(out));
#endif
}

TEST_F(ConvertTest, TheOutputKeepsTheSourcesEncodingAndMark)
{
    // Each content must come back byte for byte. The UTF-16 strings are built with an explicit
    // length of 14 because they contain NUL bytes, which would cut a plain C string short.
    const struct
    {
        const char* Name;
        std::string Content;
    } cases[] = {
        { "UTF-8 with BOM", "\xEF\xBB\xBF\"a b\",c\r\n" },
        { "UTF-16 LE", std::string("\xFF\xFE\xE9\0,\0\x3D\xD8\x00\xDE\r\0\n\0", 14) },
        { "UTF-16 BE", std::string("\xFE\xFF\0\xE9\0,\xD8\x3D\xDE\x00\0\r\0\n", 14) },
        { "Windows-1252", "caf\xE9,\x80\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case overwrites the same input and output files.
        const QString input = WriteFile(QStringLiteral("in.csv"), c.Content);
        const QString output = Path(QStringLiteral("out.csv"));
        const TConvertResult result = Convert({ input, output });
        ASSERT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(ReadFile(output), c.Content);
    }
}

} // namespace

// ---- What is not a regular file ----------------------------------------------------------------

// A pipe without a writer used to hang the tool in open(); /dev/zero and /dev/urandom read as
// empty and replaced the output with an empty file. Every command refuses them at once, names the
// file and leaves the output as it was.
TEST_F(ConvertTest, DevicesAndPipesAreRefusedAsInputOutputAndSettings)
{
    const QString fifo = Path(QStringLiteral("pipe.csv"));
    // A FIFO with no writer: opening it for reading would block until a writer appeared.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString in = WriteFile(QStringLiteral("in.csv"), "a,b\r\n");
    const QString out = WriteFile(QStringLiteral("out.csv"), "kept\r\n");
    // Runs commands other than convert, so it takes the full argument list. After 20 seconds it
    // kills the process and reports -1, so one hang does not stall the remaining cases.
    const auto run = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral(TABULON_CLI_PATH), arguments);
        const bool finished = process.waitForFinished(20000);
        if (!finished)
            process.kill();
        // Waits again after kill() so the process is reaped before its streams are read.
        process.waitForFinished();
        TConvertResult result;
        result.ExitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.Err = process.readAllStandardError().toStdString();
        return result;
    };
    const QString settings = QStringLiteral("--settings");
    struct TCase
    {
        const char* Name;
        QStringList Arguments;
        QString Named; // the file the message names
    };
    // The named file is the pipe or the device, never the regular file, so the message must point
    // at the file that was refused.
    const std::vector<TCase> cases = {
        { "ConvertFromAPipe", { settings, FSettings, QStringLiteral("convert"), fifo, out }, fifo },
        { "ConvertFromDevZero", { settings, FSettings, QStringLiteral("convert"), QStringLiteral("/dev/zero"), out },
            QStringLiteral("/dev/zero") },
        { "ConvertFromDevUrandom",
            { settings, FSettings, QStringLiteral("convert"), QStringLiteral("/dev/urandom"), out },
            QStringLiteral("/dev/urandom") },
        { "ConvertOntoAPipe", { settings, FSettings, QStringLiteral("convert"), in, fifo }, fifo },
        { "ParseAPipe", { settings, FSettings, QStringLiteral("parse"), fifo }, fifo },
        { "DetectAPipe", { settings, FSettings, QStringLiteral("detect"), fifo }, fifo },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TConvertResult result = run(c.Arguments);
        EXPECT_EQ(result.ExitCode, 1) << result.Err;
        EXPECT_NE(result.Err.find("Cannot open file \"" + c.Named.toStdString() + "\". It is not a regular file."),
            std::string::npos)
            << result.Err;
        // Holds after every case, including ConvertOntoAPipe, where the output is the pipe and
        // out.csv is not an argument.
        EXPECT_EQ(ReadFile(out), "kept\r\n");
    }

    // A settings file that is a pipe or a device is not read: the commands run on the defaults.
    for (const QString& file : { fifo, QStringLiteral("/dev/zero") }) {
        SCOPED_TRACE(file.toStdString());
        // Reads a setting without writing one. Exit code 0 shows the refused settings file was
        // skipped instead of failing the command.
        const TConvertResult result = run(
            { settings, file, QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("search.ignoreCase") });
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
    }
}

// A name whose bytes are not UTF-8 used to be decoded lossily: convert wrote "victim\xef\xbf\xbd.csv"
// (a different file, overwritten if it existed) and reported success.
TEST_F(ConvertTest, FileNamesThatAreNotValidInTheSystemEncodingAreRefused)
{
    const QString in = WriteFile(QStringLiteral("in.csv"), "a,b\r\n");
    // The look-alike name is written through Qt, so its U+FFFD is stored as valid UTF-8. That is
    // the name a lossy decoding would produce.
    const QString lookalike = WriteFile(QStringLiteral("victim\uFFFD.csv"), "kept\r\n");
    const QString folder = FDir.path();
    for (const char* command :
        { "convert \"$1\" \"$2/victim$(printf '\\351').csv\"", "parse \"$2/victim$(printf '\\351').csv\"" }) {
        SCOPED_TRACE(command);
        QProcess process;
        // The shell passes the byte through to argv untouched. $0 is the CLI, $1 the input, $2 the
        // folder and $3 the settings path.
        process.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("exec \"$0\" --settings \"$3\" ") + QString::fromLatin1(command),
                QStringLiteral(TABULON_CLI_PATH), in, folder, FSettings });
        ASSERT_TRUE(process.waitForFinished(60000));
        // Exit code 2, the usage error code, rather than 1 for a file that failed to open.
        EXPECT_EQ(process.exitCode(), 2);
        const std::string error = process.readAllStandardError().toStdString();
        EXPECT_NE(error.find("victim\\xe9.csv"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(lookalike), "kept\r\n");
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2); // in.csv and the look-alike only
}
