/*
 * Books a recharge, a refund or a fine for one reader. It first checks the typed fields, then
 * works out the signed amount and the ledger item. Inside one transaction it then either changes
 * the balance by a relative update or, for a cash fine, only holds the reader row, and it inserts
 * one 读者充值 row and one 费用明细 row. Any step that fails returns before the commit. Validation errors
 * come back as message boxes that move the focus to the field to correct.
 */
#include "lending/readers/accountservice.h"

using namespace Qt::StringLiterals;

namespace lendora::readers {

namespace {

// This is the generic box returned by every database step that fails.
Outcome saveFailed() {
    Outcome out = Outcome::box(saveFailedText(), Outcome::Icon::Error);
    return out;
}

// Shared by the early check against the shown balance and by the conditional update that matched
// no row.
Outcome noMoney() {
    return Outcome::box(u"押金余额不够,无法扣除！"_s, Outcome::Icon::Error, Field::Amount);
}

} // namespace

AccountService::AccountService(db::Database& db, const Clock& clock, QString operatorName)
    : m_db(db)
    , m_clock(clock)
    , m_operator(std::move(operatorName)) {}

Outcome AccountService::book(AccountOperation operation, const AccountRequest& request) {
    const QString number = request.number.trimmed();
    if (number.isEmpty()) {
        return Outcome::box(u"没有选择读者！"_s, Outcome::Icon::Error, Field::SearchNumber);
    }
    // Money::parse gives nothing for non-numeric text. The message wording depends on whether the
    // operation is a recharge.
    const std::optional<Money> parsed = Money::parse(request.amount);
    if (!parsed) {
        return Outcome::box(operation == AccountOperation::Recharge ? u"充值金额输入不是数字！"_s
                                                                    : u"金额输入不是数字！"_s,
                            Outcome::Icon::Error, Field::Amount);
    }
    const Money amount = *parsed;
    const bool fine = operation == AccountOperation::Fine;
    // The deposit flag only counts for fines. A recharge or refund ignores it.
    const bool fromDeposit = fine && request.fromDeposit;
    // For a fine, the reason also becomes the ledger item.
    if (fine && request.reason.isEmpty()) {
        return Outcome::box(u"请选择罚款原因"_s, Outcome::Icon::None, Field::Reason);
    }
    // This is an early refusal based on the balance shown on the card. The conditional update
    // below checks the stored balance again.
    if (fromDeposit && request.shownBalance < amount) {
        return noMoney();
    }

    // The signed amount as both rows carry it; the balance moves by the same amount except for a
    // fine paid in cash.
    Money booked = amount;
    QString item = u"充值"_s;
    QString ledgerRemark = request.remark;
    // Examples with an amount of 50: a recharge books +50 as 充值; a refund books −50 as 退款; a cash
    // fine books +50 under the reason and leaves the balance alone; a deposit fine books −50 and
    // adds a deposit note to the ledger remark.
    switch (operation) {
    case AccountOperation::Recharge:
        break;
    case AccountOperation::Refund:
        booked = -amount;
        item = u"退款"_s;
        break;
    case AccountOperation::Fine:
        item = request.reason;
        if (fromDeposit) {
            booked = -amount;
            ledgerRemark += u"从押金里扣除"_s;
        }
        break;
    }
    const bool movesBalance = !fine || fromDeposit;
    const QDate today = m_clock.today();

    db::Transaction tx(m_db);
    if (!tx.status()) {
        return saveFailed();
    }
    if (movesBalance) {
        const db::Dialect& d = m_db.dialect();
        // The balance becomes the balance plus the booked units, so bookings made at the same time
        // add up instead of overwriting each other.
        QString sql = u"UPDATE 读者资料 SET 充值余额 = %1 WHERE 读者编号 = ?"_s.arg(d.moneyPlusUnits(u"充值余额"_s));
        QVariantList params{qlonglong(booked.units()), number};
        if (fromDeposit) {
            // The balance as it is now, not as it was shown: another desk may have spent it.
            sql += u" AND %1 >= ?"_s.arg(d.moneyUnits(u"COALESCE(充值余额, 0)"_s));
            params << qlonglong(amount.units());
        }
        auto r = m_db.exec(sql, params);
        if (!r) {
            return saveFailed();
        }
        // Exactly one row must change. A count of 0 means no reader has this number or, for a
        // deposit fine, the stored balance is below the amount, in which case noMoney is returned.
        if (r.value() != 1) {
            return fromDeposit ? noMoney() : saveFailed();
        }
    } else {
        // A cash fine leaves the balance alone but still holds the reader's row: a renumbering at
        // another desk then waits and carries this ledger row along, or has moved him already.
        auto r = m_db.exec(u"UPDATE 读者资料 SET 读者编号 = 读者编号 WHERE 读者编号 = ?"_s, {number});
        if (!r || r.value() != 1) {
            return saveFailed();
        }
    }
    // The log row keeps the remark as typed; only the ledger row carries the deposit note.
    auto log =
        m_db.exec(u"INSERT INTO 读者充值 (读者编号, 读者姓名, 单位部门, 读者类型, 充押金额, 充值日期, 操作员, 备注) "
                  u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                  {number, request.name.trimmed(), request.department, request.type, QVariant::fromValue(booked), today,
                   m_operator, request.remark});
    if (!log) {
        return saveFailed();
    }
    auto ledger =
        m_db.exec(u"INSERT INTO 费用明细 (读者编号, 读者姓名, 单位部门, 读者类型, 项目, 金额, 备注, 日期, 操作员) "
                  u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                  {number, request.name.trimmed(), request.department, request.type, item, QVariant::fromValue(booked),
                   ledgerRemark, today, m_operator});
    if (!ledger) {
        return saveFailed();
    }
    if (!tx.commit()) {
        return saveFailed();
    }
    return Outcome::done(u"保存成功"_s);
}

} // namespace lendora::readers
