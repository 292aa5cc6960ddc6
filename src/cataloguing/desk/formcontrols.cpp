/*
 * Builds record-form widgets from a static field table and moves values between them and record
 * columns. buildFormControls() creates one widget per FormControl, lays the ordinary ones out as
 * label/control pairs on a grid and the memos in full rows beneath, and returns them keyed by
 * record column. The remaining helpers work on those widgets afterwards: placeBeside() adds a
 * button to a control's cell, setControl() and controlText() write and read values by probing the
 * widget's type, and normaliseWhenLeft() and fillCombo() prepare single boxes.
 */
#include "cataloguing/desk/formcontrols.h"

#include "cataloguing/opac/isbnkit.h"
#include "core/money.h"
#include "db/database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace catalix::desk {

using lendora::Money;

namespace {

// Gives every control its object name so it can be found by name later; the caller casts the
// result back to the type it asked for.
template <class T>
QWidget* makeControl(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QWidget* makeControl(ControlKind kind, QWidget* parent, const char* name) {
    switch (kind) {
    case ControlKind::Line:
        return makeControl<QLineEdit>(parent, name);
    case ControlKind::Price: {
        auto* spin = static_cast<QDoubleSpinBox*>(makeControl<QDoubleSpinBox>(parent, name));
        // Amounts from zero up to one below a hundred million with two decimals; setValue() clamps
        // anything outside that range.
        spin->setRange(0, 99999999.99);
        spin->setDecimals(2);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setAlignment(Qt::AlignRight);
        return spin;
    }
    case ControlKind::Combo:
        return makeControl<QComboBox>(parent, name);
    case ControlKind::Date: {
        auto* date = static_cast<QDateEdit*>(makeControl<QDateEdit>(parent, name));
        date->setDisplayFormat(QString::fromUtf16(ShortDateFormat));
        date->setCalendarPopup(true);
        return date;
    }
    case ControlKind::Memo: {
        auto* memo = static_cast<QPlainTextEdit*>(makeControl<QPlainTextEdit>(parent, name));
        memo->setMaximumHeight(80);
        return memo;
    }
    case ControlKind::Check:
        return makeControl<QCheckBox>(parent, name);
    }
    // Reached only for a value outside the enumeration.
    return nullptr;
}

} // namespace

// Each non-memo control takes one slot, and a slot occupies two grid columns, label then control.
// With columns = 2, slot 3 lands on row 1, label in column 2, control in column 3. A later field
// with the same record column replaces the earlier one in the returned hash, although both stay
// laid out.
QHash<QString, QWidget*> buildFormControls(QGridLayout* grid, QWidget* parent, std::span<const FormControl> fields,
                                           int columns) {
    QHash<QString, QWidget*> controls;
    int slot = 0;
    QList<std::pair<const FormControl*, QWidget*>> memos;
    for (const FormControl& f : fields) {
        QWidget* control = makeControl(f.kind, parent, f.name);
        controls.insert(QString::fromUtf16(f.column), control);
        if (f.kind == ControlKind::Memo) {
            memos << std::pair{&f, control};
            continue;
        }
        const int row = slot / columns;
        const int col = (slot % columns) * 2;
        // A check box shows its own text, so its label column stays empty.
        if (f.kind == ControlKind::Check) {
            static_cast<QCheckBox*>(control)->setText(QString::fromUtf16(f.label));
            grid->addWidget(control, row, col + 1);
        } else {
            auto* label = new QLabel(QString::fromUtf16(f.label), parent);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setBuddy(control);
            grid->addWidget(label, row, col);
            grid->addWidget(control, row, col + 1);
        }
        ++slot;
    }
    // First row below the slotted ones, rounded up: 5 slots in 2 columns give rows 0 to 2, so
    // memos start at row 3.
    int row = (slot + columns - 1) / columns;
    for (const auto& [f, control] : memos) {
        auto* label = new QLabel(QString::fromUtf16(f->label), parent);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(label, row, 0);
        // Spans from the first control column to the last; with 2 columns that is grid columns 1
        // to 3.
        grid->addWidget(control, row, 1, 1, columns * 2 - 1);
        ++row;
    }
    // Only the control columns stretch, so labels keep their natural width when the form widens.
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c * 2 + 1, 1);
    }
    grid->setVerticalSpacing(4);
    return controls;
}

void placeBeside(QGridLayout* grid, QWidget* control, QWidget* button) {
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    // Reads the control's cell before removing it so the holder can take exactly the same row,
    // column and spans.
    grid->getItemPosition(grid->indexOf(control), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(control);
    auto* holder = new QWidget(control->parentWidget());
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    // Keeps the control from being squeezed to nothing by the button beside it.
    control->setMinimumWidth(110);
    line->addWidget(control, 1);
    line->addWidget(button);
    grid->addWidget(holder, row, column, rowSpan, columnSpan);
}

// Dispatches on the widget's actual class with qobject_cast; a widget of any other type is left
// unchanged.
void setControl(QWidget* w, const QVariant& value) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(value.isNull() ? QString() : value.toString());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
        spin->setValue(Money::fromVariant(value).toDouble());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // findText() gives -1 for text not in the list, which clears the selection just as a null
        // value does.
        combo->setCurrentIndex(value.isNull() ? -1 : combo->findText(value.toString()));
    } else if (auto* date = qobject_cast<QDateEdit*>(w)) {
        const QDate d = lendora::db::toDate(value);
        if (d.isValid()) {
            date->setDate(d);
        }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        memo->setPlainText(value.isNull() ? QString() : value.toString());
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        check->setChecked(lendora::db::toYesNo(value));
    }
}

QString controlText(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        return line->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        // An unselected combo reads as empty even if it shows edit text.
        return combo->currentIndex() < 0 ? QString() : combo->currentText();
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w)) {
        return memo->toPlainText();
    }
    return {};
}

void normaliseWhenLeft(QLineEdit* box) {
    QObject::connect(box, &QLineEdit::editingFinished, box, [box] {
        const QString plain = isbnkit::NormaliseNumberInput(box->text());
        // Compares against the trimmed text, so the box is rewritten only when normalising changes
        // more than surrounding spaces.
        if (plain != box->text().trimmed()) {
            box->setText(plain);
        }
    });
}

void fillCombo(QComboBox* combo, const QStringList& items, bool selectFirst) {
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(selectFirst && !items.isEmpty() ? 0 : -1);
}

} // namespace catalix::desk
