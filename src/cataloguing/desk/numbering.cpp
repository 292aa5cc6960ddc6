#include "cataloguing/desk/numbering.h"

#include "cataloguing/desk/tbasicdm.h"

#include <algorithm>

namespace catalix::desk {

int NumberFormat::digits() const {
    return std::max<qsizetype>(0, width - prefix.size() - suffix.size());
}

QString NumberFormat::format(qint64 running) const {
    const QString number = QString::number(running);
    return prefix + number.rightJustified(digits(), QLatin1Char('0')) + suffix;
}

std::optional<qint64> NumberFormat::runningNumber(const QString& accession) const {
    if (!accession.startsWith(prefix) || !accession.endsWith(suffix) ||
        accession.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    const QString middle = accession.mid(prefix.size(), accession.size() - prefix.size() - suffix.size());
    const bool allDigits = std::all_of(middle.cbegin(), middle.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const qint64 value = middle.toLongLong(&ok);
    if (!allDigits || !ok) {
        return std::nullopt;
    }
    return value;
}

bool NumberFormat::acceptsLength(const QString& accession) const {
    if (accession.isEmpty()) {
        return false;
    }
    return width <= 0 || accession.size() == width;
}

NumberColumns numberColumns(NumberKind kind) {
    if (kind == NumberKind::Book) {
        return {QStringLiteral("书籍编号前缀"), QStringLiteral("书籍编号后缀"), QStringLiteral("当前书籍编号"),
                QStringLiteral("书籍编号宽度")};
    }
    return {QStringLiteral("期刊编号前缀"), QStringLiteral("期刊编号后缀"), QStringLiteral("当前期刊编号"),
            QStringLiteral("期刊编号宽度")};
}

NumberFormat readNumberFormat(TBasicDm& dm, NumberKind kind) {
    const NumberColumns c = numberColumns(kind);
    const auto read = [&dm](const QString& column) {
        return dm.GetMaxValue(QStringLiteral("select %1 from system").arg(column));
    };
    NumberFormat f;
    f.prefix = read(c.prefix);
    f.suffix = read(c.suffix);
    bool ok = false;
    const int counter = read(c.counter).trimmed().toInt(&ok);
    // The lending desk's row starts at 0; the first number it hands out is 1 either way.
    f.counter = ok ? std::max(counter, 1) : 1;
    const int width = read(c.width).trimmed().toInt(&ok);
    f.width = ok ? width : 0;
    return f;
}

QString reserveCounterSql(NumberKind kind) {
    const QString counter = numberColumns(kind).counter;
    return QStringLiteral("UPDATE system SET %1 = CASE WHEN %1 IS NULL OR %1 < ? THEN ? ELSE %1 END").arg(counter);
}

} // namespace catalix::desk
