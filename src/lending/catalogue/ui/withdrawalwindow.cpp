/*
 * Builds and drives the withdrawal window for one item kind: three search boxes, a read-only grid
 * of the kind's fields with a cover, a result list and the withdraw, cancel and close buttons.
 * search fills the list from the service's search SQL, and a click on a row calls showRow, which
 * loads the whole record by the row's first column, shows it and keeps that key in m_shown.
 * withdraw hands the kept key to the service and searches again when the outcome is ok. The
 * withdraw button is enabled only after showRow has shown a record, and cancel empties the fields,
 * the cover, the list and the kept key.
 */
#include "lending/catalogue/ui/withdrawalwindow.h"

#include "db/dberror.h"
#include "db/listfill.h"
#include "lending/catalogue/ui/dictionarywindows.h"
#include "lending/catalogue/ui/itemfields.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::catalogue {

using namespace itemfields;

WithdrawalWindow::WithdrawalWindow(shell::Desk& desk, shell::ShellPrompts& prompts, const ItemKind& kind,
                                   QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_kind(kind)
    , m_service(*desk.database(), desk.clock(), kind) {
    setObjectName(kind.withdrawalWindowName);
    setWindowTitle(kind.withdrawalCaption);
    // Counts this window as open on the desk; the destructor's windowClosed balances it.
    m_desk.windowOpened();
    auto* layout = new QVBoxLayout(this);
    auto* find = new QHBoxLayout;
    layout->addLayout(find);
    m_findNumber = searchBox(m_kind.searchLabels.at(0), u"txtbhfind"_s, this, find);
    m_findIsbn = searchBox(m_kind.searchLabels.at(1), u"txtisbnfind"_s, this, find);
    m_findTitle = searchBox(m_kind.searchLabels.at(2), u"txtmcfind"_s, this, find);
    connect(button(u"查询 &L"_s, u"CmdFind"_s, this, find), &QPushButton::clicked, this, &WithdrawalWindow::search);

    auto* record = new QHBoxLayout;
    layout->addLayout(record);
    auto* grid = new QGridLayout;
    record->addLayout(grid, 1);
    // buildFields gives the field controls by name, which control() looks up later; the three
    // search boxes are not among them.
    m_controls = buildFields(m_kind, m_desk, this, grid);
    // Every field control is disabled because this window only shows records and never edits them.
    for (QWidget* w : std::as_const(m_controls)) {
        w->setEnabled(false);
    }
    auto* side = new QVBoxLayout;
    record->addLayout(side);
    m_cover = coverLabel(this);
    side->addWidget(m_cover);
    side->addStretch();

    m_model = new db::RecordListModel(this);
    m_list = listView(this, m_model);
    layout->addWidget(m_list, 1);
    // The clicked index's row is the model row whose first column showRow uses as the record key.
    connect(m_list, &QTreeView::clicked, this, [this](const QModelIndex& index) { showRow(index.row()); });

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    m_withdraw = button(u"注销 &E"_s, u"cmdEdit"_s, this, buttons);
    // Stays disabled until showRow has shown a record.
    m_withdraw->setEnabled(false);
    connect(m_withdraw, &QPushButton::clicked, this, &WithdrawalWindow::withdraw);
    connect(button(u"取消 &C"_s, u"cmdCancel"_s, this, buttons), &QPushButton::clicked, this,
            &WithdrawalWindow::cancel);
    connect(button(u"关闭 &C"_s, u"cmdClose"_s, this, buttons), &QPushButton::clicked, this,
            [this] { closeWindowFrame(this); });
    resize(1000, 680);
}

WithdrawalWindow::~WithdrawalWindow() {
    m_desk.windowClosed();
}

void WithdrawalWindow::search() {
    m_model->clear();
    // The three boxes go in as number, ISBN and title.
    const BoundSql sql = m_service.searchSql({m_findNumber->text(), m_findIsbn->text(), m_findTitle->text()}, false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // FillListView reports whether any row was found; the wait cursor is restored before any
    // message box appears.
    const bool any = db::FillListView(*m_desk.database(), sql.sql, sql.params, m_model);
    QApplication::restoreOverrideCursor();
    if (!any) {
        m_prompts.inform(this, u"找不到记录，请重新选择！"_s);
        m_findNumber->setFocus();
    }
}

void WithdrawalWindow::showRow(int row) {
    // Disabled first, so a row out of range, a load error or an empty record leaves the button
    // off.
    m_withdraw->setEnabled(false);
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // The record is loaded by the value in the first column of the clicked list row.
    const auto record = m_service.load(m_model->row(row).value(0));
    if (!record) {
        m_desk.notify(db::ReportError(record.error()));
        return;
    }
    // An empty record shows nothing, and the fields keep what they showed before.
    if (record.value().isEmpty()) {
        return;
    }
    // Each control is blanked before showValue writes to it: check boxes are unchecked and text
    // controls emptied, while date controls are left for showValue alone.
    for (const ItemField& f : m_kind.fields) {
        QWidget* w = control(f.control);
        if (f.type == FieldType::Check) {
            qobject_cast<QCheckBox*>(w)->setChecked(false);
        } else if (f.type != FieldType::Date) {
            setControlText(w, {});
        }
        showValue(f, w, record.value().value(f.column));
    }
    showCover(m_cover, record.value().value(u"封面图片"_s));
    // The key withdraw will use is the list row's first column, kept only once the record has been
    // shown.
    m_shown = m_model->row(row).value(0);
    m_withdraw->setEnabled(true);
}

void WithdrawalWindow::withdraw() {
    if (m_shown.isEmpty()) {
        return;
    }
    const ItemOutcome o = m_service.withdraw(m_shown);
    // A failed outcome goes to the desk's notice; any other outcome's message is shown to the
    // operator.
    if (o.kind == ItemOutcome::Failed) {
        m_desk.notify(o.notice);
        return;
    }
    m_prompts.inform(this, o.message);
    // Only an ok outcome runs the search again, so the list is reloaded with the same search
    // boxes.
    if (o.ok()) {
        search();
    }
}

// Unlike showRow, this blanks date controls as well, and it also drops the list and the kept key
// so withdraw does nothing until a row is shown again.
void WithdrawalWindow::cancel() {
    m_withdraw->setEnabled(false);
    for (const ItemField& f : m_kind.fields) {
        QWidget* w = control(f.control);
        if (f.type == FieldType::Check) {
            qobject_cast<QCheckBox*>(w)->setChecked(false);
        } else {
            setControlText(w, {});
        }
    }
    m_cover->clear();
    m_model->clear();
    m_shown.clear();
}

} // namespace lendora::catalogue
