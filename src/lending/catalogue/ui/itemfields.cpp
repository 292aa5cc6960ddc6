/*
 * Builds the record form shared by the item and withdrawal windows, and reads and writes its
 * controls by field type. buildFields turns an ItemKind's field list into widgets in a three-pair
 * grid and returns them keyed by control name. controlText, setControlText, blank, isBlank and
 * showValue then move values in and out of those widgets. Date boxes treat kNoDate as "no date":
 * buildFields makes that minimum display as a blank, and blank, isBlank and showValue all rely on
 * it. Combo and publisher lists come from the desk's lookup cache when the desk has one.
 */
#include "lending/catalogue/ui/itemfields.h"

#include "core/money.h"
#include "db/listfill.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace lendora::catalogue::itemfields {

QPushButton* button(const QString& text, const QString& name, QWidget* parent, QLayout* layout) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
}

QLineEdit* searchBox(const QString& label, const QString& name, QWidget* parent, QHBoxLayout* layout) {
    layout->addWidget(new QLabel(label, parent));
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // Stretch factor 1 lets the box take the row's spare width, while the label keeps its natural
    // width.
    layout->addWidget(box, 1);
    return box;
}

QStringList comboItems(const ItemField& f, const shell::Desk& desk) {
    QStringList items = f.choices;
    // Without a lookup cache, or without a dictionary, the combo offers only the field's fixed
    // choices. Dictionary entries are appended after those choices and are not merged with them.
    if (!f.dictionary.isEmpty() && desk.lookups() != nullptr) {
        items << desk.lookups()->values(f.dictionary, f.dictionary);
    }
    return items;
}

QStringList publisherNames(const shell::Desk& desk) {
    if (desk.lookups() == nullptr) {
        return {};
    }
    QStringList names = desk.lookups()->values(u"出版社"_s, u"出版社名称"_s);
    // removeDuplicates keeps the first occurrence of each name, so the list keeps the order the
    // cache returned.
    names.removeDuplicates();
    return names;
}

QHash<QString, QWidget*> buildFields(const ItemKind& kind, shell::Desk& desk, QWidget* parent, QGridLayout* grid) {
    QHash<QString, QWidget*> controls;
    // Non-memo fields fill three label/control pairs per row: label in grid column col*2, control
    // in col*2+1. For example, the fourth such field wraps to row 1, grid columns 0 and 1.
    int row = 0;
    int col = 0;
    // Memo fields are set aside here and placed after every other field, each on a row of its own.
    QList<const ItemField*> memos;
    for (const ItemField& f : kind.fields) {
        QWidget* w = nullptr;
        switch (f.type) {
        case FieldType::Text: {
            auto* edit = new QLineEdit(parent);
            if (f.maxLength > 0) {
                edit->setMaxLength(f.maxLength);
            }
            w = edit;
            break;
        }
        case FieldType::Combo: {
            auto* combo = new QComboBox(parent);
            // Editable, so a value typed outside the list can still be entered and saved.
            combo->setEditable(true);
            combo->addItems(comboItems(f, desk));
            w = combo;
            break;
        }
        case FieldType::Date: {
            auto* date = new QDateEdit(parent);
            date->setDisplayFormat(u"yyyy-MM-dd"_s);
            date->setCalendarPopup(true);
            date->setMinimumDate(kNoDate);
            // The special value text is shown whenever the date equals the minimum (kNoDate), so
            // that date displays as a blank. blank, isBlank and showValue depend on this pairing.
            date->setSpecialValueText(u" "_s);
            w = date;
            break;
        }
        case FieldType::Check:
            // The check box carries its own text, so no separate label is added. Its pair's label
            // column stays empty, but the box still uses up one of the row's three slots.
            w = new QCheckBox(f.label, parent);
            break;
        case FieldType::Memo:
            w = new QPlainTextEdit(parent);
            memos << &f;
            break;
        }
        w->setObjectName(f.control);
        controls.insert(f.control, w);
        if (f.type == FieldType::Memo) {
            // Memos are already in the returned map; only their layout is deferred to the loop
            // below.
            continue;
        }
        if (f.type != FieldType::Check) {
            auto* label = new QLabel(f.label, parent);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(label, row, col * 2);
        }
        grid->addWidget(w, row, col * 2 + 1);
        if (++col == 3) {
            col = 0;
            ++row;
        }
    }
    // Closes a partly filled row so the first memo starts on a fresh row rather than beside the
    // last fields.
    if (col != 0) {
        ++row;
    }
    for (const ItemField* f : memos) {
        auto* label = new QLabel(f->label, parent);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(label, row, 0);
        QWidget* memo = controls.value(f->control);
        memo->setMaximumHeight(60);
        // Spans one row and grid columns 1 to 5, the full width of the three pairs.
        grid->addWidget(memo, row, 1, 1, 5);
        ++row;
    }
    // Only the control columns 1, 3 and 5 stretch; the label columns keep their natural width.
    for (int c = 0; c < 3; ++c) {
        grid->setColumnStretch(c * 2 + 1, 1);
    }
    return controls;
}

// Check boxes and date boxes fall through to an empty string. Callers that handle those types read
// them directly instead.
QString controlText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return c->currentText();
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        return m->toPlainText();
    }
    return {};
}

// Does nothing for check boxes and date boxes, which is why blank and showValue treat those types
// separately.
void setControlText(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setCurrentText(text);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        m->setPlainText(text);
    }
}

void blank(const ItemField& f, QWidget* w) {
    if (f.type == FieldType::Check) {
        qobject_cast<QCheckBox*>(w)->setChecked(false);
    } else if (f.type == FieldType::Date) {
        qobject_cast<QDateEdit*>(w)->setDate(kNoDate);
    } else {
        setControlText(w, {});
    }
}

bool isBlank(const ItemField& f, QWidget* w) {
    if (f.type == FieldType::Check) {
        return !qobject_cast<QCheckBox*>(w)->isChecked();
    }
    if (f.type == FieldType::Date) {
        // Any date at or before kNoDate counts as blank, not only an exact match.
        return qobject_cast<QDateEdit*>(w)->date() <= kNoDate;
    }
    return controlText(w).isEmpty();
}

void showValue(const ItemField& f, QWidget* w, const QVariant& value) {
    // A Null value empties the control instead of leaving the previous record's value visible.
    if (value.isNull()) {
        blank(f, w);
        return;
    }
    if (f.type == FieldType::Check) {
        qobject_cast<QCheckBox*>(w)->setChecked(db::toYesNo(value));
    } else if (f.type == FieldType::Date) {
        const QDate date = db::toDate(value);
        // A value that does not convert to a valid date is shown as kNoDate, which displays as a
        // blank.
        qobject_cast<QDateEdit*>(w)->setDate(date.isValid() ? date : kNoDate);
    } else if (f.column == u"价格"_s) {
        // The 价格 column is formatted through Money with toString(2) rather than
        // QVariant::toString.
        setControlText(w, Money::fromVariant(value).toString(2));
    } else {
        setControlText(w, value.toString());
    }
}

void showCover(QLabel* label, const QVariant& bytes) {
    QPixmap picture;
    // Both a Null value and bytes that QPixmap cannot decode leave the label cleared.
    if (!bytes.isNull() && picture.loadFromData(bytes.toByteArray())) {
        // Scaled to the label's fixed 150×200 size, keeping the aspect ratio, so a tall or wide
        // picture fits inside the box.
        label->setPixmap(picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        label->clear();
    }
}

QLabel* coverLabel(QWidget* parent) {
    auto* cover = new QLabel(parent);
    cover->setObjectName(u"Img"_s);
    cover->setFixedSize(150, 200);
    cover->setFrameShape(QFrame::Box);
    cover->setAlignment(Qt::AlignCenter);
    return cover;
}

QTreeView* listView(QWidget* parent, db::RecordListModel* model) {
    auto* list = new QTreeView(parent);
    list->setObjectName(u"Lvw"_s);
    // No root decoration, since the list is flat. Whole-row selection and no edit triggers make it
    // a read-only picker of records.
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setModel(model);
    return list;
}

QLabel* catalixNotice(QWidget* parent) {
    auto* label =
        new QLabel(u"提示：快速录入书籍、期刊资料，建议使用编目系统 Catalix，输入ISBN即可自动获取书目数据。"_s, parent);
    label->setStyleSheet(u"color: red;"_s);
    return label;
}

} // namespace lendora::catalogue::itemfields
