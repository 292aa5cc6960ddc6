#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace catalix::opac {

// A plain GET that waits for its answer, for the catalogue's worker threads (each creates its own,
// on its own thread). A request fails on a network error, an HTTP status outside 2xx, a redirect to
// another origin, `timeoutMs` without a byte arriving, an answer larger than `maxBytes`, or when the
// running thread is asked to stop.
class HttpGet {
public:
    explicit HttpGet(int timeoutMs, qint64 maxBytes = 8 * 1024 * 1024);
    Q_DISABLE_COPY_MOVE(HttpGet)

    struct Answer {
        bool ok = false;
        QByteArray body;
        QString error;         // why it failed, for logs and the command line
        bool tooLarge = false; // it failed because the answer passed `maxBytes`
    };
    Answer get(const QUrl& url);

private:
    QNetworkAccessManager m_manager;
    int m_timeoutMs;
    qint64 m_maxBytes;
};

} // namespace catalix::opac
