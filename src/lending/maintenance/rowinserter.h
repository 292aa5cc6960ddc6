#pragma once

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

namespace lendora::maintenance {

// Appends many rows to one table inside the caller's transaction, for imports: the values of each
// row are stored exactly as db::Database::exec() with the same INSERT would store them, only with less
// work per row. On the embedded engine the statement is prepared once and bound straight through
// SQLite, and the page cache is enlarged while the inserter lives (a large transaction that spills
// its pages to the log and reads them back spends most of its time there). On the server, rows go
// in batches of several rows per statement, each batch behind a savepoint, so that a failing row
// is found and named exactly as a single-row insert would name it.
//
// Rows may be written later than add() is called: a failure can name an earlier row, and finish()
// writes the rest. After a failure the caller rolls the transaction back.
class RowInserter {
public:
    // A row that could not be stored: the caller's number for it and the engine's error.
    struct Failure {
        qint64 row = 0;
        db::DbError error;
    };

    RowInserter(db::Database& db, const QString& table, const QStringList& columns);
    ~RowInserter();
    Q_DISABLE_COPY_MOVE(RowInserter)

    // Adds one row, values in column order; `row` names it in a failure.
    std::optional<Failure> add(qint64 row, const QVariantList& values);
    // Writes the rows still pending.
    std::optional<Failure> finish();

    // Rows per server statement.
    static constexpr int kServerBatchRows = 100;

private:
    class Writer;
    class SqliteWriter;
    class BatchWriter;
    std::unique_ptr<Writer> m_writer;
};

} // namespace lendora::maintenance
