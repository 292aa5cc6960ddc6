/*
 * Reports a reader's card lost and releases it again. ReaderSearch finds readers, and a picked row
 * is loaded through a fresh ReaderService into a read-only ReaderFields. setButtons then enables
 * 挂失 and 解挂 from the reader's state via cardLossButtons. change calls CardLossService, presents
 * the outcome, clears the card and, after a save, reruns the search. The desk counts the window as
 * open from construction to destruction.
 */
#include "lending/readers/ui/cardlosswindow.h"

#include "lending/readers/readersearch.h"
#include "lending/readers/readerservice.h"
#include "lending/readers/ui/readerwidgets.h"
#include "lending/shell/shellprompts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::readers {

CardLossWindow::CardLossWindow(shell::Desk& desk, shell::ShellPrompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_service(*desk.database()) {
    setObjectName(u"fDZZX"_s);
    setWindowTitle(u"读者借阅证挂失与解挂"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    m_search = new ReaderSearch(*desk.database(), this);
    m_card = new ReaderFields(this);
    m_card->setEditable(false);
    m_card->hidePassword();
    const auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    cmdEdit = button(u"cmdEdit"_s, u"挂失 &E"_s);
    CmdJG = button(u"CmdJG"_s, u"解挂 &E"_s);
    cmdCancel = button(u"cmdCancel"_s, u"取消 &C"_s);
    cmdClose = button(u"cmdClose"_s, u"关闭 &C"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdEdit, CmdJG, cmdCancel, cmdClose}) {
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_card);
    layout->addLayout(buttons);
    // The result list goes last, with stretch 1, so it takes the spare height.
    layout->addWidget(m_search->list(), 1);
    resize(860, 600);

    // An empty search tells the operator and puts the cursor back in the number box to retype.
    connect(m_search, &ReaderSearch::searched, this, [this](bool found) {
        if (!found) {
            m_prompts.inform(this, notFoundText());
            m_search->txtbhfind->setFocus();
        }
    });
    connect(m_search, &ReaderSearch::readerSelected, this, &CardLossWindow::rowClicked);
    connect(cmdEdit, &QPushButton::clicked, this, [this] { change(true); });
    connect(CmdJG, &QPushButton::clicked, this, [this] { change(false); });
    connect(cmdCancel, &QPushButton::clicked, this, &CardLossWindow::cancel);
    connect(cmdClose, &QPushButton::clicked, this, [this] { closeWindow(this); });

    // Paired with windowClosed in the destructor.
    m_desk.windowOpened();
    // No reader is shown yet, so the buttons follow cardLossButtons with no state.
    setButtons(std::nullopt);
}

CardLossWindow::~CardLossWindow() {
    m_desk.windowClosed();
}

void CardLossWindow::setButtons(const std::optional<QString>& state) {
    const CardLossButtons b = cardLossButtons(state);
    cmdEdit->setEnabled(b.reportLost);
    CmdJG->setEnabled(b.release);
}

void CardLossWindow::rowClicked() {
    const QString number = m_search->selectedNumber();
    if (number.isEmpty()) {
        return;
    }
    // Built per click from the desk's database, clock and card validity years; only load is used
    // here.
    ReaderService readers(*m_desk.database(), m_desk.clock(), m_desk.cardValidityYears());
    auto loaded = readers.load(number);
    if (!loaded.ok()) {
        m_desk.notify(db::ReportError(loaded.error()));
        return;
    }
    // The reader can be gone between the search and the click; the card and buttons are then
    // reset.
    if (!loaded.value()) {
        m_card->clear();
        setButtons(std::nullopt);
        return;
    }
    m_card->showReader(*loaded.value());
    setButtons(loaded.value()->record.state);
}

void CardLossWindow::change(bool lost) {
    // With no reader shown, neither button does anything.
    if (!m_card->hasReader()) {
        return;
    }
    const QString number = m_card->shown().record.number;
    const Outcome out = lost ? m_service.reportLost(number) : m_service.release(number);
    presentOutcome(out, this, m_desk.notices(), m_prompts, {});
    // The card is cleared whether or not the change was saved, so each further change needs a
    // fresh pick.
    m_card->clear();
    setButtons(std::nullopt);
    if (out.saved) {
        // Rerunning the search refreshes the list after a saved change.
        m_search->run();
    }
}

void CardLossWindow::cancel() {
    setButtons(std::nullopt);
    m_card->clear();
    m_search->clearList();
}

} // namespace lendora::readers
