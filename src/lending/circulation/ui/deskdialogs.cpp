/*
 * Routes the circulation windows' messages. presentOutcome picks the channel by outcome kind (the
 * notice sink, an information box or a yes/no question), then selects the list row and focuses the
 * box the outcome names. DeskDialogs goes through a single process-wide handler when one is set,
 * so tests can record boxes and answer questions without anything modal appearing.
 */
#include "lending/circulation/ui/deskdialogs.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

namespace lendora::circulation {

namespace {

// A function-local static holds one handler for the whole process, built on first use; an empty
// function means real boxes are shown.
DeskDialogs::Handler& handler() {
    static DeskDialogs::Handler h;
    return h;
}

// Icon::None leaves the switch and falls through to NoIcon below.
QMessageBox::Icon boxIcon(Outcome::Icon icon) {
    switch (icon) {
    case Outcome::Icon::Information:
        return QMessageBox::Information;
    case Outcome::Icon::Error:
        return QMessageBox::Critical;
    case Outcome::Icon::Question:
        return QMessageBox::Question;
    case Outcome::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void DeskDialogs::setHandler(Handler h) {
    handler() = std::move(h);
}

void DeskDialogs::inform(QWidget* parent, const Outcome& outcome) {
    if (handler()) {
        // A handler always receives this as a MessageBox with the outcome's icon and text, and its
        // returned value is dropped.
        handler()({Outcome::Kind::MessageBox, outcome.icon, outcome.text});
        return;
    }
    QMessageBox box(boxIcon(outcome.icon), QCoreApplication::applicationName(), outcome.text, QMessageBox::Ok, parent);
    box.exec();
}

bool DeskDialogs::ask(QWidget* parent, const Outcome& outcome) {
    if (handler()) {
        // For questions the icon sent to the handler is always Question, whatever the outcome
        // carried.
        return handler()({Outcome::Kind::Question, Outcome::Icon::Question, outcome.text});
    }
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), outcome.text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Yes is the default button, so Enter answers yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool presentOutcome(const Outcome& outcome, shell::NoticeSink& notices, const OutcomeTargets& targets) {
    // Only a Question can change this, so every other kind returns true and callers that branch on
    // false carry on.
    bool answer = true;
    switch (outcome.kind) {
    case Outcome::Kind::Ok:
        break;
    case Outcome::Kind::Notice:
        notices.show(outcome.toNotice());
        break;
    case Outcome::Kind::MessageBox:
        DeskDialogs::inform(targets.window, outcome);
        break;
    case Outcome::Kind::Question:
        answer = DeskDialogs::ask(targets.window, outcome);
        break;
    }
    // The row index is range-checked: -1, or an index past the last row, selects nothing.
    if (targets.list && outcome.listRow >= 0 && outcome.listRow < targets.list->topLevelItemCount()) {
        QTreeWidgetItem* item = targets.list->topLevelItem(outcome.listRow);
        targets.list->setCurrentItem(item);
        targets.list->scrollToItem(item);
    }
    QLineEdit* box = nullptr;
    if (outcome.focus == Outcome::Focus::ReaderNumber) {
        box = targets.readerNumber;
    } else if (outcome.focus == Outcome::Focus::ItemNumber) {
        box = targets.itemNumber;
    }
    // Focus moves only into an enabled box, so an item box disabled while no reader is shown keeps
    // the focus where it was; any other focus value leaves box null.
    if (box && box->isEnabled()) {
        box->setFocus(Qt::OtherFocusReason);
        if (outcome.selectAll) {
            box->selectAll();
        }
    }
    return answer;
}

} // namespace lendora::circulation
