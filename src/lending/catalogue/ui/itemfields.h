#pragma once

// The record fields and the small widgets the item windows (fTSGL, fQKGL) and the withdrawal
// windows (fTSZX, fQKZX) build alike.

#include "lending/catalogue/itemservice.h"
#include "lending/shell/desk.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace lendora::db {
class RecordListModel;
} // namespace lendora::db

namespace lendora::catalogue::itemfields {

// A date box holding this date shows nothing: the record has no date there.
inline const QDate kNoDate{100, 1, 1};

// A button named `name`, added to `layout`.
QPushButton* button(const QString& text, const QString& name, QWidget* parent, QLayout* layout);
// A labelled search box named `name`, added to `layout`.
QLineEdit* searchBox(const QString& label, const QString& name, QWidget* parent, QHBoxLayout* layout);
// A combo's list: its fixed entries, then its dictionary as the desk holds it now.
QStringList comboItems(const ItemField& f, const shell::Desk& desk);
// The publishers' names of the dictionary 出版社, each once; empty without a dictionary.
QStringList publisherNames(const shell::Desk& desk);
// The record's fields in three columns of label and control; memo fields take a whole row. Returns
// control name → control.
QHash<QString, QWidget*> buildFields(const ItemKind& kind, shell::Desk& desk, QWidget* parent, QGridLayout* grid);

// The text of a line, combo or memo; empty for other controls.
QString controlText(QWidget* w);
void setControlText(QWidget* w, const QString& text);
// Empties a control: no text, no tick, no date.
void blank(const ItemField& f, QWidget* w);
bool isBlank(const ItemField& f, QWidget* w);
// Shows a record's column in its control. A Null column shows an empty control: whatever the
// control held before belongs to another record.
void showValue(const ItemField& f, QWidget* w, const QVariant& value);

// The cover picture's box (Img), and a picture's bytes shown in it (cleared when they are none).
QLabel* coverLabel(QWidget* parent);
void showCover(QLabel* label, const QVariant& bytes);
// The list of found records (Lvw) over `model`.
QTreeView* listView(QWidget* parent, db::RecordListModel* model);
// The red line pointing to Catalix for quick entry.
QLabel* catalixNotice(QWidget* parent);

} // namespace lendora::catalogue::itemfields
