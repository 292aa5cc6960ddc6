/*
 * Shows the library's class hierarchy as a tree and lets the user maintain it or pick a class from
 * it. ClassTreeWidget builds a QTreeWidget from a ClassTree, tags each item with its class id and
 * keeps the rows in a hash by id. A click on any item writes the process-wide selectedClass() and
 * then emits classClicked. FTSFL reads that shared selection to decide what its add, rename and
 * delete buttons act on, stores changes through ClassTreeService via the modal FTSnewFL dialog,
 * and then patches the tree in place rather than reloading it. FTSFLXZ loads the same tree and
 * passes the selected class's name and number to its callback.
 */
#include "lending/catalogue/ui/classwindows.h"

#include "db/dberror.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::catalogue {

namespace {

// Item data role that carries the class id; the root item carries 0, which is also what
// SelectedClass uses for "root or nothing".
constexpr int kIdRole = Qt::UserRole + 1;

// Creates the button with `parent` as its parent and appends it to `layout`; the caller connects
// the returned pointer.
QPushButton* button(const QString& text, QWidget* parent, QLayout* layout) {
    auto* b = new QPushButton(text, parent);
    layout->addWidget(b);
    return b;
}

} // namespace

// A function-local static, so one selection exists for the whole program, created on the first
// call and shared by every tree, the maintenance window, the dialog and the picker.
SelectedClass& selectedClass() {
    static SelectedClass selected;
    return selected;
}

ClassTreeWidget::ClassTreeWidget(QWidget* parent)
    : QWidget(parent)
    , m_tree(new QTreeWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setObjectName(u"TreeView1"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true); // a few thousand classes open at once
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { setPicture(item); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { setPicture(item); });
    // A fresh SelectedClass is built on each click so that no field from an earlier click
    // survives. The root has no entry in m_rows, so it yields id 0, the root text as number, an
    // empty name and parent 0.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        SelectedClass s;
        const qint64 id = item->data(0, kIdRole).toLongLong();
        s.id = id;
        if (const ClassRow* row = rowOf(item)) {
            s.number = row->number;
            s.name = row->name;
            s.parent = row->parent;
        } else {
            s.number = classRootText();
        }
        // The shared selection is stored before the signal is emitted, so any slot that reads
        // selectedClass() already sees this click.
        selectedClass() = s;
        Q_EMIT classClicked(s);
    });
}

// The picture depends on the current child count and expanded state, so it must be set again after
// expanding, collapsing, adding or removing children. The root always gets a folder picture, even
// when it has no children.
void ClassTreeWidget::setPicture(QTreeWidgetItem* item) {
    const QStyle* style = this->style();
    if (item->childCount() == 0 && item->parent() != nullptr) {
        item->setIcon(0, style->standardIcon(QStyle::SP_FileIcon)); // 3
    } else if (item->isExpanded()) {
        item->setIcon(0, style->standardIcon(QStyle::SP_DirOpenIcon)); // 2
    } else {
        item->setIcon(0, style->standardIcon(QStyle::SP_DirClosedIcon)); // 1
    }
}

// Updates are switched off while items are built so the widget repaints once, not once per item.
// Each row hangs under the item already made for its parent, so tree.rows must list parents before
// their children; a row whose parent has not appeared yet is placed under the root.
QList<ClassRow> ClassTreeWidget::load(const ClassTree& tree) {
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_rows.clear();
    auto* root = new QTreeWidgetItem(m_tree, QStringList{classRootText()});
    root->setData(0, kIdRole, 0);
    // Seeding id 0 with the root places top-level classes (parent 0) directly under the root.
    QHash<qint64, QTreeWidgetItem*> items{{0, root}};
    for (const ClassRow& r : tree.rows) {
        auto* item = new QTreeWidgetItem(items.value(r.parent, root), QStringList{classNodeText(r)});
        item->setData(0, kIdRole, r.id);
        items.insert(r.id, item);
        m_rows.insert(r.id, r);
    }
    // Pictures are set only after every item exists, because the leaf test needs the final child
    // counts.
    for (QTreeWidgetItem* item : std::as_const(items)) {
        setPicture(item);
    }
    root->setExpanded(true);
    setPicture(root);
    m_tree->setUpdatesEnabled(true);
    // The orphans are the ones the service computed; the widget passes them through and does not
    // detect any itself.
    return tree.orphans;
}

// Walks every item in pre-order, so the cost grows with the tree size. Id 0 finds the root, and an
// unknown id gives null.
QTreeWidgetItem* ClassTreeWidget::itemFor(qint64 id) const {
    QTreeWidgetItemIterator it(m_tree);
    while (*it != nullptr) {
        if ((*it)->data(0, kIdRole).toLongLong() == id) {
            return *it;
        }
        ++it;
    }
    return nullptr;
}

// Null for the root and for any id missing from m_rows. The pointer points into the QHash, so any
// later insert or remove may invalidate it.
const ClassRow* ClassTreeWidget::rowOf(QTreeWidgetItem* item) const {
    const auto it = m_rows.constFind(item->data(0, kIdRole).toLongLong());
    return it == m_rows.cend() ? nullptr : &*it;
}

// An unknown parent id falls back to the first top-level item, so load must already have created
// the root. The parent's picture is refreshed because it may have been a leaf until now, and it is
// expanded so the new node is visible.
QTreeWidgetItem* ClassTreeWidget::addNode(const ClassRow& row) {
    QTreeWidgetItem* parent = itemFor(row.parent);
    if (parent == nullptr) {
        parent = m_tree->topLevelItem(0);
    }
    auto* item = new QTreeWidgetItem(parent, QStringList{classNodeText(row)});
    item->setData(0, kIdRole, row.id);
    m_rows.insert(row.id, row);
    setPicture(item);
    setPicture(parent);
    parent->setExpanded(true);
    return item;
}

// Only the text changes; the item keeps its place in the tree even if row.parent differs from
// where it hangs.
void ClassTreeWidget::updateNode(const ClassRow& row) {
    m_rows.insert(row.id, row);
    if (QTreeWidgetItem* item = itemFor(row.id)) {
        item->setText(0, classNodeText(row));
    }
}

// Unknown ids and the root (no parent) are ignored. The stack walk drops the row of every
// descendant from m_rows before `delete item` frees the whole item subtree. The parent is
// refreshed afterwards because it may have become a leaf.
void ClassTreeWidget::removeNode(qint64 id) {
    QTreeWidgetItem* item = itemFor(id);
    if (item == nullptr || item->parent() == nullptr) {
        return;
    }
    QTreeWidgetItem* parent = item->parent();
    QList<QTreeWidgetItem*> stack{item};
    while (!stack.isEmpty()) {
        QTreeWidgetItem* i = stack.takeLast();
        m_rows.remove(i->data(0, kIdRole).toLongLong());
        for (int c = 0; c < i->childCount(); ++c) {
            stack << i->child(c);
        }
    }
    delete item;
    setPicture(parent);
}

// The purpose sets the caption. In Rename mode the boxes are prefilled from selectedClass(), so
// the selection must be the class being renamed.
FTSnewFL::FTSnewFL(ClassTreeService& service, shell::NoticeSink& notices, Purpose purpose, qint64 parent,
                   QWidget* parentWidget)
    : QDialog(parentWidget)
    , m_service(service)
    , m_notices(notices)
    , m_purpose(purpose)
    , m_parent(parent) {
    setObjectName(u"FTSnewFL"_s);
    setWindowTitle(purpose == Purpose::SameLevel ? u"新增同级类别"_s
                   : purpose == Purpose::Child   ? u"新增下级类别"_s
                                                 : u"修改当前类别"_s);
    auto* form = new QFormLayout(this);
    m_number = new QLineEdit(this);
    m_number->setObjectName(u"Text2"_s);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"Text1"_s);
    m_name->setMinimumWidth(240);
    form->addRow(u"分类号："_s, m_number);
    form->addRow(u"分类名称："_s, m_name);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"cmdOK"_s);
    ok->setDefault(true);
    buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole)->setObjectName(u"cmdCancel"_s);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FTSnewFL::confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (purpose == Purpose::Rename) {
        m_number->setText(selectedClass().number);
        m_name->setText(selectedClass().name);
    }
}

// Rename targets selectedClass().id and ignores m_parent; the two add purposes store the new class
// under m_parent. Any notice is shown whether or not the call succeeded. On failure the dialog
// stays open, and focus goes to the number box only when the notice is exactly "请输入分类号！",
// otherwise to the name box. On success the row is kept for runEntry to read after exec returns.
void FTSnewFL::confirm() {
    const ClassOutcome o = m_purpose == Purpose::Rename
                               ? m_service.rename(selectedClass().id, m_number->text(), m_name->text())
                               : m_service.add(m_number->text(), m_name->text(), m_parent);
    if (!o.notice.isEmpty()) {
        m_notices.show(o.notice);
    }
    if (!o.ok) {
        (o.notice.text == u"请输入分类号！"_s ? m_number : m_name)->setFocus();
        return;
    }
    m_stored = o.row;
    accept();
}

// windowOpened here pairs with windowClosed in the destructor. The service dereferences
// desk.database(), so the desk must have one. The tree is filled at the end of construction.
FTSFL::FTSFL(shell::Desk& desk, shell::ShellPrompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_service(*desk.database())
    , m_tree(new ClassTreeWidget(this)) {
    setObjectName(u"FTSFL"_s);
    setWindowTitle(u"中图分类"_s);
    m_desk.windowOpened();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tree, 1);
    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    connect(button(u"新增同级类别"_s, this, side), &QPushButton::clicked, this, &FTSFL::addSameLevel);
    connect(button(u"新增下级类别"_s, this, side), &QPushButton::clicked, this, &FTSFL::addChild);
    connect(button(u"修改当前类别"_s, this, side), &QPushButton::clicked, this, &FTSFL::renameCurrent);
    connect(button(u"删除当前类别"_s, this, side), &QPushButton::clicked, this, &FTSFL::deleteCurrent);
    connect(button(u"数据库清理"_s, this, side), &QPushButton::clicked, this, &FTSFL::cleanUp);
    side->addStretch();
    // When the window is hosted in an MDI frame, the frame is closed so it does not stay behind
    // empty.
    connect(button(u"退出当前界面"_s, this, side), &QPushButton::clicked, this, [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            frame->close();
        } else {
            close();
        }
    });
    resize(620, 480);
    reload();
}

FTSFL::~FTSFL() {
    m_desk.windowClosed();
}

// If loading fails, the tree keeps its previous content. The clean-up runs only when orphans were
// found and the user answers Yes.
void FTSFL::reload() {
    const auto tree = m_service.load();
    if (!tree) {
        m_desk.notify(db::ReportError(tree.error()));
        return;
    }
    const QList<ClassRow> orphans = m_tree->load(tree.value());
    if (!orphans.isEmpty() && m_prompts.askYesNo(this, ClassTreeService::cleanUpQuestion())) {
        cleanUp();
    }
}

// The dialog runs modally. When it is accepted, the tree is patched from stored() without a
// database reload. A rename also updates the shared selection, so a second rename prefills the new
// values.
void FTSFL::runEntry(FTSnewFL::Purpose purpose, qint64 parent) {
    FTSnewFL dialog(m_service, m_desk.notices(), purpose, parent, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (purpose == FTSnewFL::Purpose::Rename) {
        m_tree->updateNode(dialog.stored());
        selectedClass().number = dialog.stored().number;
        selectedClass().name = dialog.stored().name;
    } else {
        m_tree->addNode(dialog.stored());
    }
}

// The root has no siblings, so id 0 only gives a warning. Otherwise the new class takes the
// selected class's parent; for example, selected id 12 with parent 5 gives a new row under 5.
void FTSFL::addSameLevel() {
    if (selectedClass().id == 0) {
        m_desk.notify({ClassTreeService::sameLevelAtRootText(), 3000, Sound::Warning});
        return;
    }
    runEntry(FTSnewFL::Purpose::SameLevel, selectedClass().parent);
}

// With the root selected, or nothing clicked yet, the id is 0 and the new class goes directly
// under the root.
void FTSFL::addChild() {
    runEntry(FTSnewFL::Purpose::Child, selectedClass().id);
}

void FTSFL::renameCurrent() {
    if (selectedClass().id == 0) {
        return; // the root has no row to rename
    }
    runEntry(FTSnewFL::Purpose::Rename, selectedClass().parent);
}

// The selection is copied because it is reset on success. A confirmation is asked only when the
// class has children, so a leaf is removed without a question. The service's notice is shown
// whether or not the removal succeeded.
void FTSFL::deleteCurrent() {
    const SelectedClass s = selectedClass();
    if (s.id == 0) {
        return;
    }
    const auto children = m_service.childCount(s.id);
    if (!children) {
        m_desk.notify(db::ReportError(children.error()));
        return;
    }
    if (children.value() > 0 && !m_prompts.askYesNo(this, ClassTreeService::deleteQuestion(s.name))) {
        return;
    }
    const ClassOutcome o = m_service.remove({s.id, s.number, s.name, s.parent});
    m_desk.notify(o.notice);
    if (o.ok) {
        m_tree->removeNode(s.id);
        selectedClass() = {};
    }
}

// The wait cursor covers only the service call. After a clean-up the tree is rebuilt; the orphans
// returned this time are discarded, and a failed reload leaves the old tree without a notice.
void FTSFL::cleanUp() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto removed = m_service.cleanUp();
    QApplication::restoreOverrideCursor();
    if (!removed) {
        m_desk.notify(db::ReportError(removed.error()));
        return;
    }
    const auto tree = m_service.load();
    if (tree) {
        m_tree->load(tree.value());
    }
}

// The purpose text lives in a hidden label and can be read back through purpose(). A double-click
// does the same as 选定. The tree is loaded once here, through a temporary ClassTreeService.
FTSFLXZ::FTSFLXZ(shell::Desk& desk, shell::ShellPrompts& prompts, const QString& purpose, Picked picked,
                 QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_picked(std::move(picked))
    , m_tree(new ClassTreeWidget(this))
    , m_purpose(new QLabel(purpose, this)) {
    setObjectName(u"FTSFLXZ"_s);
    setWindowTitle(u"中图分类"_s);
    m_purpose->setObjectName(u"LblLL"_s);
    m_purpose->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    row->addStretch();
    auto* choose = button(u"选定"_s, this, row);
    choose->setObjectName(u"cmdOK"_s);
    connect(choose, &QPushButton::clicked, this, &FTSFLXZ::choose);
    connect(button(u"退出"_s, this, row), &QPushButton::clicked, this, &QWidget::close);
    connect(m_tree->tree(), &QTreeWidget::itemDoubleClicked, this, [this] { this->choose(); });
    resize(420, 520);
    const auto tree = ClassTreeService(*desk.database()).load();
    if (!tree) {
        m_desk.notify(db::ReportError(tree.error()));
        return;
    }
    if (!m_tree->load(tree.value()).isEmpty()) {
        // The picker only reports what it found; the clean-up belongs to the maintenance window.
        prompts.askYesNo(this, ClassTreeService::cleanUpQuestion());
    }
}

QString FTSFLXZ::purpose() const {
    return m_purpose->text();
}

// The callback runs only for a non-root selection, and the window closes either way. Because the
// selection is shared, a class last clicked in the maintenance window also counts.
void FTSFLXZ::choose() {
    if (selectedClass().id != 0 && m_picked) {
        m_picked(selectedClass().name, selectedClass().number);
    }
    close();
}

} // namespace lendora::catalogue
