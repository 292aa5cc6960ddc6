#pragma once

#include "db/database.h"
#include "lending/readers/outcome.h"

namespace lendora::readers {

// Which of "挂失 &E" and "解挂 &E" a reader's state allows.
struct CardLossButtons {
    bool reportLost = false; // state "正常"
    bool release = false;    // state "挂失"
    friend bool operator==(const CardLossButtons&, const CardLossButtons&) = default;
};
// No reader shown (nothing) or any state but "正常" and "挂失": both disabled.
CardLossButtons cardLossButtons(const std::optional<QString>& state);

// Reports a card lost ("正常" → "挂失") and releases it ("挂失" → "正常"); no other table is written.
class CardLossService {
public:
    explicit CardLossService(db::Database& db)
        : m_db(db) {}

    // Success: "修改成功". The change is made only from the state the buttons were set by, so a
    // cancelled card is never released by a stale window.
    Outcome reportLost(const QString& number) { return change(number, stateNormal(), stateLost()); }
    Outcome release(const QString& number) { return change(number, stateLost(), stateNormal()); }

    static QString stateNormal() { return QStringLiteral("正常"); }
    static QString stateLost() { return QStringLiteral("挂失"); }
    static QString stateCancelled() { return QStringLiteral("注销"); }

private:
    Outcome change(const QString& number, const QString& from, const QString& to);
    db::Database& m_db;
};

} // namespace lendora::readers
