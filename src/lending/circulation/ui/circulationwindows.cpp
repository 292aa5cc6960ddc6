#include "lending/circulation/ui/circulationwindows.h"

#include "lending/circulation/ui/fgh.h"
#include "lending/circulation/ui/fjc2.h"

namespace lendora::circulation {

namespace {

QWidget* modeless(QWidget* window) {
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

} // namespace

QWidget* createBorrowWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices,
                            const QString& operatorName, bool holdingMode, QWidget* parent) {
    return modeless(new fJC2(db, clock, notices, operatorName, holdingMode, parent));
}

QWidget* createReturnWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices,
                            const QString& operatorName, bool holdingMode, QWidget* parent) {
    return modeless(new fGH(ReturnDesk::Mode::Return, db, clock, notices, operatorName, holdingMode, parent));
}

QWidget* createRenewWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices,
                           const QString& operatorName, bool holdingMode, QWidget* parent) {
    return modeless(new fGH(ReturnDesk::Mode::Renewal, db, clock, notices, operatorName, holdingMode, parent));
}

} // namespace lendora::circulation
