#pragma once

#include "core/clock.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/ui/calendarwindows.h"

#include <QString>

class QWidget;

namespace lendora::shell {
class Desk;
}

namespace lendora::circulation {

// The desk's session as the circulation windows read it at every save: the operator logged in now
// and the 馆藏模式 option as last set. `desk` must outlive every window given the session.
DeskSession deskSession(const shell::Desk& desk);

// The three circulation windows for the menu entries "书籍期刊借阅", "书籍期刊归还" and "书籍期刊续借".
// Each is a modeless top-level window owned by `parent` that deletes itself when closed. The
// database, clock and notice sink must outlive it; `session` names the operator written into the
// operator columns and gives the holding mode, both read when a save runs.
QWidget* createBorrowWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
                            QWidget* parent);
QWidget* createReturnWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
                            QWidget* parent);
QWidget* createRenewWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
                           QWidget* parent);

// "开馆日历" (参数设置), "假期顺延" (参数设置) and "催还单" (查询权限): modeless top-level windows like the
// three above. `showList` sends a statement to the desk's list window; `operatorName` is read when
// an extension runs.
QWidget* createCalendarWindow(db::Database& db, const Clock& clock, QWidget* parent);
QWidget* createExtensionWindow(db::Database& db, const Clock& clock, std::function<QString()> operatorName,
                               ShowList showList, QWidget* parent);
QWidget* createNoticesWindow(db::Database& db, const Clock& clock, ShowList showList, QWidget* parent);

} // namespace lendora::circulation
