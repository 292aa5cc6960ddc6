#pragma once

#include "db/database.h"
#include "lending/opac/site.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QTcpSocket;

namespace lendora::opac {

// The site behind Qt HTTP Server: every request becomes a Request for the site, every Reply goes
// out with the headers that keep pages from being framed, sniffed or fed outside scripts.
//
// Qt HTTP Server reads and writes the sockets on the thread that made it; the pages are made on a
// pool of worker threads, each with its own connection to the library database and its own Site
// (all sharing one SiteState), so that one slow page does not hold up the readers behind it and
// the server's connections read at the same time. Replies go out on each socket in the order its
// requests came in.
class HttpFront {
public:
    struct Options {
        // Requests from these peers (the reverse proxy) are counted under the last address of their
        // X-Forwarded-For header; everyone else under the peer address.
        QList<QHostAddress> trustedProxies;
        qsizetype maxBody = 16 * 1024;
        int workers = 4; // threads making pages, each with a connection of its own
    };
    // Makes a worker's site over the connection the worker opened (called on the worker's thread).
    using SiteMaker = std::function<std::unique_ptr<Site>(db::Database&)>;

    // Opens `options.workers` connections with `config`, each on its own thread. See error().
    HttpFront(db::ConnectionConfig config, SiteMaker makeSite, Options options);
    ~HttpFront();
    Q_DISABLE_COPY_MOVE(HttpFront)

    // Empty when every worker has its connection; else why one has not (the front then answers
    // nothing and should not listen).
    QString error() const { return m_error; }

    // The port listened on, 0 when the address could not be bound or a worker has no connection.
    quint16 listen(const QHostAddress& address, quint16 port);

    Request toRequest(const QHttpServerRequest& request) const;
    static QHttpServerResponse toResponse(const Reply& reply);

private:
    struct Job {
        Request request;
        QTcpSocket* socket = nullptr;
        quint64 serial = 0; // of the socket's Connection
        quint64 sequence = 0;
    };
    // The requests of one socket not answered yet, by their sequence on it.
    struct Connection {
        quint64 serial = 0;
        quint64 next = 0;    // the sequence the next request gets
        quint64 written = 0; // the sequence whose reply goes out next
        std::map<quint64, std::unique_ptr<QHttpServerResponder>> responders;
        std::map<quint64, Reply> replies;
    };

    void accept(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void deliver(QTcpSocket* socket, quint64 serial, quint64 sequence, Reply reply);
    void work(db::ConnectionConfig config);

    SiteMaker m_makeSite;
    Options m_options;
    QString m_error;

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    int m_started = 0; // workers that opened (or failed to open) their connection
    std::vector<std::unique_ptr<QThread>> m_threads;

    std::unordered_map<QTcpSocket*, Connection> m_connections; // the server thread's alone
    quint64 m_serial = 0;
    QHttpServer m_server;
    // Receives the finished replies on the server thread; destroyed first, so that replies still
    // on their way when the front goes are dropped.
    QObject m_receiver;
};

} // namespace lendora::opac
