/*
 * Converts between Money's ten-thousandth units and doubles, decimal text and database variants,
 * and formats amounts as text. parse is the exact path: digits build up as integers, so no binary
 * rounding enters, while fromDouble rounds once to the nearest unit. fromVariant picks a path from
 * the variant's type, then tries parse, then a double read of the text. roundedToCents and
 * toString both round half away from zero on the integer units.
 */
#include "core/money.h"

#include <cmath>

namespace lendora {

Money Money::fromDouble(double value) {
    if (!std::isfinite(value)) {
        return {};
    }
    // llround rounds halves away from zero: 1.23456 becomes 12345.6 and then 12346 units.
    return Money(static_cast<std::int64_t>(std::llround(value * Scale)));
}

std::optional<Money> Money::parse(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty()) {
        return std::nullopt;
    }
    qsizetype i = 0;
    bool negative = false;
    if (s.at(0) == QLatin1Char('-') || s.at(0) == QLatin1Char('+')) {
        negative = s.at(0) == QLatin1Char('-');
        ++i;
    }
    std::int64_t whole = 0;
    int wholeDigits = 0;
    // QChar::isDigit also accepts non-ASCII digits; the < 128 test keeps only 0 to 9.
    while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        // Stops before whole * Scale plus a four-digit fraction could leave the int64 range once
        // the next digit is added.
        if (whole > (INT64_MAX / Scale - 9) / 10) {
            return std::nullopt; // beyond what a money column holds
        }
        whole = whole * 10 + (s.at(i).unicode() - u'0');
        ++wholeDigits;
        ++i;
    }
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
            const int digit = s.at(i).unicode() - u'0';
            // Only four fraction digits are kept; the fifth decides a one-unit round up and later
            // ones are ignored: "0.12345" gives 1235 units, "0.123449" gives 1234.
            if (fractionDigits < 4) {
                fraction = fraction * 10 + digit;
            } else if (fractionDigits == 4) {
                roundUp = digit >= 5;
            }
            ++fractionDigits;
            ++i;
        }
    }
    // Rejects trailing text ("12abc", "1,000") and a sign or dot with no digits; "5." and ".5" are
    // accepted.
    if (i != s.size() || (wholeDigits == 0 && fractionDigits == 0)) {
        return std::nullopt;
    }
    // Scales the fraction up to four digits: "12.5" has fraction 5, which becomes 5000, for 125000
    // units.
    for (int d = std::min(fractionDigits, 4); d < 4; ++d) {
        fraction *= 10;
    }
    // The round-up is added before the sign is applied, so negatives round away from zero:
    // "-0.00005" gives -1 unit.
    std::int64_t units = whole * Scale + fraction + (roundUp ? 1 : 0);
    return Money(negative ? -units : units);
}

Money Money::fromVariant(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return {};
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return fromYuan(value.toLongLong());
    default:
        break;
    }
    if (value.canConvert<Money>() && value.userType() == qMetaTypeId<Money>()) {
        return value.value<Money>();
    }
    if (auto parsed = parse(value.toString())) {
        return *parsed;
    }
    bool ok = false;
    const double d = value.toDouble(&ok); // e.g. "1e3"
    return ok ? fromDouble(d) : Money();
}

Money Money::roundedToCents() const {
    // One cent is 100 units. Division truncates toward zero and the remainder takes the dividend's
    // sign: 12350 gives q 123 and r 50, so 12400; -12350 gives -12400.
    const std::int64_t step = Scale / 100;
    std::int64_t q = m_units / step;
    const std::int64_t r = m_units % step;
    if (r >= step / 2) {
        ++q;
    } else if (r <= -step / 2) {
        --q;
    }
    return Money(q * step);
}

QString Money::toString(int decimals) const {
    decimals = std::clamp(decimals, 0, 4);
    std::int64_t step = 1;
    for (int d = decimals; d < 4; ++d) {
        step *= 10;
    }
    std::int64_t q = m_units / step;
    const std::int64_t r = m_units % step;
    if (step > 1) {
        if (r >= (step + 1) / 2) {
            ++q;
        } else if (r <= -(step + 1) / 2) {
            --q;
        }
    }
    const bool negative = q < 0;
    // Computes the magnitude as -(q + 1) + 1 so that the lowest int64 is never negated directly.
    const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-(q + 1)) + 1 : static_cast<std::uint64_t>(q);
    std::uint64_t divisor = 1;
    for (int d = 0; d < decimals; ++d) {
        divisor *= 10;
    }
    QString out = negative ? QStringLiteral("-") : QString();
    out += QString::number(magnitude / divisor);
    if (decimals > 0) {
        // The fraction is zero-padded: 1205 units shown with two decimals of a cent-rounded value
        // read as magnitude 1205, giving "12" and "05".
        out += QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % divisor, decimals, 10, QLatin1Char('0'));
    }
    return out;
}

} // namespace lendora
