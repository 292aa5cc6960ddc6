#pragma once

#include "core/clock.h"
#include "core/money.h"
#include "db/database.h"
#include "lending/circulation/circulation.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace lendora::opac {

// One open loan as the reader's page shows it: what it has run up so far and whether it may be
// renewed now (and if not, why not, in the desk's words).
struct MyLoan {
    circulation::CurrentLoan loan;
    qint64 overdueDays = 0;
    Money fine; // the overdue fine so far, as the return would charge it today
    bool renewable = false;
    QString refusal;
};

struct LedgerLine {
    QDate date;
    QString item; // 项目
    Money amount;
    QString remark;
};

struct MyAccount {
    circulation::Reader reader;
    QString typeName;
    QList<MyLoan> loans;
    Money balance;
    QList<LedgerLine> ledger; // newest first, at most kLedgerLines
};

// What a reader may do on the web: log in with the card number and the reader's password, read his
// own account, renew his own loans. Renewal goes through the desk's own renewal steps, so its rules
// and limits are the desk's; the web catalogue is recorded as the operator.
class ReaderPortal {
public:
    static constexpr int kLedgerLines = 50;

    ReaderPortal(db::Database& db, const Clock& clock);
    Q_DISABLE_COPY_MOVE(ReaderPortal)

    // The operator name renewals made on the web are saved under.
    static QString operatorName();

    struct Login {
        bool ok = false;
        QString reader; // the stored card number
        QString name;
    };
    // Checks the card number (trimmed) and the password as typed against the stored one. A reader
    // without a password cannot log in. The stored password never leaves this function.
    db::DbResult<Login> login(const QString& number, const QString& password);

    // The reader's card, loans and ledger; a refusal text when the desk would refuse the reader.
    struct AccountResult {
        std::optional<MyAccount> account;
        QString refusal;
    };
    AccountResult account(const QString& reader);

    // Renews the reader's own open loan of `item`. Empty on success, else the refusal in the desk's
    // words ("该书籍已经超过续借次数，不能够再续借！" and so on).
    QString renew(const QString& reader, circulation::ItemKind kind, const QString& item);
    static QString renewedText();

private:
    db::Database& m_db;
    const Clock& m_clock;
};

} // namespace lendora::opac
