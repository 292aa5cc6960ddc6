/*
 * The lending window: a ReaderPanel for the card number, an ItemEntryBar with the list of items to
 * lend, the reader's current loans, and save and exit buttons. The pending reader and items live
 * in the LendingDesk built over a CirculationService. The window calls the desk, repaints its
 * lists from the desk's rows and hands each outcome to presentOutcome. The flow is a reader
 * lookup, then one item per Enter, then save, which clears the window only when the service
 * reports the outcome as saved.
 */
#include "lending/circulation/ui/lendingwindow.h"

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

LendingWindow::LendingWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
                             QWidget* parent)
    : QWidget(parent)
    , m_service(std::make_unique<CirculationService>(db, clock, std::move(session)))
    , m_desk(std::make_unique<LendingDesk>(*m_service))
    , m_notices(notices) {
    setObjectName(QStringLiteral("fJC2"));
    setWindowTitle(QStringLiteral("图书、期刊借出操作"));
    auto* layout = new QVBoxLayout(this);

    m_reader = new ReaderPanel(ReaderPanel::Variant::Lending, this);
    layout->addWidget(m_reader);

    auto* lending = new QGroupBox(QStringLiteral("借出图书"), this);
    lending->setObjectName(QStringLiteral("fraLend"));
    auto* lendingLayout = new QVBoxLayout(lending);
    m_entry = new ItemEntryBar(lending);
    m_item = m_entry->numberBox();
    // Created without a parent; addButton reparents it into the entry bar.
    m_remove = new QPushButton(QStringLiteral("删除选定"));
    m_remove->setObjectName(QStringLiteral("cmdDel"));
    // Enabled only while a row is selected, by the selection handler below; refreshList and
    // clearAll turn it off again.
    m_remove->setEnabled(false);
    m_entry->addButton(m_remove);
    lendingLayout->addWidget(m_entry);
    m_list = makeList(QStringLiteral("LvwJY"),
                      {{QStringLiteral("编号"), 1000},
                       {QStringLiteral("名称"), 2200},
                       {QStringLiteral("索取号"), 1000},
                       {QStringLiteral("价格"), 1000},
                       {QStringLiteral("类别"), 700},
                       {QStringLiteral("馆藏地"), 2000}},
                      lending);
    lendingLayout->addWidget(m_list);
    // Both group boxes get stretch 1, so they share the spare height equally.
    layout->addWidget(lending, 1);

    layout->addWidget(makeCurrentLoansBox(this, &m_loans), 1);

    const SaveExitButtons buttons = makeSaveExitButtons(QStringLiteral("借出"), this);
    m_save = buttons.save;
    m_exit = buttons.exit;
    layout->addLayout(buttons.row);

    setTabOrder(m_reader->numberBox(), m_item);
    connect(m_reader->numberBox(), &QLineEdit::returnPressed, this, &LendingWindow::lookupReader);
    connect(m_item, &QLineEdit::returnPressed, this, &LendingWindow::addItem);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_remove, &QPushButton::clicked, this, &LendingWindow::removeSelected);
    connect(m_save, &QPushButton::clicked, this, &LendingWindow::save);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    resize(1000, 700);
    m_reader->numberBox()->setFocus();
}

LendingWindow::~LendingWindow() = default;

void LendingWindow::lookupReader() {
    // Cleared first so a failed lookup never leaves the previous reader's loans on screen.
    m_loans->clear();
    const LendingDesk::Lookup found = m_desk->lookupReader(m_reader->numberBox()->text());
    const OutcomeTargets targets{this, m_reader->numberBox(), m_item, m_list};
    if (const auto& view = m_desk->reader()) {
        m_reader->showReader(*view);
        fillCurrentLoans(m_loans, view->loans);
        m_item->setEnabled(true);
    } else {
        // Keeps the typed card number so the operator can correct it.
        m_reader->clearReader(false);
        m_item->setEnabled(false);
    }
    presentOutcome(found.outcome, m_notices, targets);
    // Each recheck outcome is shown with the focus left where the lookup put it. A question
    // answered No removes that item from the desk by its number.
    for (Outcome o : found.recheck) {
        o.focus = Outcome::Focus::Keep;
        if (o.kind == Outcome::Kind::Question) {
            if (!presentOutcome(o, m_notices, targets)) {
                m_desk->removeItem(o.itemNumber);
            }
        } else {
            presentOutcome(o, m_notices, targets);
        }
    }
    // Repaints after the rechecks so removed items disappear and the held counts match the new
    // reader.
    refreshList();
    if (m_desk->reader()) {
        m_item->setFocus();
    }
}

void LendingWindow::addItem() {
    const OutcomeTargets targets{this, m_reader->numberBox(), m_item, m_list};
    Outcome o = m_desk->addItem(m_item->text(), m_entry->kind());
    // If the desk asks first, No abandons the add and leaves the number in the box; Yes calls
    // addItem again with true as the third argument and uses that result.
    if (o.kind == Outcome::Kind::Question) {
        if (!presentOutcome(o, m_notices, targets)) {
            return;
        }
        o = m_desk->addItem(m_item->text(), m_entry->kind(), true);
    }
    // On success the box is emptied before the outcome is shown, ready for the next scan.
    if (o.isOk()) {
        m_item->clear();
        refreshList();
    }
    presentOutcome(o, m_notices, targets);
}

// The list is single-selection, so the first selected item is the only one.
void LendingWindow::removeSelected() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // The list's top-level index equals the desk's row index because refreshList rebuilds the list
    // in the desk's row order.
    m_desk->removeRow(m_list->indexOfTopLevelItem(selected.constFirst()));
    refreshList();
    m_remove->setEnabled(false);
}

void LendingWindow::save() {
    const Outcome o = m_desk->save();
    // Clears only for an outcome isSaved accepts, so a failed save keeps the reader and items for
    // another try.
    if (CirculationService::isSaved(o)) {
        clearAll();
    }
    presentOutcome(o, m_notices, {this, m_reader->numberBox(), m_item, m_list});
}

void LendingWindow::refreshList() {
    // The list is rebuilt from the desk each time rather than edited in place, which keeps row
    // indices aligned for removeSelected.
    m_list->clear();
    for (const LendingRow& row : m_desk->rows()) {
        m_list->addTopLevelItem(new QTreeWidgetItem(
            QStringList{row.number, row.title, row.callNumber, formatAmount(row.price), kindName(row.kind), row.site}));
    }
    widenToContents(m_list);
    if (m_desk->reader()) {
        // The held counts change as items are added or removed, so they are refreshed with the
        // list while a reader is loaded.
        m_reader->setHeld(m_desk->held(ItemKind::Book), m_desk->held(ItemKind::Periodical));
    }
    m_remove->setEnabled(false);
}

void LendingWindow::clearAll() {
    // true also empties the card number, unlike the failed-lookup path.
    m_reader->clearReader(true);
    m_item->clear();
    m_item->setEnabled(false);
    m_list->clear();
    m_loans->clear();
    m_remove->setEnabled(false);
}

} // namespace lendora::circulation
