/*
 * Runs an HTTP front that passes every request to a pool of worker threads, each with its own
 * database connection and a Site made by the SiteMaker. accept, on the server's thread, numbers
 * each request within its connection, keeps its responder and queues a Job under m_mutex. A worker
 * takes the job, runs Site::handle outside the lock and posts the Reply back through m_receiver as
 * a queued call, so deliver runs on m_receiver's thread. deliver writes each connection's replies
 * strictly in request order, holding later ones until the earlier ones are written.
 */
#include "lending/opac/httpfront.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QTcpSocket>
#include <QUrl>

namespace lendora::opac {

HttpFront::HttpFront(db::ConnectionConfig config, SiteMaker makeSite, Options options)
    : m_makeSite(std::move(makeSite))
    , m_options(std::move(options)) {
    // The site dispatches every path itself, so every request reaches it, unknown paths included
    // (they get the site's own page and headers).
    m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        accept(request, std::move(responder));
    });
    // At least one worker runs, even when the options ask for zero or fewer.
    const int workers = qMax(1, m_options.workers);
    for (int i = 0; i < workers; ++i) {
        m_threads.push_back(std::unique_ptr<QThread>(QThread::create([this, config] { work(config); })));
        m_threads.back()->setObjectName(QStringLiteral("opac-worker-%1").arg(i));
        m_threads.back()->start();
    }
    // Waits until every worker has reported in, so m_error is already set when a connection failed
    // and listen can refuse.
    const QMutexLocker lock(&m_mutex);
    while (m_started < workers) {
        m_wake.wait(&m_mutex);
    }
}

// Setting m_stopping under the lock and waking all workers releases the idle ones. Queued jobs not
// yet taken are never run, since a worker checks m_stopping before taking one; each thread is then
// joined.
HttpFront::~HttpFront() {
    {
        const QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    for (const auto& thread : m_threads) {
        thread->wait();
    }
}

// Returns 0 without listening when any worker could not open its connection; otherwise it returns
// what the server's listen returns.
quint16 HttpFront::listen(const QHostAddress& address, quint16 port) {
    if (!m_error.isEmpty()) {
        return 0;
    }
    return m_server.listen(address, port);
}

void HttpFront::work(db::ConnectionConfig config) {
    // The connection and the site belong to this thread: made, used and closed here.
    std::unique_ptr<db::Database> database;
    std::unique_ptr<Site> site;
    QString error;
    // On failure the worker makes no site, records its error only when none is set yet, and still
    // counts as started, so the constructor's wait ends.
    if (auto opened = db::Database::open(config); opened) {
        database = opened.take();
        site = m_makeSite(*database);
    } else {
        error = QStringLiteral("cannot open %1: %2").arg(config.describe(), opened.error().description);
    }
    {
        const QMutexLocker lock(&m_mutex);
        if (!error.isEmpty() && m_error.isEmpty()) {
            m_error = error;
        }
        ++m_started;
        m_wake.wakeAll();
    }
    // Ends at once when no site was made, whether because the connection failed or the maker
    // returned null.
    while (site) {
        Job job;
        {
            const QMutexLocker lock(&m_mutex);
            while (m_jobs.empty() && !m_stopping) {
                m_wake.wait(&m_mutex);
            }
            // Stopping is checked before a job is taken, so it wins over jobs still pending.
            if (m_stopping) {
                break;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Reply reply = site->handle(job.request);
        QMetaObject::invokeMethod(
            &m_receiver,
            [this, socket = job.socket, serial = job.serial, sequence = job.sequence,
             reply = std::move(reply)]() mutable { deliver(socket, serial, sequence, std::move(reply)); },
            Qt::QueuedConnection);
    }
    // The site goes before the database it was made from.
    site.reset();
    database.reset();
}

void HttpFront::accept(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    QTcpSocket* socket = responder.socket();
    auto it = m_connections.find(socket);
    // The first request on a socket creates its Connection and a new serial. The destroyed handler
    // erases it, dropping the responders and replies still pending.
    if (it == m_connections.end()) {
        it = m_connections.emplace(socket, Connection{}).first;
        it->second.serial = ++m_serial;
        // The socket goes when its reader hangs up: its requests still being answered are dropped.
        QObject::connect(socket, &QObject::destroyed, &m_receiver, [this, socket] { m_connections.erase(socket); });
    }
    Connection& connection = it->second;
    // A per-connection sequence number; the responder is kept under it until the reply with the
    // same number can be written.
    const quint64 sequence = connection.next++;
    connection.responders.emplace(sequence, std::make_unique<QHttpServerResponder>(std::move(responder)));
    // An oversized body is answered with 413 at once, without a worker, but still through deliver,
    // so it waits its turn behind earlier requests on the same connection.
    if (request.body().size() > m_options.maxBody) {
        Reply r;
        r.status = 413;
        r.contentType = "text/plain; charset=utf-8";
        r.body = QStringLiteral("请求过大。").toUtf8();
        deliver(socket, connection.serial, sequence, std::move(r));
        return;
    }
    Job job;
    job.request = toRequest(request);
    job.socket = socket;
    job.serial = connection.serial;
    job.sequence = sequence;
    const QMutexLocker lock(&m_mutex);
    m_jobs.push_back(std::move(job));
    m_wake.wakeOne();
}

void HttpFront::deliver(QTcpSocket* socket, quint64 serial, quint64 sequence, Reply reply) {
    // The pointer alone could name a newer socket made where a closed one was: the serial tells.
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->second.serial != serial) {
        return;
    }
    Connection& c = it->second;
    c.replies.emplace(sequence, std::move(reply));
    for (;;) {
        // Writes while the next sequence to write has both a reply and a responder. If replies 1
        // and 2 arrive before 0, they are held; when 0 arrives, all three are written in one pass.
        const auto ready = c.replies.find(c.written);
        const auto responder = c.responders.find(c.written);
        if (ready == c.replies.end() || responder == c.responders.end()) {
            break;
        }
        toResponse(ready->second).write(std::move(*responder->second));
        c.replies.erase(ready);
        c.responders.erase(responder);
        ++c.written;
    }
}

Request HttpFront::toRequest(const QHttpServerRequest& request) const {
    Request r;
    // Any method other than GET, HEAD and POST reaches the site as "OTHER".
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        r.method = "GET";
        break;
    case QHttpServerRequest::Method::Head:
        r.method = "HEAD";
        break;
    case QHttpServerRequest::Method::Post:
        r.method = "POST";
        break;
    default:
        r.method = "OTHER";
        break;
    }
    const QUrl url = request.url();
    r.path = url.path(QUrl::FullyDecoded);
    // The path is fully decoded, while the query is handed over still encoded, for Site::parseForm
    // to decode.
    r.query = Site::parseForm(url.query(QUrl::FullyEncoded).toLatin1());
    // A form body is parsed only for a urlencoded POST within the size limit.
    if (r.method == "POST" && request.body().size() <= m_options.maxBody &&
        request.value("Content-Type").startsWith("application/x-www-form-urlencoded")) {
        r.form = Site::parseForm(request.body());
    }
    r.sessionId = Site::sessionFromCookies(request.value("Cookie"));
    const QHostAddress peer = request.remoteAddress();
    r.address = peer.toString();
    // X-Forwarded-For is only believed from a trusted proxy, and only its last hop is used. A
    // header that is missing or does not parse as an address leaves the peer's own address.
    if (m_options.trustedProxies.contains(peer)) {
        const QList<QByteArray> hops = request.value("X-Forwarded-For").split(',');
        const QHostAddress client(QString::fromLatin1(hops.back().trimmed()));
        if (!client.isNull()) {
            r.address = client.toString();
        }
    }
    return r;
}

// The reply's own headers go first; the fixed security headers are set after them, so they take
// the place of any header of the same name.
QHttpServerResponse HttpFront::toResponse(const Reply& reply) {
    QHttpServerResponse response(reply.contentType, reply.body,
                                 static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto& [name, value] : reply.headers) {
        response.addHeader(name, value);
    }
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("X-Frame-Options", "DENY");
    response.setHeader("Referrer-Policy", "same-origin");
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                       "frame-ancestors 'none'; base-uri 'none'");
    return response;
}

} // namespace lendora::opac
