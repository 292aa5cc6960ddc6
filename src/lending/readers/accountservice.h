#pragma once

#include "core/clock.h"
#include "core/money.h"
#include "db/database.h"
#include "lending/readers/outcome.h"

namespace lendora::readers {

enum class AccountOperation {
    Recharge, // 读者充值: money paid in
    Refund,   // 读者退款: money paid out
    Fine,     // 罚款操作: a lost or damaged item, in cash or from the deposit
};

// One booking as the money windows' fields hold it.
struct AccountRequest {
    // The reader card as shown.
    QString number;
    QString name;
    QString department;
    QString type;
    // The operation fields.
    QString amount; // as typed
    QString remark;
    QString reason;           // fines: "丢失罚款" or "损坏罚款"
    bool fromDeposit = false; // fines: "从押金里面扣"
    Money shownBalance;       // the balance on the card, as read when the reader was picked
};

// The reader's money account: every operation books the balance change, a 读者充值 row and a
// 费用明细 row in one transaction; the balance changes only by a relative update.
class AccountService {
public:
    AccountService(db::Database& db, const Clock& clock, QString operatorName);

    static QString reasonLost() { return QStringLiteral("丢失罚款"); }
    static QString reasonDamaged() { return QStringLiteral("损坏罚款"); }

    // Validates and books. Success: "保存成功" (saved set). A fine from the deposit larger than the
    // balance is refused, also when another desk lowered the balance after the reader was picked.
    // A database failure rolls everything back: "保存失败！请检查服务器和网络是否正常！".
    Outcome book(AccountOperation operation, const AccountRequest& request);

private:
    db::Database& m_db;
    const Clock& m_clock;
    QString m_operator;
};

} // namespace lendora::readers
