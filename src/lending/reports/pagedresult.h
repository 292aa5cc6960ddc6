#pragma once

#include "db/database.h"
#include "lending/reports/columnkind.h"

#include <QList>
#include <QVariantList>

#include <functional>

namespace lendora::reports {

// The rows of any statement, never loaded whole: the row count comes from one COUNT(*) over the
// statement, and rows are fetched a slice at a time with LIMIT/OFFSET over it, so a result of a
// million rows opens as fast as one of a hundred and memory does not grow with the result. Sorting
// re-queries the statement ordered by a column position.
//
// The statement runs as a sub-query: it must be a single query (SELECT, WITH … SELECT, VALUES); a
// statement that changes data is refused by both engines in that place. A trailing ";" is dropped.
class PagedResult {
public:
    explicit PagedResult(db::Database& db);
    Q_DISABLE_COPY_MOVE(PagedResult)

    // Runs the count and reads the columns. On error the result stays closed.
    db::DbStatus open(const QString& statement, const QVariantList& params = {});
    bool isOpen() const { return m_open; }
    db::Database& database() const { return m_db; }
    const QString& statement() const { return m_statement; }
    const QVariantList& params() const { return m_params; }
    qint64 rowCount() const { return m_count; }
    const QList<ResultColumn>& columns() const { return m_columns; }
    int columnCount() const { return static_cast<int>(m_columns.size()); }

    // Orders the rows by result column `column` (0-based); -1 for the statement's own order. Equal
    // keys are ordered by the other columns, so a row never shows on two pages or on none; nulls
    // come first going up on both engines.
    void setSort(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The raw values of rows [offset, offset + count) in the current order.
    db::DbResult<QList<QVariantList>> fetch(qint64 offset, int count) const;
    // Every row in the current order, one at a time (exports, sums); stops when `row` returns false.
    db::DbStatus forEach(const std::function<bool(const QVariantList&)>& row) const;

    // The statement as a sub-query: trailing ";" and blanks removed.
    static QString cleanStatement(const QString& statement);
    // Whether a statement is one query: starts with SELECT, WITH or VALUES (after comments and
    // brackets) and holds no ";" outside quotes and comments.
    static bool isSingleQuery(const QString& statement);

private:
    QString pageSql(bool limited) const;

    db::Database& m_db;
    QString m_statement;
    QVariantList m_params;
    QList<ResultColumn> m_columns;
    qint64 m_count = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_open = false;
};

} // namespace lendora::reports
