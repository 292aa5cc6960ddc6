/*
 * Inserts the rows of an import through one of two writers, chosen at construction. On SQLite with
 * a native handle, SqliteWriter binds each row into one prepared single-row INSERT and steps it at
 * once, and it enlarges the page cache for as long as it lives. Otherwise BatchWriter sends rows
 * through db::Database::exec. It uses one row per statement, or on a server it uses multi-row
 * statements that fall back to single rows when a batch fails. RowInserter only forwards add() and
 * finish() to the chosen writer.
 */
#include "lending/maintenance/rowinserter.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QTime>

#include <sqlite3.h>

#include <vector>

namespace lendora::maintenance {

namespace {

QString insertSql(const QString& table, const QStringList& columns, int rows) {
    // For table t, columns a and b and two rows, this gives INSERT INTO t (a, b) VALUES (?, ?),
    // (?, ?). Names are inserted as given, without quotes.
    const QString row = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")) +
                        QLatin1Char(')');
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1String(", ")) +
           QStringLiteral(") VALUES ") + QStringList(rows, row).join(QLatin1String(", "));
}

// Whether the SQL driver would bind the value as NULL: besides a null variant, a null text, byte
// array or an invalid date or time.
bool boundAsNull(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return true;
    }
    // Each case inspects the stored object in place without converting it. Every other type counts
    // as non-null here.
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(value.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime*>(value.constData())->isValid();
    case QMetaType::QDate:
        return !static_cast<const QDate*>(value.constData())->isValid();
    case QMetaType::QTime:
        return !static_cast<const QTime*>(value.constData())->isValid();
    default:
        return false;
    }
}

} // namespace

// add() may hold rows back and finish() writes what is left. Both report the first row that could
// not be stored.
class RowInserter::Writer {
public:
    virtual ~Writer() = default;
    virtual std::optional<Failure> add(qint64 row, const QVariantList& values) = 0;
    virtual std::optional<Failure> finish() = 0;

protected:
    Writer() = default;
    Q_DISABLE_COPY_MOVE(Writer)
};

// Through Query, a batch of rows per statement (one on an engine without savepoints around it).
class RowInserter::BatchWriter final : public RowInserter::Writer {
public:
    // Both statement texts are built once: the single-row text serves one-by-one inserts and
    // retries, and the full-batch text serves each complete batch.
    BatchWriter(db::Database& db, const QString& table, const QStringList& columns, int batchRows)
        : m_db(db)
        , m_table(table)
        , m_columns(columns)
        , m_batchRows(batchRows)
        , m_singleSql(insertSql(table, columns, 1))
        , m_batchSql(insertSql(table, columns, batchRows)) {
        m_values.reserve(columns.size() * batchRows);
    }

    std::optional<Failure> add(qint64 row, const QVariantList& values) override {
        // With one row per statement, each add writes at once, so a failure always names the row
        // just added.
        if (m_batchRows <= 1) {
            return insertOne(row, values);
        }
        m_rows.push_back(row);
        m_values << values;
        // Values are appended flat. With 3 columns, pending row n occupies entries 3n to 3n+2.
        if (static_cast<int>(m_rows.size()) < m_batchRows) {
            return std::nullopt;
        }
        return flush(m_batchSql);
    }

    std::optional<Failure> finish() override {
        if (m_rows.empty()) {
            return std::nullopt;
        }
        // The last partial batch needs a statement of its own size. With 100 rows per batch and
        // 250 rows added, two full batches were written earlier and this writes the remaining 50.
        return flush(insertSql(m_table, m_columns, static_cast<int>(m_rows.size())));
    }

private:
    std::optional<Failure> insertOne(qint64 row, const QVariantList& values) {
        db::DbResult<int> inserted = m_db.exec(m_singleSql, values);
        if (!inserted) {
            return Failure{row, inserted.error()};
        }
        return std::nullopt;
    }

    // The batch in one statement behind a savepoint; when it fails, its rows one by one, so that the
    // failure names the first row that cannot be stored.
    std::optional<Failure> flush(const QString& sql) {
        // The pending rows are moved out, and the members are cleared and reserved again. This
        // leaves the writer empty for the next batch, whatever this call returns.
        const std::vector<qint64> rows = std::move(m_rows);
        const QVariantList values = std::move(m_values);
        m_rows.clear();
        m_values.clear();
        m_values.reserve(m_columns.size() * m_batchRows);
        // A savepoint is only used inside a transaction. Without one, a failed batch is not
        // retried and only its first row is named.
        const bool guarded = m_db.inTransaction();
        if (guarded) {
            if (db::DbResult<int> saved = m_db.exec(QStringLiteral("SAVEPOINT lendora_rows")); !saved) {
                return Failure{rows.front(), saved.error()};
            }
        }
        db::DbResult<int> inserted = m_db.exec(sql, values);
        if (inserted) {
            if (guarded) {
                if (db::DbResult<int> released = m_db.exec(QStringLiteral("RELEASE SAVEPOINT lendora_rows"));
                    !released) {
                    return Failure{rows.front(), released.error()};
                }
            }
            return std::nullopt;
        }
        if (!guarded) {
            return Failure{rows.front(), inserted.error()};
        }
        // The batch is undone back to the savepoint before the single-row retry. If that undo
        // fails, the batch error is reported on the batch's first row.
        if (db::DbResult<int> back = m_db.exec(QStringLiteral("ROLLBACK TO SAVEPOINT lendora_rows")); !back) {
            return Failure{rows.front(), inserted.error()};
        }
        const qsizetype width = m_columns.size();
        // Rows are retried one at a time in their order, so the first failing row is reported with
        // its own error. With width 3, row i = 2 takes values 6 to 8.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (std::optional<Failure> failed =
                    insertOne(rows[i], values.mid(static_cast<qsizetype>(i) * width, width))) {
                return failed;
            }
        }
        return Failure{rows.front(), inserted.error()}; // the rows went in one by one: the batch itself failed
    }

    db::Database& m_db;
    QString m_table;
    QStringList m_columns;
    int m_batchRows = 1;
    QString m_singleSql;
    QString m_batchSql;
    std::vector<qint64> m_rows;
    QVariantList m_values;
};

// Straight through SQLite, binding each value as the Qt SQLite driver binds it.
class RowInserter::SqliteWriter final : public RowInserter::Writer {
public:
    // Enough for the pages a large import touches to stay in memory until its commit.
    static constexpr qint64 kImportCacheBytes = qint64(64) * 1024 * 1024;

    static std::unique_ptr<SqliteWriter> create(db::Database& db, const QString& table, const QStringList& columns) {
        // The driver handle is accepted only when its type name is sqlite3*, so a handle from
        // another driver is never cast.
        const QVariant handle = db.connection().driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
            return nullptr;
        }
        sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
        if (connection == nullptr) {
            return nullptr;
        }
        const QString sql = insertSql(table, columns, 1);
        sqlite3_stmt* statement = nullptr;
        // The length is given in bytes, two per UTF-16 unit. SQLITE_PREPARE_PERSISTENT tells
        // SQLite that the statement will be reused many times.
        if (sqlite3_prepare16_v3(connection, sql.utf16(), static_cast<int>(sql.size() * sizeof(char16_t)),
                                 SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK ||
            statement == nullptr) {
            sqlite3_finalize(statement);
            return nullptr; // the generic path prepares it again and reports the error
        }
        return std::unique_ptr<SqliteWriter>(new SqliteWriter(connection, statement));
    }

    // The cache size is restored only when the constructor raised it.
    ~SqliteWriter() override {
        sqlite3_finalize(m_statement);
        if (m_oldCacheSize) {
            setCacheSize(*m_oldCacheSize);
        }
    }

    std::optional<Failure> add(qint64 row, const QVariantList& values) override {
        sqlite3_reset(m_statement);
        // Parameters are numbered from 1, hence i + 1. Values other than text first go through the
        // SQLite dialect's toDb(), the same conversion exec() applies.
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant& value = values.at(i);
            // Texts, most of an import, are bound where they lie: the row outlives the step.
            const int rc =
                value.typeId() == QMetaType::QString
                    ? bindText(static_cast<int>(i) + 1, *static_cast<const QString*>(value.constData()), SQLITE_STATIC)
                    : bind(static_cast<int>(i) + 1, m_dialect.toDb(value));
            if (rc != SQLITE_OK) {
                return failure(row, rc);
            }
        }
        const int stepped = sqlite3_step(m_statement);
        // SQLITE_ROW is accepted as well as SQLITE_DONE. On any other result, sqlite3_reset
        // returns the step's error code, which is what the failure carries.
        if (stepped != SQLITE_DONE && stepped != SQLITE_ROW) {
            return failure(row, sqlite3_reset(m_statement));
        }
        // Resetting after success ends the statement's run, so it holds nothing open until the
        // next row.
        sqlite3_reset(m_statement);
        return std::nullopt;
    }

    // Each add already stepped its own row, so nothing is pending.
    std::optional<Failure> finish() override { return std::nullopt; }

private:
    SqliteWriter(sqlite3* connection, sqlite3_stmt* statement)
        : m_connection(connection)
        , m_statement(statement) {
        const std::optional<qint64> old = pragmaValue("PRAGMA cache_size");
        const std::optional<qint64> pageSize = pragmaValue("PRAGMA page_size");
        if (old && pageSize) {
            // A negative cache_size counts KiB and a positive one counts pages. For example, -2000
            // gives 2,048,000 bytes, and 2000 pages of 4096 bytes give 8,192,000 bytes. Both are
            // below 64 MiB, so the cache becomes -65536 KiB. A cache that is already larger is
            // left as it is and is never restored.
            const qint64 bytes = *old < 0 ? -*old * 1024 : *old * *pageSize;
            if (bytes < kImportCacheBytes) {
                m_oldCacheSize = *old;
                setCacheSize(-kImportCacheBytes / 1024);
            }
        }
    }
    Q_DISABLE_COPY_MOVE(SqliteWriter)

    std::optional<qint64> pragmaValue(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        std::optional<qint64> value;
        if (sqlite3_prepare_v2(m_connection, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return value;
    }

    void setCacheSize(qint64 size) const {
        const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(size);
        sqlite3_exec(m_connection, sql.constData(), nullptr, nullptr, nullptr);
    }

    // The default lifetime makes SQLite copy the text, which formatted temporaries such as date
    // strings need.
    int bindText(int index, const QString& text, sqlite3_destructor_type lifetime = SQLITE_TRANSIENT) {
        // A null text binds NULL. An empty text that is not null binds an empty string.
        if (text.isNull()) {
            return sqlite3_bind_null(m_statement, index);
        }
        return sqlite3_bind_text16(m_statement, index, text.constData(),
                                   static_cast<int>(text.size() * sizeof(char16_t)), lifetime);
    }

    int bind(int index, const QVariant& value) {
        // Null-like values bind NULL first. Integers, doubles, blobs and ISO date-time texts
        // follow, and any other type, QDate included, is bound as its toString() text.
        if (boundAsNull(value)) {
            return sqlite3_bind_null(m_statement, index);
        }
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
            return sqlite3_bind_blob(m_statement, index, bytes.constData(), static_cast<int>(bytes.size()),
                                     SQLITE_TRANSIENT);
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            return sqlite3_bind_int(m_statement, index, value.toInt());
        case QMetaType::Double:
            return sqlite3_bind_double(m_statement, index, value.toDouble());
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return sqlite3_bind_int64(m_statement, index, value.toLongLong());
        case QMetaType::QDateTime:
            return bindText(index, value.toDateTime().toString(Qt::ISODateWithMs));
        case QMetaType::QTime:
            return bindText(index, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        case QMetaType::QString:
            return bindText(index, *static_cast<const QString*>(value.constData()));
        default:
            return bindText(index, value.toString());
        }
    }

    Failure failure(qint64 row, int rc) {
        // The message is read before the reset. The bindings are then cleared, so no text pointers
        // that were bound without copying stay on the statement.
        const QString text = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(m_connection)));
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        // The error is shaped like the one Qt's SQLite driver reports for a failed step, with the
        // SQLite result code as the native code, so callers see the same error on either path.
        return Failure{
            row, db::DbError::fromSql(QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                                                text, QSqlError::StatementError, QString::number(rc)))};
    }

    sqlite3* m_connection;
    sqlite3_stmt* m_statement;
    db::Dialect m_dialect{db::Engine::Sqlite};
    std::optional<qint64> m_oldCacheSize;
};

RowInserter::RowInserter(db::Database& db, const QString& table, const QStringList& columns) {
    // On SQLite the direct writer is tried first. If the handle or the statement is not available,
    // every row goes through exec() alone, so a prepare error surfaces on the first add.
    if (db.engine() == db::Engine::Sqlite) {
        m_writer = SqliteWriter::create(db, table, columns);
        if (!m_writer) {
            m_writer = std::make_unique<BatchWriter>(db, table, columns, 1);
        }
    } else {
        // Other engines get statements of kServerBatchRows rows, each behind a savepoint when a
        // transaction is open.
        m_writer = std::make_unique<BatchWriter>(db, table, columns, kServerBatchRows);
    }
}

RowInserter::~RowInserter() = default;

std::optional<RowInserter::Failure> RowInserter::add(qint64 row, const QVariantList& values) {
    return m_writer->add(row, values);
}

std::optional<RowInserter::Failure> RowInserter::finish() {
    return m_writer->finish();
}

} // namespace lendora::maintenance
