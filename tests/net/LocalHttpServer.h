#pragma once

// A one-answer-per-path HTTP server on 127.0.0.1 for tests. Answers are served while the test's
// blocking client spins its event loop; unknown paths get 404.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class TLocalHttpServer
{
public:
    // ExtraHeaders is written as it is, between Connection: close and the blank line.
    struct TAnswer
    {
        int Status = 200;
        QByteArray Body;
        QByteArray ExtraHeaders; // "Name: value\r\n" lines
    };

    TLocalHttpServer()
    {
        // Port 0 lets the system choose a free port, which Url reads back.
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Setting the same path again replaces its answer.
    void Set(const QString& path, TAnswer answer) { FAnswers.insert(path, std::move(answer)); }
    QUrl Url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path));
    }
    // Unknown paths are counted too; a path that was never requested gives 0.
    int Hits(const QString& path) const { return FHits.value(path); }
    // The body of the last request (form posts).
    QByteArray LastBody() const { return FLastBody; }

private:
    // Called on each readyRead; it returns early until the whole request is buffered.
    void Serve(QTcpSocket* socket)
    {
        // operator[] creates an empty buffer for a socket's first chunk.
        QByteArray& buffer = FPending[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        // Header names are matched without regard to case; if the header appears twice, the last
        // value wins.
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The body is not complete yet; wait for the next readyRead.
        if (buffer.size() < end + 4 + length)
            return;
        FLastBody = buffer.mid(end + 4, length);
        // The request line "GET /x HTTP/1.1" splits on spaces, so token 1 is the target "/x",
        // including any query string.
        const QString path = QString::fromLatin1(head.split(' ').value(1));
        // The pending entry is dropped here, which invalidates the buffer reference; head and
        // FLastBody were already copied out of it.
        FPending.remove(socket);
        ++FHits[path];
        const TAnswer answer = FAnswers.value(path, TAnswer { 404, "not found", {} });
        // The reason phrase is always "X"; the clients only read the status code.
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.Status) + " X\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.Body.size()) + "\r\n";
        reply += "Connection: close\r\n" + answer.ExtraHeaders + "\r\n" + answer.Body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    QHash<QString, TAnswer> FAnswers;
    QHash<QString, int> FHits;
    QHash<QTcpSocket*, QByteArray> FPending;
    QByteArray FLastBody;
};
