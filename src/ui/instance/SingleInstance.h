#pragma once

// TvtnSingleInstance: one running editor per user and executable path.
//
// The first instance listens on a local socket named after its executable path, in the user's
// runtime folder ($XDG_RUNTIME_DIR) with access for the user alone. A later start finds it by
// connecting, hands over one short message and ends: "restore" (the running window restores a
// minimised window and comes to the front) and, when the later start had exactly one argument,
// the file to open. The sender waits until the running instance has taken the message.
//
// A socket left behind by an instance that crashed refuses connections; the next start removes
// it and listens itself. A lock file serialises the check-and-listen of two starts at once, so
// that only one of them becomes the running instance.
//
// Message: "TBLN", a 32-bit big-endian payload length, then the payload: the word "restore",
// followed for a file by a NUL byte and the file name in the file system's encoding. The answer is
// one byte '0'.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

class TvtnSingleInstance : public QObject
{
    Q_OBJECT

public:
    // The longest payload a running instance accepts (a file name is at most a few KiB).
    static constexpr int MaxPayload = 64 * 1024;

    // socketPath: the full path of the socket, SocketPathFor(executable) for the program.
    explicit TvtnSingleInstance(const QString& socketPath, QObject* parent = nullptr);
    // Stops listening (and removes the socket).
    ~TvtnSingleInstance() override;
    TvtnSingleInstance(const TvtnSingleInstance&) = delete;
    TvtnSingleInstance& operator=(const TvtnSingleInstance&) = delete;

    // <runtime folder>/tabulon-<16 hex digits of the SHA-256 of the path>.socket. The runtime
    // folder is $XDG_RUNTIME_DIR, or Qt's per-user fallback when it is not set.
    static QString SocketPathFor(const QString& executablePath);

    const QString& SocketPath() const { return FSocketPath; }

    // True when another instance runs: this start must hand off and end (HandOff). Otherwise this
    // object listens from now on and reports what later starts send.
    bool CheckPreviousInstance();
    bool IsListening() const;

    // Sends "restore" and, when arguments holds exactly one, that file (made absolute against the
    // current folder, since the running instance has a folder of its own). Waits at most timeoutMs
    // for the running instance to take it; true when it answered.
    bool HandOff(const QStringList& arguments, int timeoutMs = 5000);

    // The message for an optional file name, and its reading back (false for anything malformed).
    static QByteArray EncodeMessage(const std::optional<QString>& fileName);
    struct TDecoded
    {
        bool Restore = false;
        std::optional<QString> FileName;
    };
    static std::optional<TDecoded> DecodePayload(const QByteArray& payload);

Q_SIGNALS:
    // A later start asked for the window.
    void RestoreRequested();
    // A later start handed over a file (after RestoreRequested).
    void OpenFileRequested(const QString& fileName);

private:
    void AcceptConnections();
    void ReadMessage(QLocalSocket* socket);

    QString FSocketPath;
    std::unique_ptr<QLocalServer> FServer;
    // The connection to the running instance found by CheckPreviousInstance.
    std::unique_ptr<QLocalSocket> FPrevious;
};
