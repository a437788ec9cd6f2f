#include "ui/instance/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr char Magic[4] = { 'T', 'B', 'L', 'N' };
constexpr int HeaderSize = 8;
const QByteArray RestoreWord("restore");
// How long a later start may take to send its messages before the connection is dropped.
constexpr int ReceiveTimeoutMs = 5000;

// The user at the other end of a connected local socket; false when it is somebody else or
// cannot be told.
bool PeerIsThisUser(qintptr descriptor)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

QByteArray Framed(const QByteArray& payload)
{
    QByteArray message(Magic, sizeof(Magic));
    char length[4];
    qToBigEndian<quint32>(quint32(payload.size()), length);
    message.append(length, sizeof(length));
    message.append(payload);
    return message;
}
} // namespace

TvtnSingleInstance::TvtnSingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent)
    , FSocketPath(socketPath)
{
}

TvtnSingleInstance::~TvtnSingleInstance()
{
    if (FServer)
        FServer->close();
}

bool TvtnSingleInstance::IsPrivateFolder(const QString& folder)
{
    struct stat info
    {
    };
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

QString TvtnSingleInstance::SocketPathFor(const QString& executablePath)
{
    // Qt checks $XDG_RUNTIME_DIR (owner and mode) and otherwise makes a private folder of its own;
    // it gives nothing when neither works. A shared folder such as /tmp is never a fallback: the
    // name is predictable, and whoever listens there first would receive the user's file names.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!IsPrivateFolder(folder))
        return QString();
    // A hash keeps the name short (socket paths are limited to about 100 bytes) and tells copies
    // of the program in different folders apart.
    const QByteArray hash
        = QCryptographicHash::hash(QFile::encodeName(executablePath), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/tabulon-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
}

bool TvtnSingleInstance::IsListening() const
{
    return FServer && FServer->isListening();
}

bool TvtnSingleInstance::CheckPreviousInstance()
{
    if (FSocketPath.isEmpty()) {
        qWarning("Tabulon CSV: no private runtime folder; this start runs as an instance of its own");
        return false;
    }
    // Two starts at the same moment must not both remove the other's socket and listen.
    QLockFile lock(FSocketPath + QStringLiteral(".lock"));
    lock.tryLock(3000);

    auto probe = std::make_unique<QLocalSocket>();
    probe->connectToServer(FSocketPath);
    if (probe->waitForConnected(1000)) {
        if (PeerIsThisUser(probe->socketDescriptor())) {
            FPrevious = std::move(probe);
            return true;
        }
        // Not ours to remove, and not to be told anything: this start runs alone.
        probe->abort();
        qWarning("Tabulon CSV: %s belongs to another user; this start runs as an instance of its own",
            qPrintable(FSocketPath));
        return false;
    }

    // Nobody answers: whatever lies there was left by an instance that ended without cleaning up.
    QLocalServer::removeServer(FSocketPath);
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FSocketPath)) {
        // Without the socket the program still runs; later starts run as instances of their own.
        qWarning("Tabulon CSV: cannot listen on %s: %s", qPrintable(FSocketPath), qPrintable(FServer->errorString()));
        FServer.reset();
        return false;
    }
    connect(FServer.get(), &QLocalServer::newConnection, this, &TvtnSingleInstance::AcceptConnections);
    return false;
}

bool TvtnSingleInstance::HandOff(const QStringList& arguments, int timeoutMs)
{
    if (!FPrevious || FPrevious->state() != QLocalSocket::ConnectedState)
        return false;
    QStringList fileNames;
    for (const QString& argument : arguments) {
        if (!argument.isEmpty())
            fileNames.append(QFileInfo(argument).absoluteFilePath());
    }

    const QDeadlineTimer deadline(timeoutMs);
    for (const QByteArray& message : EncodeMessages(fileNames)) {
        FPrevious->write(message);
        while (FPrevious->bytesToWrite() > 0) {
            if (!FPrevious->waitForBytesWritten(int(deadline.remainingTime())))
                return false;
        }
        while (FPrevious->bytesAvailable() < 1) {
            if (!FPrevious->waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
        if (FPrevious->read(1) != QByteArray("0"))
            return false;
    }
    FPrevious->disconnectFromServer();
    return true;
}

QList<QByteArray> TvtnSingleInstance::EncodeMessages(const QStringList& fileNames)
{
    QList<QByteArray> messages;
    QByteArray payload = RestoreWord;
    for (const QString& fileName : fileNames) {
        const QByteArray name = QFile::encodeName(fileName);
        // No file name is that long (PATH_MAX is 4 KiB); it could never be sent.
        if (name.isEmpty() || name.contains('\0') || RestoreWord.size() + 1 + name.size() > MaxPayload)
            continue;
        if (payload.size() + 1 + name.size() > MaxPayload) {
            messages.append(Framed(payload));
            payload = RestoreWord;
        }
        payload.append('\0');
        payload.append(name);
    }
    messages.append(Framed(payload));
    return messages;
}

std::optional<TvtnSingleInstance::TDecoded> TvtnSingleInstance::DecodePayload(const QByteArray& payload)
{
    const QList<QByteArray> parts = payload.split('\0');
    if (parts.constFirst() != RestoreWord)
        return std::nullopt;
    TDecoded decoded;
    decoded.Restore = true;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // An empty name names nothing.
        if (parts.at(i).isEmpty())
            return std::nullopt;
        decoded.FileNames.append(QFile::decodeName(parts.at(i)));
    }
    return decoded;
}

void TvtnSingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the user's alone, but root, or a socket made accessible by mistake, could
        // still let somebody else in.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { ReadMessage(socket); });
        // A client that connects and says nothing is dropped.
        QTimer::singleShot(ReceiveTimeoutMs, socket, [socket]() { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            ReadMessage(socket);
    }
}

void TvtnSingleInstance::ReadMessage(QLocalSocket* socket)
{
    // The bytes read so far travel with the socket.
    QByteArray buffer = socket->property("received").toByteArray() + socket->readAll();
    std::vector<TDecoded> messages;
    while (buffer.size() >= HeaderSize) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 4);
        if (!buffer.startsWith(QByteArray(Magic, sizeof(Magic))) || length > quint32(MaxPayload)) {
            socket->abort();
            return;
        }
        if (buffer.size() < HeaderSize + qsizetype(length))
            break;
        std::optional<TDecoded> decoded = DecodePayload(buffer.mid(HeaderSize, length));
        if (!decoded) {
            socket->abort();
            return;
        }
        messages.push_back(std::move(*decoded));
        buffer.remove(0, HeaderSize + qsizetype(length));
    }
    socket->setProperty("received", buffer);
    if (messages.empty())
        return;
    // Answer first: the later start may send its next message, or end, while this instance opens
    // the files (which can ask the user about their type).
    for (size_t i = 0; i < messages.size(); ++i)
        socket->write("0");
    socket->flush();
    for (const TDecoded& message : messages) {
        Q_EMIT RestoreRequested();
        for (const QString& fileName : message.FileNames)
            Q_EMIT OpenFileRequested(fileName);
    }
}
