/*
 * One window serves the three account operations: recharge, refund and fine. The AccountOperation
 * passed in sets the object name, title and amount caption, and for fines only adds the reason box
 * and the deduct-from-deposit tick. Readers are found with ReaderSearch and shown read-only in
 * ReaderFields. confirm gathers the shown reader, the typed amount and the remark into an
 * AccountRequest for AccountService::book, then presents its Outcome with a map of the widgets it
 * may focus. A saved booking clears the whole window.
 */
#include "lending/readers/ui/readermoneywindow.h"

#include "lending/readers/readersearch.h"
#include "lending/readers/ui/readerwidgets.h"
#include "lending/shell/shellprompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::readers {

ReaderMoneyWindow::ReaderMoneyWindow(AccountOperation operation, shell::Desk& desk, shell::ShellPrompts& prompts,
                                     QWidget* parent)
    : QWidget(parent)
    , m_operation(operation)
    , m_desk(desk)
    , m_prompts(prompts) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Only a fine creates CboFKYY and Check1; in the other modes both stay null, so each later use
    // tests CboFKYY first.
    const bool fine = operation == AccountOperation::Fine;
    switch (operation) {
    case AccountOperation::Recharge:
        setObjectName(u"fDZCZ"_s);
        setWindowTitle(u"读者充值"_s);
        break;
    case AccountOperation::Refund:
        setObjectName(u"fDZTK"_s);
        setWindowTitle(u"读者退款"_s);
        break;
    case AccountOperation::Fine:
        setObjectName(u"fDZFK"_s);
        setWindowTitle(u"罚款操作"_s);
        break;
    }

    m_search = new ReaderSearch(*desk.database(), this);
    m_card = new ReaderFields(this);
    m_card->setEditable(false);
    m_card->hidePassword();

    TxtCZJE = new QLineEdit(this);
    TxtCZJE->setObjectName(u"TxtCZJE"_s);
    TxtCZBZ = new QLineEdit(this);
    TxtCZBZ->setObjectName(u"TxtCZBZ"_s);
    cmdAdd = new QPushButton(u"确定 &A"_s, this);
    cmdAdd->setObjectName(u"cmdAdd"_s);
    cmdClose = new QPushButton(u"取消 &C"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);

    auto* fields = new QGridLayout;
    const QString amountCaption = operation == AccountOperation::Recharge ? u"充值金额"_s
                                  : operation == AccountOperation::Refund ? u"退款金额"_s
                                                                          : u"罚款金额"_s;
    fields->addWidget(new QLabel(amountCaption, this), 0, 0);
    fields->addWidget(TxtCZJE, 0, 1);
    // A refund has no 备注 label, and its remark box spans columns 2 and 3 instead.
    if (operation == AccountOperation::Refund) {
        fields->addWidget(TxtCZBZ, 0, 2, 1, 2);
    } else {
        fields->addWidget(new QLabel(u"备注"_s, this), 0, 2);
        fields->addWidget(TxtCZBZ, 0, 3);
    }
    if (fine) {
        CboFKYY = new QComboBox(this);
        CboFKYY->setObjectName(u"CboFKYY"_s);
        CboFKYY->addItems({AccountService::reasonLost(), AccountService::reasonDamaged()});
        // No reason is preselected; at index -1 currentText is empty until the operator picks one.
        CboFKYY->setCurrentIndex(-1);
        Check1 = new QCheckBox(u"从押金里面扣"_s, this);
        Check1->setObjectName(u"Check1"_s);
        fields->addWidget(new QLabel(u"罚款原因"_s, this), 1, 0);
        fields->addWidget(CboFKYY, 1, 1);
        fields->addWidget(Check1, 1, 3);
    }
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_card);
    layout->addWidget(m_search->list(), 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(860, 640);

    connect(m_search, &ReaderSearch::searched, this, [this](bool found) {
        if (!found) {
            m_prompts.inform(this, notFoundText());
            m_search->txtbhfind->setFocus();
        }
    });
    connect(m_search, &ReaderSearch::readerSelected, this, &ReaderMoneyWindow::rowClicked);
    connect(cmdAdd, &QPushButton::clicked, this, &ReaderMoneyWindow::confirm);
    connect(cmdClose, &QPushButton::clicked, this, [this] { closeWindow(this); });

    // Paired with windowClosed in the destructor.
    m_desk.windowOpened();
}

ReaderMoneyWindow::~ReaderMoneyWindow() {
    m_desk.windowClosed();
}

void ReaderMoneyWindow::rowClicked() {
    const QString number = m_search->selectedNumber();
    if (number.isEmpty()) {
        return;
    }
    // Built per click from the desk; only load is used.
    ReaderService readers(*m_desk.database(), m_desk.clock(), m_desk.cardValidityYears());
    auto loaded = readers.load(number);
    if (!loaded.ok()) {
        m_desk.notify(db::ReportError(loaded.error()));
        return;
    }
    // A reader no longer found leaves the card as it was.
    if (!loaded.value()) {
        return;
    }
    m_card->showReader(*loaded.value());
    // Focus moves to the amount box, ready for the operator to type it.
    TxtCZJE->setFocus();
}

void ReaderMoneyWindow::confirm() {
    const ReaderRecord shown = m_card->record();
    AccountRequest request;
    // With no reader shown, the request goes out with an empty number.
    request.number = m_card->hasReader() ? shown.number : QString();
    request.name = shown.name;
    request.department = shown.department;
    request.type = shown.type;
    request.amount = TxtCZJE->text();
    request.remark = TxtCZBZ->text();
    if (CboFKYY) {
        request.reason = CboFKYY->currentText();
        // Check1 exists exactly when CboFKYY does, so it needs no separate test.
        request.fromDeposit = Check1->isChecked();
    }
    // The balance as loaded goes with the request.
    request.shownBalance = m_card->shown().balance;
    AccountService service(*m_desk.database(), m_desk.clock(), m_desk.CurrentOperatorName());
    const Outcome out = service.book(m_operation, request);
    // Maps the Field an Outcome may name to the widget that receives focus; Reason is added only
    // in fine mode.
    QHash<Field, QWidget*> focus{{Field::SearchNumber, m_search->txtbhfind}, {Field::Amount, TxtCZJE}};
    if (CboFKYY) {
        focus.insert(Field::Reason, CboFKYY);
    }
    presentOutcome(out, this, m_desk.notices(), m_prompts, focus);
    // Only a saved booking clears the window; otherwise the typed amount and remark stay for
    // correction.
    if (out.saved) {
        clearAll();
    }
}

void ReaderMoneyWindow::clearAll() {
    m_card->clear();
    m_search->clearList();
    TxtCZJE->clear();
    TxtCZBZ->clear();
    if (CboFKYY) {
        CboFKYY->setCurrentIndex(-1);
        Check1->setChecked(false);
    }
}

} // namespace lendora::readers
