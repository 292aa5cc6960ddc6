#pragma once

#include "core/notice.h"
#include "db/database.h"

#include <QString>
#include <QStringList>

namespace lendora::maintenance {

// The buttons of the clearing window, in window order.
enum class ClearTarget { Loans, Books, Readers, Periodicals, ReaderTypes, Classes, Locations, Ledger, All };

QList<ClearTarget> clearTargets();
QString clearCaption(ClearTarget target);        // "清空借阅记录资料" …
QStringList clearStatements(ClearTarget target); // the statements of a button, in order
QString clearFirstQuestion(ClearTarget target);  // "提示：此操作将清空指定数据！" …
QString clearSecondQuestion();                   // "按下 '是'或 '否' 确定或取消清空"

struct ClearOutcome {
    bool cleared = false;
    bool refused = false; // data windows are open: "请关闭打开的窗口!"
    QString message; // the message box text ("已完成本次清空!" / "请关闭打开的窗口!"); empty on failure
    Notice notice;   // the error's notice when a statement failed (nothing was deleted)
};

// Runs a button's statements in one transaction: all of them or, when one fails, none. Refused
// while `otherOpenWindows` data windows (besides the clearing window) are open. Numbering
// counters, operators and the other dictionaries stay as they are.
ClearOutcome clearData(db::Database& db, ClearTarget target, int otherOpenWindows);

} // namespace lendora::maintenance
