/*
 * Describes the desk's lookup lists and reads and writes them. The simple lists are one-column
 * tables whose column has the table's own name, so their statements put that one name in both
 * places. The keyed lists (存放位置, 出版社) name their columns key first, and every write goes through
 * that key. The descriptions are static constants built on first use. DictionaryService takes one
 * of them together with the values and returns either a status or an outcome whose notice holds
 * the duplicate warning or ReportError's text.
 */
#include "lending/catalogue/dictionaries.h"

#include "db/dberror.h"

using namespace Qt::StringLiterals;

namespace lendora::catalogue {

namespace {

// The prompt is made from the table name, e.g. table 部门 gives "请输入部门:".
SimpleDictionary simple(const QString& key, const QString& window, const QString& caption, const QString& table,
                        QStringList help = {}) {
    return {key, window, caption, table, u"请输入"_s + table + u':', std::move(help)};
}

// Turns a statement's row count into a status. The count is dropped, so a delete that matched
// nothing still succeeds.
db::DbStatus status(const db::DbResult<int>& r) {
    return r ? db::DbStatus{} : db::DbStatus{r.error()};
}

} // namespace

QString SimpleDictionary::deleteQuestion(const QString& value) const {
    return u"真的删除"_s + table + u" '"_s + value + u"'吗?"_s;
}

const QList<SimpleDictionary>& simpleDictionaries() {
    // Built once on first call. Callers get the lists in this order, and only the sites list has
    // help lines.
    static const QList<SimpleDictionary> list{
        simple(u"dictionary.sites"_s, u"fGCD"_s, u"馆藏地"_s, u"馆藏地"_s,
               {u"   可以设定馆藏地，以在发生业务时备选。"_s,
                u"   点击增加可以新增馆藏地。选中列表馆藏地可以删除馆藏地。"_s}),
        simple(u"dictionary.languages"_s, u"fYuZhong"_s, u"语种设置"_s, u"所属语种"_s),
        simple(u"dictionary.departments"_s, u"fBuMen"_s, u"部门设置"_s, u"部门"_s),
        simple(u"dictionary.formats"_s, u"fYSBM"_s, u"印刷版面"_s, u"印刷版面"_s),
        simple(u"dictionary.secrecy"_s, u"fMiJi"_s, u"密级设置"_s, u"密级"_s),
        simple(u"dictionary.regions"_s, u"fQYLX"_s, u"区域类型设置"_s, u"区域类型"_s),
    };
    return list;
}

// A linear search by menu key that gives nullptr for an unknown key. The pointer stays valid
// because the list is a function-level static.
const SimpleDictionary* findSimpleDictionary(const QString& menuKey) {
    for (const SimpleDictionary& d : simpleDictionaries()) {
        if (d.menuKey == menuKey) {
            return &d;
        }
    }
    return nullptr;
}

// columns and labels are parallel, so labels[i] is shown beside columns[i]. The key 存放位置 comes
// first, because add, update and remove use the first column as the key.
const KeyedDictionary& shelfDictionary() {
    static const KeyedDictionary d{u"dictionary.locations"_s,
                                   u"fCFDD"_s,
                                   u"存放位置/书架号"_s,
                                   u"存放位置"_s,
                                   {u"存放位置"_s, u"馆藏地"_s},
                                   {u"存放位置/书架号"_s, u"馆藏地："_s},
                                   u"SELECT 存放位置, 馆藏地 FROM 存放位置"_s};
    return d;
}

// Same layout as the shelf list, with ISBN as the key that add, update and remove go by.
const KeyedDictionary& publisherDictionary() {
    static const KeyedDictionary d{u"dictionary.publishers"_s,
                                   u"fCBS"_s,
                                   u"出版社"_s,
                                   u"出版社"_s,
                                   {u"ISBN"_s, u"出版社名称"_s, u"出版地"_s},
                                   {u"ISBN："_s, u"出版社名称："_s, u"出版社地点："_s},
                                   u"SELECT ISBN, 出版社名称, 出版地 FROM 出版社"_s};
    return d;
}

db::DbResult<QStringList> DictionaryService::values(const SimpleDictionary& dictionary) const {
    // %1 fills both the column and the table, e.g. "SELECT 密级 FROM 密级". There is no ORDER BY, so
    // the order is whatever the database returns.
    db::Query q(m_db, u"SELECT %1 FROM %1"_s.arg(dictionary.table));
    if (!q.exec()) {
        return q.error();
    }
    QStringList list;
    while (q.next()) {
        // Null values are skipped, so the positions add reports count only the non-null entries.
        if (!q.value(0).isNull()) {
            list << q.value(0).toString();
        }
    }
    return list;
}

DictionaryOutcome DictionaryService::add(const SimpleDictionary& dictionary, const QString& value) {
    DictionaryOutcome o;
    // An empty value writes nothing: ok stays false and the notice stays empty.
    if (value.isEmpty()) {
        return o;
    }
    const auto list = values(dictionary);
    if (!list) {
        o.notice = db::ReportError(list.error());
        return o;
    }
    // The comparison is exact, so case and spaces count. The position is shown from 1: a match at
    // index 2 reads "与列表中的第3项重复！".
    if (const auto at = list.value().indexOf(value); at >= 0) {
        o.duplicateAt = static_cast<int>(at);
        o.notice = {u"与列表中的第"_s + QString::number(at + 1) + u"项重复！"_s, 2000, Sound::Warning};
        return o;
    }
    if (const auto r = m_db.exec(u"INSERT INTO %1 (%1) VALUES (?)"_s.arg(dictionary.table), {value}); !r) {
        o.notice = db::ReportError(r.error());
        return o;
    }
    o.ok = true;
    return o;
}

db::DbStatus DictionaryService::remove(const SimpleDictionary& dictionary, const QString& value) {
    // Deletes every row equal to the value, not just the first.
    return status(m_db.exec(u"DELETE FROM %1 WHERE %1 = ?"_s.arg(dictionary.table), {value}));
}

db::DbResult<QList<QStringList>> DictionaryService::rows(const KeyedDictionary& dictionary) const {
    db::Query q(m_db, dictionary.listSql);
    if (!q.exec()) {
        return q.error();
    }
    QList<QStringList> list;
    while (q.next()) {
        QStringList row;
        // Reads one value per listed column, each as text; Null becomes an empty string.
        for (int i = 0; i < dictionary.columns.size(); ++i) {
            row << q.value(i).toString();
        }
        list << row;
    }
    return list;
}

DictionaryOutcome DictionaryService::add(const KeyedDictionary& dictionary, const QStringList& values) {
    DictionaryOutcome o;
    // The key is the first value. When the key is missing or empty, nothing is written and no
    // notice is given.
    const QString key = values.value(0);
    if (key.isEmpty()) {
        return o;
    }
    const auto exists =
        m_db.scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 = ?"_s.arg(dictionary.table, dictionary.columns.at(0)), {key});
    if (!exists) {
        o.notice = db::ReportError(exists.error());
        return o;
    }
    if (exists.value().toLongLong() > 0) {
        o.notice = {key + u"已存在!"_s, 2000, Sound::Warning};
        return o;
    }
    // One placeholder per column. If there are fewer values than columns, QStringList::value
    // supplies an empty string for each missing position.
    QStringList marks;
    QVariantList params;
    for (int i = 0; i < dictionary.columns.size(); ++i) {
        marks << u"?"_s;
        params << values.value(i);
    }
    const auto r = m_db.exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                                 dictionary.table, dictionary.columns.join(u", "_s), marks.join(u", "_s)),
                             params);
    if (!r) {
        o.notice = db::ReportError(r.error());
        return o;
    }
    o.ok = true;
    return o;
}

db::DbStatus DictionaryService::update(const KeyedDictionary& dictionary, const QStringList& values) {
    QStringList sets;
    QVariantList params;
    // Starts at 1 so the key column is never in the SET list. For publishers this builds "UPDATE
    // 出版社 SET 出版社名称 = ?, 出版地 = ? WHERE ISBN = ?".
    for (int i = 1; i < dictionary.columns.size(); ++i) {
        sets << dictionary.columns.at(i) + u" = ?"_s;
        params << values.value(i);
    }
    // The key goes last to match the final placeholder in the WHERE clause.
    params << values.value(0);
    const auto r = m_db.exec(
        u"UPDATE %1 SET %2 WHERE %3 = ?"_s.arg(dictionary.table, sets.join(u", "_s), dictionary.columns.at(0)), params);
    if (!r) {
        return {r.error()};
    }
    // No row with that key is reported as a missing-record error rather than as success.
    if (r.value() == 0) {
        return {db::DbError::make(db::DbError::NoCurrentRecord, dictionary.table)};
    }
    return {};
}

db::DbStatus DictionaryService::remove(const KeyedDictionary& dictionary, const QString& key) {
    // Deletes by the key column, the first in the list.
    return status(m_db.exec(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(dictionary.table, dictionary.columns.at(0)), {key}));
}

} // namespace lendora::catalogue
