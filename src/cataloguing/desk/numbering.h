#pragma once

#include "db/accession.h"

#include <QString>

#include <optional>

namespace catalix::desk {

class TBasicDm;

// The kinds of record this desk numbers.
enum class NumberKind { Book, Periodical };

lendora::db::AccessionKind accessionKind(NumberKind kind);

// The running number inside an accession number written in the kind's format: the text between
// prefix and suffix, all digits. Nothing when the number is written otherwise (typed by hand), so a
// save can tell which counter value it has taken.
std::optional<qint64> runningNumberOf(const lendora::db::AccessionSettings& settings, const QString& accession);

// Whether a typed accession number has the length this desk accepts: the configured width of the
// kind, or any non-empty text when no width is configured.
bool acceptsLength(const lendora::db::AccessionSettings& settings, const QString& accession);

// The kind's settings as the `system` row holds them now; empty settings (no width, counter 0) when
// the row cannot be read.
lendora::db::AccessionSettings readNumbering(TBasicDm& dm, NumberKind kind);

} // namespace catalix::desk
