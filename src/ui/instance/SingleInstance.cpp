#include "ui/instance/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

namespace {
constexpr char Magic[4] = { 'T', 'B', 'L', 'N' };
constexpr int HeaderSize = 8;
const QByteArray RestoreWord("restore");
// How long a later start may take to send its message before the connection is dropped.
constexpr int ReceiveTimeoutMs = 5000;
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

QString TvtnSingleInstance::SocketPathFor(const QString& executablePath)
{
    // Qt checks $XDG_RUNTIME_DIR (owner and mode) and otherwise makes a private folder of its own.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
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
    // Two starts at the same moment must not both remove the other's socket and listen.
    QLockFile lock(FSocketPath + QStringLiteral(".lock"));
    lock.tryLock(3000);

    auto probe = std::make_unique<QLocalSocket>();
    probe->connectToServer(FSocketPath);
    if (probe->waitForConnected(1000)) {
        FPrevious = std::move(probe);
        return true;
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
    std::optional<QString> fileName;
    if (arguments.size() == 1 && !arguments.constFirst().isEmpty())
        fileName = QFileInfo(arguments.constFirst()).absoluteFilePath();

    const QDeadlineTimer deadline(timeoutMs);
    FPrevious->write(EncodeMessage(fileName));
    while (FPrevious->bytesToWrite() > 0) {
        if (!FPrevious->waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (FPrevious->bytesAvailable() < 1) {
        if (!FPrevious->waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    const bool answered = FPrevious->read(1) == QByteArray("0");
    FPrevious->disconnectFromServer();
    return answered;
}

QByteArray TvtnSingleInstance::EncodeMessage(const std::optional<QString>& fileName)
{
    QByteArray payload = RestoreWord;
    if (fileName) {
        payload.append('\0');
        payload.append(QFile::encodeName(*fileName));
    }
    QByteArray message(Magic, sizeof(Magic));
    char length[4];
    qToBigEndian<quint32>(quint32(payload.size()), length);
    message.append(length, sizeof(length));
    message.append(payload);
    return message;
}

std::optional<TvtnSingleInstance::TDecoded> TvtnSingleInstance::DecodePayload(const QByteArray& payload)
{
    const qsizetype nul = payload.indexOf('\0');
    const QByteArray word = nul < 0 ? payload : payload.left(nul);
    if (word != RestoreWord)
        return std::nullopt;
    TDecoded decoded;
    decoded.Restore = true;
    if (nul >= 0) {
        const QByteArray name = payload.mid(nul + 1);
        // A file name holds no NUL, and an empty one names nothing.
        if (name.isEmpty() || name.contains('\0'))
            return std::nullopt;
        decoded.FileName = QFile::decodeName(name);
    }
    return decoded;
}

void TvtnSingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
    socket->setProperty("received", buffer);
    if (buffer.size() < HeaderSize)
        return;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 4);
    if (!buffer.startsWith(QByteArray(Magic, sizeof(Magic))) || length > quint32(MaxPayload)) {
        socket->abort();
        return;
    }
    if (buffer.size() < HeaderSize + qsizetype(length))
        return;
    const std::optional<TDecoded> decoded = DecodePayload(buffer.mid(HeaderSize, length));
    if (!decoded) {
        socket->abort();
        return;
    }
    // Answer first: the later start may end now, while this instance opens the file (which can
    // ask the user about its type).
    socket->setProperty("received", QByteArray());
    socket->write("0");
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT RestoreRequested();
    if (decoded->FileName)
        Q_EMIT OpenFileRequested(*decoded->FileName);
}
