/*
 * Wraps any single query so its rows can be counted, described and read a slice at a time without
 * loading the whole result. open runs a COUNT(*) over the statement as a sub-query, then a LIMIT 0
 * probe for the column names and kinds, then a one-row read to refine untyped text columns; only
 * after all of that is the result open. setSort changes the order that pageSql builds. fetch and
 * forEach both run that wrapped SELECT with the stored parameters, and fetch adds LIMIT and
 * OFFSET.
 */
#include "lending/reports/pagedresult.h"

#include <QSqlField>

namespace lendora::reports {

using db::DbError;
using db::DbResult;
using db::DbStatus;
using db::Query;

PagedResult::PagedResult(db::Database& db)
    : m_db(db) {}

// Strips blanks and every trailing ";", even several separated by blanks: "SELECT 1 ; ;" becomes
// "SELECT 1", so the statement can sit inside brackets.
QString PagedResult::cleanStatement(const QString& statement) {
    QString s = statement.trimmed();
    while (s.endsWith(QLatin1Char(';'))) {
        s.chop(1);
        s = s.trimmed();
    }
    return s;
}

bool PagedResult::isSingleQuery(const QString& statement) {
    const QString s = cleanStatement(statement);
    // Skip leading comments and opening brackets to find the first word.
    qsizetype i = 0;
    // Brackets are skipped too, so "(SELECT …) UNION …" still finds SELECT as its first word. An
    // unclosed comment runs to the end, which leaves an empty first word and a false result.
    while (i < s.size()) {
        if (s.at(i).isSpace() || s.at(i) == QLatin1Char('(')) {
            ++i;
        } else if (s.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? s.size() : end + 1;
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? s.size() : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < s.size() && s.at(j).isLetter()) {
        ++j;
    }
    // Only letters count, so "select*" yields "select"; case is ignored.
    const QString word = s.mid(i, j - i).toLower();
    if (word != QLatin1String("select") && word != QLatin1String("with") && word != QLatin1String("values")) {
        return false;
    }
    // A ";" outside quotes and comments starts a second statement.
    QChar quote;
    // A quote ends at the next identical quote, so a doubled '' closes and reopens it and the text
    // inside stays skipped. Example: "SELECT ';'" passes, while "SELECT 1; DELETE FROM t" fails at
    // the ";".
    for (qsizetype k = j; k < s.size(); ++k) {
        const QChar c = s.at(k);
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('-') && s.mid(k, 2) == QLatin1String("--")) {
            const qsizetype end = s.indexOf(QLatin1Char('\n'), k);
            k = end < 0 ? s.size() : end;
        } else if (c == QLatin1Char('/') && s.mid(k, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), k + 2);
            k = end < 0 ? s.size() : end + 1;
        } else if (c == QLatin1Char(';')) {
            return false;
        }
    }
    return true;
}

DbStatus PagedResult::open(const QString& statement, const QVariantList& params) {
    // Everything is reset before any query, so a failed open leaves a closed result with no
    // columns, no rows and no sort.
    m_open = false;
    m_columns.clear();
    m_count = 0;
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    m_statement = cleanStatement(statement);
    m_params = params;
    if (m_statement.isEmpty()) {
        return {DbError::make(DbError::Other, QStringLiteral("没有查询语句"))};
    }
    // The line breaks keep a statement that ends in a "--" comment from swallowing the wrapper.
    const DbResult<QVariant> count =
        m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) counted").arg(m_statement), m_params);
    if (!count) {
        return {count.error()};
    }
    m_count = count.value().toLongLong();
    // The LIMIT value goes after the statement's own parameters, matching the order of the
    // placeholders. LIMIT 0 reads no rows but still yields the column record.
    QVariantList probeParams = m_params;
    probeParams << 0;
    Query probe(m_db, QStringLiteral("SELECT * FROM (\n%1\n) x LIMIT ?").arg(m_statement), probeParams);
    if (!probe.exec()) {
        return {probe.error()};
    }
    const QSqlRecord record = probe.record();
    for (int i = 0; i < record.count(); ++i) {
        m_columns << describeColumn(record.field(i));
    }
    // The embedded engine names no types on an empty slice; the first row tells them.
    if (m_count > 0) {
        QVariantList firstParams = m_params;
        firstParams << 1;
        Query first(m_db, QStringLiteral("SELECT * FROM (\n%1\n) x LIMIT ?").arg(m_statement), firstParams);
        if (first.exec() && first.next()) {
            const QSqlRecord r = first.record();
            for (int i = 0; i < r.count() && i < m_columns.size(); ++i) {
                // Only columns described as Text with no defined size are retyped from the first
                // row's value, and only when that gives another kind. A failed read here keeps the
                // probe's description and does not fail open.
                if (m_columns.at(i).kind == ColumnKind::Text && m_columns.at(i).definedSize == 0) {
                    QSqlField f = r.field(i);
                    f.setMetaType(first.value(i).metaType());
                    const ResultColumn c = describeColumn(f);
                    if (c.kind != ColumnKind::Text) {
                        m_columns[i] = c;
                    }
                }
            }
        }
    }
    m_open = true;
    return {};
}

void PagedResult::setSort(int column, Qt::SortOrder order) {
    // An out-of-range column means no sort, so pageSql only ever splices in a position taken from
    // m_columns.
    m_sortColumn = column >= 0 && column < m_columns.size() ? column : -1;
    m_sortOrder = order;
}

QString PagedResult::pageSql(bool limited) const {
    QString sql = QStringLiteral("SELECT * FROM (\n%1\n) x").arg(m_statement);
    if (m_sortColumn >= 0) {
        // Positions, not names: a result may repeat a column name. Only a column position from the
        // result's own column list is ever spliced in.
        const bool up = m_sortOrder == Qt::AscendingOrder;
        sql += QStringLiteral(" ORDER BY %1 %2")
                   .arg(m_sortColumn + 1)
                   .arg(up ? QStringLiteral("ASC NULLS FIRST") : QStringLiteral("DESC NULLS LAST"));
        // Tie-breaking by every other column makes the order total, so LIMIT/OFFSET slices neither
        // overlap nor skip rows; Blob and Memo columns are left out of the tie-break. Example:
        // sorting column 1 of three, going down, gives "ORDER BY 2 DESC NULLS LAST, 1, 3".
        for (int i = 0; i < m_columns.size(); ++i) {
            const ColumnKind k = m_columns.at(i).kind;
            if (i != m_sortColumn && k != ColumnKind::Blob && k != ColumnKind::Memo) {
                sql += QStringLiteral(", %1").arg(i + 1);
            }
        }
    }
    if (limited) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
    }
    return sql;
}

DbResult<QList<QVariantList>> PagedResult::fetch(qint64 offset, int count) const {
    if (!m_open) {
        return DbError::make(DbError::NoCurrentRecord, QStringLiteral("没有当前记录!"));
    }
    QList<QVariantList> rows;
    // A non-positive count or an offset past the end returns no rows without touching the
    // database.
    if (count <= 0 || offset >= m_count) {
        return rows;
    }
    QVariantList params = m_params;
    // Count, then offset, in the order of "LIMIT ? OFFSET ?", after the statement's own
    // parameters; a negative offset reads from row 0.
    params << count << qMax<qint64>(0, offset);
    Query q(m_db, pageSql(true), params);
    if (!q.exec()) {
        return q.error();
    }
    const int columns = q.columnCount();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            row << q.value(c);
        }
        rows << row;
    }
    return rows;
}

DbStatus PagedResult::forEach(const std::function<bool(const QVariantList&)>& row) const {
    if (!m_open) {
        return {DbError::make(DbError::NoCurrentRecord, QStringLiteral("没有当前记录!"))};
    }
    // One forward-only pass: both drivers hand rows over as they come, so memory stays flat. The
    // callback must not run other statements on the connection meanwhile.
    Query q(m_db, pageSql(false), m_params);
    if (!q.exec()) {
        return {q.error()};
    }
    const int columns = q.columnCount();
    while (q.next()) {
        QVariantList r;
        r.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            r << q.value(c);
        }
        // A false from the callback ends the pass early and still counts as success.
        if (!row(r)) {
            break;
        }
    }
    // Releases the active query before returning, also after an early stop.
    q.finish();
    return {};
}

} // namespace lendora::reports
