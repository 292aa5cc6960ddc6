#pragma once

#include "db/database.h"
#include "lending/reports/columnkind.h"
#include "lending/reports/pagedresult.h"

#include <QList>
#include <QStringList>

#include <functional>

class QAbstractItemModel;

namespace lendora::reports {

struct ExportColumn {
    QString title;
    ColumnKind kind = ColumnKind::Text;
};

// Rows as the desk shows them (texts), with each column's kind, for export and printing. A source
// may be read more than once (printing measures before it draws).
class TableSource {
public:
    virtual ~TableSource() = default;
    virtual QList<ExportColumn> columns() const = 0;
    virtual qint64 rowCount() const = 0;
    // Every row in order; stops when `row` returns false.
    virtual db::DbStatus forEachRow(const std::function<bool(const QStringList&)>& row) const = 0;
    // Whether the last forEachRow stopped because the operator cancelled the output.
    virtual bool wasCancelled() const { return false; }

protected:
    TableSource() = default;
    TableSource(const TableSource&) = default;
    TableSource& operator=(const TableSource&) = default;
};

// The rows of any list view's model: what the operator sees, in view order. Kinds come from the
// model's header (ListPageModel::ColumnKindRole) or, for other models, from the cells themselves.
// With `rows` given, only those model rows.
class ModelTableSource : public TableSource {
public:
    explicit ModelTableSource(const QAbstractItemModel* model, QList<int> rows = {});
    QList<ExportColumn> columns() const override { return m_columns; }
    qint64 rowCount() const override;
    db::DbStatus forEachRow(const std::function<bool(const QStringList&)>& row) const override;

private:
    QStringList rowAt(int row) const;
    const QAbstractItemModel* m_model;
    QList<int> m_rows;
    bool m_allRows = true;
    QList<ExportColumn> m_columns;
};

// The whole result of a statement, streamed: what a scheduled export writes.
class ResultTableSource : public TableSource {
public:
    explicit ResultTableSource(const PagedResult& result);
    QList<ExportColumn> columns() const override;
    qint64 rowCount() const override { return m_result.rowCount(); }
    db::DbStatus forEachRow(const std::function<bool(const QStringList&)>& row) const override;

private:
    const PagedResult& m_result;
};

// The whole result behind the list window, as the list shows it: its visible columns, the serial
// numbers counted over the whole result, and with `totals` a closing "合计:" row with the sums of
// the whole result. Rows are read a page at a time, each page a statement of its own, so nothing
// else on the connection has to wait for the output and memory does not grow with the result.
// `progress` hears (rows done, rows in all) after every page; when it returns false the output
// stops and wasCancelled() tells so.
class ListResultSource : public TableSource {
public:
    struct Options {
        QList<int> columns; // result columns in list order; empty: all
        bool serialNumbers = false;
        bool totals = false;
        int pageRows = 2000;
    };
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    ListResultSource(const PagedResult& result, Options options, Progress progress = {});
    QList<ExportColumn> columns() const override { return m_columns; }
    qint64 rowCount() const override;
    db::DbStatus forEachRow(const std::function<bool(const QStringList&)>& row) const override;
    bool wasCancelled() const override { return m_cancelled; }

    // The label of the closing row.
    static QString totalLabel() { return QStringLiteral("合计:"); }

private:
    const PagedResult& m_result;
    Options m_options;
    Progress m_progress;
    QList<ExportColumn> m_columns;
    mutable bool m_cancelled = false;
};

// Captions and cells held in memory (the statistics reports, "所选 &S").
class MemoryTableSource : public TableSource {
public:
    MemoryTableSource(QList<ExportColumn> columns, QList<QStringList> rows);
    // Captions and a flat list of cell values, row by row.
    static MemoryTableSource fromCells(const QStringList& captions, const QStringList& cells);
    QList<ExportColumn> columns() const override { return m_columns; }
    qint64 rowCount() const override { return m_rows.size(); }
    db::DbStatus forEachRow(const std::function<bool(const QStringList&)>& row) const override;

private:
    QList<ExportColumn> m_columns;
    QList<QStringList> m_rows;
};

// The text the list shows for result column `column` of a row: displayText, except that a column of
// file bytes after a column "附件路径" or "项目" shows the file name that column's path gives.
QString resultCellText(const QList<ResultColumn>& columns, const QVariantList& values, int column);

// The kind a column of texts reads as: integers (without leading zeros, so codes stay text),
// decimals, dates, or text. Empty cells do not count.
ColumnKind inferKind(const QStringList& cells);

} // namespace lendora::reports
