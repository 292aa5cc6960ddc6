#pragma once

#include "db/clock.h"
#include "db/database.h"
#include "lending/shell/noticesink.h"

#include <QString>

class QWidget;

namespace lendora::circulation {

// The three circulation windows for the menu entries "书籍期刊借阅", "书籍期刊归还" and "书籍期刊续借".
// Each is a modeless top-level window owned by `parent` that deletes itself when closed. The
// database, clock and notice sink must outlive it; `operatorName` is written into the operator
// columns and `holdingMode` is the 馆藏模式 option.
QWidget* createBorrowWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices,
                            const QString& operatorName, bool holdingMode, QWidget* parent);
QWidget* createReturnWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices,
                            const QString& operatorName, bool holdingMode, QWidget* parent);
QWidget* createRenewWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices,
                           const QString& operatorName, bool holdingMode, QWidget* parent);

} // namespace lendora::circulation
