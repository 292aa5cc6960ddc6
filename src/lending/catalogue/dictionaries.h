#pragma once

#include "core/notice.h"
#include "db/database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lendora::catalogue {

// A one-column lookup list (馆藏地, 所属语种, 部门, 印刷版面, 密级, 区域类型): the table and its only
// column share the name.
struct SimpleDictionary {
    QString menuKey;    // "dictionary.sites", ...
    QString windowName; // fGCD, ...
    QString caption;
    QString table;
    QString prompt; // the input box's text
    QStringList helpLines;
    QString deleteQuestion(const QString& value) const;
};
const QList<SimpleDictionary>& simpleDictionaries();
const SimpleDictionary* findSimpleDictionary(const QString& menuKey);

// A two-column list with a key (存放位置, 出版社).
struct KeyedDictionary {
    QString menuKey;
    QString windowName; // fCFDD, fCBS
    QString caption;
    QString table;
    QStringList columns; // key first
    QStringList labels;  // one per column
    QString listSql;     // what the list shows
};
const KeyedDictionary& shelfDictionary();
const KeyedDictionary& publisherDictionary();

// What a dictionary add came to.
struct DictionaryOutcome {
    bool ok = false;
    Notice notice;        // the duplicate notice or the database error; empty on success
    int duplicateAt = -1; // simple lists: the position (from 0) of the entry it repeats
};

// Reads and writes the lookup lists. Each write is one statement.
class DictionaryService {
public:
    explicit DictionaryService(db::Database& db)
        : m_db(db) {}

    // Values of a simple list in table order, without Null.
    db::DbResult<QStringList> values(const SimpleDictionary& dictionary) const;
    // Adds `value` unless it is already in the list (exact comparison): then the notice
    // "与列表中的第" + position + "项重复！" (2000 ms, sound 102). An empty value adds nothing (ok false,
    // empty notice).
    DictionaryOutcome add(const SimpleDictionary& dictionary, const QString& value);
    db::DbStatus remove(const SimpleDictionary& dictionary, const QString& value);

    // Rows of a keyed list, every column as text, in table order.
    db::DbResult<QList<QStringList>> rows(const KeyedDictionary& dictionary) const;
    // Adds a row unless its key exists: then key + "已存在!" (2000 ms, sound 102).
    DictionaryOutcome add(const KeyedDictionary& dictionary, const QStringList& values);
    // Writes the columns after the key into the row of `key`; the key itself never changes.
    db::DbStatus update(const KeyedDictionary& dictionary, const QStringList& values);
    db::DbStatus remove(const KeyedDictionary& dictionary, const QString& key);

private:
    db::Database& m_db;
};

} // namespace lendora::catalogue
