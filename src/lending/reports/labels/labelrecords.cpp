#include "lending/reports/labels/labelrecords.h"

#include "lending/reports/pagedresult.h"

#include <QSet>

#include <optional>

using namespace Qt::StringLiterals;

namespace lendora::reports::labels {

namespace {

// Lookups go in groups so that no statement holds more bound values than an engine allows.
constexpr int kChunk = 200;

// Gives count comma-separated marks, e.g. 3 gives "?, ?, ?".
QString placeholders(int count) {
    QStringList marks;
    for (int i = 0; i < count; ++i) {
        marks << u"?"_s;
    }
    return marks.join(u", "_s);
}

// Records are keyed by their number, so among rows sharing a number the last one read wins. The
// output follows the order of numbers, so a number asked for twice appears twice, and any failing
// chunk ends the whole lookup with its error.
template <class T, class Read>
db::DbResult<LabelSource::Found<T>> lookUp(db::Database& db, const QString& select, const QString& key,
                                           const QStringList& numbers, Read read) {
    QHash<QString, T> byNumber;
    for (qsizetype at = 0; at < numbers.size(); at += kChunk) {
        const QStringList chunk = numbers.mid(at, kChunk);
        QVariantList params;
        for (const QString& n : chunk) {
            params << n;
        }
        // Only the numbers are bound; select and key are pasted into the statement as they are
        // given.
        db::Query q(db, select + u" WHERE "_s + key + u" IN ("_s + placeholders(int(chunk.size())) + u")"_s, params);
        if (!q.exec()) {
            return q.error();
        }
        while (q.next()) {
            T record = read(q);
            byNumber.insert(record.number, record);
        }
    }
    LabelSource::Found<T> found;
    for (const QString& n : numbers) {
        const auto it = byNumber.constFind(n);
        if (it == byNumber.constEnd()) {
            found.missing << n;
        } else {
            found.records << *it;
        }
    }
    return found;
}

} // namespace

// A call number with a slash overrides the class and sequence fields: "I247.5/123" gives "I247.5"
// and "123". Without a slash it fills the class only when the class is empty; empty lines are
// dropped, so a label has at most three lines.
QStringList spineLines(const ItemLabel& item) {
    QString classNumber = item.classNumber.trimmed();
    QString sequence = item.sequence.trimmed();
    const QString call = item.callNumber.trimmed();
    if (const qsizetype slash = call.indexOf(u'/'); slash >= 0) {
        classNumber = call.left(slash).trimmed();
        sequence = call.mid(slash + 1).trimmed();
    } else if (!call.isEmpty() && classNumber.isEmpty()) {
        classNumber = call;
    }
    QStringList lines;
    for (const QString& line : {classNumber, sequence, item.volume.trimmed()}) {
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    return lines;
}

db::DbResult<LabelSource::Found<ItemLabel>> LabelSource::items(const QStringList& numbers) {
    db::DbResult<Found<ItemLabel>> books = lookUp<ItemLabel>(
        m_db, u"SELECT 书籍编号, 书籍名称, 馆藏地, 索取号, 中图分类, 种次号, 分卷册号 FROM 书籍资料"_s, u"书籍编号"_s,
        numbers, [](const db::Query& q) {
            ItemLabel item;
            item.number = q.text(u"书籍编号"_s);
            item.title = q.text(u"书籍名称"_s);
            item.site = q.text(u"馆藏地"_s);
            item.callNumber = q.text(u"索取号"_s);
            item.classNumber = q.text(u"中图分类"_s);
            item.sequence = q.text(u"种次号"_s);
            item.volume = q.text(u"分卷册号"_s);
            return item;
        });
    // Returns at once on an error or when every number is a book, so the periodical query runs
    // only for the missing numbers.
    if (!books || books.value().missing.isEmpty()) {
        return books;
    }
    // Numbers that are no book may be periodicals; the issue designation is their volume line.
    db::DbResult<Found<ItemLabel>> periodicals = lookUp<ItemLabel>(
        m_db, u"SELECT 期刊编号, 期刊名称, 馆藏地, 索取号, 中图分类, 种次号, 期刊刊次 FROM 期刊资料"_s, u"期刊编号"_s,
        books.value().missing, [](const db::Query& q) {
            ItemLabel item;
            item.number = q.text(u"期刊编号"_s);
            item.title = q.text(u"期刊名称"_s);
            item.site = q.text(u"馆藏地"_s);
            item.callNumber = q.text(u"索取号"_s);
            item.classNumber = q.text(u"中图分类"_s);
            item.sequence = q.text(u"种次号"_s);
            item.volume = q.text(u"期刊刊次"_s);
            return item;
        });
    if (!periodicals) {
        return periodicals;
    }
    // Books and periodicals are merged and laid out again in the requested order; no number can be
    // both, since only numbers missing among books were looked up as periodicals.
    QHash<QString, ItemLabel> found;
    for (const ItemLabel& item : books.value().records + periodicals.value().records) {
        found.insert(item.number, item);
    }
    Found<ItemLabel> out;
    for (const QString& n : numbers) {
        const auto it = found.constFind(n);
        if (it == found.constEnd()) {
            out.missing << n;
        } else {
            out.records << *it;
        }
    }
    return out;
}

db::DbResult<LabelSource::Found<ReaderCard>> LabelSource::readers(const QStringList& numbers) {
    return lookUp<ReaderCard>(m_db, u"SELECT 读者编号, 读者姓名, 读者类型, 部门, 有效日期, 读者照片 FROM 读者资料"_s,
                              u"读者编号"_s, numbers, [](const db::Query& q) {
                                  ReaderCard card;
                                  card.number = q.text(u"读者编号"_s);
                                  card.name = q.text(u"读者姓名"_s);
                                  card.type = q.text(u"读者类型"_s);
                                  card.department = q.text(u"部门"_s);
                                  const QDate until = q.date(u"有效日期"_s);
                                  // The card's date is the day before the stored 有效日期; a missing
                                  // or invalid stored date stays invalid.
                                  card.validUntil = until.isValid() ? until.addDays(-1) : QDate();
                                  card.photo = q.bytes(u"读者照片"_s);
                                  return card;
                              });
}

// Collects the first column of each row as text, in the order the query returns them.
db::DbResult<QStringList> LabelSource::numbers(const QString& sql, const QVariantList& params) {
    db::Query q(m_db, sql, params);
    if (!q.exec()) {
        return q.error();
    }
    QStringList out;
    while (q.next()) {
        out << q.value(0).toString();
    }
    return out;
}

db::DbResult<QStringList> LabelSource::itemNumbersInRange(const QString& from, const QString& to) {
    QString sql = u"SELECT 书籍编号 FROM 书籍资料 WHERE 书籍编号 >= ? AND 书籍编号 <= ?"_s;
    QVariantList params{from, to};
    // With ends of equal length, the numbers must have that length too, so "100".."199" excludes
    // "15" and "1000", both of which fall inside the range by text order.
    if (from.size() == to.size()) {
        sql += u" AND LENGTH(书籍编号) = ?"_s;
        params << int(from.size());
    }
    return numbers(sql + u" ORDER BY 书籍编号"_s, params);
}

db::DbResult<QStringList> LabelSource::readerNumbersInRange(const QString& from, const QString& to) {
    QString sql = u"SELECT 读者编号 FROM 读者资料 WHERE 读者编号 >= ? AND 读者编号 <= ?"_s;
    QVariantList params{from, to};
    if (from.size() == to.size()) {
        sql += u" AND LENGTH(读者编号) = ?"_s;
        params << int(from.size());
    }
    return numbers(sql + u" ORDER BY 读者编号"_s, params);
}

db::DbResult<QStringList> LabelSource::itemNumbersAdded(const QDate& from, const QDate& to) {
    // Half-open range from midnight of `from` to the midnight after `to`, so the whole last day is
    // included.
    return numbers(u"SELECT 书籍编号 FROM 书籍资料 WHERE 入库时间 >= ? AND 入库时间 < ? ORDER BY 书籍编号"_s,
                   {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))});
}

db::DbResult<QStringList> LabelSource::readerNumbersIssued(const QDate& from, const QDate& to) {
    return numbers(u"SELECT 读者编号 FROM 读者资料 WHERE 办证日期 >= ? AND 办证日期 < ? ORDER BY 读者编号"_s,
                   {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))});
}

db::DbResult<QStringList> LabelSource::numbersOfQuery(const QString& statement) {
    // Anything other than a single query statement is refused before the database is touched.
    if (!PagedResult::isSingleQuery(statement)) {
        return db::DbError::make(db::DbError::Other, u"只能使用查询语句"_s);
    }
    const bool server = m_db.engine() == db::Engine::Postgres;
    std::optional<db::Transaction> readOnly;
    if (server) {
        readOnly.emplace(m_db);
        if (!readOnly->status()) {
            return readOnly->status().error;
        }
        if (db::DbResult<int> s = m_db.exec(u"SET TRANSACTION READ ONLY"_s); !s) {
            return s.error();
        }
    } else if (db::DbResult<int> s = m_db.exec(u"PRAGMA query_only = 1"_s); !s) {
        return s.error();
    }
    db::DbResult<QStringList> raw = numbers(PagedResult::cleanStatement(statement), {});
    if (!server) {
        // query_only is switched back off after the query whether or not the query succeeded.
        m_db.exec(u"PRAGMA query_only = 0"_s);
    }
    if (!raw) {
        return raw;
    }
    // Trims each number, drops empty ones and keeps the first occurrence of each duplicate,
    // preserving the query's order.
    QStringList out;
    QSet<QString> seen;
    for (const QString& n : raw.value()) {
        const QString number = n.trimmed();
        if (!number.isEmpty() && !seen.contains(number)) {
            seen.insert(number);
            out << number;
        }
    }
    return out;
}

// Splits at the first "..": "A001..A099" gives ("A001", "A099"); both sides are trimmed and must
// be non-empty, else nullopt.
std::optional<std::pair<QString, QString>> parseRange(const QString& text) {
    const qsizetype dots = text.indexOf(u".."_s);
    if (dots < 0) {
        return std::nullopt;
    }
    const QString from = text.left(dots).trimmed();
    const QString to = text.mid(dots + 2).trimmed();
    if (from.isEmpty() || to.isEmpty()) {
        return std::nullopt;
    }
    return std::make_pair(from, to);
}

} // namespace lendora::reports::labels
