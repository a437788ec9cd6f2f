#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Small blocking HTTP client for the few documents the program exchanges with the maker's server
// (version information, news feed, error reports). Runs a local event loop until the reply is
// finished, so it must be used from a thread that has no other event loop running the same
// manager. Redirects are never followed: a 3xx answer is reported as it is.
class TvtnWebClient
{
public:
    struct TResponse
    {
        bool Ok = false; // transport succeeded and the status is 2xx
        int Status = 0; // HTTP status code; 0 when no answer was received
        QByteArray Body; // the response body (also for error statuses)
        QString ErrorText; // why Ok is false; empty when Ok
        QByteArray Location; // the Location header of a redirect answer, else empty
    };

    using TFormFields = QList<QPair<QString, QString>>;

    TvtnWebClient();

    // Milliseconds before an unanswered request is aborted; 0 disables the limit.
    int TimeoutMs() const { return FTimeoutMs; }
    void SetTimeoutMs(int ms) { FTimeoutMs = ms; }

    // Plain GET without authentication, proxy or redirect following.
    TResponse Get(const QUrl& url) const;

    // POST of application/x-www-form-urlencoded fields, written in the given order.
    TResponse PostForm(const QUrl& url, const TFormFields& fields) const;

    // Encodes fields the way PostForm sends them (exposed for tests and logging).
    static QByteArray EncodeForm(const TFormFields& fields);

private:
    int FTimeoutMs = 30000;
};
