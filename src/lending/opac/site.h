#pragma once

#include "core/clock.h"
#include "db/database.h"
#include "lending/opac/catalogue.h"
#include "lending/opac/readerportal.h"
#include "lending/opac/sessions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace lendora::opac {

// One request as the site reads it; the HTTP library fills it in.
struct Request {
    QByteArray method;             // "GET", "POST", ...
    QString path;                  // decoded
    QHash<QString, QString> query; // first value of each name, decoded
    QHash<QString, QString> form;  // the form body of a POST, decoded
    QString sessionId;             // the session cookie's value, empty when none
    QString address;               // the client, for the login limits
};

struct Reply {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    void header(const QByteArray& name, const QByteArray& value) { headers.append(std::make_pair(name, value)); }
};

struct SiteOptions {
    QString libraryName = QStringLiteral("图书馆");
    bool secureCookies = false; // served to readers over HTTPS (behind the reverse proxy)
};

// What the sites of several worker threads share: the readers' sessions, the login limits and the
// catalogue's index and kept pages. Each is safe to use from several threads.
struct SiteState {
    explicit SiteState(const Clock& clock)
        : sessions(clock)
        , throttle(clock) {}
    SessionStore sessions;
    LoginThrottle throttle;
    std::shared_ptr<CatalogueState> catalogue = std::make_shared<CatalogueState>();
};

// The readers' web catalogue: every page and form, over the catalogue and the reader portal. Knows
// nothing of sockets; one call is one request. A site works over one connection in one thread; the
// sites of several threads share one SiteState.
class Site {
public:
    static constexpr const char* kCookieName = "lendora_opac";

    // `state` is shared with the sites of the other worker threads; a state of its own when none is given.
    Site(db::Database& db, const Clock& clock, SiteOptions options = {}, std::shared_ptr<SiteState> state = {});
    Q_DISABLE_COPY_MOVE(Site)

    Reply handle(const Request& request);

    // A form-encoded text ("a=1&b=%E4%B8%AD+x") as names and first values.
    static QHash<QString, QString> parseForm(const QByteArray& encoded);
    // The session cookie's value out of a Cookie header.
    static QString sessionFromCookies(const QByteArray& cookieHeader);

private:
    Reply home(const Session* session);
    Reply searchPage(const Request& request, const Session* session);
    Reply bookPage(const QString& number, const Session* session);
    Reply coverImage(const QString& number);
    Reply classesPage(const Request& request, const Session* session);
    Reply listPage(bool popular, const Session* session);
    Reply loginPage(const Request& request, const Session* session);
    Reply loginSubmit(const Request& request, const Session* session);
    Reply logout(const Request& request, const Session* session);
    Reply myPage(const Session* session);
    Reply renewSubmit(const Request& request, const Session* session);
    Reply stylesheet();

    Reply page(int status, const QString& title, const QString& body, const Session* session) const;
    Reply message(int status, const QString& title, const QString& text, const Session* session) const;
    Reply failure(const db::DbError& error, const Session* session) const;
    static Reply redirect(const QString& location);
    QByteArray sessionCookie(const QString& id, bool expire) const;

    db::Database& m_db;
    const Clock& m_clock;
    SiteOptions m_options;
    std::shared_ptr<SiteState> m_state;
    Catalogue m_catalogue;
    ReaderPortal m_portal;
    SessionStore& m_sessions;
    LoginThrottle& m_throttle;
};

} // namespace lendora::opac
