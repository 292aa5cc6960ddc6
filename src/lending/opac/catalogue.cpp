/*
 * Serves the readers' read-only queries over the books, loans and class tables. search keys each
 * query by its cleaned fields and page, and answers from the pages kept in the shared
 * CatalogueState while the search index's generation is unchanged and the page is younger than
 * kSearchCacheSeconds. Otherwise it calls searchNow, which takes the matching ids from the index
 * and reads only one page of rows by key. Every statement on the books table appends
 * notWithdrawn(), so the withdrawn flag is checked again on each read rather than taken from the
 * index. The shared state is only touched under its own mutexes, and mostBorrowed holds its lock
 * across the counting query.
 */
#include "lending/opac/catalogue.h"

#include "core/numberinput.h"

namespace lendora::opac {

namespace {

// The columns every list statement selects and readSummary expects. The cover is reduced to a 0/1
// flag, so list queries never fetch image bytes.
const QString kSummaryColumns =
    QStringLiteral("书籍编号,书籍名称,作者信息,出版社名,出版日期,索取号,馆藏地,存放位置,馆内剩余,馆藏总量,在馆状态,"
                   "CASE WHEN 封面图片 IS NULL THEN 0 ELSE 1 END AS 有封面");

// Maps one row holding kSummaryColumns onto a BookSummary. The two counts are narrowed to int, and
// only the state text is trimmed; the other text fields are taken as stored.
BookSummary readSummary(const db::Query& q) {
    BookSummary b;
    b.number = q.text(QStringLiteral("书籍编号"));
    b.title = q.text(QStringLiteral("书籍名称"));
    b.author = q.text(QStringLiteral("作者信息"));
    b.publisher = q.text(QStringLiteral("出版社名"));
    b.published = q.text(QStringLiteral("出版日期"));
    b.callNumber = q.text(QStringLiteral("索取号"));
    b.site = q.text(QStringLiteral("馆藏地"));
    b.shelf = q.text(QStringLiteral("存放位置"));
    b.onShelf = static_cast<int>(q.integer(QStringLiteral("馆内剩余")));
    b.total = static_cast<int>(q.integer(QStringLiteral("馆藏总量")));
    b.state = q.text(QStringLiteral("在馆状态")).trimmed();
    b.hasCover = q.integer(QStringLiteral("有封面")) != 0;
    return b;
}

} // namespace

// True when no text field has any characters; page is not looked at, and a field of blanks alone
// counts as filled here because nothing is trimmed.
bool SearchQuery::isEmpty() const {
    return any.isEmpty() && title.isEmpty() && author.isEmpty() && isbn.isEmpty() && classNumber.isEmpty() &&
           callNumber.isEmpty() && subject.isEmpty();
}

// A null state is replaced by a fresh CatalogueState, so m_state is never null afterwards.
Catalogue::Catalogue(db::Database& db, const Clock& clock, std::shared_ptr<CatalogueState> state)
    : m_db(db)
    , m_clock(clock)
    , m_state(state ? std::move(state) : std::make_shared<CatalogueState>()) {}

// Control and format characters become blanks so the words on either side stay apart after
// simplified(). Surrogates stop being added once the output reaches twice the limit, and the loop
// ends as soon as it passes that, so the work stays bounded however long the input is. For
// example, "a\tb" becomes "a b", and 150 letters become the first 100.
QString Catalogue::cleanField(const QString& text) {
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), kMaxFieldLength * 2));
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            out += QLatin1Char(' ');
        } else if (!c.isSurrogate() || out.size() < kMaxFieldLength * 2) {
            out += c;
        }
        if (out.size() > kMaxFieldLength * 2) {
            break;
        }
    }
    out = db::foldNumberInput(out).simplified();
    // Truncation comes after folding and simplifying because both can change the length; a high
    // surrogate left at the end is dropped so a pair is never split.
    if (out.size() > kMaxFieldLength) {
        out.truncate(kMaxFieldLength);
        if (!out.isEmpty() && out.back().isHighSurrogate()) {
            out.chop(1);
        }
    }
    return out;
}

// Builds "(col IS NULL OR col=<false>)" with an optional prefix such as "b.". A NULL flag counts
// as not withdrawn, and the false literal comes from the dialect so it suits the backend.
QString Catalogue::notWithdrawn(const QString& alias) const {
    const QString column = alias + QStringLiteral("是否注销");
    return QStringLiteral("(%1 IS NULL OR %1=%2)").arg(column, m_db.dialect().boolLiteral(false));
}

db::DbResult<SearchPage> Catalogue::search(const SearchQuery& query) {
    // The change log first, so that a book a desk has just added or withdrawn shows (or goes) at once.
    const db::DbResult<quint64> generation = m_state->index.refresh(m_db);
    if (!generation) {
        return generation.error();
    }
    const QDateTime now = m_clock.now();
    // The key is the cleaned fields plus the page, joined by U+001F. cleanField turns that control
    // character into a blank, so it cannot occur inside a field, and queries that differ only in
    // spacing or control characters share one key.
    const QString key =
        QStringList{cleanField(query.any),     cleanField(query.title),       cleanField(query.author),
                    cleanField(query.isbn),    cleanField(query.classNumber), cleanField(query.callNumber),
                    cleanField(query.subject), QString::number(query.page)}
            .join(QChar(0x1f));
    {
        const QMutexLocker lock(&m_state->searchesMutex);
        if (auto it = m_state->searches.constFind(key); it != m_state->searches.cend()) {
            // A kept page is used only when it was found at the same index generation, is not
            // stamped later than now (a clock set back) and is younger than kSearchCacheSeconds.
            if (it->generation == generation.value() && it->at <= now && it->at.secsTo(now) < kSearchCacheSeconds) {
                return it->page;
            }
        }
    }
    // Runs outside the lock, so two threads may compute the same page at once; the later insert
    // just replaces the earlier. A failed search is never kept.
    db::DbResult<SearchPage> found = searchNow(query);
    if (found) {
        const QMutexLocker lock(&m_state->searchesMutex);
        QHash<QString, CachedPage>& searches = m_state->searches;
        // When the cache is full, pages that are stale by time or generation are swept first. If
        // it is still full, everything is cleared, so it never holds more than kSearchCacheEntries
        // pages.
        if (searches.size() >= kSearchCacheEntries) {
            for (auto it = searches.begin(); it != searches.end();) {
                it = (it->at > now || it->at.secsTo(now) >= kSearchCacheSeconds || it->generation != generation.value())
                         ? searches.erase(it)
                         : std::next(it);
            }
            if (searches.size() >= kSearchCacheEntries) {
                searches.clear();
            }
        }
        searches.insert(key, CachedPage{found.value(), now, generation.value()});
    }
    return found;
}

db::DbResult<SearchPage> Catalogue::searchNow(const SearchQuery& query) {
    SearchPage page;
    const QList<qint64> all = m_state->index.find(query);
    page.total = all.size();
    // Rounds up, so 41 hits give 3 pages. The page is clamped to 1..pageCount, and to 1 when
    // nothing matches; asking for page 9 of 3 gives page 3. ids is empty only when there are no
    // hits, which returns a page with total 0 and pageCount 0.
    page.pageCount = static_cast<int>((page.total + kPageSize - 1) / kPageSize);
    page.page = qBound(1, query.page, qMax(1, page.pageCount));
    const QList<qint64> ids = all.mid(static_cast<qsizetype>(page.page - 1) * kPageSize, kPageSize);
    if (ids.isEmpty()) {
        return page;
    }
    // One bound placeholder per id, at most kPageSize of them.
    QVariantList params;
    for (const qint64 id : ids) {
        params << id;
    }
    // Read by key, so the copies on the shelf are the table's; a book withdrawn since the index was
    // brought up to date is left out.
    db::Query q(m_db,
                QStringLiteral("SELECT ID AS id,") + kSummaryColumns + QStringLiteral(" FROM 书籍资料 WHERE ID IN (") +
                    QStringList(ids.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QStringLiteral(") AND ") +
                    notWithdrawn(),
                params);
    if (!q.exec()) {
        return q.error();
    }
    // Rows come back in any order. Keying them by id and walking ids restores the index's order,
    // and an id with no row is skipped, so a page can hold fewer than kPageSize rows while total
    // still counts it.
    QHash<qint64, BookSummary> rows;
    while (q.next()) {
        rows.insert(q.integer(QStringLiteral("id")), readSummary(q));
    }
    for (const qint64 id : ids) {
        if (auto it = rows.constFind(id); it != rows.cend()) {
            page.rows << *it;
        }
    }
    return page;
}

db::DbResult<std::optional<BookDetail>> Catalogue::book(const QString& number) {
    // The number is cleaned like any typed value; when nothing is left, nullopt is returned
    // without a query.
    const QString key = cleanField(number);
    if (key.isEmpty()) {
        return std::optional<BookDetail>();
    }
    // Column and caption pairs. Their order is both the order the columns are selected in and the
    // order the fields are listed in the detail.
    static const std::pair<const char16_t*, const char16_t*> kFields[] = {
        {u"作者信息", u"责任者"},   {u"标准ISBN", u"ISBN"},       {u"出版社名", u"出版社"},
        {u"出版地点", u"出版地"},   {u"出版日期", u"出版日期"},   {u"书籍版次", u"版次"},
        {u"书籍页数", u"页数"},     {u"书籍开本", u"开本"},       {u"印刷版面", u"装帧"},
        {u"所属丛书", u"丛书"},     {u"分卷册号", u"分卷册"},     {u"所属语种", u"语种"},
        {u"文献类别", u"文献类别"}, {u"中图分类", u"中图分类号"}, {u"分类名称", u"分类名称"},
        {u"主题词", u"主题词"},     {u"索取号", u"索取号"},       {u"附件", u"附件"},
        {u"馆藏地", u"馆藏地"},     {u"存放位置", u"存放位置"},
    };
    QString columns = kSummaryColumns + QStringLiteral(",内容简介");
    for (const auto& [column, caption] : kFields) {
        Q_UNUSED(caption)
        columns += QLatin1Char(',') + QString::fromUtf16(column);
    }
    db::Query q(m_db,
                QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM 书籍资料 WHERE 书籍编号=? AND ") +
                    notWithdrawn(),
                {key});
    if (!q.exec()) {
        return q.error();
    }
    if (!q.next()) {
        return std::optional<BookDetail>();
    }
    BookDetail d;
    d.summary = readSummary(q);
    // Only non-empty values after trimming are listed.
    d.summaryText = q.text(QStringLiteral("内容简介")).trimmed();
    for (const auto& [column, caption] : kFields) {
        const QString value = q.text(QString::fromUtf16(column)).trimmed();
        if (!value.isEmpty()) {
            d.fields.append({QString::fromUtf16(caption), value});
        }
    }
    // The ISBN is read before finish() closes this statement, ahead of the further queries below.
    const QString isbn = q.text(QStringLiteral("标准ISBN")).trimmed();
    q.finish();

    // The due day is looked up only when no copy is on the shelf, as the earliest due day over
    // this number's loans whose return flag is the bound "未归还".
    if (d.summary.onShelf <= 0) {
        db::Query due(m_db,
                      QStringLiteral("SELECT MIN(应还日期) AS d FROM 书籍借阅记录 WHERE 书籍编号=? AND 是否归还=?"),
                      {key, QStringLiteral("未归还")});
        if (!due.exec()) {
            return due.error();
        }
        if (due.next()) {
            d.earliestDue = due.date(QStringLiteral("d"));
        }
    }
    // Other copies share both ISBN and title but have a different number; at most 50 are returned,
    // ordered by number.
    if (!isbn.isEmpty()) {
        db::Query other(m_db,
                        QStringLiteral("SELECT ") + kSummaryColumns +
                            QStringLiteral(" FROM 书籍资料 WHERE 标准ISBN=? AND 书籍名称=? AND 书籍编号<>? AND ") +
                            notWithdrawn() + QStringLiteral(" ORDER BY 书籍编号 LIMIT 50"),
                        {isbn, d.summary.title, key});
        if (!other.exec()) {
            return other.error();
        }
        while (other.next()) {
            d.otherCopies << readSummary(other);
        }
    }
    return std::optional<BookDetail>(std::move(d));
}

db::DbResult<QByteArray> Catalogue::cover(const QString& number) {
    db::Query q(m_db, QStringLiteral("SELECT 封面图片 FROM 书籍资料 WHERE 书籍编号=? AND ") + notWithdrawn(),
                {cleanField(number)});
    if (!q.exec()) {
        return q.error();
    }
    // Empty both when no row matches and when the book has no cover.
    return q.next() ? q.bytes(QStringLiteral("封面图片")) : QByteArray();
}

db::DbResult<QList<BookSummary>> Catalogue::newArrivals(int limit) {
    const QDate today = m_clock.today();
    // Any day of a month binds the first of that month and the first of the next as text;
    // addMonths carries a December query into January of the next year.
    const QDate first(today.year(), today.month(), 1);
    // Whole days as the desk's month views bind them: from the first of the month up to, not
    // including, the first of the next, whatever the time of day.
    db::Query q(m_db,
                QStringLiteral("SELECT ") + kSummaryColumns + QStringLiteral(" FROM 书籍资料 WHERE ") + notWithdrawn() +
                    QStringLiteral(" AND 入库时间 >= ? AND 入库时间 < ? ORDER BY 入库时间 DESC, 书籍编号 DESC LIMIT ?"),
                {first.toString(QStringLiteral("yyyy-MM-dd")),
                 first.addMonths(1).toString(QStringLiteral("yyyy-MM-dd")), limit});
    if (!q.exec()) {
        return q.error();
    }
    QList<BookSummary> rows;
    while (q.next()) {
        rows << readSummary(q);
    }
    return rows;
}

db::DbResult<QList<BookSummary>> Catalogue::mostBorrowed(int limit) {
    // The lock is held across the query, so threads arriving meanwhile wait and then take the
    // fresh list. A kept list serves only the same limit, is not dated later than now, and lasts
    // 600 seconds; any other limit recounts and replaces it.
    const QMutexLocker lock(&m_state->popularMutex);
    const QDateTime now = m_clock.now();
    if (m_state->popularAt.isValid() && m_state->popularLimit == limit && m_state->popularAt <= now &&
        m_state->popularAt.secsTo(now) < 600) {
        return m_state->popular;
    }
    // The subquery counts every loan per number, returned ones included; the join drops withdrawn
    // books, and ties are broken by number.
    db::Query q(
        m_db,
        QStringLiteral("SELECT b.书籍编号,b.书籍名称,b.作者信息,b.出版社名,b.出版日期,b.索取号,b.馆藏地,b.存放位置,"
                       "b.馆内剩余,b.馆藏总量,b.在馆状态,CASE WHEN b.封面图片 IS NULL THEN 0 ELSE 1 END AS 有封面,"
                       "n.次数 FROM (SELECT 书籍编号, COUNT(*) AS 次数 FROM 书籍借阅记录 GROUP BY 书籍编号) n, "
                       "书籍资料 b WHERE n.书籍编号=b.书籍编号 AND ") +
            notWithdrawn(QStringLiteral("b.")) + QStringLiteral(" ORDER BY n.次数 DESC, b.书籍编号 LIMIT ?"),
        {limit});
    if (!q.exec()) {
        return q.error();
    }
    QList<BookSummary> rows;
    while (q.next()) {
        BookSummary b = readSummary(q);
        b.loanCount = static_cast<int>(q.integer(QStringLiteral("次数")));
        rows << b;
    }
    // Only a successfully read list is kept, together with its time and limit.
    m_state->popular = rows;
    m_state->popularAt = now;
    m_state->popularLimit = limit;
    return rows;
}

// Children are counted by a correlated subquery, and parent is copied from the argument rather
// than read; ordered by ID.
db::DbResult<QList<ClassNode>> Catalogue::classes(qint64 parent) {
    db::Query q(
        m_db,
        QStringLiteral("SELECT c.ID AS id, c.分类号, c.分类名称, (SELECT COUNT(*) FROM 图书分类 k WHERE k.父号=c.ID) "
                       "AS 子类 FROM 图书分类 c WHERE c.父号=? ORDER BY c.ID"),
        {parent});
    if (!q.exec()) {
        return q.error();
    }
    QList<ClassNode> rows;
    while (q.next()) {
        ClassNode node;
        node.id = q.integer(QStringLiteral("id"));
        node.number = q.text(QStringLiteral("分类号")).trimmed();
        node.name = q.text(QStringLiteral("分类名称")).trimmed();
        node.children = static_cast<int>(q.integer(QStringLiteral("子类")));
        node.parent = parent;
        rows << node;
    }
    return rows;
}

// Here parent is read from the row; nullopt when no class has this id.
db::DbResult<std::optional<ClassNode>> Catalogue::classNode(qint64 id) {
    db::Query q(m_db, QStringLiteral("SELECT ID AS id, 分类号, 分类名称, 父号 FROM 图书分类 WHERE ID=?"), {id});
    if (!q.exec()) {
        return q.error();
    }
    if (!q.next()) {
        return std::optional<ClassNode>();
    }
    ClassNode node;
    node.id = q.integer(QStringLiteral("id"));
    node.number = q.text(QStringLiteral("分类号")).trimmed();
    node.name = q.text(QStringLiteral("分类名称")).trimmed();
    node.parent = q.integer(QStringLiteral("父号"));
    return std::optional<ClassNode>(node);
}

} // namespace lendora::opac
