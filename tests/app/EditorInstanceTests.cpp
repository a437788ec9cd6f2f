// The real editor started twice, as a user would start it from a file manager: the second start
// hands its file to the first and ends by itself; a socket left behind by a killed editor does not
// keep the next one from starting. Offscreen, with private runtime and configuration folders.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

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

} // namespace
