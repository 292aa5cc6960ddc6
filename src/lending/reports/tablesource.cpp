#include "lending/reports/tablesource.h"

#include "db/listfill.h"
#include "lending/reports/listpagemodel.h"

#include <QAbstractItemModel>
#include <QRegularExpression>

namespace lendora::reports {

ColumnKind inferKind(const QStringList& cells) {
    static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]{0,14})$"));
    static const QRegularExpression decimal(QStringLiteral("^-?(0|[1-9][0-9]{0,14})\\.[0-9]{1,4}$"));
    static const QRegularExpression date(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}(:[0-9]{2})?)?$"));
    bool any = false;
    bool allInteger = true;
    bool allNumber = true;
    bool allDate = true;
    for (const QString& raw : cells) {
        const QString c = raw.trimmed();
        if (c.isEmpty()) {
            continue;
        }
        any = true;
        const bool isInt = integer.match(c).hasMatch();
        allInteger = allInteger && isInt;
        allNumber = allNumber && (isInt || decimal.match(c).hasMatch());
        allDate = allDate && date.match(c).hasMatch();
    }
    if (!any) {
        return ColumnKind::Text;
    }
    if (allInteger) {
        return ColumnKind::Integer;
    }
    if (allNumber) {
        return ColumnKind::Number;
    }
    return allDate ? ColumnKind::Date : ColumnKind::Text;
}

ModelTableSource::ModelTableSource(const QAbstractItemModel* model, QList<int> rows)
    : m_model(model)
    , m_rows(std::move(rows))
    , m_allRows(m_rows.isEmpty()) {
    if (!m_model) {
        return;
    }
    const int n = m_model->columnCount();
    for (int c = 0; c < n; ++c) {
        ExportColumn col;
        col.title = m_model->headerData(c, Qt::Horizontal).toString();
        const QVariant kind = m_model->headerData(c, Qt::Horizontal, ListPageModel::ColumnKindRole);
        if (kind.isValid()) {
            col.kind = kindFromName(kind.toString());
        } else {
            QStringList cells;
            const int rowsToRead = m_allRows ? m_model->rowCount() : static_cast<int>(m_rows.size());
            for (int r = 0; r < rowsToRead; ++r) {
                cells << m_model->index(m_allRows ? r : m_rows.at(r), c).data().toString();
            }
            col.kind = inferKind(cells);
        }
        m_columns << col;
    }
}

qint64 ModelTableSource::rowCount() const {
    if (!m_model) {
        return 0;
    }
    return m_allRows ? m_model->rowCount() : m_rows.size();
}

QStringList ModelTableSource::rowAt(int row) const {
    QStringList out;
    for (int c = 0; c < m_columns.size(); ++c) {
        out << m_model->index(row, c).data().toString();
    }
    return out;
}

db::DbStatus ModelTableSource::forEachRow(const std::function<bool(const QStringList&)>& row) const {
    const qint64 n = rowCount();
    for (qint64 i = 0; i < n; ++i) {
        if (!row(rowAt(m_allRows ? static_cast<int>(i) : m_rows.at(i)))) {
            break;
        }
    }
    return {};
}

ResultTableSource::ResultTableSource(const PagedResult& result)
    : m_result(result) {}

QList<ExportColumn> ResultTableSource::columns() const {
    QList<ExportColumn> out;
    for (const ResultColumn& c : m_result.columns()) {
        out << ExportColumn{c.name, c.kind};
    }
    return out;
}

db::DbStatus ResultTableSource::forEachRow(const std::function<bool(const QStringList&)>& row) const {
    const QList<ResultColumn> cols = m_result.columns();
    return m_result.forEach([&](const QVariantList& values) {
        QStringList texts;
        texts.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            texts << db::displayText(values.at(i), i < cols.size() ? cols.at(i).name : QString());
        }
        return row(texts);
    });
}

MemoryTableSource::MemoryTableSource(QList<ExportColumn> columns, QList<QStringList> rows)
    : m_columns(std::move(columns))
    , m_rows(std::move(rows)) {}

MemoryTableSource MemoryTableSource::fromCells(const QStringList& captions, const QStringList& cells) {
    QList<QStringList> rows;
    const qsizetype width = qMax<qsizetype>(1, captions.size());
    for (qsizetype i = 0; i < cells.size(); i += width) {
        QStringList r = cells.mid(i, width);
        while (r.size() < width) {
            r << QString();
        }
        rows << r;
    }
    QList<ExportColumn> columns;
    for (qsizetype c = 0; c < captions.size(); ++c) {
        QStringList column;
        for (const QStringList& r : rows) {
            column << r.at(c);
        }
        columns << ExportColumn{captions.at(c), inferKind(column)};
    }
    return MemoryTableSource(columns, rows);
}

db::DbStatus MemoryTableSource::forEachRow(const std::function<bool(const QStringList&)>& row) const {
    for (const QStringList& r : m_rows) {
        if (!row(r)) {
            break;
        }
    }
    return {};
}

} // namespace lendora::reports
