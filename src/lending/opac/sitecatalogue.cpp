// The catalogue's pages: home, search, a book, its cover, the class tree and the two lists.
#include "lending/opac/site.h"
#include "lending/opac/sitehtml.h"

namespace lendora::opac {

using namespace html;

Reply Site::home(const Session* session) {
    // Either list failing turns the whole home page into the 503 failure page. The popular list is
    // fetched with 10 rows, but only its first 6 are shown.
    QString body = QStringLiteral("<h1>馆藏书目检索</h1>") + searchForm({}, false);
    auto arrivals = m_catalogue.newArrivals(6);
    if (!arrivals) {
        return failure(arrivals.error(), session);
    }
    auto popular = m_catalogue.mostBorrowed(10);
    if (!popular) {
        return failure(popular.error(), session);
    }
    body += QStringLiteral("<div class=\"columns\"><section><h2>本月新书 <a "
                           "class=\"more\" href=\"/new\">更多</a></h2>");
    body += arrivals.value().isEmpty() ? QStringLiteral("<p class=\"empty\">本月还没有新书。</p>")
                                       : bookList(arrivals.value());
    body += QStringLiteral("</section><section><h2>借阅排行 <a class=\"more\" "
                           "href=\"/popular\">更多</a></h2>");
    body += popular.value().isEmpty() ? QStringLiteral("<p class=\"empty\">还没有借阅记录。</p>")
                                      : bookList(popular.value().mid(0, 6));
    body += QStringLiteral("</section></div>");
    return page(200, QStringLiteral("首页"), body, session);
}

Reply Site::searchPage(const Request& request, const Session* session) {
    SearchQuery query;
    // The query gets the raw values; the cleaned ones below only decide what is shown, whether
    // anything is searched at all, and what the page links carry.
    query.any = request.query.value(QStringLiteral("q"));
    query.title = request.query.value(QStringLiteral("title"));
    query.author = request.query.value(QStringLiteral("author"));
    query.isbn = request.query.value(QStringLiteral("isbn"));
    query.classNumber = request.query.value(QStringLiteral("class"));
    query.callNumber = request.query.value(QStringLiteral("call"));
    query.subject = request.query.value(QStringLiteral("subject"));
    bool pageOk = false;
    const QString pageText = request.query.value(QStringLiteral("page"));
    // At most 6 characters are parsed, so pages run up to 999999; an unparsable, longer or
    // non-positive value becomes page 1. Example: "0" and "1234567" both give 1.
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
            // Any non-empty field other than q opens the advanced part of the form.
            advanced = advanced || key != QStringLiteral("q");
        }
    }
    QString body = QStringLiteral("<h1>检索</h1>") + searchForm(shown, advanced);
    // When nothing is left after cleaning, the prompt is shown and the catalogue is not searched.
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
    body += QStringLiteral("<p class=\"count\">共找到 <b id=\"total\">%1</b> "
                           "条，第 %2 / %3 页</p>")
                .arg(result.total)
                .arg(result.page)
                .arg(result.pageCount);
    body += bookList(result.rows);
    // Each shown value is percent-encoded in the fixed order of names and followed by '&', so
    // page=N can be appended. Example: q = "中 x" gives /search?q=%E4%B8%AD%20x&page=2, and esc
    // then turns '&' into &amp; inside the attribute.
    QString base = QStringLiteral("/search?");
    for (const char* name : names) {
        const QString key = QString::fromLatin1(name);
        if (shown.contains(key)) {
            base += key + QLatin1Char('=') + enc(shown.value(key)) + QLatin1Char('&');
        }
    }
    body += QStringLiteral("<nav class=\"pages\">");
    // Previous and next links appear only inside 1..pageCount; with a single page neither appears.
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
    // A database error gives 503, and an empty result gives 404.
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
    // The earliest due date is shown only when no copy is on the shelf and a valid date is known.
    if (b.onShelf <= 0 && d.earliestDue.isValid()) {
        body += QStringLiteral("<p class=\"meta\">最早应还日期：%1</p>").arg(dateText(d.earliestDue));
    }
    body += QStringLiteral("<dl><dt>书籍编号</dt><dd>%1</dd>").arg(esc(b.number));
    // Each caption and value pair of the detail is escaped and listed in the detail's own order.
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
    // Errors here give bare replies with no HTML page, since the browser asked for an image; a
    // database error is an empty 503.
    if (!found) {
        r.status = 503;
        r.contentType = "text/plain; charset=utf-8";
        return r;
    }
    const QByteArray& bytes = found.value();
    // The content type comes only from the leading bytes of the stored data; empty data matches
    // none of them and falls through to the 404 below.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        r.contentType = "image/png";
    } else if (bytes.startsWith("\xff\xd8\xff")) {
        r.contentType = "image/jpeg";
    } else if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        r.contentType = "image/gif";
    } else if (bytes.startsWith("BM")) {
        r.contentType = "image/bmp";
    } else {
        // Nothing else is served as a picture: no bytes from the database reach a
        // browser that could take them for a page.
        r.status = 404;
        r.contentType = "text/plain; charset=utf-8";
        return r;
    }
    r.body = bytes;
    // A served picture may be cached for an hour.
    r.header("Cache-Control", "public, max-age=3600");
    return r;
}

Reply Site::classesPage(const Request& request, const Session* session) {
    bool ok = false;
    const QString idText = request.query.value(QStringLiteral("id"));
    // At most 12 characters are parsed; anything unparsable, longer or negative means 0, the top
    // of the tree, where no node is looked up.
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
        // The up link uses the node's parent id, so a parent of 0 leads to the top list as a
        // missing id does. The class number is percent-encoded and then escaped for the attribute.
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
        // A sub-class link, with its count, is offered only for classes that have children.
        if (c.children > 0) {
            body +=
                QStringLiteral(" <a class=\"sub\" href=\"/classes?id=%1\">下级分类 (%2)</a>").arg(c.id).arg(c.children);
        }
        body += QStringLiteral("</li>");
    }
    body += QStringLiteral("</ul>");
    // An empty list still emits an empty ul before this note.
    if (children.value().isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">没有下级分类。</p>");
    }
    return page(200, QStringLiteral("分类浏览"), body, session);
}

Reply Site::listPage(bool popular, const Session* session) {
    // Both lists take 50 rows: the most borrowed when popular is set, otherwise the new arrivals.
    auto rows = popular ? m_catalogue.mostBorrowed(50) : m_catalogue.newArrivals(50);
    if (!rows) {
        return failure(rows.error(), session);
    }
    const QString title = popular ? QStringLiteral("借阅排行") : QStringLiteral("本月新书");
    QString body = QStringLiteral("<h1>%1</h1>").arg(title);
    body += rows.value().isEmpty() ? QStringLiteral("<p class=\"empty\">暂无。</p>") : bookList(rows.value());
    return page(200, title, body, session);
}

} // namespace lendora::opac
