/*
 * Provides the windows that edit the catalogue's lookup tables through DictionaryService.
 * SimpleDictionaryWindow shows a one-column list; it adds a value from a text prompt and deletes a
 * value after a yes/no question. KeyedDictionaryWindow shows rows of several columns above a form
 * and works in three modes: 0 browse, 1 add and 2 edit. Its add and edit buttons become 确定 in
 * their own mode, so each change takes two presses. After a successful change both windows reload
 * the desk's shared lookups for that table. closeWindowFrame chooses what to close, and the keyed
 * window asks before discarding an unfinished add on every close path.
 */
#include "lending/catalogue/ui/dictionarywindows.h"

#include "db/dberror.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::catalogue {

namespace {

// Creates the button with `parent` as its parent, sets its object name and appends it to `layout`.
QPushButton* button(const QString& text, const QString& name, QWidget* parent, QLayout* layout) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
}

// Form fields are either combo boxes or line edits. For the editable shelf combo, currentText is
// whatever was typed, not only the listed entries.
QString textOf(QWidget* w) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    return qobject_cast<QLineEdit*>(w)->text();
}

// On an editable combo, setCurrentText puts the text into the edit box even when it is not one of
// the items, so stored values always show.
void setTextOf(QWidget* w, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentText(text);
    } else {
        qobject_cast<QLineEdit*>(w)->setText(text);
    }
}

} // namespace

// Tries the MDI frame first, then the top-level window when the widget sits directly in that
// window's layout (the dialog of a modal entry), and finally the widget itself. The result is
// whatever close() returns, so it is false when a closeEvent or event filter refused.
bool closeWindowFrame(QWidget* widget) {
    QWidget* frame = widget->parentWidget();
    if (qobject_cast<QMdiSubWindow*>(frame) != nullptr) {
        return frame->close();
    }
    if (widget->window() != widget && widget->window()->layout() != nullptr &&
        widget->window()->layout()->indexOf(widget) >= 0) {
        return widget->window()->close();
    }
    return widget->close();
}

// The dictionary is held by reference and must outlive the window. Delete starts disabled and then
// follows whether a row is current. The window is 520 wide when help lines are shown, otherwise
// 360.
SimpleDictionaryWindow::SimpleDictionaryWindow(shell::Desk& desk, shell::ShellPrompts& prompts,
                                               const SimpleDictionary& dictionary, QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_dictionary(dictionary)
    , m_service(*desk.database())
    , m_list(new QListWidget(this)) {
    setObjectName(dictionary.windowName);
    setWindowTitle(dictionary.caption);
    m_desk.windowOpened();
    m_list->setObjectName(u"List1"_s);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    for (const QString& line : dictionary.helpLines) {
        auto* help = new QLabel(line, this);
        help->setWordWrap(true);
        help->setMaximumWidth(220);
        side->addWidget(help);
    }
    QPushButton* add = button(u"增加 &A"_s, u"cmdAdd"_s, this, side);
    add->setDefault(true);
    m_delete = button(u"删除 &D"_s, u"cmdDelete"_s, this, side);
    m_delete->setEnabled(false);
    side->addStretch();
    connect(button(u"关闭 &C"_s, u"cmdClose"_s, this, side), &QPushButton::clicked, this,
            [this] { closeWindowFrame(this); });
    connect(add, &QPushButton::clicked, this, &SimpleDictionaryWindow::addEntry);
    connect(m_delete, &QPushButton::clicked, this, &SimpleDictionaryWindow::deleteEntry);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_delete->setEnabled(row >= 0); });
    resize(dictionary.helpLines.isEmpty() ? 360 : 520, 320);
    reload();
}

SimpleDictionaryWindow::~SimpleDictionaryWindow() {
    m_desk.windowClosed();
}

// The list is cleared before the result is checked, so a failed load leaves it empty.
void SimpleDictionaryWindow::reload() {
    const auto values = m_service.values(m_dictionary);
    m_list->clear();
    if (!values) {
        m_desk.notify(db::ReportError(values.error()));
        return;
    }
    m_list->addItems(values.value());
}

// A cancelled or empty answer does nothing. The service's notice is always shown, and a duplicate
// selects the entry that already exists. A new value is appended at the end of the list, not
// sorted in, and the shared lookups are reloaded.
void SimpleDictionaryWindow::addEntry() {
    const std::optional<QString> value = m_prompts.askText(this, m_dictionary.prompt, false);
    if (!value || value->isEmpty()) {
        return;
    }
    const DictionaryOutcome o = m_service.add(m_dictionary, *value);
    m_desk.notify(o.notice);
    if (o.duplicateAt >= 0) {
        m_list->setCurrentRow(o.duplicateAt);
    }
    if (o.ok) {
        m_list->addItem(*value);
        if (m_desk.lookups() != nullptr) {
            m_desk.lookups()->reload(m_dictionary.table);
        }
    }
}

// A failed removal shows nothing here and the entry stays. Either way the selection is cleared and
// Delete is disabled again.
void SimpleDictionaryWindow::deleteEntry() {
    QListWidgetItem* item = m_list->currentItem();
    if (item == nullptr) {
        return;
    }
    const QString value = item->text();
    if (!m_prompts.askYesNo(this, m_dictionary.deleteQuestion(value))) {
        return;
    }
    if (m_service.remove(m_dictionary, value).ok()) {
        delete m_list->takeItem(m_list->row(item));
        if (m_desk.lookups() != nullptr) {
            m_desk.lookups()->reload(m_dictionary.table);
        }
    }
    m_list->setCurrentRow(-1);
    m_delete->setEnabled(false);
}

// The shelf table 存放位置 is recognised by name; its second field becomes an editable combo filled
// from the shared 馆藏地 list, with 本馆 as the default. `names` has two or three entries, so the
// dictionary must not have more columns than that.
KeyedDictionaryWindow::KeyedDictionaryWindow(shell::Desk& desk, shell::ShellPrompts& prompts,
                                             const KeyedDictionary& dictionary, ListShower showList, QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_dictionary(dictionary)
    , m_service(*desk.database())
    , m_showList(std::move(showList))
    , m_list(new QTreeWidget(this)) {
    setObjectName(dictionary.windowName);
    setWindowTitle(dictionary.caption);
    m_desk.windowOpened();
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const bool shelves = dictionary.table == u"存放位置"_s;
    const QStringList names = shelves ? QStringList{u"txtMingCheng"_s, u"CboGCD"_s}
                                      : QStringList{u"txtMingCheng"_s, u"txtSJ1"_s, u"txtSJ2"_s};
    for (int i = 0; i < dictionary.columns.size(); ++i) {
        QWidget* field = nullptr;
        if (shelves && i == 1) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            if (desk.lookups() != nullptr) {
                combo->addItems(desk.lookups()->values(u"馆藏地"_s, u"馆藏地"_s));
            }
            combo->setCurrentText(u"本馆"_s);
            field = combo;
        } else {
            field = new QLineEdit(this);
        }
        field->setObjectName(names.at(i));
        form->addRow(dictionary.labels.at(i), field);
        m_fields << field;
    }
    m_list->setObjectName(u"Lvw"_s);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels(dictionary.columns);
    layout->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    m_add = button(u"增加 &A"_s, u"cmdAdd"_s, this, row);
    m_edit = button(u"修改 &E"_s, u"cmdEdit"_s, this, row);
    m_delete = button(u"删除 &D"_s, u"cmdDelete"_s, this, row);
    QPushButton* list = button(u"列表 &L"_s, u"cmdList"_s, this, row);
    QPushButton* close = button(u"关闭 &C"_s, u"cmdClose"_s, this, row);
    connect(m_add, &QPushButton::clicked, this, &KeyedDictionaryWindow::add);
    connect(m_edit, &QPushButton::clicked, this, &KeyedDictionaryWindow::edit);
    connect(m_delete, &QPushButton::clicked, this, &KeyedDictionaryWindow::remove);
    connect(close, &QPushButton::clicked, this, [this] { closeWindowFrame(this); });
    // The statement, title and callback are copied into locals before closing, so nothing after
    // the close reads this window's members. If the close is refused, for example when an
    // unfinished add is kept, no list is shown.
    const auto showAll = [this] {
        const QString sql = u"SELECT * FROM "_s + m_dictionary.table;
        const QString title = m_dictionary.table;
        ListShower shower = m_showList;
        if (!closeWindowFrame(this)) {
            return;
        }
        if (shower) {
            shower(sql, title);
        }
    };
    connect(list, &QPushButton::clicked, this, showAll);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, showAll);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &KeyedDictionaryWindow::showRow);
    resize(520, 400);
    // Starting in mode 0 leaves every field disabled until 增加 or 修改 is pressed.
    setMode(0);
    reload();
}

KeyedDictionaryWindow::~KeyedDictionaryWindow() {
    m_desk.windowClosed();
}

// Mode 0 disables every field. Mode 1 enables all of them. Mode 2 enables all but the key; there
// Add is disabled and Edit reads 确定. Delete is disabled in every mode, and showRow enables it
// again.
void KeyedDictionaryWindow::setMode(int mode) {
    m_mode = mode;
    m_add->setEnabled(mode != 2);
    m_add->setText(mode == 1 ? u"确定 &O"_s : u"增加 &A"_s);
    m_edit->setEnabled(mode == 2);
    m_edit->setText(mode == 2 ? u"确定 &O"_s : u"修改 &E"_s);
    m_delete->setEnabled(false);
    for (int i = 0; i < m_fields.size(); ++i) {
        // The key names the row: an edit changes what belongs to it, never the key.
        m_fields.at(i)->setEnabled(mode == 1 || (mode == 2 && i > 0));
    }
}

void KeyedDictionaryWindow::reload() {
    m_list->clear();
    const auto rows = m_service.rows(m_dictionary);
    if (!rows) {
        m_desk.notify(db::ReportError(rows.error()));
        return;
    }
    for (const QStringList& r : rows.value()) {
        new QTreeWidgetItem(m_list, r);
    }
}

// One string per field in form order, with the key first.
QStringList KeyedDictionaryWindow::values() const {
    QStringList list;
    for (QWidget* w : m_fields) {
        list << textOf(w);
    }
    return list;
}

// values.value(i) gives an empty string past the end, so setValues({}) clears every field.
void KeyedDictionaryWindow::setValues(const QStringList& values) {
    for (int i = 0; i < m_fields.size(); ++i) {
        setTextOf(m_fields.at(i), values.value(i));
    }
}

// Fields are copied from the selected row only in mode 0. In add or edit mode a selection change
// never overwrites what was typed; it only keeps Edit enabled in mode 2.
void KeyedDictionaryWindow::showRow() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (item == nullptr || !item->isSelected() || m_mode != 0) {
        m_edit->setEnabled(m_mode == 2);
        m_delete->setEnabled(false);
        return;
    }
    QStringList row;
    for (int i = 0; i < m_fields.size(); ++i) {
        row << item->text(i);
    }
    setValues(row);
    m_edit->setEnabled(true);
    m_delete->setEnabled(true);
}

// The first press clears the form and enters mode 1; the press in mode 1 stores. An empty key just
// refocuses it, with no notice. On failure the window stays in mode 1 with the typed values. On
// success the row is appended unsorted.
void KeyedDictionaryWindow::add() {
    if (m_mode != 1) {
        setValues({});
        setMode(1);
        m_fields.first()->setFocus();
        return;
    }
    const QStringList v = values();
    if (v.first().isEmpty()) {
        m_fields.first()->setFocus();
        return;
    }
    const DictionaryOutcome o = m_service.add(m_dictionary, v);
    m_desk.notify(o.notice);
    if (!o.ok) {
        return;
    }
    new QTreeWidgetItem(m_list, v);
    setMode(0);
    reloadShared();
}

// The first press needs a current row and enters mode 2 with focus on the first non-key field. On
// confirm, the key field is disabled but still holds the key of the row shown, so the update
// addresses that row. A failure keeps mode 2.
void KeyedDictionaryWindow::edit() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (m_mode != 2) {
        if (item == nullptr) {
            return;
        }
        setMode(2);
        if (m_fields.size() > 1) {
            m_fields.at(1)->setFocus();
        }
        return;
    }
    const QStringList v = values();
    if (v.first().isEmpty()) {
        m_fields.first()->setFocus();
        return;
    }
    if (const db::DbStatus s = m_service.update(m_dictionary, v); !s) {
        m_desk.notify(db::ReportError(s.error));
        return;
    }
    setMode(0);
    if (item != nullptr) {
        for (int i = 0; i < v.size(); ++i) {
            item->setText(i, v.at(i));
        }
    }
    reloadShared();
}

// The key is taken from column 0. A failed removal shows nothing; either way Edit and Delete are
// disabled, and the form is cleared only on success.
void KeyedDictionaryWindow::remove() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (item == nullptr) {
        return;
    }
    const QString key = item->text(0);
    if (!m_prompts.askYesNo(this, u"真的删除 '"_s + key + u"'吗?"_s)) {
        return;
    }
    if (m_service.remove(m_dictionary, key).ok()) {
        delete item;
        setValues({});
        reloadShared();
    }
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);
}

void KeyedDictionaryWindow::reloadShared() {
    // The record windows open beside this one offer the list as the desk holds it.
    if (m_desk.lookups() != nullptr) {
        // A failed reload is reported, but the stored change stays.
        if (const db::DbStatus s = m_desk.lookups()->reload(m_dictionary.table); !s) {
            m_desk.notify(db::ReportError(s.error));
        }
    }
}

// Only an unfinished add (mode 1) asks; edit mode closes without a question.
bool KeyedDictionaryWindow::mayClose() {
    return m_mode != 1 || m_prompts.askYesNo(this, u"取消增加吗？"_s);
}

void KeyedDictionaryWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

void KeyedDictionaryWindow::showEvent(QShowEvent* event) {
    // A modal entry runs this window inside a dialog of its own; closing that dialog must ask too.
    if (window() != this && m_watchedDialog == nullptr) {
        // The filter is installed once, on the first show inside a window other than itself.
        m_watchedDialog = window();
        m_watchedDialog->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

// Returning true after ignoring the event keeps the hosting dialog open when the user declines.
bool KeyedDictionaryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedDialog && event->type() == QEvent::Close && !mayClose()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lendora::catalogue
