/*
 * Performs one blocking HTTP or HTTPS GET by running a local event loop until the reply finishes.
 * Two watchers can abort the reply early: a download-progress handler once more than `m_maxBytes`
 * have arrived, and a 50 ms timer that polls whether the running thread has been asked to stop.
 * Once the loop returns, the size, the network error and the status code are checked in that order
 * to choose between a body and an error message, and the reply is deleted before returning.
 */
#include "cataloguing/opac/httpget.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

namespace catalix::opac {

HttpGet::HttpGet(int timeoutMs, qint64 maxBytes)
    : m_timeoutMs(timeoutMs)
    , m_maxBytes(maxBytes) {}

HttpGet::Answer HttpGet::get(const QUrl& url) {
    Answer answer;
    const QString scheme = url.scheme().toLower();
    // An invalid URL or any scheme but http or https is refused before any request is made; the
    // scheme is lower-cased first, so "HTTPS" passes.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        answer.error = QStringLiteral("not an http address: ") + url.toDisplayString();
        return answer;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = m_manager.get(request);
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting makes the reply emit finished, which quits the loop. The reply is the context
    // object, so this handler is disconnected when the reply is deleted at the end.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > m_maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A stop asked of the thread (its owner going away) must not wait for the time-out.
    QTimer stopCheck;
    stopCheck.setInterval(50);
    QObject::connect(&stopCheck, &QTimer::timeout, reply, [reply] {
        if (QThread::currentThread()->isInterruptionRequested()) {
            reply->abort();
        }
    });
    stopCheck.start();
    if (!reply->isFinished()) {
        loop.exec();
    }
    if (!reply->isFinished()) {
        reply->abort();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A fast answer can be whole before its progress is reported.
    tooLarge = tooLarge || reply->bytesAvailable() > m_maxBytes;
    answer.tooLarge = tooLarge;
    // The size is checked first because an aborted reply also carries a cancellation error, which
    // would otherwise be reported in place of the size.
    if (tooLarge) {
        answer.error = QStringLiteral("answer larger than %1 bytes").arg(m_maxBytes);
    } else if (reply->error() != QNetworkReply::NoError) {
        answer.error = reply->errorString();
    } else if (status < 200 || status > 299) {
        answer.error = QStringLiteral("HTTP status %1").arg(status);
    } else {
        answer.ok = true;
        answer.body = reply->readAll();
    }
    delete reply;
    return answer;
}

} // namespace catalix::opac
