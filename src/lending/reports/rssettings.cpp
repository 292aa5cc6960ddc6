/*
 * Reads and writes the record-set designer's settings and each report's column layout in the
 * "RecordPrint" section of a settings store. Numeric design values go through the scroll-key
 * table, which load and save both walk by index: a stored scroll position is clamped to its range
 * and turned into an effective value, and back again on save. Column lists are kept as
 * comma-separated integers, one per result column, under keys that end with the report title.
 */
#include "lending/reports/rssettings.h"

#include <QStringList>

#include <algorithm>

namespace lendora::reports {

namespace {

const QString kSection = QStringLiteral("RecordPrint");

// A missing value, or one that does not parse as an integer, gives `fallback` rather than 0.
int readInt(const db::SettingsStore& s, const QString& key, int fallback) {
    bool ok = false;
    const int v = s.value(kSection, key).toInt(&ok);
    return ok ? v : fallback;
}

// Blank text gives an empty list. Each comma-separated part that does not parse becomes 0, so
// "1,x,3" reads as 1,0,3 and later entries keep their positions.
QList<int> readList(const QString& text) {
    QList<int> out;
    if (text.trimmed().isEmpty()) {
        return out;
    }
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        out << (ok ? v : 0);
    }
    return out;
}

QString joinList(const QList<int>& values) {
    QStringList parts;
    for (int v : values) {
        parts << QString::number(v);
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

// Order matters: load and save pair these entries by index with the fields in their target and
// value arrays. Each default is a stored position, so vsTitleSize gives 26 − 12 + 1 = 15 points
// and hscTop gives 1000 − 980 + 1 = 21 pixels.
const QList<RsScrollKey>& RsDesignSettings::scrollKeys() {
    static const QList<RsScrollKey> keys{
        {QStringLiteral("vsTitleSize"), 7, 26, 12},   {QStringLiteral("vsFontSize"), 7, 26, 17},
        {QStringLiteral("vsRows"), 1, 100, 60},       {QStringLiteral("hscTop"), -500, 1000, 980},
        {QStringLiteral("hscLeft"), -500, 1000, 980}, {QStringLiteral("vsRowHei"), 10, 1000, 700},
        {QStringLiteral("vsRow1"), 0, 50, 49},        {QStringLiteral("vsCol1"), 0, 50, 49},
        {QStringLiteral("vsRect"), 0, 1000, 950},
    };
    return keys;
}

RsDesignSettings RsDesignSettings::load(const db::SettingsStore& settings) {
    RsDesignSettings s;
    // Must list the fields in the same order as scrollKeys(). A swap would load one setting into
    // another's field.
    int* targets[] = {&s.titleSize, &s.fontSize, &s.rowsPerPage, &s.top,     &s.left,
                      &s.rowHeight, &s.rowGap,   &s.columnGap,   &s.rounding};
    const QList<RsScrollKey>& keys = scrollKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const RsScrollKey& k = keys.at(i);
        // A stored position outside its scroll bar's range is what the scroll bar would clamp it to.
        const int stored = std::clamp(readInt(settings, k.key, k.defaultStored), k.minimum, k.maximum);
        *targets[i] = k.effective(stored);
    }
    // The six check boxes are stored as "0" or "1", and any nonzero integer reads as on. The line,
    // border and wrap boxes default to on; grid and first-page-only default to off.
    s.grid = readInt(settings, QStringLiteral("cekGrid"), 0) != 0;
    s.verLines = readInt(settings, QStringLiteral("cekVerLines"), 1) != 0;
    s.horLines = readInt(settings, QStringLiteral("cekHorLines"), 1) != 0;
    s.boarder = readInt(settings, QStringLiteral("cekBoarder"), 1) != 0;
    s.wrap = readInt(settings, QStringLiteral("cekWrap"), 1) != 0;
    s.titleOnFirstPageOnly = readInt(settings, QStringLiteral("cekTitleP1"), 0) != 0;
    return s;
}

void RsDesignSettings::save(db::SettingsStore& settings) const {
    const int values[] = {titleSize, fontSize, rowsPerPage, top, left, rowHeight, rowGap, columnGap, rounding};
    const QList<RsScrollKey>& keys = scrollKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const RsScrollKey& k = keys.at(i);
        // Clamping the stored position saves an out-of-range effective value as the nearest one
        // the scroll bar can reach. A title size of 30 becomes stored 26 − 30 + 1 = −3, which is
        // clamped to 7 and loads back as 20.
        settings.setValue(kSection, k.key, QString::number(std::clamp(k.stored(values[i]), k.minimum, k.maximum)));
    }
    auto flag = [&](const char* key, bool on) {
        settings.setValue(kSection, QString::fromLatin1(key), on ? QStringLiteral("1") : QStringLiteral("0"));
    };
    flag("cekGrid", grid);
    flag("cekVerLines", verLines);
    flag("cekHorLines", horLines);
    flag("cekBoarder", boarder);
    flag("cekWrap", wrap);
    flag("cekTitleP1", titleOnFirstPageOnly);
}

int defaultColumnWidth(const ResultColumn& column) {
    int factor = 5;
    int size = column.definedSize;
    switch (column.kind) {
    case ColumnKind::YesNo:
    case ColumnKind::Integer:
    case ColumnKind::Money:
    case ColumnKind::Date:
    case ColumnKind::Number:
    case ColumnKind::Text:
        factor = 100;
        break;
    case ColumnKind::WideText:
        factor = 15;
        break;
    case ColumnKind::Memo:
    case ColumnKind::Blob:
        factor = 5;
        size = 1 << 30; // what the old drivers reported as their size
        break;
    }
    // A column with no defined size counts as 20, so a text column of unknown size gets 20 × 100 =
    // 2000 twips.
    if (size <= 0) {
        size = 20;
    }
    // The product is taken in 64 bits, since 1 << 30 times the factor would overflow int. A memo
    // or blob column therefore always ends at 3000 twips, and a 10-character wide-text column
    // (150) is raised to 600.
    return static_cast<int>(std::clamp<qint64>(qint64(size) * factor, 600, 3000));
}

RsReportColumns RsReportColumns::load(const db::SettingsStore& settings, const QString& title,
                                      const QList<ResultColumn>& columns) {
    RsReportColumns out;
    const qsizetype n = columns.size();
    // Entries beyond the stored list count as printed, so columns added after the flags were saved
    // are shown. Only a stored 0, or a part that does not parse, hides a column.
    const QList<int> check =
        readList(settings.value(kSection, QStringLiteral("_Check") + title, QStringLiteral("1,1,1,1,1,1")));
    for (qsizetype i = 0; i < n; ++i) {
        out.printed << (i >= check.size() || check.at(i) != 0);
    }
    const QList<int> widths = readList(settings.value(kSection, QStringLiteral("_sColWidStr") + title));
    // Widths are taken all or nothing. A stored list shorter than the column count is ignored in
    // favour of every column's type default, and a longer one is cut to the first n.
    if (widths.size() < n) {
        for (const ResultColumn& c : columns) {
            out.widths << defaultColumnWidth(c);
        }
    } else {
        out.widths = widths.mid(0, n);
    }
    const QList<int> aligns =
        readList(settings.value(kSection, QStringLiteral("_ColAlignStr") + title, QStringLiteral("1,0,0,0,0,0,0,0,0")));
    // Alignment entries missing from the stored list are 0, left.
    for (qsizetype i = 0; i < n; ++i) {
        out.aligns << (i < aligns.size() ? aligns.at(i) : 0);
    }
    return out;
}

// Writes the three lists as they stand. A later load with a different column count then falls back
// as load describes.
void RsReportColumns::save(db::SettingsStore& settings, const QString& title) const {
    QList<int> check;
    for (bool p : printed) {
        check << (p ? 1 : 0);
    }
    settings.setValue(kSection, QStringLiteral("_Check") + title, joinList(check));
    settings.setValue(kSection, QStringLiteral("_sColWidStr") + title, joinList(widths));
    settings.setValue(kSection, QStringLiteral("_ColAlignStr") + title, joinList(aligns));
}

} // namespace lendora::reports
