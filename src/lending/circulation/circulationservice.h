#pragma once

#include "core/clock.h"
#include "db/database.h"
#include "lending/circulation/circulation.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace lendora::circulation {

// Who works at the desk and how copies come back, as of the moment a save runs. A circulation
// window stays open all day while the operator changes (更换操作员, 锁定系统) and the 馆藏模式
// option is set in 系统设置, so a window never keeps what they were when it opened.
struct DeskSession {
    std::function<QString()> operatorName;
    std::function<bool()> holdingMode;

    static DeskSession fixed(QString operatorName, bool holdingMode);
};

// The database side of lending, returning and renewing. Stateless between calls: the desks keep
// the reader shown and the collected rows and hand them in. Every save is one transaction: it
// commits whole or changes nothing.
//
// Several desks may work on one database at once. A copy is taken with a conditional update (never
// below zero, never from a withdrawn item), a loan is closed or renewed only while it is still open
// (its row read and locked in the same transaction), and balances and copy counts change by
// relative updates, so no desk's change is lost or doubled.
class CirculationService {
public:
    // `session` is asked at every save for the name written into the operator columns and for the
    // 馆藏模式 option.
    CirculationService(db::Database& db, const Clock& clock, DeskSession session);
    // A session that never changes: one operator, one holding mode (lendoractl, one-off jobs).
    CirculationService(db::Database& db, const Clock& clock, QString operatorName, bool holdingMode);
    Q_DISABLE_COPY_MOVE(CirculationService)

    QDate today() const { return m_clock.today(); }
    QString operatorName() const { return m_session.operatorName(); }
    bool holdingMode() const { return m_session.holdingMode(); }

    struct ReaderLookup {
        Outcome outcome;                // Ok, or the notice that stopped the lookup
        std::optional<ReaderView> view; // set exactly when outcome is Ok
    };
    // The reader by card number (trimmed), his type and his open book and periodical loans.
    // Refusals: "没有此借书证号码！" and "读者类型错误或者没有设置！"; a database failure gives the
    // shared error reporter's notice.
    ReaderLookup lookupReader(const QString& typedNumber);

    struct LoanCheck {
        Outcome outcome;               // Ok, a refusal, or the borrowed-before question
        std::optional<LendingRow> row; // set when the item may be lent
    };
    // The item checks of adding an item to the lending list, in the desk's order: open loan of the
    // same reader; borrowed before (a question unless `borrowedBeforeConfirmed`); on the shelf and not
    // withdrawn; the loan limit against `heldBefore` (the reader's loans plus the rows already in the
    // list). The reader's state and card validity are the desk's to test before.
    LoanCheck checkLoan(const ReaderView& view, ItemKind kind, const QString& itemNumber, int heldBefore,
                        bool borrowedBeforeConfirmed);

    // Writes one loan per row for the reader and takes a copy of each item off the shelf. Refused
    // whole when another desk took the last copy (or withdrew the item) in the meantime: the outcome
    // names the row and nothing is written.
    Outcome saveLoans(const ReaderView& view, const QList<LendingRow>& rows);

    struct OpenLoanLookup {
        Outcome outcome;
        std::optional<ReturnRow> row;
    };
    // The open loan of an item whoever holds it; the shown reader's own loan is taken first when
    // several readers hold loans under the number. The charge uses the shown reader's rates as of today.
    // A loan among `shown.loans` is taken from there as the lookup listed it, without a read.
    OpenLoanLookup findOpenLoan(const ReaderView& shown, ItemKind kind, const QString& itemNumber);

    // What `row`'s loan has run up as of today at `type`'s rates, under the opening calendar. The
    // calendar is read only for an overdue loan; its read failing is the only error.
    db::DbResult<Charge> chargeOf(const ReaderType& type, const ReturnRow& row);

    // Closes each row's loan, puts the copy back, charges the total to the shown reader and books the
    // rent and the fine into the ledger.
    Outcome saveReturns(const ReaderView& shown, const QList<ReturnRow>& rows);

    // Moves each row's due date by the renewal period of the shown reader's type and counts the
    // renewal. Charges nothing.
    Outcome saveRenewals(const ReaderView& shown, const QList<ReturnRow>& rows);

    // The opening calendar as it stands now: due dates and overdue days follow it.
    db::DbResult<Calendar> calendar();

    // The refusal a renewal meets at the loan's renewal limit, or an Ok outcome.
    static Outcome renewalLimitCheck(const ReaderType& type, ItemKind kind, int renewalsMade);

    // Message texts the desks share.
    static QString savedText();
    static QString saveFailedText();
    // Whether an outcome of a save says it was saved.
    static bool isSaved(const Outcome& outcome);

private:
    db::Database& m_db;
    const Clock& m_clock;
    DeskSession m_session;
};

} // namespace lendora::circulation
