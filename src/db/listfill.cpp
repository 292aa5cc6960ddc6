/*
 * Turns query results into display text for the desk's lists and loads them into an in-memory
 * table model. displayText formats one value using the schema column of the same name when any
 * library table has one. RecordListModel keeps header and row texts. ListFiller counts the result,
 * runs the query and appends rows in chunks, either from zero-delay timer callbacks or all in one
 * loop. prepare must run before fetchChunk, and the model gets headers only when the count is
 * above zero.
 */
#include "db/listfill.h"

#include "db/schema.h"

#include <QTimer>

namespace lendora::db {

namespace {

// Searches the tables in libraryTables order, so a name shared by two tables takes the first one's
// column.
const Column* anyColumn(const QString& name) {
    for (const Table& t : libraryTables()) {
        if (const Column* c = t.column(name)) {
            return c;
        }
    }
    return nullptr;
}

} // namespace

QString displayText(const QVariant& value, const QString& columnName) {
    if (value.isNull() || !value.isValid()) {
        return {};
    }
    const Column* column = anyColumn(columnName);
    // Yes/no text comes before the other formats when either the value is a bool or the column is
    // declared yes/no.
    if (value.typeId() == QMetaType::Bool || (column && column->type == ColumnType::YesNo)) {
        return toYesNo(value) ? QStringLiteral("是") : QStringLiteral("否");
    }
    if (column && column->type == ColumnType::Money) {
        return Money::fromVariant(value).toString();
    }
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate ||
        (column && column->type == ColumnType::Date)) {
        const QDateTime dt = toDateTime(value);
        if (!dt.isValid()) {
            return value.toString();
        }
        // A time of exactly midnight is treated as a date-only value and shown without a time.
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    if (value.typeId() == QMetaType::QByteArray) {
        return {}; // pictures are not text
    }
    return value.toString();
}

RecordListModel::RecordListModel(QObject* parent)
    : QAbstractTableModel(parent) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    // Tooltips show the same text as the cell.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole) || index.row() >= m_rows.size()) {
        return {};
    }
    const QStringList& r = m_rows.at(index.row());
    return index.column() < r.size() ? QVariant(r.at(index.column())) : QVariant();
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section < m_headers.size() ? QVariant(m_headers.at(section)) : QVariant();
    }
    // Vertical headers number the rows from 1.
    return section + 1;
}

void RecordListModel::clear() {
    beginResetModel();
    m_headers.clear();
    m_rows.clear();
    endResetModel();
}

void RecordListModel::setHeaders(const QStringList& headers) {
    beginResetModel();
    m_headers = headers;
    m_rows.clear();
    endResetModel();
}

void RecordListModel::appendRows(QList<QStringList> rows) {
    if (rows.isEmpty()) {
        return;
    }
    // Appending 3 rows to 10 announces rows 10 to 12.
    beginInsertRows({}, static_cast<int>(m_rows.size()), static_cast<int>(m_rows.size() + rows.size() - 1));
    m_rows.append(std::move(rows));
    endInsertRows();
}

bool RecordListModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_rows.size()) {
        return false;
    }
    beginRemoveRows({}, row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

ListFiller::ListFiller(Database& db, RecordListModel* model, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_model(model) {}

bool ListFiller::prepare(const QString& sql, const QVariantList& params) {
    // Any running fill is dropped and the model emptied before the count, so a failing statement
    // leaves an empty model.
    cancel();
    m_error = {};
    m_done = 0;
    if (m_model) {
        m_model->clear();
    }
    // The count first, so the progress bar has its step (the desk moved to the last row for it).
    const DbResult<QVariant> count = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM (%1) counted").arg(sql), params);
    if (!count) {
        m_error = count.error();
        return false;
    }
    m_total = count.value().toLongLong();
    m_query = std::make_unique<Query>(m_db, sql, params);
    m_query->setForwardOnly(m_db.engine() == Engine::Sqlite);
    if (!m_query->exec()) {
        m_error = m_query->error();
        m_query.reset();
        return false;
    }
    m_columns.clear();
    m_names.clear();
    QStringList headers;
    for (int i = 0; i < m_query->columnCount(); ++i) {
        // Column 0 always shows, and so do columns past the end of the hidden list, so an empty
        // list hides nothing. m_names keeps the raw names for displayText, while headers get the
        // canonical form.
        if (i == 0 || i >= m_hidden.size() || !m_hidden.at(i)) {
            m_columns << i;
            m_names << m_query->columnName(i);
            headers << canonicalColumnName(m_query->columnName(i));
        }
    }
    // With no rows, the model stays without headers.
    if (m_total > 0 && m_model) {
        m_model->setHeaders(headers);
    }
    return true;
}

bool ListFiller::fetchChunk() {
    if (!m_query) {
        return false;
    }
    QList<QStringList> rows;
    rows.reserve(m_chunk);
    bool more = true;
    // A chunk shorter than m_chunk means the result is used up. With 1200 rows and chunk 500, the
    // calls read 500, 500 and 200, and the third finishes; with exactly 1000 rows, a third call
    // reads nothing and finishes.
    while (rows.size() < m_chunk) {
        if (!m_query->next()) {
            more = false;
            break;
        }
        QStringList row;
        row.reserve(m_columns.size());
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            row << displayText(m_query->value(m_columns.at(c)), m_names.at(c));
        }
        rows << row;
    }
    m_done += rows.size();
    if (m_model) {
        m_model->appendRows(std::move(rows));
    }
    // Progress is emitted after every chunk, including the last.
    emit progress(m_done, m_total);
    if (!more) {
        // Releasing the query is what makes isRunning false.
        m_query.reset();
        emit finished(m_done > 0);
    }
    return more;
}

void ListFiller::scheduleNext() {
    // Each chunk runs in its own zero-delay timer callback, so the event loop handles input
    // between chunks. Using this as context drops pending callbacks once the filler is destroyed,
    // and cancel ends the chain because fetchChunk returns false without a query.
    QTimer::singleShot(0, this, [this] {
        if (fetchChunk()) {
            scheduleNext();
        }
    });
}

bool ListFiller::start(const QString& sql, const QVariantList& params) {
    if (!prepare(sql, params)) {
        return false;
    }
    scheduleNext();
    return true;
}

bool ListFiller::fillNow(const QString& sql, const QVariantList& params) {
    if (!prepare(sql, params)) {
        return false;
    }
    while (fetchChunk()) {
    }
    return m_done > 0;
}

void ListFiller::cancel() {
    m_query.reset();
}

bool FillListView(Database& db, const QString& sql, const QVariantList& params, RecordListModel* model,
                  const QList<bool>& hidden) {
    // The filler lives only for this call, so the fill has to run to the end here.
    ListFiller filler(db, model);
    filler.setHiddenColumns(hidden);
    return filler.fillNow(sql, params);
}

} // namespace lendora::db
