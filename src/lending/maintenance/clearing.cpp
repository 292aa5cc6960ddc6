/*
 * Supplies the clearing window's buttons, captions and confirmation texts, and runs a button's
 * DELETE statements. clearStatements maps each target to unfiltered DELETE FROM statements.
 * clearData refuses while other data windows are open; otherwise it runs those statements in order
 * inside one transaction and commits only when every one succeeded, so a failure leaves every
 * table as it was. The caller asks the two question texts before calling clearData.
 */
#include "lending/maintenance/clearing.h"

#include "db/dberror.h"

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

// Same order as the enum, which is the window's button order.
QList<ClearTarget> clearTargets() {
    return {ClearTarget::Loans,       ClearTarget::Books,       ClearTarget::Readers,
            ClearTarget::Periodicals, ClearTarget::ReaderTypes, ClearTarget::Classes,
            ClearTarget::Locations,   ClearTarget::Ledger,      ClearTarget::All};
}

QString clearCaption(ClearTarget target) {
    switch (target) {
    case ClearTarget::Loans:
        return u"清空借阅记录资料"_s;
    case ClearTarget::Books:
        return u"清空书籍资料"_s;
    case ClearTarget::Readers:
        return u"清空读者资料"_s;
    case ClearTarget::Periodicals:
        return u"清空期刊资料"_s;
    case ClearTarget::ReaderTypes:
        return u"清空读者分类资料"_s;
    case ClearTarget::Classes:
        return u"清空图书分类"_s;
    case ClearTarget::Locations:
        return u"清空存放位置资料"_s;
    case ClearTarget::Ledger:
        return u"清空财务记录资料"_s;
    case ClearTarget::All:
        return u"清空以上所有资料"_s;
    }
    // Reached only for a value outside the enum, and gives an empty caption.
    return {};
}

QStringList clearStatements(ClearTarget target) {
    // Each table becomes an unfiltered DELETE, so every row of it goes.
    const auto del = [](std::initializer_list<const char16_t*> tables) {
        QStringList out;
        for (const char16_t* t : tables) {
            out << u"DELETE FROM "_s + QString::fromUtf16(t);
        }
        return out;
    };
    switch (target) {
    case ClearTarget::Loans:
        return del({u"期刊借阅记录", u"书籍借阅记录"});
    case ClearTarget::Books:
        return del({u"书籍资料"});
    case ClearTarget::Readers:
        return del({u"读者资料"});
    case ClearTarget::Periodicals:
        return del({u"期刊资料"});
    case ClearTarget::ReaderTypes:
        return del({u"读者类型"});
    case ClearTarget::Classes:
        return del({u"图书分类"});
    case ClearTarget::Locations:
        return del({u"存放位置"});
    case ClearTarget::Ledger:
        return del({u"费用明细"});
    case ClearTarget::All:
        // All clears the tables of the single buttons plus 读者充值 and 部门, which no other button
        // touches.
        return del({u"期刊资料", u"期刊借阅记录", u"书籍资料", u"书籍借阅记录", u"费用明细", u"读者充值", u"部门",
                    u"存放位置", u"读者类型", u"读者资料", u"图书分类"});
    }
    return {};
}

QString clearFirstQuestion(ClearTarget target) {
    if (target == ClearTarget::All) {
        return u"提示：此操作将清空系统所有数据！"_s + u'\n' + u"清空数据前请备份数据。是否真的清空所有数据？"_s;
    }
    return u"提示：此操作将清空指定数据！"_s + u'\n' + u"清空数据前请备份数据。是否真的清空数据？"_s;
}

QString clearSecondQuestion() {
    return u"按下 '是'或 '否' 确定或取消清空"_s;
}

ClearOutcome clearData(db::Database& db, ClearTarget target, int otherOpenWindows) {
    ClearOutcome out;
    // Checked before the transaction opens, so a refusal never touches the database.
    if (otherOpenWindows > 0) {
        out.refused = true;
        out.message = u"请关闭打开的窗口!"_s;
        return out;
    }
    db::Transaction transaction(db);
    if (!transaction.status().ok()) {
        out.notice = db::ReportError(transaction.status().error);
        return out;
    }
    for (const QString& statement : clearStatements(target)) {
        const db::DbResult<int> done = db.exec(statement);
        if (!done) {
            // Undoes the statements that already ran, so the earlier tables keep their rows too.
            transaction.rollback();
            out.notice = db::ReportError(done.error());
            return out;
        }
    }
    // A failed commit also leaves cleared false and message empty.
    const db::DbStatus committed = transaction.commit();
    if (!committed.ok()) {
        out.notice = db::ReportError(committed.error);
        return out;
    }
    out.cleared = true;
    out.message = u"已完成本次清空!"_s;
    return out;
}

} // namespace lendora::maintenance
