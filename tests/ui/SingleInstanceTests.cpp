// The single-instance hand-off inside one process: the running instance listens, a later start
// (on a thread of its own, as it would be a process of its own) finds it and hands over "restore"
// and every file; a socket left by a crashed instance does not block a start; malformed messages
// are dropped; without a private runtime folder, or facing another user, nothing is handed over.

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
#include <functional>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

TEST_F(TSingleInstanceTest, LaterStartHandsOverRestoreAndEveryFile)
{
    TvtnSingleInstance first(FPath);
    ASSERT_FALSE(first.CheckPreviousInstance());
    QSignalSpy restores(&first, &TvtnSingleInstance::RestoreRequested);
    QSignalSpy files(&first, &TvtnSingleInstance::OpenFileRequested);

    struct TCase
    {
        QStringList Arguments;
        int Messages; // more names than one message holds go in several
    };
    const QString file = FDir.filePath(QStringLiteral("data.csv"));
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many.append(FDir.filePath(QStringLiteral("a-rather-long-file-name-to-fill-the-message-%1.csv").arg(i)));
    for (const TCase& c : { TCase { { file }, 1 }, TCase { {}, 1 },
             TCase {
                 { file, FDir.filePath(QStringLiteral("other.csv")), FDir.filePath(QStringLiteral("third.csv")) }, 1 },
             TCase { many, int(TvtnSingleInstance::EncodeMessages(many).size()) } }) {
        SCOPED_TRACE(c.Arguments.size());
        restores.clear();
        files.clear();
        const auto [found, delivered] = LaterStart(c.Arguments);
        EXPECT_TRUE(found);
        EXPECT_TRUE(delivered);
        EXPECT_TRUE(QTest::qWaitFor([&]() { return files.size() == c.Arguments.size(); }, 5000));
        EXPECT_EQ(restores.size(), c.Messages);
        QStringList received;
        for (const QList<QVariant>& signal : files)
            received.append(signal.at(0).toString());
        EXPECT_EQ(received, c.Arguments);
    }
    EXPECT_GT(TvtnSingleInstance::EncodeMessages(many).size(), 1);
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
             QByteArray(TvtnSingleInstance::EncodeMessages({}).constFirst()).replace("restore", "explode") }) {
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
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("/home/user/data/file-%1-").arg(i) + QString(40, QLatin1Char('x')));
    for (const QStringList& names :
        { QStringList(), QStringList { awkward }, QStringList { awkward, awkward + u'2' }, many }) {
        SCOPED_TRACE(names.size());
        QStringList decodedNames;
        for (const QByteArray& message : TvtnSingleInstance::EncodeMessages(names)) {
            ASSERT_TRUE(message.startsWith("TBLN"));
            EXPECT_LE(message.size() - 8, TvtnSingleInstance::MaxPayload);
            const auto decoded = TvtnSingleInstance::DecodePayload(message.mid(8));
            ASSERT_TRUE(decoded.has_value());
            EXPECT_TRUE(decoded->Restore);
            decodedNames += decoded->FileNames;
        }
        EXPECT_EQ(decodedNames, names);
    }
    for (const QByteArray& payload : { QByteArray(), QByteArray("restor"), QByteArray("restore\0", 8),
             QByteArray("restore\0a\0\0b", 12), QByteArray("restore\0a\0", 10), QByteArray("open\0/x", 7) })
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

TEST(TSingleInstanceFolder, OnlyAFolderOfTheUsersAloneIsPrivate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* Name;
        mode_t Mode;
        bool Private;
    } cases[] = { { "alone", 0700, true }, { "group", 0750, false }, { "everybody", 0777, false },
        { "sticky", 01777, false } };
    for (const auto& c : cases) {
        const QString folder = dir.filePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.Mode), 0);
        EXPECT_EQ(TvtnSingleInstance::IsPrivateFolder(folder), c.Private) << c.Name;
    }
    // Not a folder of its own: a link to one, a file, nothing.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("alone")), dir.filePath(QStringLiteral("link"))));
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const char* name : { "link", "file", "missing" })
        EXPECT_FALSE(TvtnSingleInstance::IsPrivateFolder(dir.filePath(QString::fromLatin1(name)))) << name;
    EXPECT_FALSE(TvtnSingleInstance::IsPrivateFolder(QString()));
}

// Restores an environment variable at the end of a test.
class TEnvironmentVariable
{
public:
    TEnvironmentVariable(const char* name, const QByteArray& value)
        : FName(name)
        , FWasSet(qEnvironmentVariableIsSet(name))
        , FOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~TEnvironmentVariable()
    {
        if (FWasSet)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    TEnvironmentVariable(const TEnvironmentVariable&) = delete;
    TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

private:
    const char* FName;
    bool FWasSet;
    QByteArray FOld;
};

TEST(TSingleInstanceFolder, WithoutAPrivateRuntimeFolderEveryStartRunsAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // $XDG_RUNTIME_DIR open to everybody, and Qt's own fallback (<temp>/runtime-<user>) taken by a
    // file: there is no private place left, and /tmp must not stand in for one.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    QFile blocker(dir.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name)));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TEnvironmentVariable runtime("XDG_RUNTIME_DIR", QFile::encodeName(shared));
    TEnvironmentVariable temp("TMPDIR", QFile::encodeName(dir.path()));

    const QString path = TvtnSingleInstance::SocketPathFor(QStringLiteral("/usr/bin/tabulon"));
    EXPECT_TRUE(path.isEmpty()) << path.toStdString();
    TvtnSingleInstance first(path);
    EXPECT_FALSE(first.CheckPreviousInstance());
    EXPECT_FALSE(first.IsListening());
    TvtnSingleInstance second(path);
    EXPECT_FALSE(second.CheckPreviousInstance());
    EXPECT_FALSE(second.HandOff({ QStringLiteral("/home/user/secret.csv") }));
    EXPECT_TRUE(QDir(shared).isEmpty());

    // A private $XDG_RUNTIME_DIR is used as it is.
    const QString own = dir.filePath(QStringLiteral("own"));
    ASSERT_TRUE(QDir().mkdir(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    TEnvironmentVariable privateRuntime("XDG_RUNTIME_DIR", QFile::encodeName(own));
    EXPECT_TRUE(TvtnSingleInstance::SocketPathFor(QStringLiteral("/usr/bin/tabulon")).startsWith(own + u'/'));
}

// Another user on the other end of the socket. These need root, who alone can be both users.
class TSingleInstanceOtherUserTest : public TSingleInstanceTest
{
protected:
    static constexpr uid_t Nobody = 65534;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as a second user";
        TSingleInstanceTest::SetUp();
        // The other user may pass through the test folder.
        ASSERT_EQ(::chmod(QFile::encodeName(FDir.path()).constData(), 0711), 0);
    }

    // Runs body as the other user in a child process; its byte written to the pipe is the answer.
    // The parent serves its own event loop until the child ends.
    static char AsOtherUser(const std::function<char(int readyPipe)>& body, const std::function<void()>& whileWaiting)
    {
        int result[2];
        int ready[2];
        if (::pipe(result) != 0 || ::pipe(ready) != 0)
            return 'E';
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(result[0]);
            ::close(ready[0]);
            char answer = 'E';
            if (::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0)
                answer = body(ready[1]);
            if (::write(result[1], &answer, 1) != 1)
                ::_exit(2);
            ::_exit(0);
        }
        ::close(result[1]);
        ::close(ready[1]);
        char signal = 0;
        // The child says when it is ready (or closes the pipe when it fails before that).
        [[maybe_unused]] const ssize_t got = ::read(ready[0], &signal, 1);
        ::close(ready[0]);
        whileWaiting();
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char answer = 'E';
        if (::read(result[0], &answer, 1) != 1)
            answer = 'E';
        ::close(result[0]);
        return answer;
    }
};

TEST_F(TSingleInstanceOtherUserTest, ListenerOfAnotherUserIsNotTrusted)
{
    // Another user got there first (a shared folder), listening for file names.
    const QString shared = FDir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString path = shared + QStringLiteral("/tabulon.socket");
    const QByteArray encoded = QFile::encodeName(path);
    bool found = true;
    bool listening = true;
    const char answer = AsOtherUser(
        [&encoded](int readyPipe) {
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
            if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
                || ::chmod(encoded.constData(), 0777) != 0 || ::listen(server, 4) != 0)
                return 'E';
            const char ready = 1;
            if (::write(readyPipe, &ready, 1) != 1)
                return 'E';
            ::close(readyPipe);
            const int client = ::accept(server, nullptr, nullptr);
            if (client < 0)
                return 'E';
            // Whatever the start sends before it hangs up.
            char byte = 0;
            const ssize_t got = ::read(client, &byte, 1);
            return got > 0 ? 'R' : 'N';
        },
        [&]() {
            TvtnSingleInstance later(path);
            found = later.CheckPreviousInstance();
            listening = later.IsListening();
            if (found)
                later.HandOff({ QStringLiteral("/home/user/secret.csv") }, 2000);
        });
    EXPECT_FALSE(found);
    EXPECT_FALSE(listening);
    EXPECT_EQ(answer, 'N'); // received nothing
}

TEST_F(TSingleInstanceOtherUserTest, RunningInstanceHangsUpOnAnotherUser)
{
    TvtnSingleInstance first(FPath);
    ASSERT_FALSE(first.CheckPreviousInstance());
    QSignalSpy restores(&first, &TvtnSingleInstance::RestoreRequested);
    // A socket made reachable for everybody, by mistake or by root's umask.
    ASSERT_EQ(::chmod(QFile::encodeName(FPath).constData(), 0777), 0);
    const QByteArray encoded = QFile::encodeName(FPath);
    const QByteArray message = TvtnSingleInstance::EncodeMessages({ QStringLiteral("/tmp/planted.csv") }).constFirst();
    const char answer = AsOtherUser(
        [&encoded, &message](int readyPipe) {
            ::close(readyPipe);
            const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
            if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
                return 'E';
            if (::write(client, message.constData(), size_t(message.size())) != message.size())
                return 'N'; // hung up already
            char byte = 0;
            const ssize_t got = ::read(client, &byte, 1);
            return got == 1 && byte == '0' ? 'A' : 'N';
        },
        []() {});
    EXPECT_EQ(answer, 'N'); // no answer: the message was not taken
    QCoreApplication::processEvents();
    EXPECT_EQ(restores.size(), 0);
    // The user's own later starts are still served.
    ::chmod(QFile::encodeName(FPath).constData(), 0700);
    EXPECT_TRUE(LaterStart({}).second);
}

} // namespace
