#pragma once

#include "db/database.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariant>

namespace catalix::desk {

// The rows of one result, loaded whole, with their values as the database gave them. Display text
// follows the desk's lists (dates as yyyy-MM-dd, amounts with two decimals, 是/否); Qt::EditRole gives
// the value itself for sorting and sums.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces everything by the statement's result; the error when it fails (the rows are then gone).
    lendora::db::DbStatus load(lendora::db::Database& db, const QString& sql, const QVariantList& params = {});
    void clear();

    const QStringList& columns() const { return m_columns; }
    int columnIndex(const QString& name) const; // -1 when absent
    // A loaded row as column → value.
    QVariantHash row(int row) const;
    // Whether a column holds numbers (sums are shown for it): by the schema's type where the library
    // tables know the column, else by the values.
    bool isNumeric(int column) const;
    // Whether a numeric column holds amounts (its sum shows two decimals) rather than counts.
    bool isAmount(int column) const;

private:
    QStringList m_columns;
    QList<bool> m_numeric;
    QList<bool> m_amount;
    QList<QVariantList> m_rows;
};

// Local sorting on several columns and filtering as typed, over the loaded rows only.
class TGridProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    struct SortKey {
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
    };

    explicit TGridProxy(QObject* parent = nullptr);

    // A click on a title: sorts by that column alone, or, with `add`, adds it as a further key. A
    // column already among the keys turns its order round.
    void toggleSort(int column, bool add);
    void setSortKeys(const QList<SortKey>& keys);
    const QList<SortKey>& sortKeys() const { return m_keys; }

    // The text a column's values must contain (without regard to case); empty removes the filter.
    void setColumnFilter(int column, const QString& text);
    QString columnFilter(int column) const { return m_filters.value(column); }
    void clearFilters();

    // Sum of a numeric column over the rows the filter lets through; a null QVariant for other columns.
    QVariant columnSum(int column) const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void applySort();

    QList<SortKey> m_keys;
    QHash<int, QString> m_filters;
};

} // namespace catalix::desk
