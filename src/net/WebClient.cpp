/*
 * Blocking HTTP helper. Get and PostForm each create their own access manager with no proxy and
 * send a request built by MakeRequest. They hand the reply to Wait, which runs a local event loop
 * until the reply finishes or the timeout aborts it. Wait then turns status, body, Location and
 * error into a TResponse, all read before the manager goes out of scope.
 */
#include "net/WebClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

QNetworkRequest MakeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // The caller decides what a redirect means; following one silently could fetch a document
    // from a host nobody configured.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Always goes to the network, never to a cache, so a check sees the server's current document.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

TvtnWebClient::TResponse Wait(QNetworkReply* reply, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // A timeout of zero or less starts no timer, and the wait lasts until the reply finishes.
    if (timeoutMs > 0) {
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            // timedOut is set before the abort, so the answer names the timeout rather than the
            // abort's own error.
            reply->abort();
        });
        timer.start(timeoutMs);
    }
    // A reply that has already finished would never emit finished again, and the loop would not
    // return.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    TvtnWebClient::TResponse response;
    response.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.Body = reply->readAll();
    response.Location = reply->rawHeader("Location");
    // Checks run in order: timeout, then transport error, then status; a 301 has no transport
    // error and is reported as "HTTP status 301".
    if (timedOut) {
        response.ErrorText = QStringLiteral("The server did not answer in time.");
    } else if (reply->error() != QNetworkReply::NoError) {
        response.ErrorText = reply->errorString();
    } else if (response.Status < 200 || response.Status > 299) {
        // A redirect arrives here without a transport error; it is not the document asked for.
        response.ErrorText = QStringLiteral("HTTP status %1").arg(response.Status);
    } else {
        response.Ok = true;
    }
    reply->deleteLater();
    return response;
}

} // namespace

TvtnWebClient::TvtnWebClient() = default;

TvtnWebClient::TResponse TvtnWebClient::Get(const QUrl& url) const
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = manager.get(MakeRequest(url));
    return Wait(reply, FTimeoutMs);
}

TvtnWebClient::TResponse TvtnWebClient::PostForm(const QUrl& url, const TFormFields& fields) const
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request = MakeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = manager.post(request, EncodeForm(fields));
    return Wait(reply, FTimeoutMs);
}

QByteArray TvtnWebClient::EncodeForm(const TFormFields& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // Spaces as %20 and every reserved character escaped, so the order and content survive
        // any form decoder.
        out += QUrl::toPercentEncoding(name);
        out += '=';
        // Percent-encoding turns "a b&c" into "a%20b%26c", so a value cannot break the field
        // separators.
        out += QUrl::toPercentEncoding(value);
    }
    return out;
}
