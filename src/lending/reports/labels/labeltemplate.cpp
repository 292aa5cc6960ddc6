/*
 * Describes and checks the geometry of label sheets: page size, grid, label size, margins and
 * gaps, all in millimetres. A template is saved in settings as one text line written by toText and
 * read back by fromText; userTemplate falls back to the first preset when nothing saved can be
 * read. slotOf maps a label's index plus the start position to its page, row, column and
 * rectangle, and sheetCount builds on it, so page counts and painting agree on how skipped
 * positions shift labels.
 */
#include "lending/reports/labels/labeltemplate.h"

#include "db/settings.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lendora::reports::labels {

namespace {

// Rounding of sums of millimetre lengths must not refuse a grid that fills the page exactly.
constexpr double kToleranceMm = 0.01;

const QString kSection = u"Labels"_s;
const QString kUserKey = u"UserTemplate"_s;

// Ten significant digits write 48.5 or 25.4 without trailing zeros and read back the same.
QString number(double value) {
    return QString::number(value, 'g', 10);
}

// Exactly two numbers around the separator: "210x297" gives (210, 297); "210x297x1", a non-number,
// infinity or NaN gives nothing.
std::optional<std::pair<double, double>> pair(const QString& text, QChar separator) {
    const QStringList parts = text.split(separator);
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool okA = false;
    bool okB = false;
    const double a = parts.at(0).trimmed().toDouble(&okA);
    const double b = parts.at(1).trimmed().toDouble(&okB);
    if (!okA || !okB || !std::isfinite(a) || !std::isfinite(b)) {
        return std::nullopt;
    }
    return std::make_pair(a, b);
}

} // namespace

QString kindName(LabelKind kind) {
    switch (kind) {
    case LabelKind::Barcode:
        return u"barcode"_s;
    case LabelKind::BarcodeTitle:
        return u"barcode-title"_s;
    case LabelKind::Spine:
        return u"spine"_s;
    case LabelKind::ReaderCard:
        return u"card"_s;
    }
    return {};
}

std::optional<LabelKind> kindFromName(const QString& name) {
    // Reverse lookup by trying each kind's name; an unknown name gives nothing.
    for (LabelKind kind : {LabelKind::Barcode, LabelKind::BarcodeTitle, LabelKind::Spine, LabelKind::ReaderCard}) {
        if (kindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

QString LabelTemplate::problem() const {
    if (columns < 1 || rows < 1 || columns > 50 || rows > 100) {
        return u"行数和列数必须在1到50列、1到100行之间"_s;
    }
    if (!(pageMm.width() > 0 && pageMm.height() > 0 && labelMm.width() > 0 && labelMm.height() > 0)) {
        return u"纸张和标签的尺寸必须大于0"_s;
    }
    if (topMm < 0 || leftMm < 0 || gapXMm < 0 || gapYMm < 0) {
        return u"边距和间隔不能为负数"_s;
    }
    // Used extent: the left margin, all labels and the gaps between them; no right or bottom
    // margin is required. The 5×13 preset uses 4.75 + 5 × 38.1 + 4 × 2.5 = 205.25 mm across and
    // 10.7 + 13 × 21.2 = 286.3 mm down.
    const double width = leftMm + columns * labelMm.width() + (columns - 1) * gapXMm;
    const double height = topMm + rows * labelMm.height() + (rows - 1) * gapYMm;
    // The tolerance lets a grid that fills the page exactly pass despite floating-point sums.
    if (width > pageMm.width() + kToleranceMm || height > pageMm.height() + kToleranceMm) {
        return u"标签排列超出了纸张范围"_s;
    }
    return {};
}

QString LabelTemplate::toText() const {
    return u"page=%1x%2;grid=%3x%4;label=%5x%6;margin=%7,%8;gap=%9,%10;content=%11"_s.arg(
        number(pageMm.width()), number(pageMm.height()), QString::number(columns), QString::number(rows),
        number(labelMm.width()), number(labelMm.height()), number(topMm), number(leftMm), number(gapXMm),
        number(gapYMm), kindName(content));
}

// Items are "key=value" separated by ";"; unknown keys are skipped and absent keys keep the
// defaults. An item without "=", a bad pair or an unknown content name rejects the whole text. The
// result is not checked with problem().
std::optional<LabelTemplate> LabelTemplate::fromText(const QString& text) {
    LabelTemplate tpl;
    tpl.name = u"user"_s;
    tpl.caption = u"自定义"_s;
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0) {
            return std::nullopt;
        }
        const QString key = item.left(eq).trimmed();
        const QString value = item.mid(eq + 1).trimmed();
        if (key == u"content"_s) {
            const std::optional<LabelKind> kind = kindFromName(value);
            if (!kind) {
                return std::nullopt;
            }
            tpl.content = *kind;
            continue;
        }
        const bool sized = key == u"page"_s || key == u"grid"_s || key == u"label"_s;
        const bool spaced = key == u"margin"_s || key == u"gap"_s;
        if (!sized && !spaced) {
            continue;
        }
        // Sizes use "x" and spacings ",", as toText writes them; margin is top then left.
        const auto values = pair(value, sized ? u'x' : u',');
        if (!values) {
            return std::nullopt;
        }
        const auto [a, b] = *values;
        if (key == u"page"_s) {
            tpl.pageMm = QSizeF(a, b);
        } else if (key == u"label"_s) {
            tpl.labelMm = QSizeF(a, b);
        } else if (key == u"grid"_s) {
            // The grid must be whole numbers from 1 to 1000: "3.5x8" is rejected; problem() later
            // narrows the range.
            if (a != std::floor(a) || b != std::floor(b) || a < 1 || b < 1 || a > 1000 || b > 1000) {
                return std::nullopt;
            }
            tpl.columns = static_cast<int>(a);
            tpl.rows = static_cast<int>(b);
        } else if (key == u"margin"_s) {
            tpl.topMm = a;
            tpl.leftMm = b;
        } else {
            tpl.gapXMm = a;
            tpl.gapYMm = b;
        }
    }
    return tpl;
}

int clampedStart(const LabelTemplate& tpl, int start) {
    // A start outside 1..perSheet falls back to the first position.
    return start >= 1 && start <= tpl.perSheet() ? start : 1;
}

LabelSlot slotOf(const LabelTemplate& tpl, int index, int start) {
    const int perSheet = qMax(1, tpl.perSheet());
    const int columns = qMax(1, tpl.columns);
    // Positions count from the start of the first sheet: with start 5 on a 3-column, 24-position
    // sheet, index 0 is position 4 (row 1, column 1) and index 20 is position 24, the first of
    // sheet 1.
    const int position = clampedStart(tpl, start) - 1 + qMax(0, index);
    LabelSlot slot;
    slot.page = position / perSheet;
    const int within = position % perSheet;
    slot.row = within / columns;
    slot.column = within % columns;
    // For the 5×13 preset, column 2 of row 0 sits at x = 4.75 + 2 × (38.1 + 2.5) = 85.95 mm, y =
    // 10.7 mm.
    slot.rectMm =
        QRectF(tpl.leftMm + slot.column * (tpl.labelMm.width() + tpl.gapXMm),
               tpl.topMm + slot.row * (tpl.labelMm.height() + tpl.gapYMm), tpl.labelMm.width(), tpl.labelMm.height());
    return slot;
}

int sheetCount(const LabelTemplate& tpl, int labels, int start) {
    if (labels <= 0) {
        return 0;
    }
    // The page of the last label plus one: 50 labels, 24 positions, start 5 put the last at
    // position 53, page 2, so 3 sheets.
    return slotOf(tpl, labels - 1, start).page + 1;
}

const QList<LabelTemplate>& presetTemplates() {
    // Built once on first use; fields not set keep LabelTemplate's defaults. LabelJob and
    // userTemplate take the first entry as their default.
    static const QList<LabelTemplate> presets = [] {
        QList<LabelTemplate> list;
        LabelTemplate a;
        a.name = u"3x8"_s;
        a.caption = u"A4 3×8 (70×37mm)"_s;
        a.columns = 3;
        a.rows = 8;
        a.labelMm = QSizeF(70, 37);
        a.topMm = 0.5;
        list << a;

        LabelTemplate b;
        b.name = u"4x10"_s;
        b.caption = u"A4 4×10 (48.5×25.4mm)"_s;
        b.columns = 4;
        b.rows = 10;
        b.labelMm = QSizeF(48.5, 25.4);
        b.topMm = 21.5;
        b.leftMm = 8;
        list << b;

        LabelTemplate c;
        c.name = u"5x13"_s;
        c.caption = u"A4 5×13 (38.1×21.2mm)"_s;
        c.columns = 5;
        c.rows = 13;
        c.labelMm = QSizeF(38.1, 21.2);
        c.topMm = 10.7;
        c.leftMm = 4.75;
        c.gapXMm = 2.5;
        list << c;

        LabelTemplate d;
        d.name = u"card-a4"_s;
        d.caption = u"读者证 A4 2×5 (85.6×54mm)"_s;
        d.columns = 2;
        d.rows = 5;
        d.labelMm = QSizeF(85.6, 54);
        d.topMm = 5.5;
        d.leftMm = 14.4;
        d.gapXMm = 10;
        d.gapYMm = 4;
        d.content = LabelKind::ReaderCard;
        list << d;

        LabelTemplate e;
        e.name = u"card-1"_s;
        e.caption = u"读者证 证卡打印机 1张/页"_s;
        e.pageMm = QSizeF(85.6, 54);
        e.columns = 1;
        e.rows = 1;
        e.labelMm = QSizeF(85.6, 54);
        e.content = LabelKind::ReaderCard;
        list << e;
        return list;
    }();
    return presets;
}

LabelTemplate userTemplate(const db::SettingsStore& settings) {
    const QString text = settings.value(kSection, kUserKey);
    std::optional<LabelTemplate> saved = text.isEmpty() ? std::nullopt : LabelTemplate::fromText(text);
    LabelTemplate tpl = saved ? *saved : presetTemplates().first();
    // Name and caption are forced whether or not a saved text was read, so findTemplate("user")
    // always yields a template.
    tpl.name = u"user"_s;
    tpl.caption = u"自定义"_s;
    return tpl;
}

void saveUserTemplate(db::SettingsStore& settings, const LabelTemplate& tpl) {
    settings.setValue(kSection, kUserKey, tpl.toText());
    settings.sync();
}

// "user" comes from settings; other names are matched against the presets, and an unknown name
// gives nothing.
std::optional<LabelTemplate> findTemplate(const QString& name, const db::SettingsStore& settings) {
    if (name == u"user"_s) {
        return userTemplate(settings);
    }
    for (const LabelTemplate& tpl : presetTemplates()) {
        if (tpl.name == name) {
            return tpl;
        }
    }
    return std::nullopt;
}

} // namespace lendora::reports::labels
