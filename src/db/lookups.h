#pragma once

#include "db/database.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlRecord>
#include <QStringList>

namespace lendora::db {

// The small tables every window reads (operators, settings, reader types, dictionaries), read once
// per connection and again on request when a window changed them; open windows that show a list
// of one follow `reloaded`.
class LookupCache : public QObject {
    Q_OBJECT
public:
    // The tables in the order the desk opens them.
    static const QStringList& tables();

    explicit LookupCache(Database& db, QObject* parent = nullptr)
        : QObject(parent)
        , m_db(db) {}
    Q_DISABLE_COPY_MOVE(LookupCache)

    DbStatus reloadAll();
    DbStatus reload(const QString& table);

    const QList<QSqlRecord>& rows(const QString& table) const; // empty for an unknown table
    // The values of one column, in table order, without empty ones (drop-down lists).
    QStringList values(const QString& table, const QString& column) const;
    // The first row whose `column` equals `value`, or an empty record.
    QSqlRecord find(const QString& table, const QString& column, const QString& value) const;

Q_SIGNALS:
    // After `table` was read again (its name as the caller gave it).
    void reloaded(const QString& table);

private:
    Database& m_db;
    QHash<QString, QList<QSqlRecord>> m_rows;
};

} // namespace lendora::db
