#pragma once

#include "core/money.h"
#include "db/dberror.h"
#include "db/dialect.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace lendora::db {

// How to reach the library database.
struct ConnectionConfig {
    Engine engine = Engine::Sqlite;
    QString filePath; // embedded: the database file
    QString host;     // server: name, address or a Unix socket folder
    int port = 5432;
    QString databaseName; // server: database
    QString user;         // server: login
    QString password;     // server: empty → libpq looks in the password file
    QString schema;       // server: search_path when not the default (tests use one per case)
    int busyTimeoutMs = 10000;
    bool createIfMissing = false; // embedded: create the file (only for a new database)

    QString describe() const; // for labels and logs; never contains the password
};

// Value or error of a database operation.
template <class T>
class DbResult {
public:
    DbResult(T value)
        : m_value(std::move(value)) {} // NOLINT(google-explicit-constructor)
    DbResult(DbError error)
        : m_error(std::move(error)) {} // NOLINT(google-explicit-constructor)

    bool ok() const { return !m_error.isError(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    T take() { return std::move(*m_value); }
    const DbError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    DbError m_error;
};

struct DbStatus {
    DbError error;
    bool ok() const { return !error.isError(); }
    explicit operator bool() const { return ok(); }
};

class Query;

// One open connection to the library database. Each program run opens one and passes it on; it is
// not thread-safe (Qt connections belong to the thread that opened them).
class Database {
public:
    ~Database();
    Q_DISABLE_COPY_MOVE(Database)

    static DbResult<std::unique_ptr<Database>> open(const ConnectionConfig& config);

    const ConnectionConfig& config() const { return m_config; }
    Engine engine() const { return m_dialect.engine(); }
    const Dialect& dialect() const { return m_dialect; }
    QSqlDatabase connection() const;
    // Set when the embedded file lies on a network file system: it then runs without WAL and the
    // desk should say that several machines belong on the server.
    bool onNetworkFileSystem() const { return m_networkFs; }

    // Runs a statement with bound values; the number of rows it changed.
    DbResult<int> exec(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or a null QVariant when there is no row.
    DbResult<QVariant> scalar(const QString& sql, const QVariantList& params = {});

    bool tableExists(const QString& table) const;
    bool columnExists(const QString& table, const QString& column) const;

    // Prepared statements with bound values are kept and reused (a scan at the desk runs the same
    // few lookups all day). A statement in use by one Query is not handed to another.
    struct CachedStatement {
        QSqlQuery query;
        bool inUse = false;
        bool stale = false; // prepared on a connection that was since reopened
    };
    CachedStatement* checkoutStatement(const QString& sql);
    void checkinStatement(CachedStatement* statement);
    void clearStatementCache();

    // Transactions nest: only the outermost guard talks to the engine. Use Transaction.
    DbStatus begin();
    DbStatus commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // After a failed statement outside a transaction: when the server connection is gone (server
    // restarted, link cut), opens it again so that the next operation can proceed. The failed
    // statement is repeated only when it is a read (Query does that). True when it was reopened.
    bool recoverLostConnection();

private:
    Database(const ConnectionConfig& config, QString connectionName);
    DbStatus configure();
    bool connectionAlive() const;

    ConnectionConfig m_config;
    Dialect m_dialect;
    QString m_connectionName;
    QHash<QString, std::shared_ptr<CachedStatement>> m_statements;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_networkFs = false;
};

// A statement with bound values over the connection; forward-only. Columns are read by name,
// case-insensitively (the server reports "id" for ID).
class Query {
public:
    Query(Database& db, const QString& sql, const QVariantList& params = {});
    ~Query();
    Q_DISABLE_COPY_MOVE(Query)

    Query& bind(const QVariant& value);
    // Forward-only by default. A result read across event-loop turns while other statements run on
    // the server connection must be buffered (the server driver drops an unread streaming result).
    void setForwardOnly(bool forwardOnly) { m_forwardOnly = forwardOnly; }
    bool exec();
    bool next() { return m_q->next(); }
    const DbError& error() const { return m_error; }

    int columnCount() const { return columns().count(); }
    QString columnName(int index) const { return columns().fieldName(index); }
    QSqlRecord record() const { return m_q->record(); } // with the current row's values

    QVariant value(const QString& column) const;
    QVariant value(int index) const { return m_q->value(index); }
    bool isNull(const QString& column) const { return value(column).isNull(); }
    QString text(const QString& column) const;   // null → empty
    qint64 integer(const QString& column) const; // null or not a number → 0
    double number(const QString& column) const;
    Money money(const QString& column) const;
    QDate date(const QString& column) const;
    QDateTime dateTime(const QString& column) const;
    // Yes/no as the desks read it: anything but false, 0, empty or null is yes.
    bool yesNo(const QString& column) const;
    QByteArray bytes(const QString& column) const;

    int rowsAffected() const { return m_q->numRowsAffected(); }
    // Releases the statement; needed before COMMIT on the embedded engine when rows were left unread.
    void finish() { m_q->finish(); }
    QSqlQuery& raw() { return *m_q; }

private:
    bool execOnce();

    Database& m_db;
    // The result's columns, read once per execution: asking the driver for them on every value
    // builds a whole record each time.
    const QSqlRecord& columns() const;

    QSqlQuery m_own;
    QSqlQuery* m_q = &m_own;
    mutable QSqlRecord m_columns;
    mutable bool m_haveColumns = false;
    Database::CachedStatement* m_cached = nullptr;
    bool m_forwardOnly = true;
    QString m_sql;
    QVariantList m_params;
    DbError m_error;
};

// Scope guard for one write: commit() makes it stick; leaving the scope without commit rolls back.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Q_DISABLE_COPY_MOVE(Transaction)

    const DbStatus& status() const { return m_status; } // whether BEGIN worked
    DbStatus commit();
    void rollback();

private:
    Database& m_db;
    DbStatus m_status;
    bool m_open = false;
};

// Variant conversions shared by Query and the list models.
QDate toDate(const QVariant& value);
QDateTime toDateTime(const QVariant& value);
bool toYesNo(const QVariant& value);

} // namespace lendora::db
