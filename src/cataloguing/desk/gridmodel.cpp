/*
 * Holds a database result in memory for a table view and sorts and filters it locally.
 * TGridModel::load() runs a statement, stores every row as returned, and decides once per column
 * whether it is numeric and whether it holds amounts, from the library schema or, for unknown
 * columns, from the values. TGridProxy sits on top: its sort role is Qt::EditRole so that
 * lessThan() compares raw values over every sort key in turn, filters match against the display
 * text, and columnSum() totals whatever rows the filter lets through. Both isNumeric() and the raw
 * values feed the proxy's comparisons.
 */
#include "cataloguing/desk/gridmodel.h"

#include "core/money.h"
#include "db/listfill.h"
#include "db/schema.h"

#include <QCollator>
#include <QSqlRecord>

namespace catalix::desk {

using lendora::Money;
using lendora::db::ColumnType;

namespace {

// The first library table that knows the column wins; unknown columns give nullptr and are judged
// by their values instead.
const lendora::db::Column* schemaColumn(const QString& column) {
    for (const lendora::db::Table& table : lendora::db::libraryTables()) {
        if (const lendora::db::Column* c = table.column(column)) {
            return c;
        }
    }
    return nullptr;
}

bool variantNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        // Money counts as a number, so amounts read from the database sort and sum as numbers.
        return v.userType() == qMetaTypeId<Money>();
    }
}

// Numbers compare as numbers, dates as dates, everything else as Chinese text.
int compareValues(const QVariant& a, const QVariant& b, bool numeric) {
    // A null sorts before any value when ascending; two nulls compare equal.
    if (a.isNull() || b.isNull()) {
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    }
    // Numbers go through Money so that 2 sorts before 10, which as text would come after it.
    if (numeric) {
        const Money x = Money::fromVariant(a);
        const Money y = Money::fromVariant(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Only the left value's type is checked; both sides are converted to date-times.
    if (a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate) {
        const QDateTime x = lendora::db::toDateTime(a);
        const QDateTime y = lendora::db::toDateTime(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    static const QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    return collator.compare(a.toString(), b.toString());
}

} // namespace

TGridModel::TGridModel(QObject* parent)
    : QAbstractTableModel(parent) {}

int TGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size()) {
        return {};
    }
    const QVariant& value = m_rows.at(index.row()).at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A byte array is taken as a picture: empty ones show nothing, the rest a fixed
        // placeholder.
        if (value.typeId() == QMetaType::QByteArray) {
            return value.toByteArray().isEmpty() ? QString() : QStringLiteral("(图片)");
        }
        return lendora::db::displayText(value, m_columns.at(index.column()));
    case Qt::EditRole:
        return value;
    case Qt::TextAlignmentRole:
        // Right alignment follows the column's numeric flag, worked out once in load().
        return m_numeric.at(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size()) {
        return m_columns.at(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

lendora::db::DbStatus TGridModel::load(lendora::db::Database& db, const QString& sql, const QVariantList& params) {
    // The reset is begun before anything is cleared, so views never see a half-emptied model; on
    // failure it ends with no columns or rows.
    beginResetModel();
    m_columns.clear();
    m_numeric.clear();
    m_amount.clear();
    m_rows.clear();
    lendora::db::Query q(db, sql, params);
    if (!q.exec()) {
        endResetModel();
        return {q.error()};
    }
    for (int i = 0; i < q.columnCount(); ++i) {
        m_columns << lendora::db::canonicalColumnName(q.columnName(i));
    }
    while (q.next()) {
        QVariantList row;
        row.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i) {
            row << q.value(i);
        }
        m_rows << row;
    }
    // Schema types decide first: Integer, Number and Money are numeric, and all except Integer are
    // amounts.
    for (int c = 0; c < m_columns.size(); ++c) {
        const lendora::db::Column* known = schemaColumn(m_columns.at(c));
        bool numeric = known != nullptr && (known->type == ColumnType::Integer || known->type == ColumnType::Number ||
                                            known->type == ColumnType::Money);
        bool amount = numeric && known->type != ColumnType::Integer;
        // A column the schema does not know is numeric only when there are rows and every non-null
        // value is numeric; a column of only nulls counts as numeric. It is an amount when any
        // value is a double or Money, and the loop stops at the first non-numeric value.
        if (known == nullptr) {
            numeric = !m_rows.isEmpty();
            for (const QVariantList& row : std::as_const(m_rows)) {
                if (!row.at(c).isNull() && !variantNumeric(row.at(c))) {
                    numeric = false;
                    break;
                }
                amount =
                    amount || row.at(c).typeId() == QMetaType::Double || row.at(c).userType() == qMetaTypeId<Money>();
            }
        }
        m_numeric << numeric;
        m_amount << (numeric && amount);
    }
    endResetModel();
    return {};
}

void TGridModel::clear() {
    beginResetModel();
    m_columns.clear();
    m_numeric.clear();
    m_amount.clear();
    m_rows.clear();
    endResetModel();
}

int TGridModel::columnIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        // Case-insensitive and first match, so "Price" finds a column named "PRICE".
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QVariantHash TGridModel::row(int row) const {
    QVariantHash values;
    if (row < 0 || row >= m_rows.size()) {
        return values;
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        // With two columns of the same name, the later value replaces the earlier one in the hash.
        values.insert(m_columns.at(i), m_rows.at(row).at(i));
    }
    return values;
}

bool TGridModel::isNumeric(int column) const {
    return column >= 0 && column < m_numeric.size() && m_numeric.at(column);
}

bool TGridModel::isAmount(int column) const {
    return column >= 0 && column < m_amount.size() && m_amount.at(column);
}

TGridProxy::TGridProxy(QObject* parent)
    : QSortFilterProxyModel(parent) {
    // Sorting reads raw values rather than display text, so dates and numbers keep their natural
    // order.
    setSortRole(Qt::EditRole);
}

// Keys [(2, asc)]: a click on 2 gives [(2, desc)], a click on 3 gives [(3, asc)], and adding 2 to
// [(3, asc), (2, asc)] gives [(3, asc), (2, desc)]. Without `add`, a click on a column that is one
// of several keys starts over ascending on that column alone.
void TGridProxy::toggleSort(int column, bool add) {
    QList<SortKey> keys = add ? m_keys : QList<SortKey>{};
    bool found = false;
    for (SortKey& key : keys) {
        if (key.column == column) {
            key.order = key.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            found = true;
        }
    }
    if (!found) {
        Qt::SortOrder order = Qt::AscendingOrder;
        if (!add && m_keys.size() == 1 && m_keys.first().column == column) {
            order = m_keys.first().order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        }
        keys << SortKey{column, order};
    }
    setSortKeys(keys);
}

void TGridProxy::setSortKeys(const QList<SortKey>& keys) {
    m_keys = keys;
    applySort();
}

void TGridProxy::applySort() {
    if (m_keys.isEmpty()) {
        // Column -1 returns the rows to the source model's order.
        sort(-1);
        return;
    }
    // The proxy sorts by one column; lessThan() walks every key itself, so the order passed here
    // stays ascending and each key's own order decides.
    invalidate();
    sort(m_keys.first().column, Qt::AscendingOrder);
}

bool TGridProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto* grid = qobject_cast<const TGridModel*>(sourceModel());
    for (const SortKey& key : m_keys) {
        // The indexes are source indexes here, so their rows address the source model directly.
        const QVariant a = sourceModel()->index(left.row(), key.column).data(Qt::EditRole);
        const QVariant b = sourceModel()->index(right.row(), key.column).data(Qt::EditRole);
        // For a source that is not a TGridModel, both values must themselves be numeric to compare
        // as numbers.
        const bool numeric = grid != nullptr ? grid->isNumeric(key.column) : (variantNumeric(a) && variantNumeric(b));
        const int c = compareValues(a, b, numeric);
        if (c != 0) {
            return key.order == Qt::AscendingOrder ? c < 0 : c > 0;
        }
    }
    // Equal on every key: source order decides, which keeps the sort stable.
    return left.row() < right.row();
}

void TGridProxy::setColumnFilter(int column, const QString& text) {
    if (text.isEmpty()) {
        m_filters.remove(column);
    } else {
        m_filters.insert(column, text);
    }
    invalidateFilter();
}

void TGridProxy::clearFilters() {
    m_filters.clear();
    invalidateFilter();
}

// Every column filter must match (they combine with AND), and each is tested against the text
// shown, so a date matches in its displayed form.
bool TGridProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        const QString shown = sourceModel()->index(sourceRow, it.key(), sourceParent).data(Qt::DisplayRole).toString();
        if (!shown.contains(it.value(), Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

QVariant TGridProxy::columnSum(int column) const {
    const auto* grid = qobject_cast<const TGridModel*>(sourceModel());
    if (grid == nullptr || !grid->isNumeric(column)) {
        return {};
    }
    Money sum;
    // Walks the proxy's rows, so rows hidden by a filter are left out of the sum.
    for (int r = 0; r < rowCount(); ++r) {
        sum += Money::fromVariant(index(r, column).data(Qt::EditRole));
    }
    return QVariant::fromValue(sum);
}

} // namespace catalix::desk
