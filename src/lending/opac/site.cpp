/*
 * Turns one decoded Request into a Reply. handle looks the session up once, routes by method and
 * path to a page method, and each page builds its body and wraps it through page(); message() and
 * failure() build the error pages. The static parseForm and sessionFromCookies serve the HTTP
 * layer that fills in Request, and sessionCookie writes the cookie back. Sessions and login limits
 * live in the shared SiteState, which m_sessions and m_throttle refer into.
 */
#include "lending/opac/site.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

// The stylesheet lives in this static library's resources.
static void initOpacResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper sits at global scope
    // before lendora::opac opens; the constructor calls it so that :/lendora-opac/opac.css can be
    // found.
    Q_INIT_RESOURCE(opac);
}
#include "lending/opac/sitehtml.h"

namespace lendora::opac {

using namespace html;

Site::Site(db::Database& db, const Clock& clock, SiteOptions options, std::shared_ptr<SiteState> state)
    : m_db(db)
    , m_clock(clock)
    , m_options(std::move(options))
    , m_state(state ? std::move(state) : std::make_shared<SiteState>(clock))
    , m_catalogue(db, clock, m_state->catalogue)
    , m_portal(db, clock)
    , m_sessions(m_state->sessions)
    , m_throttle(m_state->throttle) {
    initOpacResources();
}

QHash<QString, QString> Site::parseForm(const QByteArray& encoded) {
    QHash<QString, QString> values;
    QByteArray text = encoded;
    // QUrlQuery does not turn '+' into a space, so it is rewritten first; a literal plus arrives
    // as %2B and is untouched. Example: "b=%E4%B8%AD+x" gives b = "中 x".
    text.replace('+', "%20");
    const QUrlQuery query(QString::fromLatin1(text));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Only the first value of a name counts, and at most 32 distinct names are kept; later
        // duplicates and extra names are dropped.
        if (!values.contains(name) && values.size() < 32) {
            values.insert(name, value);
        }
    }
    return values;
}

QString Site::sessionFromCookies(const QByteArray& cookieHeader) {
    const QByteArray prefix = QByteArray(kCookieName) + '=';
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray p = part.trimmed();
        // The first cookie named exactly lendora_opac whose value is at most 64 bytes wins; a
        // longer one is skipped and the search goes on. Empty when none matches.
        if (p.startsWith(prefix)) {
            const QByteArray value = p.mid(prefix.size());
            if (value.size() <= 64) {
                return QString::fromLatin1(value);
            }
        }
    }
    return {};
}

QByteArray Site::sessionCookie(const QString& id, bool expire) const {
    QByteArray cookie = QByteArray(kCookieName) + '=' + id.toLatin1() + "; Path=/; HttpOnly; SameSite=Lax";
    if (expire) {
        // Max-Age=0 tells the browser to drop the cookie at once.
        cookie += "; Max-Age=0";
    }
    if (m_options.secureCookies) {
        cookie += "; Secure";
    }
    return cookie;
}

Reply Site::handle(const Request& request) {
    // Looked up for every request, so any path, even the stylesheet, restarts the session's idle
    // time; an unknown or expired id leaves session null.
    const std::optional<Session> found = m_sessions.find(request.sessionId);
    const Session* session = found ? &*found : nullptr;
    const QString& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    if (!get && !post) {
        Reply r = message(405, QStringLiteral("不支持的请求"), badRequest(), session);
        r.header("Allow", "GET, POST");
        return r;
    }
    if (path == QStringLiteral("/login")) {
        return post ? loginSubmit(request, session) : loginPage(request, session);
    }
    if (path == QStringLiteral("/logout") && post) {
        return logout(request, session);
    }
    if (path == QStringLiteral("/my/renew") && post) {
        return renewSubmit(request, session);
    }
    // What is left is a POST to a GET page, or a GET of a POST-only path. Example: GET /logout
    // gets 405 with Allow: POST, and POST /search gets 405 with Allow: GET.
    if (!get || path == QStringLiteral("/logout") || path == QStringLiteral("/my/renew")) {
        Reply r = message(405, QStringLiteral("不支持的请求"), badRequest(), session);
        r.header("Allow", get ? "POST" : "GET");
        return r;
    }
    if (path == QStringLiteral("/")) {
        return home(session);
    }
    if (path == QStringLiteral("/search")) {
        return searchPage(request, session);
    }
    if (path.startsWith(QStringLiteral("/book/"))) {
        // The rest after "/book/" (6 characters) is the book number, as the rest after "/cover/"
        // (7) is below.
        return bookPage(path.mid(6), session);
    }
    if (path.startsWith(QStringLiteral("/cover/"))) {
        return coverImage(path.mid(7));
    }
    if (path == QStringLiteral("/classes")) {
        return classesPage(request, session);
    }
    if (path == QStringLiteral("/new")) {
        return listPage(false, session);
    }
    if (path == QStringLiteral("/popular")) {
        return listPage(true, session);
    }
    if (path == QStringLiteral("/my")) {
        return myPage(session);
    }
    if (path == QStringLiteral("/static/opac.css")) {
        return stylesheet();
    }
    return message(404, QStringLiteral("页面不存在"), QStringLiteral("没有这个页面。"), session);
}

Reply Site::page(int status, const QString& title, const QString& body, const Session* session) const {
    QString html = QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width, "
                                  "initial-scale=1\">"
                                  "<title>%1 - %2</title><link rel=\"stylesheet\" "
                                  "href=\"/static/opac.css\"></head><body>")
                       .arg(esc(title), esc(m_options.libraryName));
    html += QStringLiteral("<header><a class=\"brand\" href=\"/\">%1 · 书目检索</a><nav>"
                           "<a href=\"/classes\">分类浏览</a><a "
                           "href=\"/new\">新书通报</a><a href=\"/popular\">借阅排行</a>")
                .arg(esc(m_options.libraryName));
    if (session) {
        html += QStringLiteral("<a href=\"/my\">我的图书馆</a>");
    } else {
        html += QStringLiteral("<a href=\"/login\">读者登录</a>");
    }
    // body goes in unescaped, so callers escape their own text; only the title and library name
    // are escaped here.
    html += QStringLiteral("</nav></header><main>") + body + QStringLiteral("</main></body></html>");
    Reply r;
    r.status = status;
    r.body = html.toUtf8();
    return r;
}

Reply Site::message(int status, const QString& title, const QString& text, const Session* session) const {
    return page(status, title, QStringLiteral("<h1>%1</h1><p class=\"notice\">%2</p>").arg(esc(title), esc(text)),
                session);
}

Reply Site::failure(const db::DbError& error, const Session* session) const {
    qWarning("lendora-opac: database error: %s", qPrintable(error.description));
    // The error's description reaches only the log; the reader sees a generic 503 page.
    return message(503, QStringLiteral("暂时无法检索"), QStringLiteral("数据库暂时不可用，请稍后再试。"), session);
}

Reply Site::redirect(const QString& location) {
    Reply r;
    // 303 makes the browser follow with a GET, so reloading the target does not resend a form.
    r.status = 303;
    r.contentType = "text/plain; charset=utf-8";
    r.header("Location", location.toUtf8());
    return r;
}

Reply Site::stylesheet() {
    QFile file(QStringLiteral(":/lendora-opac/opac.css"));
    Reply r;
    r.contentType = "text/css; charset=utf-8";
    // A missing resource gives an empty 404; a found stylesheet may be cached for an hour.
    if (!file.open(QIODevice::ReadOnly)) {
        r.status = 404;
        return r;
    }
    r.body = file.readAll();
    r.header("Cache-Control", "public, max-age=3600");
    return r;
}

} // namespace lendora::opac
