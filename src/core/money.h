#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>

namespace lendora {

// An amount of money in fixed point with four decimals, like the SQL money type. Sums and
// differences are exact; only the conversion from a floating-point database value rounds (to the
// nearest ten-thousandth, which every stored amount is).
class Money {
public:
    constexpr Money() = default;

    static constexpr Money fromUnits(std::int64_t tenThousandths) { return Money(tenThousandths); }
    static constexpr Money fromYuan(std::int64_t yuan) { return Money(yuan * Scale); }
    // Nearest ten-thousandth; for values read from REAL/double columns.
    static Money fromDouble(double value);
    // Parses "12", "12.5", "-0.0125", " 25.80 " (no currency signs; see leadingNumber for those).
    static std::optional<Money> parse(const QString& text);
    // Converts what a driver returns for a money/numeric column (string, double, int, null → 0).
    static Money fromVariant(const QVariant& value);

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return static_cast<double>(m_units) / Scale; }
    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }

    // "0.00" as the desk shows amounts (rounded half away from zero to two decimals).
    QString toString() const { return toString(2); }
    QString toString(int decimals) const;
    // The exact decimal text with four decimals, "25.8000": what is bound into SQL.
    QString toSqlText() const { return toString(4); }

    // Rounded to two decimals, half away from zero.
    Money roundedToCents() const;

    constexpr Money operator+(Money other) const { return Money(m_units + other.m_units); }
    constexpr Money operator-(Money other) const { return Money(m_units - other.m_units); }
    constexpr Money operator-() const { return Money(-m_units); }
    constexpr Money operator*(std::int64_t factor) const { return Money(m_units * factor); }
    Money& operator+=(Money other) {
        m_units += other.m_units;
        return *this;
    }
    Money& operator-=(Money other) {
        m_units -= other.m_units;
        return *this;
    }
    // clang-tidy 14 reads the literal 0 inside the standard library's defaulted <=> as ours.
    constexpr auto operator<=>(const Money&) const = default; // NOLINT(modernize-use-nullptr)

    static constexpr std::int64_t Scale = 10000;

private:
    constexpr explicit Money(std::int64_t units)
        : m_units(units) {}
    std::int64_t m_units = 0;
};

} // namespace lendora

Q_DECLARE_METATYPE(lendora::Money)
