#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace lendora::db {
class SettingsStore;
}

namespace lendora::reports::labels {

// What each label of a sheet holds.
enum class LabelKind {
    Barcode,      // the item number as a barcode with the number under the bars
    BarcodeTitle, // a short title above, the barcode and number, the holding site below
    Spine,        // 书标: the call number's lines, an optional library name above
    ReaderCard,   // name, number as a barcode, reader type, department, validity and photo
};
// "barcode", "barcode-title", "spine", "card".
QString kindName(LabelKind kind);
std::optional<LabelKind> kindFromName(const QString& name);

// A sheet of labels, all lengths in millimetres: the page, rows × columns of equal labels, the
// top-left margins and the gaps between neighbouring labels, and the content its labels hold when
// the job does not choose another.
struct LabelTemplate {
    QString name;    // the key: "3x8", "4x10", "5x13", "card-a4", "card-1", "user"
    QString caption; // what the window shows
    QSizeF pageMm{210, 297};
    int columns = 3;
    int rows = 8;
    QSizeF labelMm{70, 37};
    double topMm = 0;
    double leftMm = 0;
    double gapXMm = 0;
    double gapYMm = 0;
    LabelKind content = LabelKind::Barcode;

    int perSheet() const { return columns * rows; }
    // Empty when the template is usable; otherwise what is wrong, in the desk's words (a grid that
    // does not fit the page, a size that is not positive).
    QString problem() const;

    // "page=210x297;grid=3x8;label=70x37;margin=0.5,0;gap=0,0;content=barcode": the settings text.
    QString toText() const;
    // Unknown keys are ignored; a missing key keeps the default; a malformed value gives nothing.
    static std::optional<LabelTemplate> fromText(const QString& text);

    friend bool operator==(const LabelTemplate&, const LabelTemplate&) = default;
};

// Where one label goes: its sheet (0-based), row and column, and its rectangle on the page.
struct LabelSlot {
    int page = 0;
    int row = 0;
    int column = 0;
    QRectF rectMm;
    friend bool operator==(const LabelSlot&, const LabelSlot&) = default;
};

// The position of label `index` (0-based) of a run that starts at position `start` (1-based,
// counted along the rows of the first sheet) so that a half-used sheet can be finished. A start
// past the sheet's last position counts as 1.
int clampedStart(const LabelTemplate& tpl, int start);
LabelSlot slotOf(const LabelTemplate& tpl, int index, int start = 1);
// Sheets needed for `labels` labels from position `start`; 0 for no labels.
int sheetCount(const LabelTemplate& tpl, int labels, int start = 1);

// The fixed sheets: A4 3×8 (70×37), 4×10 (48.5×25.4), 5×13 (38.1×21.2), reader cards two per row
// on A4 and one per page for a card printer (85.6×54).
const QList<LabelTemplate>& presetTemplates();

// The user-defined sheet kept in the settings (section "Labels", key "UserTemplate"); a copy of
// 3×8 named "user" while none was saved.
LabelTemplate userTemplate(const db::SettingsStore& settings);
void saveUserTemplate(db::SettingsStore& settings, const LabelTemplate& tpl);
// A preset by name, or "user" from the settings; nothing for an unknown name.
std::optional<LabelTemplate> findTemplate(const QString& name, const db::SettingsStore& settings);

} // namespace lendora::reports::labels
