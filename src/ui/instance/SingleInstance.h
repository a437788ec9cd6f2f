#pragma once

// TvtnSingleInstance: one running editor per user and executable path.
//
// The first instance listens on a local socket named after its executable path, in the user's
// runtime folder ($XDG_RUNTIME_DIR, or Qt's private fallback) with access for the user alone. A
// later start finds it by connecting, hands over what it was given and ends: "restore" (the
// running window restores a minimised window and comes to the front) and every file named on its
// command line, each to open in a tab of its own. The sender waits until the running instance
// has taken the messages.
//
// Trust. The hand-off only runs in a runtime folder that is the user's alone (owned by the user,
// no access for group or others): without one there is no shared place that another user could
// not take over first, so every start runs as an instance of its own. Both ends also check the
// other's user id (SO_PEERCRED) and hang up on anybody else.
//
// A socket left behind by an instance that crashed refuses connections; the next start removes
// it and listens itself. A lock file serialises the check-and-listen of two starts at once, so
// that only one of them becomes the running instance.
//
// Message: "TBLN", a 32-bit big-endian payload length, then the payload: the word "restore",
// followed for each file by a NUL byte and the file name in the file system's encoding. The answer
// to each message is one byte '0'. A later start with more names than one message holds sends
// several on the same connection.

#include <QByteArray>
#include <QList>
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
    // folder is $XDG_RUNTIME_DIR, or Qt's per-user fallback when it is not set. Empty when
    // neither is a folder of the user's alone: then no start hands off.
    static QString SocketPathFor(const QString& executablePath);
    // Whether the folder is a folder owned by this user, with no access for group or others.
    static bool IsPrivateFolder(const QString& folder);

    const QString& SocketPath() const { return FSocketPath; }

    // True when another instance of this user runs: this start must hand off and end (HandOff).
    // Otherwise this object listens from now on and reports what later starts send (unless the
    // socket path is empty, or taken by another user: then it runs alone).
    bool CheckPreviousInstance();
    bool IsListening() const;

    // Sends "restore" and every non-empty argument as a file (made absolute against the current
    // folder, since the running instance has a folder of its own). Waits at most timeoutMs for
    // the running instance to take it all; true when it answered every message.
    bool HandOff(const QStringList& arguments, int timeoutMs = 5000);

    // The messages for the file names, as few as MaxPayload allows (at least one: "restore"
    // alone), and the reading back of one payload (nullopt for anything malformed).
    static QList<QByteArray> EncodeMessages(const QStringList& fileNames);
    struct TDecoded
    {
        bool Restore = false;
        QStringList FileNames;
    };
    static std::optional<TDecoded> DecodePayload(const QByteArray& payload);

Q_SIGNALS:
    // A later start asked for the window.
    void RestoreRequested();
    // A later start handed over a file (after RestoreRequested), once per file in its order.
    void OpenFileRequested(const QString& fileName);

private:
    void AcceptConnections();
    void ReadMessage(QLocalSocket* socket);

    QString FSocketPath;
    std::unique_ptr<QLocalServer> FServer;
    // The connection to the running instance found by CheckPreviousInstance.
    std::unique_ptr<QLocalSocket> FPrevious;
};
