/*
 * Holds one page of the list window as header texts, column kinds and rows of strings, and serves
 * them to views as a flat table. setColumns empties the rows, so columns must be set before rows.
 * setRows and clear reset the whole model. appendRow announces a single inserted row, so views
 * keep their state when a subtotal is added under a page.
 */
#include "lending/reports/listpagemodel.h"

namespace lendora::reports {

ListPageModel::ListPageModel(QObject* parent)
    : QAbstractTableModel(parent) {}

int ListPageModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows; any valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ListPageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant ListPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const QStringList& r = m_rows.at(index.row());
        // A row shorter than the headers shows empty cells for its missing columns. The tooltip
        // repeats the text, so a cell cut short on screen can still be read.
        return index.column() < r.size() ? QVariant(r.at(index.column())) : QVariant();
    }
    // Only columns with a known numeric kind are right-aligned; columns beyond the kinds list keep
    // the view's default alignment.
    if (role == Qt::TextAlignmentRole && index.column() < m_kinds.size() && isNumericKind(m_kinds.at(index.column()))) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

QVariant ListPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_headers.at(section);
    }
    if (role == ColumnKindRole && section < m_kinds.size()) {
        return kindName(m_kinds.at(section));
    }
    return {};
}

void ListPageModel::setColumns(const QStringList& headers, const QList<ColumnKind>& kinds) {
    beginResetModel();
    m_headers = headers;
    m_kinds = kinds;
    // The old rows belonged to the old columns, so they are dropped with them.
    m_rows.clear();
    endResetModel();
}

void ListPageModel::setRows(QList<QStringList> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ListPageModel::appendRow(const QStringList& row) {
    // First and last inserted row are both the current size, which places the one new row at the
    // end.
    beginInsertRows({}, static_cast<int>(m_rows.size()), static_cast<int>(m_rows.size()));
    m_rows << row;
    endInsertRows();
}

void ListPageModel::clear() {
    beginResetModel();
    m_headers.clear();
    m_kinds.clear();
    m_rows.clear();
    endResetModel();
}

} // namespace lendora::reports
