#include "lending/opac/site.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

// The stylesheet lives in this static library's resources.
static void initOpacResources() {
    Q_INIT_RESOURCE(opac);
}

namespace lendora::opac {

namespace {

// Text into HTML, in element content and in quoted attribute values alike.
QString esc(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A path segment or query value, percent-encoded.
QString enc(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString dateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString moneyText(Money amount) {
    return circulation::formatAmount(amount);
}

QString availability(const BookSummary& b) {
    QString cls = b.onShelf > 0 ? QStringLiteral("in") : QStringLiteral("out");
    QString text = QStringLiteral("在架 %1 / 共 %2 册").arg(b.onShelf).arg(b.total);
    if (b.state == QStringLiteral("不可借")) {
        cls = QStringLiteral("ref");
        text += QStringLiteral("（不外借）");
    }
    return QStringLiteral("<span class=\"avail %1\">%2</span>").arg(cls, esc(text));
}

QString where(const BookSummary& b) {
    QStringList parts;
    if (!b.site.trimmed().isEmpty()) {
        parts << b.site.trimmed();
    }
    if (!b.shelf.trimmed().isEmpty()) {
        parts << b.shelf.trimmed();
    }
    return esc(parts.join(QStringLiteral(" · ")));
}

QString coverImg(const BookSummary& b, const QString& cls) {
    if (!b.hasCover) {
        return QStringLiteral("<div class=\"%1 nocover\" aria-hidden=\"true\"></div>").arg(cls);
    }
    return QStringLiteral("<img class=\"%1\" src=\"/cover/%2\" alt=\"封面\" loading=\"lazy\">")
        .arg(cls, esc(enc(b.number)));
}

QString bookItem(const BookSummary& b) {
    QString html = QStringLiteral("<li class=\"book\">") + coverImg(b, QStringLiteral("thumb")) +
                   QStringLiteral("<div class=\"info\"><a class=\"title\" href=\"/book/%1\">%2</a>")
                       .arg(esc(enc(b.number)), esc(b.title.trimmed().isEmpty() ? b.number : b.title.trimmed()));
    QStringList line;
    if (!b.author.trimmed().isEmpty()) {
        line << esc(b.author.trimmed());
    }
    if (!b.publisher.trimmed().isEmpty()) {
        line << esc(b.publisher.trimmed());
    }
    if (!b.published.trimmed().isEmpty()) {
        line << esc(b.published.trimmed());
    }
    html += QStringLiteral("<div class=\"meta\">%1</div>").arg(line.join(QStringLiteral(" / ")));
    html += QStringLiteral("<div class=\"meta\">索取号 <b class=\"call\">%1</b> %2</div>")
                .arg(esc(b.callNumber.trimmed()), where(b));
    html += QStringLiteral("<div>") + availability(b);
    if (b.loanCount > 0) {
        html += QStringLiteral(" <span class=\"count\">借阅 %1 次</span>").arg(b.loanCount);
    }
    html += QStringLiteral("</div></div></li>");
    return html;
}

QString bookList(const QList<BookSummary>& books) {
    QString html = QStringLiteral("<ol class=\"books\">");
    for (const BookSummary& b : books) {
        html += bookItem(b);
    }
    return html + QStringLiteral("</ol>");
}

QString searchForm(const QHash<QString, QString>& values, bool open) {
    const auto v = [&](const char* name) {
        return esc(values.value(QString::fromLatin1(name)));
    };
    QString html = QStringLiteral("<form class=\"search\" action=\"/search\" method=\"get\" role=\"search\">"
                                  "<input type=\"search\" name=\"q\" value=\"%1\" maxlength=\"100\" "
                                  "placeholder=\"题名、作者、ISBN、分类号、索取号、主题词\" aria-label=\"检索词\">"
                                  "<button type=\"submit\">检索</button>")
                       .arg(v("q"));
    html += QStringLiteral("<details%1><summary>高级检索</summary><div class=\"fields\">")
                .arg(open ? QStringLiteral(" open") : QString());
    const std::pair<const char*, const char16_t*> fields[] = {{"title", u"题名"},  {"author", u"作者"},
                                                              {"isbn", u"ISBN"},   {"class", u"分类号"},
                                                              {"call", u"索取号"}, {"subject", u"主题词"}};
    for (const auto& [name, caption] : fields) {
        html += QStringLiteral("<label>%1<input name=\"%2\" value=\"%3\" maxlength=\"100\"></label>")
                    .arg(QString::fromUtf16(caption), QString::fromLatin1(name), v(name));
    }
    return html + QStringLiteral("</div></details></form>");
}

const QString kBadRequest = QStringLiteral("请求无效。");

} // namespace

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
    text.replace('+', "%20");
    const QUrlQuery query(QString::fromLatin1(text));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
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
        cookie += "; Max-Age=0";
    }
    if (m_options.secureCookies) {
        cookie += "; Secure";
    }
    return cookie;
}

Reply Site::handle(const Request& request) {
    const std::optional<Session> found = m_sessions.find(request.sessionId);
    const Session* session = found ? &*found : nullptr;
    const QString& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    if (!get && !post) {
        Reply r = message(405, QStringLiteral("不支持的请求"), kBadRequest, session);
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
    if (!get || path == QStringLiteral("/logout") || path == QStringLiteral("/my/renew")) {
        Reply r = message(405, QStringLiteral("不支持的请求"), kBadRequest, session);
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
    QString html =
        QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>%1 - %2</title><link rel=\"stylesheet\" href=\"/static/opac.css\"></head><body>")
            .arg(esc(title), esc(m_options.libraryName));
    html += QStringLiteral(
                "<header><a class=\"brand\" href=\"/\">%1 · 书目检索</a><nav>"
                "<a href=\"/classes\">分类浏览</a><a href=\"/new\">新书通报</a><a href=\"/popular\">借阅排行</a>")
                .arg(esc(m_options.libraryName));
    if (session) {
        html += QStringLiteral("<a href=\"/my\">我的图书馆</a>");
    } else {
        html += QStringLiteral("<a href=\"/login\">读者登录</a>");
    }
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
    return message(503, QStringLiteral("暂时无法检索"), QStringLiteral("数据库暂时不可用，请稍后再试。"), session);
}

Reply Site::redirect(const QString& location) {
    Reply r;
    r.status = 303;
    r.contentType = "text/plain; charset=utf-8";
    r.header("Location", location.toUtf8());
    return r;
}

Reply Site::home(const Session* session) {
    QString body = QStringLiteral("<h1>馆藏书目检索</h1>") + searchForm({}, false);
    auto arrivals = m_catalogue.newArrivals(6);
    if (!arrivals) {
        return failure(arrivals.error(), session);
    }
    auto popular = m_catalogue.mostBorrowed(10);
    if (!popular) {
        return failure(popular.error(), session);
    }
    body +=
        QStringLiteral("<div class=\"columns\"><section><h2>本月新书 <a class=\"more\" href=\"/new\">更多</a></h2>");
    body += arrivals.value().isEmpty() ? QStringLiteral("<p class=\"empty\">本月还没有新书。</p>")
                                       : bookList(arrivals.value());
    body += QStringLiteral("</section><section><h2>借阅排行 <a class=\"more\" href=\"/popular\">更多</a></h2>");
    body += popular.value().isEmpty() ? QStringLiteral("<p class=\"empty\">还没有借阅记录。</p>")
                                      : bookList(popular.value().mid(0, 6));
    body += QStringLiteral("</section></div>");
    return page(200, QStringLiteral("首页"), body, session);
}

Reply Site::searchPage(const Request& request, const Session* session) {
    SearchQuery query;
    query.any = request.query.value(QStringLiteral("q"));
    query.title = request.query.value(QStringLiteral("title"));
    query.author = request.query.value(QStringLiteral("author"));
    query.isbn = request.query.value(QStringLiteral("isbn"));
    query.classNumber = request.query.value(QStringLiteral("class"));
    query.callNumber = request.query.value(QStringLiteral("call"));
    query.subject = request.query.value(QStringLiteral("subject"));
    bool pageOk = false;
    const QString pageText = request.query.value(QStringLiteral("page"));
    const int pageNumber = pageText.size() <= 6 ? pageText.toInt(&pageOk) : 0;
    query.page = pageOk && pageNumber > 0 ? pageNumber : 1;

    QHash<QString, QString> shown;
    const char* names[] = {"q", "title", "author", "isbn", "class", "call", "subject"};
    bool advanced = false;
    for (const char* name : names) {
        const QString key = QString::fromLatin1(name);
        const QString value = Catalogue::cleanField(request.query.value(key));
        if (!value.isEmpty()) {
            shown.insert(key, value);
            advanced = advanced || key != QStringLiteral("q");
        }
    }
    QString body = QStringLiteral("<h1>检索</h1>") + searchForm(shown, advanced);
    if (shown.isEmpty()) {
        body += QStringLiteral("<p class=\"notice\">请输入检索词。</p>");
        return page(200, QStringLiteral("检索"), body, session);
    }
    auto found = m_catalogue.search(query);
    if (!found) {
        return failure(found.error(), session);
    }
    const SearchPage& result = found.value();
    if (result.total == 0) {
        body += QStringLiteral("<p class=\"notice\">没有找到符合条件的图书。</p>");
        return page(200, QStringLiteral("检索结果"), body, session);
    }
    body += QStringLiteral("<p class=\"count\">共找到 <b id=\"total\">%1</b> 条，第 %2 / %3 页</p>")
                .arg(result.total)
                .arg(result.page)
                .arg(result.pageCount);
    body += bookList(result.rows);
    QString base = QStringLiteral("/search?");
    for (const char* name : names) {
        const QString key = QString::fromLatin1(name);
        if (shown.contains(key)) {
            base += key + QLatin1Char('=') + enc(shown.value(key)) + QLatin1Char('&');
        }
    }
    body += QStringLiteral("<nav class=\"pages\">");
    if (result.page > 1) {
        body += QStringLiteral("<a rel=\"prev\" href=\"%1page=%2\">上一页</a>").arg(esc(base)).arg(result.page - 1);
    }
    if (result.page < result.pageCount) {
        body += QStringLiteral("<a rel=\"next\" href=\"%1page=%2\">下一页</a>").arg(esc(base)).arg(result.page + 1);
    }
    body += QStringLiteral("</nav>");
    return page(200, QStringLiteral("检索结果"), body, session);
}

Reply Site::bookPage(const QString& number, const Session* session) {
    auto found = m_catalogue.book(number);
    if (!found) {
        return failure(found.error(), session);
    }
    if (!found.value()) {
        return message(404, QStringLiteral("没有找到"), QStringLiteral("没有找到这本书。"), session);
    }
    const BookDetail& d = *found.value();
    const BookSummary& b = d.summary;
    QString body = QStringLiteral("<article class=\"detail\">") + coverImg(b, QStringLiteral("cover"));
    body += QStringLiteral("<div><h1>%1</h1><p>%2</p>").arg(esc(b.title.trimmed()), availability(b));
    if (b.onShelf <= 0 && d.earliestDue.isValid()) {
        body += QStringLiteral("<p class=\"meta\">最早应还日期：%1</p>").arg(dateText(d.earliestDue));
    }
    body += QStringLiteral("<dl><dt>书籍编号</dt><dd>%1</dd>").arg(esc(b.number));
    for (const auto& [caption, value] : d.fields) {
        body += QStringLiteral("<dt>%1</dt><dd>%2</dd>").arg(esc(caption), esc(value));
    }
    body += QStringLiteral("</dl>");
    if (!d.summaryText.isEmpty()) {
        body += QStringLiteral("<h2>内容简介</h2><p class=\"abstract\">%1</p>").arg(esc(d.summaryText));
    }
    body += QStringLiteral("</div></article>");
    if (!d.otherCopies.isEmpty()) {
        body += QStringLiteral("<h2>同书其他副本</h2>") + bookList(d.otherCopies);
    }
    return page(200, b.title.trimmed(), body, session);
}

Reply Site::coverImage(const QString& number) {
    auto found = m_catalogue.cover(number);
    Reply r;
    if (!found) {
        r.status = 503;
        r.contentType = "text/plain; charset=utf-8";
        return r;
    }
    const QByteArray& bytes = found.value();
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        r.contentType = "image/png";
    } else if (bytes.startsWith("\xff\xd8\xff")) {
        r.contentType = "image/jpeg";
    } else if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        r.contentType = "image/gif";
    } else if (bytes.startsWith("BM")) {
        r.contentType = "image/bmp";
    } else {
        // Nothing else is served as a picture: no bytes from the database reach a browser that
        // could take them for a page.
        r.status = 404;
        r.contentType = "text/plain; charset=utf-8";
        return r;
    }
    r.body = bytes;
    r.header("Cache-Control", "public, max-age=3600");
    return r;
}

Reply Site::classesPage(const Request& request, const Session* session) {
    bool ok = false;
    const QString idText = request.query.value(QStringLiteral("id"));
    qint64 id = idText.size() <= 12 ? idText.toLongLong(&ok) : 0;
    if (!ok || id < 0) {
        id = 0;
    }
    QString body;
    if (id != 0) {
        auto node = m_catalogue.classNode(id);
        if (!node) {
            return failure(node.error(), session);
        }
        if (!node.value()) {
            return message(404, QStringLiteral("没有找到"), QStringLiteral("没有这个分类。"), session);
        }
        const ClassNode& n = *node.value();
        body += QStringLiteral("<h1>%1 %2</h1><p><a href=\"/classes?id=%3\">上一级</a> · "
                               "<a href=\"/search?class=%4\">查看本类图书</a></p>")
                    .arg(esc(n.number), esc(n.name))
                    .arg(n.parent)
                    .arg(esc(enc(n.number)));
    } else {
        body += QStringLiteral("<h1>分类浏览</h1>");
    }
    auto children = m_catalogue.classes(id);
    if (!children) {
        return failure(children.error(), session);
    }
    body += QStringLiteral("<ul class=\"classes\">");
    for (const ClassNode& c : children.value()) {
        body += QStringLiteral("<li><a href=\"/search?class=%1\"><b>%2</b> %3</a>")
                    .arg(esc(enc(c.number)), esc(c.number), esc(c.name));
        if (c.children > 0) {
            body +=
                QStringLiteral(" <a class=\"sub\" href=\"/classes?id=%1\">下级分类 (%2)</a>").arg(c.id).arg(c.children);
        }
        body += QStringLiteral("</li>");
    }
    body += QStringLiteral("</ul>");
    if (children.value().isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">没有下级分类。</p>");
    }
    return page(200, QStringLiteral("分类浏览"), body, session);
}

Reply Site::listPage(bool popular, const Session* session) {
    auto rows = popular ? m_catalogue.mostBorrowed(50) : m_catalogue.newArrivals(50);
    if (!rows) {
        return failure(rows.error(), session);
    }
    const QString title = popular ? QStringLiteral("借阅排行") : QStringLiteral("本月新书");
    QString body = QStringLiteral("<h1>%1</h1>").arg(title);
    body += rows.value().isEmpty() ? QStringLiteral("<p class=\"empty\">暂无。</p>") : bookList(rows.value());
    return page(200, title, body, session);
}

Reply Site::loginPage(const Request& request, const Session* session) {
    Q_UNUSED(request)
    if (session) {
        return redirect(QStringLiteral("/my"));
    }
    const QString body = QStringLiteral(
        "<h1>读者登录</h1><form class=\"login\" method=\"post\" action=\"/login\">"
        "<label>读者编号<input name=\"reader\" maxlength=\"64\" autocomplete=\"username\" required></label>"
        "<label>密码<input name=\"password\" type=\"password\" maxlength=\"256\" autocomplete=\"current-password\" "
        "required>"
        "</label><button type=\"submit\">登录</button></form>");
    return page(200, QStringLiteral("读者登录"), body, session);
}

Reply Site::loginSubmit(const Request& request, const Session* session) {
    const QString reader = request.form.value(QStringLiteral("reader")).trimmed().left(64);
    const QString password = request.form.value(QStringLiteral("password"));
    const QString formHtml = QStringLiteral("<form class=\"login\" method=\"post\" action=\"/login\">"
                                            "<label>读者编号<input name=\"reader\" maxlength=\"64\" "
                                            "autocomplete=\"username\" value=\"%1\" required></label>"
                                            "<label>密码<input name=\"password\" type=\"password\" maxlength=\"256\" "
                                            "autocomplete=\"current-password\" required>"
                                            "</label><button type=\"submit\">登录</button></form>")
                                 .arg(esc(reader));
    const auto refuse = [&](int status, const QString& text) {
        return page(status, QStringLiteral("读者登录"),
                    QStringLiteral("<h1>读者登录</h1><p class=\"error\" role=\"alert\">%1</p>").arg(esc(text)) +
                        formHtml,
                    session);
    };
    if (const qint64 wait = m_throttle.waitSeconds(reader, request.address); wait > 0) {
        Reply r = refuse(429, QStringLiteral("登录失败次数过多，请 %1 秒后再试。").arg(wait));
        r.header("Retry-After", QByteArray::number(wait));
        return r;
    }
    auto result = m_portal.login(reader, password);
    if (!result) {
        return failure(result.error(), session);
    }
    if (!result.value().ok) {
        m_throttle.failed(reader, request.address);
        return refuse(401, QStringLiteral("读者编号或密码错误！"));
    }
    m_throttle.succeeded(reader);
    if (session) {
        m_sessions.remove(session->id);
    }
    const Session created = m_sessions.create(result.value().reader, result.value().name);
    Reply r = redirect(QStringLiteral("/my"));
    r.header("Set-Cookie", sessionCookie(created.id, false));
    return r;
}

Reply Site::logout(const Request& request, const Session* session) {
    if (session) {
        if (!SessionStore::tokenMatches(*session, request.form.value(QStringLiteral("token")))) {
            return message(403, QStringLiteral("页面已过期"), QStringLiteral("页面已过期，请重新操作。"), session);
        }
        m_sessions.remove(session->id);
    }
    Reply r = redirect(QStringLiteral("/"));
    r.header("Set-Cookie", sessionCookie(QString(), true));
    return r;
}

Reply Site::myPage(const Session* session) {
    if (!session) {
        return redirect(QStringLiteral("/login"));
    }
    ReaderPortal::AccountResult result = m_portal.account(session->reader);
    QString body = QStringLiteral("<h1>我的图书馆</h1>");
    if (!session->flash.isEmpty()) {
        body += QStringLiteral("<p class=\"flash\" role=\"status\">%1</p>").arg(esc(session->flash));
        m_sessions.clearFlash(session->id);
    }
    const QString logoutForm = QStringLiteral("<form class=\"inline\" method=\"post\" action=\"/logout\">"
                                              "<input type=\"hidden\" name=\"token\" value=\"%1\">"
                                              "<button type=\"submit\" class=\"plain\">退出登录</button></form>")
                                   .arg(esc(session->token));
    if (!result.account) {
        body += QStringLiteral("<p class=\"error\">%1</p>").arg(esc(result.refusal)) + logoutForm;
        Reply r = page(200, QStringLiteral("我的图书馆"), body, session);
        r.header("Cache-Control", "no-store");
        return r;
    }
    const MyAccount& a = *result.account;
    body += QStringLiteral("<section class=\"card\"><p><b>%1</b>（%2） %3 %4</p><p>读者状态：%5　有效日期：%6</p>"
                           "<p>账户余额：<b id=\"balance\">%7</b> 元</p>%8</section>")
                .arg(esc(a.reader.name), esc(a.reader.number), esc(a.typeName), QString(), esc(a.reader.state),
                     esc(a.reader.validUntil.isValid() ? dateText(a.reader.validUntil) : QStringLiteral("长期")),
                     moneyText(a.balance), logoutForm);
    body += QStringLiteral("<h2>当前借阅（%1）</h2>").arg(a.loans.size());
    if (a.loans.isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">没有未归还的借阅。</p>");
    } else {
        body += QStringLiteral(
            "<div class=\"table\"><table class=\"loans\"><thead><tr><th>题名</th><th>编号</th><th>借阅日期</th>"
            "<th>应还日期</th><th>超期天数</th><th>罚款</th><th>续借</th><th></th></tr></thead><tbody>");
        for (const MyLoan& m : a.loans) {
            const circulation::CurrentLoan& l = m.loan;
            const bool book = l.kind == circulation::ItemKind::Book;
            const QString title =
                book ? QStringLiteral("<a href=\"/book/%1\">%2</a>").arg(esc(enc(l.number)), esc(l.title))
                     : esc(l.title) + QStringLiteral("（期刊）");
            body += QStringLiteral("<tr%1><td data-label=\"题名\">%2</td><td data-label=\"编号\">%3</td>"
                                   "<td data-label=\"借阅日期\">%4</td><td data-label=\"应还日期\">%5</td>"
                                   "<td data-label=\"超期天数\">%6</td><td data-label=\"罚款\">%7</td>"
                                   "<td data-label=\"续借\">%8 次</td><td>")
                        .arg(m.overdueDays > 0 ? QStringLiteral(" class=\"overdue\"") : QString(), title, esc(l.number),
                             dateText(l.lent), dateText(l.due), QString::number(m.overdueDays), moneyText(m.fine),
                             QString::number(l.renewals));
            if (m.renewable) {
                body += QStringLiteral(
                            "<form method=\"post\" action=\"/my/renew\"><input type=\"hidden\" name=\"token\" "
                            "value=\"%1\"><input type=\"hidden\" name=\"kind\" value=\"%2\"><input "
                            "type=\"hidden\" name=\"item\" value=\"%3\"><button type=\"submit\">续借</button></form>")
                            .arg(esc(session->token), book ? QStringLiteral("book") : QStringLiteral("periodical"),
                                 esc(l.number));
            } else {
                body += QStringLiteral("<span class=\"why\">%1</span>").arg(esc(m.refusal));
            }
            body += QStringLiteral("</td></tr>");
        }
        body += QStringLiteral("</tbody></table></div>");
    }
    body += QStringLiteral("<h2>费用明细</h2>");
    if (a.ledger.isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">没有费用记录。</p>");
    } else {
        body += QStringLiteral(
            "<div class=\"table\"><table class=\"ledger\"><thead><tr><th>日期</th><th>项目</th><th>金额</th>"
            "<th>备注</th></tr></thead><tbody>");
        for (const LedgerLine& line : a.ledger) {
            body +=
                QStringLiteral(
                    "<tr><td data-label=\"日期\">%1</td><td data-label=\"项目\">%2</td><td data-label=\"金额\">%3</td>"
                    "<td data-label=\"备注\">%4</td></tr>")
                    .arg(dateText(line.date), esc(line.item), moneyText(line.amount), esc(line.remark));
        }
        body += QStringLiteral("</tbody></table></div>");
    }
    Reply r = page(200, QStringLiteral("我的图书馆"), body, session);
    r.header("Cache-Control", "no-store");
    return r;
}

Reply Site::renewSubmit(const Request& request, const Session* session) {
    if (!session) {
        return redirect(QStringLiteral("/login"));
    }
    if (!SessionStore::tokenMatches(*session, request.form.value(QStringLiteral("token")))) {
        return message(403, QStringLiteral("页面已过期"), QStringLiteral("页面已过期，请重新操作。"), session);
    }
    const QString kind = request.form.value(QStringLiteral("kind"));
    const QString item = request.form.value(QStringLiteral("item")).left(64);
    if ((kind != QStringLiteral("book") && kind != QStringLiteral("periodical")) || item.trimmed().isEmpty()) {
        return message(400, QStringLiteral("请求无效"), kBadRequest, session);
    }
    const QString refusal = m_portal.renew(
        session->reader,
        kind == QStringLiteral("book") ? circulation::ItemKind::Book : circulation::ItemKind::Periodical, item);
    m_sessions.setFlash(session->id, refusal.isEmpty() ? ReaderPortal::renewedText() : refusal);
    return redirect(QStringLiteral("/my"));
}

Reply Site::stylesheet() {
    QFile file(QStringLiteral(":/lendora-opac/opac.css"));
    Reply r;
    r.contentType = "text/css; charset=utf-8";
    if (!file.open(QIODevice::ReadOnly)) {
        r.status = 404;
        return r;
    }
    r.body = file.readAll();
    r.header("Cache-Control", "public, max-age=3600");
    return r;
}

} // namespace lendora::opac
