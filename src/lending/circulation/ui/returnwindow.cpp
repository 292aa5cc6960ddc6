/*
 * Builds the returning or the renewal window and routes its signals to a ReturnDesk, which holds
 * the reader, the collected rows and their charges; the window only mirrors that state. The desk
 * works on a CirculationService owned beside it, and since m_service is declared before m_desk it
 * is built first and destroyed last. Pressing Enter in the card number box runs lookupReader,
 * which enables the item box only when the desk found a reader; adding, adding all and removing go
 * through the desk, then refreshList redraws the rows and totals from it. Save clears the whole
 * window only when the service reports the outcome as saved, and every outcome is shown through
 * presentOutcome.
 */
#include "lending/circulation/ui/returnwindow.h"

#include "lending/circulation/ui/deskdialogs.h"
#include "lending/circulation/ui/itementrybar.h"
#include "lending/circulation/ui/readerpanel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lendora::circulation {

namespace {

// A right-aligned framed label for one of the three money totals; the minimum width keeps a place
// for the amount while it is still empty.
QLabel* totalLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setMinimumWidth(80);
    label->setFrameShape(QFrame::StyledPanel);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

ReturnWindow::ReturnWindow(ReturnDesk::Mode mode, db::Database& db, const Clock& clock, shell::NoticeSink& notices,
                           DeskSession session, QWidget* parent)
    : QWidget(parent)
    , m_service(std::make_unique<CirculationService>(db, clock, std::move(session)))
    , m_desk(std::make_unique<ReturnDesk>(*m_service, mode))
    , m_notices(notices) {
    const bool returning = mode == ReturnDesk::Mode::Return;
    setObjectName(returning ? QStringLiteral("fGH") : QStringLiteral("fXJ"));
    setWindowTitle(returning ? QStringLiteral("图书、期刊归还操作") : QStringLiteral("图书、期刊续借操作"));
    auto* layout = new QVBoxLayout(this);

    m_reader = new ReaderPanel(returning ? ReaderPanel::Variant::Return : ReaderPanel::Variant::Renewal, this);
    layout->addWidget(m_reader);

    auto* items = new QGroupBox(returning ? QStringLiteral("归还图书") : QStringLiteral("续借图书"), this);
    items->setObjectName(QStringLiteral("fraItems"));
    auto* itemsLayout = new QVBoxLayout(items);
    m_entry = new ItemEntryBar(items);
    m_item = m_entry->numberBox();
    // Only the returning window gets the select-all button; in the renewal window m_all stays
    // null, so every later use checks it first.
    if (returning) {
        m_all = new QPushButton(QStringLiteral("选择所有未归还图书"));
        m_all->setObjectName(QStringLiteral("cmdAll"));
        // Stays disabled until a lookup finds a reader and the desk says there are open loans to
        // add.
        m_all->setEnabled(false);
        m_entry->addButton(m_all);
    }
    m_remove = new QPushButton(QStringLiteral("删除选定"));
    m_remove->setObjectName(QStringLiteral("cmdDel"));
    m_remove->setEnabled(false);
    m_entry->addButton(m_remove);
    itemsLayout->addWidget(m_entry);
    // Column indexes used later: 6 is the lending date, 7 to 10 are days out, rent, overdue days
    // and fine, right-aligned in refreshList, and 9 carries the closed-days tooltip.
    m_list = makeList(QStringLiteral("LvwGH"),
                      {{QStringLiteral("编号"), 1000},
                       {QStringLiteral("名称"), 2200},
                       {QStringLiteral("索取号"), 1000},
                       {QStringLiteral("价格"), 1000},
                       {QStringLiteral("类别"), 700},
                       {QStringLiteral("馆藏地"), 2000},
                       {QStringLiteral("借阅日期"), 1000},
                       {QStringLiteral("借出天数"), 1000},
                       {QStringLiteral("租金"), 700},
                       {QStringLiteral("超期天数"), 2000},
                       {QStringLiteral("罚款"), 2000}},
                      items);
    fitDateColumns(m_list, {6});
    itemsLayout->addWidget(m_list);
    auto* totals = new QHBoxLayout;
    m_counted = new QLabel(items);
    m_counted->setObjectName(QStringLiteral("lblCounted"));
    m_counted->setStyleSheet(QStringLiteral("color: #a04000"));
    totals->addWidget(m_counted, 1);
    m_rent = totalLabel(QStringLiteral("lblZJ"), items);
    m_fine = totalLabel(QStringLiteral("lblFK"), items);
    m_total = totalLabel(QStringLiteral("lblHJ"), items);
    // Adds each caption, its label and a 12-pixel gap, in the order rent, fine, total.
    for (const auto& [caption, label] :
         {std::pair{QStringLiteral("应收租金："), m_rent}, std::pair{QStringLiteral("罚款："), m_fine},
          std::pair{QStringLiteral("合计："), m_total}}) {
        totals->addWidget(new QLabel(caption, items));
        totals->addWidget(label);
        totals->addSpacing(12);
    }
    itemsLayout->addLayout(totals);
    layout->addWidget(items, 1);

    // The box hands its list back through m_loans, which lookupReader and clearAll fill and empty.
    layout->addWidget(makeCurrentLoansBox(this, &m_loans), 1);

    const SaveExitButtons buttons =
        makeSaveExitButtons(returning ? QStringLiteral("归还") : QStringLiteral("续借"), this);
    m_save = buttons.save;
    m_exit = buttons.exit;
    layout->addLayout(buttons.row);

    setTabOrder(m_reader->numberBox(), m_item);
    connect(m_reader->numberBox(), &QLineEdit::returnPressed, this, &ReturnWindow::lookupReader);
    connect(m_item, &QLineEdit::returnPressed, this, &ReturnWindow::addItem);
    if (m_all) {
        connect(m_all, &QPushButton::clicked, this, &ReturnWindow::addAll);
    }
    // The remove button follows the selection; refreshList disables it again because clearing the
    // list drops the selection.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_remove, &QPushButton::clicked, this, &ReturnWindow::removeSelected);
    connect(m_save, &QPushButton::clicked, this, &ReturnWindow::save);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    // Run once here so the totals labels show the desk's starting totals before any item is added.
    refreshList();
    resize(1040, 720);
    m_reader->numberBox()->setFocus();
}

ReturnWindow::~ReturnWindow() = default;

// The loans list is emptied first, so a failed lookup never leaves the previous reader's loans on
// screen; on failure clearReader(false) keeps the typed number for correction.
void ReturnWindow::lookupReader() {
    m_loans->clear();
    const Outcome o = m_desk->lookupReader(m_reader->numberBox()->text());
    if (const auto& view = m_desk->reader()) {
        m_reader->showReader(*view);
        fillCurrentLoans(m_loans, view->loans);
        m_item->setEnabled(true);
    } else {
        m_reader->clearReader(false);
        m_item->setEnabled(false);
    }
    if (m_all) {
        m_all->setEnabled(m_desk->canAddAll());
    }
    presentOutcome(o, m_notices, {this, m_reader->numberBox(), m_item, m_list});
}

// The number box is cleared and the list redrawn only on success, so a refused number stays in the
// box to be corrected.
void ReturnWindow::addItem() {
    const Outcome o = m_desk->addItem(m_item->text(), m_entry->kind());
    if (o.isOk()) {
        m_item->clear();
        refreshList();
    }
    presentOutcome(o, m_notices, {this, m_reader->numberBox(), m_item, m_list});
}

// The list is redrawn once for all added loans, then each refused loan is presented in turn.
void ReturnWindow::addAll() {
    const QList<Outcome> refusals = m_desk->addAllOpenLoans();
    refreshList();
    for (const Outcome& o : refusals) {
        presentOutcome(o, m_notices, {this, m_reader->numberBox(), m_item, m_list});
    }
}

// Removes only the first selected row; its position in the list matches the desk's row index
// because refreshList adds rows in the desk's order.
void ReturnWindow::removeSelected() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    m_desk->removeRow(m_list->indexOfTopLevelItem(selected.constFirst()));
    refreshList();
}

// The window is emptied before the outcome is presented, and only when the service counts the
// outcome as saved; any other outcome leaves the collected rows in place.
void ReturnWindow::save() {
    const Outcome o = m_desk->save();
    if (CirculationService::isSaved(o)) {
        clearAll();
    }
    presentOutcome(o, m_notices, {this, m_reader->numberBox(), m_item, m_list});
}

// Rebuilds every row from the desk each time. When a row skipped closed days its overdue cell gets
// a tooltip: with 5 counted and 2 closed days it reads overdue 7 days, 2 closed not counted, fine
// for 5; the skipped days of all rows are summed for m_counted.
void ReturnWindow::refreshList() {
    m_list->clear();
    qint64 skipped = 0;
    for (const ReturnRow& row : m_desk->rows()) {
        auto* item = new QTreeWidgetItem(
            QStringList{row.number, row.title, row.callNumber, formatAmount(row.price), kindName(row.kind), row.site,
                        formatDate(row.lent), QString::number(row.charge.daysOut), formatAmount(row.charge.rent),
                        QString::number(row.charge.overdueDays), formatAmount(row.charge.fine)});
        for (int column = 7; column <= 10; ++column) {
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        if (row.charge.closedDaysSkipped > 0) {
            item->setToolTip(9, QStringLiteral("应还日期%1后超期%2天，其中闭馆%3天不计，计罚款%4天")
                                    .arg(formatDate(row.due))
                                    .arg(row.charge.overdueDays + row.charge.closedDaysSkipped)
                                    .arg(row.charge.closedDaysSkipped)
                                    .arg(row.charge.overdueDays));
            skipped += row.charge.closedDaysSkipped;
        }
        m_list->addTopLevelItem(item);
    }
    // Fines count open days only: the window says how many closed days it left out.
    m_counted->setText(skipped > 0 ? QStringLiteral("超期天数只计开馆日，不计闭馆日%1天").arg(skipped) : QString());
    // Widened after the rows are in, so the widths follow the new texts.
    widenToContents(m_list);
    const Totals totals = m_desk->totals();
    m_rent->setText(formatRentTotal(totals.rent));
    m_fine->setText(formatRentTotal(totals.fine));
    m_total->setText(formatAmount(totals.total()));
    m_remove->setEnabled(false);
}

// Unlike a failed lookup, clearReader(true) also empties the card number box, ready for the next
// reader.
void ReturnWindow::clearAll() {
    m_reader->clearReader(true);
    m_item->clear();
    m_item->setEnabled(false);
    m_loans->clear();
    if (m_all) {
        m_all->setEnabled(false);
    }
    refreshList();
}

} // namespace lendora::circulation
