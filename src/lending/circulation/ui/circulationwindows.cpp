/*
 * Builds the circulation windows for the desk. Each factory constructs its window from the shared
 * database, clock and services, then passes it through modeless, which turns it into a separate
 * top-level window that frees itself when closed. deskSession wraps a desk in lambdas, so a window
 * reads the operator and the holding mode at the moment it asks, not when it opens.
 */
#include "lending/circulation/ui/circulationwindows.h"

#include "lending/circulation/ui/lendingwindow.h"
#include "lending/circulation/ui/returnwindow.h"
#include "lending/shell/desk.h"

namespace lendora::circulation {

namespace {

// Qt::Window on a parented widget makes it a top-level window that still belongs to the parent.
// WA_DeleteOnClose deletes it on close, so callers keep no pointer to free.
QWidget* modeless(QWidget* window) {
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

} // namespace

DeskSession deskSession(const shell::Desk& desk) {
    DeskSession session;
    // Both lambdas capture the desk by reference, so each call sees the current operator and
    // option; the desk must outlive every copy of the session.
    session.operatorName = [&desk] {
        return desk.CurrentOperatorName();
    };
    session.holdingMode = [&desk] {
        return desk.options().holdingMode;
    };
    return session;
}

QWidget* createBorrowWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
                            QWidget* parent) {
    return modeless(new LendingWindow(db, clock, notices, std::move(session), parent));
}

QWidget* createReturnWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
                            QWidget* parent) {
    // Return and renewal share ReturnWindow; only the mode passed first differs.
    return modeless(new ReturnWindow(ReturnDesk::Mode::Return, db, clock, notices, std::move(session), parent));
}

QWidget* createRenewWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
                           QWidget* parent) {
    return modeless(new ReturnWindow(ReturnDesk::Mode::Renewal, db, clock, notices, std::move(session), parent));
}

QWidget* createCalendarWindow(db::Database& db, const Clock& clock, QWidget* parent) {
    return modeless(new fCalendar(db, clock, parent));
}

QWidget* createExtensionWindow(db::Database& db, const Clock& clock, std::function<QString()> operatorName,
                               ShowList showList, QWidget* parent) {
    return modeless(new fExtend(db, clock, std::move(operatorName), std::move(showList), parent));
}

QWidget* createNoticesWindow(db::Database& db, const Clock& clock, ShowList showList, QWidget* parent) {
    return modeless(new fNotices(db, clock, std::move(showList), parent));
}

} // namespace lendora::circulation
