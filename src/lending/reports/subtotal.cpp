/*
 * Builds the subtotal row under a page of the list: each numeric column's cells are parsed as
 * Money, summed exactly, and written with one or two decimals.
 */
#include "lending/reports/subtotal.h"

namespace lendora::reports {

std::optional<Money> numericCell(const QString& text) {
    return Money::parse(text);
}

QString formatSubtotal(Money sum) {
    QString s = sum.roundedToCents().toString(2);
    // toString(2) always gives two decimals, and one trailing zero is chopped: 12.50 prints
    // "12.5", 12.00 prints "12.0", and 3.14 stays.
    if (s.endsWith(QLatin1Char('0'))) {
        s.chop(1);
    }
    return s;
}

QStringList subtotalRow(const QList<QStringList>& rows, const QList<ColumnKind>& kinds) {
    QStringList out;
    out.reserve(kinds.size());
    for (qsizetype c = 0; c < kinds.size(); ++c) {
        if (c == 0) {
            out << subtotalLabel();
            continue;
        }
        if (!isNumericKind(kinds.at(c))) {
            out << QString();
            continue;
        }
        Money sum;
        for (const QStringList& row : rows) {
            if (c < row.size()) {
                if (const std::optional<Money> v = numericCell(row.at(c))) {
                    sum += *v;
                }
            }
        }
        out << formatSubtotal(sum);
    }
    return out;
}

} // namespace lendora::reports
