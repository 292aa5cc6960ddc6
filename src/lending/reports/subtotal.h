#pragma once

#include "core/money.h"
#include "lending/reports/columnkind.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace lendora::reports {

// The label of the subtotal row that follows a page of the list.
inline QString subtotalLabel() {
    return QStringLiteral("小计:");
}

// The value of a list cell when its text is a plain decimal number ("12", "-3.5", " 25.80 "); dates,
// codes with letters and empty cells are not numbers. Sums are exact (four decimals).
std::optional<Money> numericCell(const QString& text);

// A sum as the subtotal row writes it: "0.0#" (one or two decimals, half away from zero).
QString formatSubtotal(Money sum);

// The subtotal row of a page: "小计:" in the first column; under every later column whose kind is
// an integer, number or money column, the sum of the page's numeric cells of that column; other
// cells empty. `kinds` has one entry per list column.
QStringList subtotalRow(const QList<QStringList>& rows, const QList<ColumnKind>& kinds);

} // namespace lendora::reports
