// The single-instance hand-off inside one process: the running instance listens, a later start
// (on a thread of its own, as it would be a process of its own) finds it and hands over "restore"
// and at most one file; a socket left by a crashed instance does not block a start; malformed
// messages are dropped.

#include "ui/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class TSingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FPath = FDir.filePath(QStringLiteral("test.socket"));
    }

    // A later start on its own thread: check, then hand off; answers (found, delivered). The
    // calling thread runs the event loop until it ends.
    std::pair<bool, bool> LaterStart(const QStringList& arguments)
    {
        auto result = std::async(std::launch::async, [this, arguments]() {
            TvtnSingleInstance later(FPath);
            const bool found = later.CheckPreviousInstance();
            const bool delivered = found && later.HandOff(arguments, 5000);
            return std::make_pair(found, delivered);
        });
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result.get();
    }

    QTemporaryDir FDir;
    QString FPath;
};

TEST_F(TSingleInstanceTest, FirstStartListensWithUserOnlyAccess)
{
    TvtnSingleInstance first(FPath);
    EXPECT_FALSE(first.CheckPreviousInstance());
    EXPECT_TRUE(first.IsListening());
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(FPath).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(TSingleInstanceTest, LaterStartHandsOverRestoreAndOneFile)
{
    TvtnSingleInstance first(FPath);
    ASSERT_FALSE(first.CheckPreviousInstance());
    QSignalSpy restores(&first, &TvtnSingleInstance::RestoreRequested);
    QSignalSpy files(&first, &TvtnSingleInstance::OpenFileRequested);

    struct TCase
    {
        QStringList Arguments;
        QStringList ExpectedFiles;
    };
    const QString file = FDir.filePath(QStringLiteral("data.csv"));
    for (const TCase& c : { TCase { { file }, { file } }, TCase { {}, {} },
             TCase { { file, FDir.filePath(QStringLiteral("other.csv")) }, {} } }) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        restores.clear();
        files.clear();
        const auto [found, delivered] = LaterStart(c.Arguments);
        EXPECT_TRUE(found);
        EXPECT_TRUE(delivered);
        EXPECT_TRUE(QTest::qWaitFor([&]() { return restores.size() == 1; }, 5000));
        QStringList received;
        for (const QList<QVariant>& signal : files)
            received.append(signal.at(0).toString());
        EXPECT_EQ(received, c.ExpectedFiles);
    }
}

TEST_F(TSingleInstanceTest, RelativeFileIsMadeAbsoluteByTheSender)
{
    TvtnSingleInstance first(FPath);
    ASSERT_FALSE(first.CheckPreviousInstance());
    QSignalSpy files(&first, &TvtnSingleInstance::OpenFileRequested);
    const QString oldFolder = QDir::currentPath();
    QDir::setCurrent(FDir.path());
    LaterStart({ QStringLiteral("sub/data.csv") });
    QDir::setCurrent(oldFolder);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return files.size() == 1; }, 5000));
    EXPECT_EQ(
        files.at(0).at(0).toString(), QFileInfo(FDir.filePath(QStringLiteral("sub/data.csv"))).absoluteFilePath());
}

TEST_F(TSingleInstanceTest, SocketLeftByACrashedInstanceDoesNotBlockTheNextStart)
{
    // What a crash leaves: a socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(FPath);
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(FPath));

    TvtnSingleInstance next(FPath);
    EXPECT_FALSE(next.CheckPreviousInstance());
    EXPECT_TRUE(next.IsListening());
    // And it is the running instance from now on.
    EXPECT_TRUE(LaterStart({}).second);
}

TEST_F(TSingleInstanceTest, MalformedMessagesAreDropped)
{
    TvtnSingleInstance first(FPath);
    ASSERT_FALSE(first.CheckPreviousInstance());
    QSignalSpy restores(&first, &TvtnSingleInstance::RestoreRequested);

    QByteArray tooLong("TBLN");
    tooLong.append("\x7f\xff\xff\xff", 4);
    for (const QByteArray& junk : { QByteArray("GET / HTTP/1.0\r\n\r\n"), tooLong,
             TvtnSingleInstance::EncodeMessage(std::nullopt).replace("restore", "explode") }) {
        QLocalSocket client;
        client.connectToServer(FPath);
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(junk);
        client.flush();
        // The instance hangs up without an answer.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return client.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_EQ(client.bytesAvailable(), 0);
    }
    EXPECT_EQ(restores.size(), 0);
    // Still answering well-formed requests.
    EXPECT_TRUE(LaterStart({}).second);
}

TEST(TSingleInstanceMessage, PayloadsReadBackOrAreRejected)
{
    const QString awkward = QStringLiteral("/tmp/a b\nc/\u00e9t\u00e9.csv");
    for (const std::optional<QString>& name : { std::optional<QString>(), std::optional<QString>(awkward) }) {
        const QByteArray message = TvtnSingleInstance::EncodeMessage(name);
        ASSERT_TRUE(message.startsWith("TBLN"));
        const auto decoded = TvtnSingleInstance::DecodePayload(message.mid(8));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(decoded->Restore);
        EXPECT_EQ(decoded->FileName, name);
    }
    for (const QByteArray& payload : { QByteArray(), QByteArray("restor"), QByteArray("restore\0", 8),
             QByteArray("restore\0a\0b", 11), QByteArray("open\0/x", 7) })
        EXPECT_FALSE(TvtnSingleInstance::DecodePayload(payload).has_value()) << payload.toStdString();
}

TEST(TSingleInstanceMessage, SocketNameDependsOnTheExecutablePath)
{
    const QString one = TvtnSingleInstance::SocketPathFor(QStringLiteral("/opt/tabulon/bin/tabulon"));
    const QString two = TvtnSingleInstance::SocketPathFor(QStringLiteral("/home/me/tabulon/tabulon"));
    EXPECT_NE(one, two);
    EXPECT_EQ(one, TvtnSingleInstance::SocketPathFor(QStringLiteral("/opt/tabulon/bin/tabulon")));
    EXPECT_TRUE(one.endsWith(QStringLiteral(".socket")));
    EXPECT_LT(QFile::encodeName(one).size(), 100);
}

} // namespace
