/*
 * Splits one HTML help page into topics at each <h2 id="..."> heading and searches them by
 * keyword. A topic's html runs from its heading to the next heading or to </body>; a tag-free copy
 * is kept for the search. Text before the first heading belongs to no topic.
 */
#include "lending/shell/helpbook.h"

#include <QFile>
#include <QRegularExpression>

namespace lendora::shell {

namespace {

// Removes every tag, then simplified collapses runs of whitespace to single spaces and trims; e.g.
// "<b>借书</b>\n 规则" becomes "借书 规则".
QString plainText(QString html) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    html.remove(tags);
    return html.simplified();
}

} // namespace

HelpBook::HelpBook(const QString& html) {
    // The lazy (.*?) with DotMatchesEverything lets a title span lines and stop at the first
    // </h2>; a heading with another attribute before id does not match.
    static const QRegularExpression heading(QStringLiteral("<h2\\s+id=\"([^\"]*)\"\\s*>(.*?)</h2>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatchIterator it = heading.globalMatch(html);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext()) {
        matches << it.next();
    }
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const QRegularExpressionMatch& m = matches.at(i);
        // The last topic ends at </body>, or at the end of the text when the page has none.
        qsizetype end =
            i + 1 < matches.size() ? matches.at(i + 1).capturedStart() : html.indexOf(QStringLiteral("</body>"));
        if (end < 0) {
            end = html.size();
        }
        Topic topic;
        topic.id = m.captured(1);
        topic.title = plainText(m.captured(2));
        topic.html = html.mid(m.capturedStart(), end - m.capturedStart());
        topic.text = plainText(topic.html);
        m_topics << topic;
    }
}

HelpBook HelpBook::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return HelpBook(QString());
    }
    return HelpBook(QString::fromUtf8(file.readAll()));
}

QList<int> HelpBook::search(const QString& keyword) const {
    const QString key = keyword.trimmed();
    QList<int> inTitle;
    QList<int> inText;
    for (int i = 0; i < m_topics.size(); ++i) {
        // An empty key puts every topic in inTitle in page order; otherwise title matches come
        // first, then text-only matches, each topic once.
        if (key.isEmpty() || m_topics.at(i).title.contains(key, Qt::CaseInsensitive)) {
            inTitle << i;
        } else if (m_topics.at(i).text.contains(key, Qt::CaseInsensitive)) {
            inText << i;
        }
    }
    return inTitle + inText;
}

} // namespace lendora::shell
