// The real editor started twice, as a user would start it from a file manager: the second start
// hands its file to the first and ends by itself; a socket left behind by a killed editor does not
// keep the next one from starting. Offscreen, with private runtime and configuration folders.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int StartTimeoutMs = 30000;

class TEditorInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRuntime.isValid());
        ASSERT_TRUE(FConfig.isValid());
        ASSERT_TRUE(FData.isValid());
    }
    void TearDown() override
    {
        for (const auto& process : FProcesses) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcess& Start(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FConfig.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(FData.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(TABULON_EDITOR_PATH), arguments);
        EXPECT_TRUE(process->waitForStarted(StartTimeoutMs));
        FProcesses.push_back(std::move(process));
        return *FProcesses.back();
    }

    // The running instance's socket in the runtime folder.
    QStringList Sockets() const
    {
        return QDir(FRuntime.path()).entryList({ QStringLiteral("tabulon-*.socket") }, QDir::System | QDir::Files);
    }
    bool WaitForSocket() const
    {
        return QTest::qWaitFor([this]() { return !Sockets().isEmpty(); }, StartTimeoutMs);
    }

    QString SettingsFile() const
    {
        return FConfig.filePath(QStringLiteral("Veltrane/Tabulon CSV/"))
            + QFileInfo(QStringLiteral(TABULON_EDITOR_PATH)).fileName() + QStringLiteral(".config");
    }

    // The window closes as the session would close it; the editor writes its settings and ends.
    static bool Terminate(QProcess& process)
    {
        process.terminate();
        return process.waitForFinished(StartTimeoutMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    QTemporaryDir FRuntime;
    QTemporaryDir FConfig;
    QTemporaryDir FData;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};

TEST_F(TEditorInstanceTest, SecondStartHandsItsFileToTheFirstAndEnds)
{
    QProcess& first = Start({});
    ASSERT_TRUE(WaitForSocket());

    const QString file = FData.filePath(QStringLiteral("handed.csv"));
    QFile data(file);
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("a,b\r\n1,2\r\n");
    data.close();

    // Started with a name relative to its own folder.
    QProcess& second = Start({ QStringLiteral("handed.csv") });
    ASSERT_TRUE(second.waitForFinished(StartTimeoutMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // Nobody has written settings yet: the second start did not touch them.
    EXPECT_FALSE(QFile::exists(SettingsFile()));

    ASSERT_TRUE(Terminate(first));
    // The first instance opened the file: it is on the recent-files list it saved at exit.
    QFile settings(SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    const qsizetype entry = text.indexOf("name=\"mru.file.list\"");
    ASSERT_GE(entry, 0);
    EXPECT_EQ(text.indexOf(QFile::encodeName(file), entry), text.indexOf("value=\"", entry) + 7);
    // The socket goes with the instance.
    EXPECT_TRUE(Sockets().isEmpty());
}

TEST_F(TEditorInstanceTest, SocketOfAKilledEditorDoesNotBlockTheNextStart)
{
    QProcess& crashed = Start({});
    ASSERT_TRUE(WaitForSocket());
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(StartTimeoutMs));
    ASSERT_FALSE(Sockets().isEmpty());

    QProcess& next = Start({});
    // It runs as the instance instead of handing off to nobody.
    EXPECT_FALSE(next.waitForFinished(3000));
    ASSERT_EQ(next.state(), QProcess::Running);

    // A start without a file only brings the running one to the front, and ends.
    QProcess& later = Start({});
    ASSERT_TRUE(later.waitForFinished(StartTimeoutMs));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(next.state(), QProcess::Running);
    EXPECT_TRUE(Terminate(next));
}

TEST_F(TEditorInstanceTest, SecondStartHandsEveryFileToTheFirst)
{
    QProcess& first = Start({});
    ASSERT_TRUE(WaitForSocket());

    QStringList names;
    for (const char* name : { "one.csv", "two.csv", "three.csv" }) {
        QFile data(FData.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("a,b\r\n1,2\r\n");
        names.append(QString::fromLatin1(name));
    }
    QProcess& second = Start(names);
    ASSERT_TRUE(second.waitForFinished(StartTimeoutMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ASSERT_TRUE(Terminate(first));
    // Every file was opened: each is on the recent-files list the first instance saved.
    QFile settings(SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    const qsizetype entry = text.indexOf("name=\"mru.file.list\"");
    ASSERT_GE(entry, 0);
    const QByteArray list = text.mid(entry, text.indexOf("/>", entry) - entry);
    for (const QString& name : names)
        EXPECT_TRUE(list.contains(QFile::encodeName(FData.filePath(name)))) << list.toStdString();
}

TEST_F(TEditorInstanceTest, UnusableSettingsFileIsKeptAndANewPrivateOneWritten)
{
    const QString folder = QFileInfo(SettingsFile()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray broken = "<configuration><settings><add name=\"mru.file.list\" value=\"/x.csv";
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(broken);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(SettingsFile()).constData(), 0644), 0);

    QProcess& editor = Start({});
    ASSERT_TRUE(WaitForSocket());
    // Set aside at the start, before anything could replace it.
    const QStringList pattern { QFileInfo(SettingsFile()).fileName() + QStringLiteral(".broken-*") };
    QStringList kept;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            kept = QDir(folder).entryList(pattern, QDir::Files);
            return !kept.isEmpty();
        },
        StartTimeoutMs));
    ASSERT_EQ(kept.size(), 1);
    // The warning beside the window does not keep the session from closing it.
    ASSERT_TRUE(Terminate(editor));

    QFile keptFile(QDir(folder).filePath(kept.constFirst()));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), broken);
    QFile settings(SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("name=\"mru.file.list\""));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
}

} // namespace
