/*
 * Keeps an in-memory copy of the full contents of a fixed list of small shared tables and answers
 * lookups from that copy. reload reads one table with SELECT *, stores its rows under the
 * lowercased name and emits reloaded. rows, values and find only read the cache, so they return
 * nothing for a table until a reload has run.
 */
#include "db/lookups.h"

namespace lendora::db {

const QStringList& LookupCache::tables() {
    static const QStringList names{QStringLiteral("sysuser"),  QStringLiteral("system"), QStringLiteral("读者类型"),
                                   QStringLiteral("存放位置"), QStringLiteral("部门"),   QStringLiteral("出版社"),
                                   QStringLiteral("馆藏地"),   QStringLiteral("密级"),   QStringLiteral("印刷版面"),
                                   QStringLiteral("所属语种")};
    return names;
}

DbStatus LookupCache::reloadAll() {
    // Stops at the first failing table; tables reloaded before it keep their fresh rows.
    for (const QString& table : tables()) {
        if (DbStatus s = reload(table); !s) {
            return s;
        }
    }
    return {};
}

DbStatus LookupCache::reload(const QString& table) {
    // Names outside the list are refused before any SQL runs, and the check ignores case.
    if (!tables().contains(table, Qt::CaseInsensitive)) {
        return {DbError::make(DbError::Other, QStringLiteral("不是共享数据表：%1").arg(table))};
    }
    Query q(m_db, QStringLiteral("SELECT * FROM %1").arg(table));
    if (!q.exec()) {
        return {q.error()};
    }
    QList<QSqlRecord> rows;
    while (q.next()) {
        rows << q.record();
    }
    // Keys are lowercased so lookups match whatever case the caller uses.
    m_rows.insert(table.toLower(), rows);
    Q_EMIT reloaded(table);
    return {};
}

const QList<QSqlRecord>& LookupCache::rows(const QString& table) const {
    // An unknown or not-yet-loaded table gets this shared empty list.
    static const QList<QSqlRecord> none;
    const auto it = m_rows.constFind(table.toLower());
    return it == m_rows.cend() ? none : *it;
}

QStringList LookupCache::values(const QString& table, const QString& column) const {
    QStringList out;
    for (const QSqlRecord& r : rows(table)) {
        const QString v = r.value(column).toString();
        if (!v.isEmpty()) {
            out << v;
        }
    }
    return out;
}

QSqlRecord LookupCache::find(const QString& table, const QString& column, const QString& value) const {
    for (const QSqlRecord& r : rows(table)) {
        if (r.value(column).toString() == value) {
            return r;
        }
    }
    return {};
}

} // namespace lendora::db
