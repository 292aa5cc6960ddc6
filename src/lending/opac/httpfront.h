#pragma once

#include "lending/opac/site.h"

#include <QHostAddress>
#include <QHttpServer>

#include <memory>

namespace lendora::opac {

// The site behind Qt HTTP Server: every request becomes a Request for the site, every Reply goes
// out with the headers that keep pages from being framed, sniffed or fed outside scripts.
class HttpFront {
public:
    struct Options {
        // Requests from these peers (the reverse proxy) are counted under the last address of their
        // X-Forwarded-For header; everyone else under the peer address.
        QList<QHostAddress> trustedProxies;
        qsizetype maxBody = 16 * 1024;
    };

    HttpFront(Site& site, Options options);
    Q_DISABLE_COPY_MOVE(HttpFront)

    // The port listened on, 0 when the address could not be bound.
    quint16 listen(const QHostAddress& address, quint16 port);

    Request toRequest(const QHttpServerRequest& request) const;
    static QHttpServerResponse toResponse(const Reply& reply);

private:
    QHttpServerResponse serve(const QHttpServerRequest& request);

    Site& m_site;
    Options m_options;
    QHttpServer m_server;
};

} // namespace lendora::opac
