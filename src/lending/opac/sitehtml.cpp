/*
 * Builds the HTML fragments the site's pages are made of. esc escapes text for element content and
 * quoted attributes, and enc percent-encodes values for URLs; URLs placed in attributes go through
 * both, enc first. bookList renders each book through bookItem, which draws on coverImg, where and
 * availability, and searchForm writes the current values back into the form. Each builder escapes
 * the data it inserts and returns markup that page bodies take as is.
 */
#include "lending/opac/sitehtml.h"

#include "lending/circulation/circulation.h"

#include <QUrl>

namespace lendora::opac::html {

// Text into HTML, in element content and in quoted attribute values alike.
QString esc(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        // Example: a<b & 'c' becomes a&lt;b &amp; &#39;c&#39;. Both quote kinds are replaced, so
        // the result fits single- and double-quoted attributes alike.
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
    // toPercentEncoding encodes the UTF-8 bytes of everything except letters, digits and -._~, so
    // '/', '&' and spaces cannot split a path or query, and the result is ASCII. Example: TP312/5
    // gives TP312%2F5.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString dateText(const QDate& date) {
    // An invalid date gives an empty string.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString moneyText(Money amount) {
    return circulation::formatAmount(amount);
}

QString availability(const BookSummary& b) {
    // Example: onShelf 0 and total 3 give class out with 0 and 3 in the text. A state equal to the
    // not-for-loan literal switches the class to ref and adds the note, whatever the counts.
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
    // Blank parts are left out, and the joined text is escaped once at the end.
    return esc(parts.join(QStringLiteral(" · ")));
}

QString coverImg(const BookSummary& b, const QString& cls) {
    // Without a cover, an empty placeholder hidden from assistive technology keeps the layout. cls
    // is inserted as given, not escaped.
    if (!b.hasCover) {
        return QStringLiteral("<div class=\"%1 nocover\" aria-hidden=\"true\"></div>").arg(cls);
    }
    return QStringLiteral("<img class=\"%1\" src=\"/cover/%2\" alt=\"封面\" "
                          "loading=\"lazy\">")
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
    // Only non-empty trimmed author, publisher and published parts are joined with " / "; when all
    // three are empty, the div stays empty.
    html += QStringLiteral("<div class=\"meta\">%1</div>").arg(line.join(QStringLiteral(" / ")));
    html += QStringLiteral("<div class=\"meta\">索取号 <b class=\"call\">%1</b> %2</div>")
                .arg(esc(b.callNumber.trimmed()), where(b));
    html += QStringLiteral("<div>") + availability(b);
    // The loan count is shown only when it is positive.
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
    // Each value is escaped, and a missing name gives an empty field.
    const auto v = [&](const char* name) {
        return esc(values.value(QString::fromLatin1(name)));
    };
    QString html = QStringLiteral("<form class=\"search\" action=\"/search\" method=\"get\" "
                                  "role=\"search\">"
                                  "<input type=\"search\" name=\"q\" value=\"%1\" maxlength=\"100\" "
                                  "placeholder=\"题名、作者、ISBN、分类号、索取号、主题词\" "
                                  "aria-label=\"检索词\">"
                                  "<button type=\"submit\">检索</button>")
                       .arg(v("q"));
    // open adds the open attribute, so the advanced fields start unfolded.
    html += QStringLiteral("<details%1><summary>高级检索</summary><div class=\"fields\">")
                .arg(open ? QStringLiteral(" open") : QString());
    const std::pair<const char*, const char16_t*> fields[] = {{"title", u"题名"},  {"author", u"作者"},
                                                              {"isbn", u"ISBN"},   {"class", u"分类号"},
                                                              {"call", u"索取号"}, {"subject", u"主题词"}};
    for (const auto& [name, caption] : fields) {
        html += QStringLiteral("<label>%1<input name=\"%2\" value=\"%3\" "
                               "maxlength=\"100\"></label>")
                    .arg(QString::fromUtf16(caption), QString::fromLatin1(name), v(name));
    }
    return html + QStringLiteral("</div></details></form>");
}

QString badRequest() {
    return QStringLiteral("请求无效。");
}

} // namespace lendora::opac::html
