#pragma once

#include "lending/reports/columnkind.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace lendora::reports {

// The rows of one page of the list window, as texts. The header also tells each column's kind
// (ColumnKindRole, a kindName()) so that exports of the list write numbers and dates as such.
class ListPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnKindRole = Qt::UserRole + 1;

    explicit ListPageModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setColumns(const QStringList& headers, const QList<ColumnKind>& kinds);
    void setRows(QList<QStringList> rows);
    void appendRow(const QStringList& row);
    void clear();

    const QStringList& headers() const { return m_headers; }
    const QList<ColumnKind>& kinds() const { return m_kinds; }
    const QList<QStringList>& rows() const { return m_rows; }

private:
    QStringList m_headers;
    QList<ColumnKind> m_kinds;
    QList<QStringList> m_rows;
};

} // namespace lendora::reports
