/*
 * Maps the desk's two number kinds onto the database's accession kinds, reads a kind's accession
 * settings through the common connection, and checks accession numbers against those settings. It
 * can pull the running number out of a number written as prefix, digits, suffix, or check a typed
 * number's length against the configured width.
 */
#include "cataloguing/desk/numbering.h"

#include "cataloguing/desk/tbasicdm.h"

#include <algorithm>

namespace catalix::desk {

using lendora::db::AccessionSettings;

lendora::db::AccessionKind accessionKind(NumberKind kind) {
    return kind == NumberKind::Book ? lendora::db::AccessionKind::Book : lendora::db::AccessionKind::Periodical;
}

// Example with prefix "A" and suffix "B": "A0042B" gives middle "0042" and the value 42, while
// "AB" or "A4x2B" give nothing.
std::optional<qint64> runningNumberOf(const AccessionSettings& settings, const QString& accession) {
    const QString& prefix = settings.prefix;
    const QString& suffix = settings.suffix;
    // The size test rejects a number that is only prefix and suffix with no digits between them.
    if (!accession.startsWith(prefix) || !accession.endsWith(suffix) ||
        accession.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    const QString middle = accession.mid(prefix.size(), accession.size() - prefix.size() - suffix.size());
    // toLongLong alone accepts text such as a leading sign, so a middle like "+42" would pass
    // without this digit check; ok then rejects a run of digits too long for qint64.
    const bool allDigits = std::all_of(middle.cbegin(), middle.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const qint64 value = middle.toLongLong(&ok);
    if (!allDigits || !ok) {
        return std::nullopt;
    }
    return value;
}

bool acceptsLength(const AccessionSettings& settings, const QString& accession) {
    if (accession.isEmpty()) {
        return false;
    }
    // A width of zero or less means no width is configured.
    return settings.width <= 0 || accession.size() == settings.width;
}

AccessionSettings readNumbering(TBasicDm& dm, NumberKind kind) {
    auto settings = lendora::db::readAccessionSettings(dm.AC_Common(), accessionKind(kind));
    return settings ? settings.value() : AccessionSettings{};
}

} // namespace catalix::desk
