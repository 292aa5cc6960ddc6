#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <span>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace catalix::desk {

// The date formats the desk writes and shows.
inline constexpr const char16_t* ShortDateFormat = u"yyyy-MM-dd";
inline constexpr const char16_t* LongDateFormat = u"yyyy'年'M'月'd'日'";

enum class ControlKind {
    Line,  // QLineEdit
    Price, // QDoubleSpinBox, two decimals, no buttons
    Combo, // QComboBox
    Date,  // QDateEdit in ShortDateFormat with a calendar
    Memo,  // QPlainTextEdit, a whole row below the others
    Check, // QCheckBox carrying its label
};

// One control of a record form: its label, object name, the column of the record it shows and its kind.
struct FormControl {
    const char16_t* label;
    const char* name;
    const char16_t* column;
    ControlKind kind;
};

// Makes the controls of `fields` as children of `parent` and lays them out in `grid`: `columns`
// label/control pairs per row in the order given, then each memo on a whole row. Returns column →
// control.
QHash<QString, QWidget*> buildFormControls(QGridLayout* grid, QWidget* parent, std::span<const FormControl> fields,
                                           int columns);

// Puts a button right of a control already laid out in the grid, in the control's cell.
void placeBeside(QGridLayout* grid, QWidget* control, QWidget* button);

// Shows a column's value in its control: a line or memo its text (null empties it), a price box the
// amount, a combo the item with that text (none when null or not listed), a date box a valid date (it
// keeps its date otherwise), a check box the yes/no forms the engines store.
void setControl(QWidget* w, const QVariant& value);
// What a line, combo (empty without a choice) or memo holds; empty for other controls.
QString controlText(const QWidget* w);

// A standard-number box shows the plain form of what a Chinese input method typed once it is left.
void normaliseWhenLeft(QLineEdit* box);

// Replaces a combo's list; the first item is chosen when `selectFirst`, otherwise none.
void fillCombo(QComboBox* combo, const QStringList& items, bool selectFirst);

} // namespace catalix::desk
