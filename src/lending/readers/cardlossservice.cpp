/*
 * Decides which card-loss buttons are enabled from the reader's state, and switches a reader
 * between the normal and lost states with a conditional update.
 */
#include "lending/readers/cardlossservice.h"

using namespace Qt::StringLiterals;

namespace lendora::readers {

// No state gives both buttons disabled. So does any state other than the two, such as 注销.
CardLossButtons cardLossButtons(const std::optional<QString>& state) {
    if (!state) {
        return {};
    }
    return {*state == CardLossService::stateNormal(), *state == CardLossService::stateLost()};
}

Outcome CardLossService::change(const QString& number, const QString& from, const QString& to) {
    // The current state is part of the WHERE clause, so a row whose state has already changed is
    // not written.
    auto r = m_db.exec(u"UPDATE 读者资料 SET 读者状态 = ? WHERE 读者编号 = ? AND 读者状态 = ?"_s, {to, number, from});
    if (!r) {
        return Outcome::dbError(r.error());
    }
    // Zero rows means no reader has this number or the reader is no longer in the from state. Both
    // cases are reported as no current record for the number.
    if (r.value() == 0) {
        return Outcome::dbError(db::DbError::make(db::DbError::NoCurrentRecord, number));
    }
    return Outcome::done(u"修改成功"_s);
}

} // namespace lendora::readers
