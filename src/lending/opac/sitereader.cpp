// The reader's pages and forms: login, logout, my library and renewal.
#include "lending/opac/site.h"
#include "lending/opac/sitehtml.h"

namespace lendora::opac {

using namespace html;

// Shows the login form. A visitor who already has a session is sent straight to /my instead, and
// the request itself is not used.
Reply Site::loginPage(const Request& request, const Session* session) {
    Q_UNUSED(request)
    if (session) {
        return redirect(QStringLiteral("/my"));
    }
    // The reader box's maxlength of 64 matches the cut that loginSubmit applies to the submitted
    // number. This form carries no token field, unlike the logout and renewal forms.
    const QString body = QStringLiteral("<h1>读者登录</h1><form class=\"login\" method=\"post\" "
                                        "action=\"/login\">"
                                        "<label>读者编号<input name=\"reader\" maxlength=\"64\" "
                                        "autocomplete=\"username\" required></label>"
                                        "<label>密码<input name=\"password\" type=\"password\" "
                                        "maxlength=\"256\" autocomplete=\"current-password\" "
                                        "required>"
                                        "</label><button type=\"submit\">登录</button></form>");
    return page(200, QStringLiteral("读者登录"), body, session);
}

// The checks run in this order: throttle, portal, password result. A blocked reader number and
// address pair is refused before the portal is asked. Only a wrong password counts as a failure
// for the throttle; a portal error does not. On success any earlier session is dropped and a new
// one is created, so the session id changes at login.
Reply Site::loginSubmit(const Request& request, const Session* session) {
    // The number is trimmed and cut to 64 characters before it is used as the throttle key, sent
    // to the portal and echoed back. For example, "  R001 " becomes "R001".
    const QString reader = request.form.value(QStringLiteral("reader")).trimmed().left(64);
    const QString password = request.form.value(QStringLiteral("password"));
    // This is the form shown again after a refusal. The reader number is filled back in, escaped
    // for the attribute, and the password is never echoed.
    const QString formHtml = QStringLiteral("<form class=\"login\" method=\"post\" action=\"/login\">"
                                            "<label>读者编号<input name=\"reader\" maxlength=\"64\" "
                                            "autocomplete=\"username\" value=\"%1\" required></label>"
                                            "<label>密码<input name=\"password\" type=\"password\" "
                                            "maxlength=\"256\" "
                                            "autocomplete=\"current-password\" required>"
                                            "</label><button type=\"submit\">登录</button></form>")
                                 .arg(esc(reader));
    // Each refusal renders the heading, an escaped alert line and the prefilled form, with the
    // HTTP status it is given.
    const auto refuse = [&](int status, const QString& text) {
        return page(status, QStringLiteral("读者登录"),
                    QStringLiteral("<h1>读者登录</h1><p class=\"error\" role=\"alert\">%1</p>").arg(esc(text)) +
                        formHtml,
                    session);
    };
    // A positive wait means the pair is still blocked. For example, a wait of 30 gives status 429,
    // a Retry-After header of "30" and a message naming 30 seconds.
    if (const qint64 wait = m_throttle.waitSeconds(reader, request.address); wait > 0) {
        Reply r = refuse(429, QStringLiteral("登录失败次数过多，请 %1 秒后再试。").arg(wait));
        r.header("Retry-After", QByteArray::number(wait));
        return r;
    }
    auto result = m_portal.login(reader, password);
    // A call that fails, as opposed to a wrong password, goes to the shared failure page and
    // leaves the throttle untouched.
    if (!result) {
        return failure(result.error(), session);
    }
    if (!result.value().ok) {
        m_throttle.failed(reader, request.address);
        return refuse(401, QStringLiteral("读者编号或密码错误！"));
    }
    // succeeded is keyed by the reader number alone, while failed also takes the address.
    m_throttle.succeeded(reader);
    // Removing the old session before creating the new one means an id that existed before login
    // is not kept after it.
    if (session) {
        m_sessions.remove(session->id);
    }
    const Session created = m_sessions.create(result.value().reader, result.value().name);
    Reply r = redirect(QStringLiteral("/my"));
    // The new id is set with the second argument false. logout clears the cookie with an empty id
    // and true.
    r.header("Set-Cookie", sessionCookie(created.id, false));
    return r;
}

// With a session, the form's token must match the session's token. Otherwise the reply is 403 and
// the session stays. Without a session, the reply is still a redirect home that clears the cookie.
Reply Site::logout(const Request& request, const Session* session) {
    if (session) {
        if (!SessionStore::tokenMatches(*session, request.form.value(QStringLiteral("token")))) {
            return message(403, QStringLiteral("页面已过期"), QStringLiteral("页面已过期，请重新操作。"), session);
        }
        m_sessions.remove(session->id);
    }
    Reply r = redirect(QStringLiteral("/"));
    // The cookie is cleared in the browser whether or not a session existed.
    r.header("Set-Cookie", sessionCookie(QString(), true));
    return r;
}

// Without a session the visitor goes to /login. Otherwise the page is built from the portal's
// account: the card, the current loans and the fee ledger.
Reply Site::myPage(const Session* session) {
    if (!session) {
        return redirect(QStringLiteral("/login"));
    }
    // When no account comes back, only the portal's refusal text and the logout form are shown.
    ReaderPortal::AccountResult result = m_portal.account(session->reader);
    QString body = QStringLiteral("<h1>我的图书馆</h1>");
    // The flash message set by renewSubmit is shown once. It is cleared in the store here, so a
    // reload no longer shows it, while this render still uses the session's copy.
    if (!session->flash.isEmpty()) {
        body += QStringLiteral("<p class=\"flash\" role=\"status\">%1</p>").arg(esc(session->flash));
        m_sessions.clearFlash(session->id);
    }
    // This token is the one logout checks. The same token goes into every renewal form below.
    const QString logoutForm = QStringLiteral("<form class=\"inline\" method=\"post\" action=\"/logout\">"
                                              "<input type=\"hidden\" name=\"token\" value=\"%1\">"
                                              "<button type=\"submit\" class=\"plain\">退出登录</button></form>")
                                   .arg(esc(session->token));
    if (!result.account) {
        body += QStringLiteral("<p class=\"error\">%1</p>").arg(esc(result.refusal)) + logoutForm;
        Reply r = page(200, QStringLiteral("我的图书馆"), body, session);
        // no-store is set on both paths, so a page showing the balance and loans is not cached.
        r.header("Cache-Control", "no-store");
        return r;
    }
    const MyAccount& a = *result.account;
    body += QStringLiteral("<section class=\"card\"><p><b>%1</b>（%2） %3 "
                           "%4</p><p>读者状态：%5　有效日期：%6</p>"
                           "<p>账户余额：<b id=\"balance\">%7</b> 元</p>%8</section>")
                .arg(esc(a.reader.name), esc(a.reader.number), esc(a.typeName), QString(), esc(a.reader.state),
                     esc(a.reader.validUntil.isValid() ? dateText(a.reader.validUntil) : QStringLiteral("长期")),
                     moneyText(a.balance), logoutForm);
    body += QStringLiteral("<h2>当前借阅（%1）</h2>").arg(a.loans.size());
    if (a.loans.isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">没有未归还的借阅。</p>");
    } else {
        body += QStringLiteral("<div class=\"table\"><table "
                               "class=\"loans\"><thead><tr><th>题名</th><th>编号</th><th>借阅日期</th>"
                               "<th>应还日期</th><th>超期天数</th><th>罚款</th><th>续借</th><th></"
                               "th></tr></thead><tbody>");
        for (const MyLoan& m : a.loans) {
            const circulation::CurrentLoan& l = m.loan;
            // A book title links to its /book/ page, with the number percent-encoded and then
            // HTML-escaped for the attribute. A periodical shows its plain title with a marker and
            // no link.
            const bool book = l.kind == circulation::ItemKind::Book;
            const QString title =
                book ? QStringLiteral("<a href=\"/book/%1\">%2</a>").arg(esc(enc(l.number)), esc(l.title))
                     : esc(l.title) + QStringLiteral("（期刊）");
            body += QStringLiteral("<tr%1><td data-label=\"题名\">%2</td><td "
                                   "data-label=\"编号\">%3</td>"
                                   "<td data-label=\"借阅日期\">%4</td><td "
                                   "data-label=\"应还日期\">%5</td>"
                                   "<td data-label=\"超期天数\">%6</td><td "
                                   "data-label=\"罚款\">%7</td>"
                                   "<td data-label=\"续借\">%8 次</td><td>")
                        .arg(m.overdueDays > 0 ? QStringLiteral(" class=\"overdue\"") : QString(), title, esc(l.number),
                             dateText(l.lent), dateText(l.due), QString::number(m.overdueDays), moneyText(m.fine),
                             QString::number(l.renewals));
            // A renewable loan gets a form that posts the token, the kind ("book" or "periodical",
            // the only values renewSubmit accepts) and the item number. Any other loan shows the
            // portal's refusal reason instead.
            if (m.renewable) {
                body += QStringLiteral("<form method=\"post\" action=\"/my/renew\"><input "
                                       "type=\"hidden\" name=\"token\" "
                                       "value=\"%1\"><input type=\"hidden\" name=\"kind\" "
                                       "value=\"%2\"><input "
                                       "type=\"hidden\" name=\"item\" value=\"%3\"><button "
                                       "type=\"submit\">续借</button></form>")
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
        body += QStringLiteral("<div class=\"table\"><table "
                               "class=\"ledger\"><thead><tr><th>日期</th><th>项目</th><th>金额</th>"
                               "<th>备注</th></tr></thead><tbody>");
        for (const LedgerLine& line : a.ledger) {
            body += QStringLiteral("<tr><td data-label=\"日期\">%1</td><td "
                                   "data-label=\"项目\">%2</td><td data-label=\"金额\">%3</td>"
                                   "<td data-label=\"备注\">%4</td></tr>")
                        .arg(dateText(line.date), esc(line.item), moneyText(line.amount), esc(line.remark));
        }
        body += QStringLiteral("</tbody></table></div>");
    }
    Reply r = page(200, QStringLiteral("我的图书馆"), body, session);
    r.header("Cache-Control", "no-store");
    return r;
}

// The steps run in order: login, token check, field check, then the portal's renew call. The
// result comes back through the flash message and a redirect to /my, so reloading /my does not
// post the renewal again.
Reply Site::renewSubmit(const Request& request, const Session* session) {
    if (!session) {
        return redirect(QStringLiteral("/login"));
    }
    if (!SessionStore::tokenMatches(*session, request.form.value(QStringLiteral("token")))) {
        return message(403, QStringLiteral("页面已过期"), QStringLiteral("页面已过期，请重新操作。"), session);
    }
    const QString kind = request.form.value(QStringLiteral("kind"));
    // The item is cut to 64 characters. The kind must be exactly "book" or "periodical", and a
    // blank item gives a 400 reply.
    const QString item = request.form.value(QStringLiteral("item")).left(64);
    if ((kind != QStringLiteral("book") && kind != QStringLiteral("periodical")) || item.trimmed().isEmpty()) {
        return message(400, QStringLiteral("请求无效"), badRequest(), session);
    }
    const QString refusal = m_portal.renew(
        session->reader,
        kind == QStringLiteral("book") ? circulation::ItemKind::Book : circulation::ItemKind::Periodical, item);
    // An empty string from renew means success and shows the portal's renewed text. Any other
    // string is the refusal and is shown as it is.
    m_sessions.setFlash(session->id, refusal.isEmpty() ? ReaderPortal::renewedText() : refusal);
    return redirect(QStringLiteral("/my"));
}

} // namespace lendora::opac
