#pragma once

// A one-shot HTTP server on 127.0.0.1 for the submission tests: keeps the raw bytes of every
// request it receives and answers each with a small response.

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class TFormCaptureServer : public QTcpServer
{
public:
    // The default answer is 200 with the two-byte body "OK" and Connection: close.
    explicit TFormCaptureServer(
        QByteArray response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK")
        : FResponse(std::move(response))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // The index is captured so a socket's chunks go to its own entry; entries are only
                // appended, so the index stays valid when later connections arrive.
                const auto index = Requests.size();
                Requests.append(QByteArray());
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index]() {
                    Requests[index] += socket->readAll();
                    // A request can arrive in several chunks, so the response waits until Complete
                    // sees the whole of it.
                    if (Complete(Requests[index])) {
                        socket->write(FResponse);
                        socket->disconnectFromHost();
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // The port comes from the listen call in the constructor; the default path is the scout's
    // submit path.
    QString Url(const QString& path = QStringLiteral("/scoutSubmit.asp")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    // The body of a complete request (after the blank line).
    static QByteArray Body(const QByteArray& request) { return request.mid(request.indexOf("\r\n\r\n") + 4); }

    QList<QByteArray> Requests;

private:
    // A request is complete when its header block has ended and at least Content-Length body bytes
    // follow. Example: headers with "Content-Length: 7" plus 7 body bytes gives true.
    static bool Complete(const QByteArray& request)
    {
        const auto end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = request.left(end).toLower();
        const auto at = head.indexOf("content-length:");
        // Without a Content-Length header, the end of the headers is treated as the end of the
        // request.
        if (at < 0)
            return true;
        const auto lineEnd = head.indexOf("\r\n", at);
        // 15 is the length of "content-length:". The value runs to the end of its line, or to the
        // end of the head when it is the last header.
        const qsizetype length = head.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toLongLong();
        return request.size() - (end + 4) >= length;
    }

    QByteArray FResponse;
};
