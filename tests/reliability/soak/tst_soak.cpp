// Several desks on one library database at once: each desk is a process of its own (soak_desk) that
// runs a random mix of lending, returning, renewing, money, new books and readers, renumbering and
// cataloguing through the services of the windows. Afterwards the books must balance: copies against
// open loans, every reader's balance against his ledger, every number once, and every journal entry
// either written whole or refused with a message and without a trace.
//
// LENDORA_SOAK_OPS (operations per desk, default 200) and LENDORA_SOAK_DESKS (default 4) make the
// long form; test.sh --soak N sets the first.

#include "core/password.h"
#include "db/bootstrap.h"
#include "db/schema.h"
#include "support/testdatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <memory>

using namespace lendora;
using namespace Qt::StringLiterals;
using lendora::test::TestDatabase;

namespace {

// Fixed date handed to every desk as --today and used for the seeded loan dates, so due dates,
// rent and overdue fines come out the same whatever day the run happens.
const QDate Today(2026, 3, 2);
const QString Type = u"学生"_s;
// The exact texts the loan tables keep in 是否归还; every open and closed loan count in checkDatabase
// matches on these strings.
const QString OpenLoan = u"未归还"_s;
const QString ClosedLoan = u"已归还"_s;
// A 丢失罚款 or 损坏罚款 ledger row whose 备注 ends with this text counts as taken from the deposit, and
// only such fine rows move the reader's balance in checkDatabase.
const QString FromDepositMark = u"从押金里扣除"_s;
constexpr int Readers = 30;
constexpr int Books = 40;
constexpr int Periodicals = 10;
// Books 1 to OverdueLoans each get one open loan to the reader with the same index, so this must
// stay no larger than Books or Readers.
constexpr int OverdueLoans = 15;

// Falls back when the variable is unset, not a number, zero or negative; for example
// LENDORA_SOAK_OPS=0 still runs 200 operations.
int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Dereferences the table found by name, so the table must be one the schema knows. It logs the
// database's message and returns false so seed can chain its steps with &&.
bool insert(db::Database& db, const QString& table, const QVariantHash& values) {
    const db::DbStatus s = db::insertRow(db, *db::findTable(table), values);
    if (!s) {
        qWarning() << "insert into" << table << "failed:" << s.error.description;
    }
    return s.ok();
}

// Zero-padded to three digits: seedReader(7) gives "R007". A seeded reader's number is also his
// 身份证号, which checkDatabase relies on when it keys his start balance.
QString seedReader(int i) {
    return u"R%1"_s.arg(i, 3, 10, QLatin1Char('0'));
}
QString seedBook(int i) {
    return u"B%1"_s.arg(i, 3, 10, QLatin1Char('0'));
}
QString seedPeriodical(int i) {
    return u"Q%1"_s.arg(i, 3, 10, QLatin1Char('0'));
}
// Each seeded reader starts with a different balance: reader 1 has 25 yuan, reader 30 has 170
// yuan.
Money seedBalance(int i) {
    return Money::fromYuan(20 + 5 * i);
}

// A count of numbers: +1 for each time a number came into a table, −1 for each time it left.
using Tally = std::map<QString, int>;

// Returns the first column of every row as text. A failing query is logged and yields an empty
// list, so the checks report it as missing numbers instead of stopping.
QStringList column(db::Database& db, const QString& sql) {
    QStringList values;
    db::Query q(db, sql);
    if (!q.exec()) {
        qWarning() << sql << q.error().description;
        return values;
    }
    while (q.next()) {
        values << q.value(0).toString();
    }
    return values;
}

// The running number inside an accession number written by the counter ("TS000123" → 123).
qint64 runningNumber(const QString& number, const QString& prefix) {
    // A number with another prefix or a tail that is not a number gives -1. That is below any
    // counter, which starts at 100, so it never raises the last running number.
    if (!number.startsWith(prefix)) {
        return -1;
    }
    bool ok = false;
    const qint64 n = number.mid(prefix.size()).toLongLong(&ok);
    return ok ? n : -1;
}

// What the journals say was written.
struct Expected {
    // Every non-blank journal line counts once, whether it was committed, refused or malformed.
    int operations = 0;
    int committed = 0;
    std::map<QString, int> refusals; // text → times
    int bookLoans = 0, periodicalLoans = 0;
    int bookReturns = 0, periodicalReturns = 0;
    int bookRenewals = 0, periodicalRenewals = 0;
    // Net count per number across all desks, with seeds added later in checkDatabase. A renumbered
    // number ends at 0, a live one at 1.
    Tally books, readers;
    // Keyed by 身份证号 rather than reader number, because renumberReader entries change the reader
    // number while the balance check finds the start by 身份证号.
    std::map<QString, Money> startBalance; // by 身份证号
    std::map<QString, Money> ledgerSum;    // by 项目
    std::map<QString, int> ledgerRows;     // by 项目
    // Highest running number seen in any journal; it stays -1 when no desk added a book or reader.
    qint64 lastBookRunning = -1, lastReaderRunning = -1;
    // Every broken rule as one line of text; the test fails when any is left.
    QStringList violations;
};

} // namespace

// Seeds a shared database, starts one soak_desk process per desk, then reads the journals into one
// Expected and checks it against the tables.
class tst_Soak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void soak();

private:
    bool seed(TestDatabase& t, int desks);
    void readJournal(const QString& path, int desk, int operations, Expected& e);
    void checkDatabase(db::Database& db, Expected& e);
};

// Returns false at the first failed step; later steps are skipped through the && chain.
bool tst_Soak::seed(TestDatabase& t, int desks) {
    db::Database& db = t.db();
    // Clears any reader type of this name first, so the insert below gives the only row with it
    // whatever the fresh database already holds.
    bool ok = db.exec(u"DELETE FROM 读者类型 WHERE 类型名称 = ?"_s, {Type}).ok();
    // Generous limits: the mix runs into the loan limit now and then, not all the time. Rent and
    // fines make the returns of the overdue loans move money.
    ok = ok && insert(db, u"读者类型"_s,
                      {{u"类型名称"_s, Type},
                       {u"书籍借出册数"_s, 6},
                       {u"书籍借出天数"_s, 30},
                       {u"书籍续借次数"_s, 3},
                       {u"书籍续借天数"_s, 10},
                       {u"书籍每日租金"_s, QVariant::fromValue(*Money::parse(u"0.10"_s))},
                       {u"书籍超期罚款"_s, QVariant::fromValue(*Money::parse(u"0.50"_s))},
                       {u"期刊借出册数"_s, 3},
                       {u"期刊借出天数"_s, 15},
                       {u"期刊续借次数"_s, 2},
                       {u"期刊续借天数"_s, 7},
                       {u"期刊每日租金"_s, QVariant::fromValue(*Money::parse(u"0.05"_s))},
                       {u"期刊超期罚款"_s, QVariant::fromValue(*Money::parse(u"0.20"_s))},
                       {u"无限制"_s, false}});
    // Starts both counters at 100 with the prefixes runningNumber strips. checkDatabase requires
    // each counter to stay at least 100.
    ok = ok &&
         db.exec(u"UPDATE system SET 书籍编号前缀 = 'TS', 书籍编号后缀 = '', 书籍编号宽度 = 8, 当前书籍编号 = 100, "
                 "读者编号前缀 = 'DZ', 读者编号后缀 = '', 读者编号宽度 = 6, 当前读者编号 = 100"_s)
             .ok();
    // Each reader's 身份证号 equals his number, and his balance comes from seedBalance; checkDatabase
    // rebuilds both from the same helpers.
    for (int i = 1; ok && i <= Readers; ++i) {
        ok = insert(db, u"读者资料"_s,
                    {{u"读者编号"_s, seedReader(i)},
                     {u"读者姓名"_s, u"读者%1"_s.arg(i)},
                     {u"读者性别"_s, u"女"_s},
                     {u"读者类型"_s, Type},
                     {u"读者状态"_s, u"正常"_s},
                     {u"有效日期"_s, Today.addYears(2)},
                     {u"身份证号"_s, seedReader(i)},
                     {u"充值余额"_s, QVariant::fromValue(seedBalance(i))}});
    }
    for (int i = 1; ok && i <= Books; ++i) {
        // The first ones have one copy out on an overdue loan.
        const int out = i <= OverdueLoans ? 1 : 0;
        // A book with a seeded loan starts with one copy fewer in the library, so total minus
        // remaining equals its open loans from the start.
        ok = insert(db, u"书籍资料"_s,
                    {{u"书籍编号"_s, seedBook(i)},
                     {u"书籍名称"_s, u"旧书%1"_s.arg(i)},
                     {u"索取号"_s, u"I247/%1"_s.arg(i)},
                     {u"价格"_s, QVariant::fromValue(Money::fromYuan(25))},
                     {u"馆藏总量"_s, 3},
                     {u"馆内剩余"_s, 3 - out},
                     {u"在馆状态"_s, u"在馆"_s},
                     {u"馆藏地"_s, u"本馆"_s},
                     {u"是否注销"_s, false}});
        if (ok && out) {
            // Book i was lent 50+i days before Today and was due 20+i days before: book 1 was lent
            // 51 days ago and is 21 days overdue. None is renewed, so every renewal counted later
            // comes from the journals.
            ok = insert(db, u"书籍借阅记录"_s,
                        {{u"读者编号"_s, seedReader(i)},
                         {u"书籍编号"_s, seedBook(i)},
                         {u"借阅日期"_s, Today.addDays(-50 - i)},
                         {u"应还日期"_s, Today.addDays(-20 - i)},
                         {u"借出操作员"_s, u"甲"_s},
                         {u"已经续借"_s, 0},
                         {u"是否归还"_s, OpenLoan}});
        }
    }
    // Periodicals start with no loans, so every periodical loan row in the end must come from a
    // journal.
    for (int i = 1; ok && i <= Periodicals; ++i) {
        ok = insert(db, u"期刊资料"_s,
                    {{u"期刊编号"_s, seedPeriodical(i)},
                     {u"期刊名称"_s, u"期刊%1"_s.arg(i)},
                     {u"价格"_s, QVariant::fromValue(Money::fromYuan(8))},
                     {u"馆藏总量"_s, 2},
                     {u"馆内剩余"_s, 2},
                     {u"在馆状态"_s, u"在馆"_s},
                     {u"馆藏地"_s, u"本馆"_s},
                     {u"是否注销"_s, false}});
    }
    for (int d = 1; ok && d <= desks; ++d) {
        // One operator per desk, S1 with pw1 and so on; soak passes the same pair to desk d on its
        // command line.
        ok = insert(db, u"sysuser"_s,
                    {{u"工作号码"_s, u"S%1"_s.arg(d)},
                     {u"name"_s, u"柜台%1"_s.arg(d)},
                     {u"PASSWORD"_s, db::hashPassword(u"pw%1"_s.arg(d))}});
    }
    return ok;
}

void tst_Soak::readJournal(const QString& path, int desk, int operations, Expected& e) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        e.violations << u"desk %1: no journal"_s.arg(desk);
        return;
    }
    int lines = 0;
    // Counters are only required to rise within one desk's journal. Other desks interleave, so
    // there is no order across desks.
    qint64 lastCounter = -1;
    qint64 lastReaderCounter = -1;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) {
            continue;
        }
        ++lines;
        // A line that is not a JSON object gives an empty object, whose empty result falls through
        // to the "neither committed nor refused" violation.
        const QJsonObject j = QJsonDocument::fromJson(line).object();
        const QString op = j.value(u"op"_s).toString();
        const QString result = j.value(u"result"_s).toString();
        const QString text = j.value(u"text"_s).toString();
        const QString where = u"desk %1 op %2 (%3)"_s.arg(desk).arg(j.value(u"seq"_s).toInt()).arg(op);
        ++e.operations;
        if (result == u"refused"_s) {
            if (text.trimmed().isEmpty()) {
                e.violations << where + u": refused without a message"_s;
            }
            // Numbers in a message make each refusal its own line; the report counts them by wording.
            static const QRegularExpression number(u"[A-Z]{2}\\d+"_s);
            QString key = op + u": "_s + QString(text).replace(number, u"…"_s);
            // A refusal flagged readerGone is kept apart in the report, because the reader it was
            // about had been renumbered at another desk.
            if (j.value(u"readerGone"_s).toBool()) {
                key += u" (the reader was renumbered at another desk meanwhile)"_s;
            }
            ++e.refusals[key];
            continue;
        }
        if (result != u"committed"_s) {
            e.violations << where + u": neither committed nor refused"_s;
            continue;
        }
        ++e.committed;
        const QJsonArray items = j.value(u"items"_s).toArray();
        int bookRows = 0, periodicalRows = 0;
        // Any item whose kind is not "book" counts as a periodical row.
        for (const QJsonValue& item : items) {
            (item.toObject().value(u"kind"_s).toString() == u"book"_s ? bookRows : periodicalRows) += 1;
        }
        // A missing or unreadable amount counts as zero.
        const Money amount = Money::parse(j.value(u"amount"_s).toString()).value_or(Money());
        if (op == u"lend"_s) {
            e.bookLoans += bookRows;
            e.periodicalLoans += periodicalRows;
        } else if (op == u"return"_s) {
            e.bookReturns += bookRows;
            e.periodicalReturns += periodicalRows;
            // A return journals its rent and overdue fine. Only an amount above zero is expected
            // to have written a ledger row, so a zero charge adds neither to the sum nor to the
            // row count.
            for (const QString& item : {u"租金"_s, u"超期罚款"_s}) {
                const Money m = *Money::parse(j.value(item == u"租金"_s ? u"rent"_s : u"fine"_s).toString());
                if (m > Money()) {
                    e.ledgerSum[item] += m;
                    ++e.ledgerRows[item];
                }
            }
        } else if (op == u"renew"_s) {
            e.bookRenewals += bookRows;
            e.periodicalRenewals += periodicalRows;
        } else if (op == u"recharge"_s) {
            e.ledgerSum[u"充值"_s] += amount;
            ++e.ledgerRows[u"充值"_s];
        } else if (op == u"refund"_s) {
            // Journals carry refunds as positive amounts; the expected sum subtracts them because
            // checkDatabase adds refund rows straight onto the balance, so they must be stored
            // negative.
            e.ledgerSum[u"退款"_s] -= amount;
            ++e.ledgerRows[u"退款"_s];
        } else if (op == u"fine"_s) {
            // A fine taken from the deposit is expected as a negative ledger amount, mirroring
            // checkDatabase, where only those fine rows change the balance.
            e.ledgerSum[u"罚款"_s] += j.value(u"fromDeposit"_s).toBool() ? -amount : amount;
            ++e.ledgerRows[u"罚款"_s];
        } else if (op == u"addBook"_s || op == u"catalogue"_s) {
            const QJsonArray numbers = j.value(u"numbers"_s).toArray();
            if (numbers.isEmpty()) {
                e.violations << where + u": saved without numbers"_s;
            }
            for (const QJsonValue& n : numbers) {
                ++e.books[n.toString()];
                e.lastBookRunning = std::max(e.lastBookRunning, runningNumber(n.toString(), u"TS"_s));
            }
            if (op == u"addBook"_s) {
                const qint64 counter = j.value(u"counter"_s).toInteger();
                if (counter < lastCounter) {
                    e.violations << where + u": book counter went back from %1 to %2"_s.arg(lastCounter).arg(counter);
                }
                lastCounter = counter;
            }
        } else if (op == u"renumberBook"_s) {
            // The old number leaves and the new one arrives. A number later renumbered again just
            // nets to 0.
            --e.books[j.value(u"from"_s).toString()];
            ++e.books[j.value(u"to"_s).toString()];
        } else if (op == u"addReader"_s) {
            const QString number = j.value(u"number"_s).toString();
            ++e.readers[number];
            e.lastReaderRunning = std::max(e.lastReaderRunning, runningNumber(number, u"DZ"_s));
            e.startBalance[j.value(u"idCard"_s).toString()] = *Money::parse(j.value(u"balance"_s).toString());
            // The number each add proposed came from the counter as it stood: never lower than before.
            const qint64 counter = j.value(u"counter"_s).toInteger();
            if (counter < lastReaderCounter) {
                e.violations << where +
                                    u": reader counter went back from %1 to %2"_s.arg(lastReaderCounter).arg(counter);
            }
            lastReaderCounter = counter;
        } else if (op == u"renumberReader"_s) {
            --e.readers[j.value(u"from"_s).toString()];
            ++e.readers[j.value(u"to"_s).toString()];
        }
    }
    // A desk that crashed or stopped early writes fewer lines than the operations it was given.
    if (lines != operations) {
        e.violations << u"desk %1: %2 journal lines for %3 operations"_s.arg(desk).arg(lines).arg(operations);
    }
}

void tst_Soak::checkDatabase(db::Database& db, Expected& e) {
    QStringList& v = e.violations;

    // Copies: never below zero or above the holding, and every copy out is an open loan.
    for (const auto& [items, loans, number] : {std::tuple{u"书籍资料"_s, u"书籍借阅记录"_s, u"书籍编号"_s},
                                               std::tuple{u"期刊资料"_s, u"期刊借阅记录"_s, u"期刊编号"_s}}) {
        // For each item, the correlated subquery counts its open loans. Seeded book B001 holds 3,
        // has 2 left and one open loan, which balances.
        db::Query q(db,
                    u"SELECT i.%1, i.馆藏总量, i.馆内剩余, (SELECT COUNT(*) FROM %2 l WHERE l.%1 = i.%1 AND "
                    "l.是否归还 = ?) AS 未还 FROM %3 i"_s.arg(number, loans, items),
                    {OpenLoan});
        if (!q.exec()) {
            v << q.error().description;
            continue;
        }
        while (q.next()) {
            const qint64 total = q.integer(u"馆藏总量"_s), left = q.integer(u"馆内剩余"_s), out = q.integer(u"未还"_s);
            if (left < 0 || left > total || total - left != out) {
                v << u"%1 %2: 馆藏总量 %3, 馆内剩余 %4, open loans %5"_s.arg(items, q.text(number))
                         .arg(total)
                         .arg(left)
                         .arg(out);
            }
        }
        // Open loans of numbers no item carries any more.
        const QStringList stray = column(
            db,
            u"SELECT %1 FROM %2 l WHERE 是否归还 = '%3' AND NOT EXISTS (SELECT 1 FROM %4 i WHERE i.%1 = l.%1)"_s.arg(
                number, loans, OpenLoan, items));
        for (const QString& s : stray) {
            v << u"open loan of %1 without its item"_s.arg(s);
        }
    }

    // Every number once, and the numbers are the ones the journals account for.
    const auto sameNumbers = [&](const QString& what, const QString& sql, Tally expected) {
        const QStringList numbers = column(db, sql);
        Tally actual;
        for (const QString& n : numbers) {
            if (++actual[n] == 2) {
                v << u"%1 %2 handed out twice"_s.arg(what, n);
            }
        }
        for (const auto& [n, count] : expected) {
            if (count != actual[n] && !(count == 0 && actual[n] == 0)) {
                v << u"%1 %2: journals account for %3, the table holds %4"_s.arg(what, n).arg(count).arg(actual[n]);
            }
        }
        for (const auto& [n, count] : actual) {
            if (expected.find(n) == expected.end()) {
                v << u"%1 %2 in the table, in no journal"_s.arg(what, n);
            }
        }
    };
    // Seeds are added here because the journals record only desk work; this runs after every
    // journal has been read.
    for (int i = 1; i <= Books; ++i) {
        ++e.books[seedBook(i)];
    }
    for (int i = 1; i <= Readers; ++i) {
        ++e.readers[seedReader(i)];
        // Keyed by the seed number, which seed also used as the 身份证号.
        e.startBalance[seedReader(i)] = seedBalance(i);
    }
    Tally periodicals;
    for (int i = 1; i <= Periodicals; ++i) {
        ++periodicals[seedPeriodical(i)];
    }
    sameNumbers(u"book"_s, u"SELECT 书籍编号 FROM 书籍资料"_s, e.books);
    sameNumbers(u"reader"_s, u"SELECT 读者编号 FROM 读者资料"_s, e.readers);
    sameNumbers(u"periodical"_s, u"SELECT 期刊编号 FROM 期刊资料"_s, periodicals);

    // The counters stand past every number they handed out.
    const qint64 bookCounter = db.scalar(u"SELECT 当前书籍编号 FROM system"_s).value().toLongLong();
    const qint64 readerCounter = db.scalar(u"SELECT 当前读者编号 FROM system"_s).value().toLongLong();
    // Each counter must stand strictly past the last number handed out: if the highest book was
    // TS…105, the counter must be at least 106.
    if (bookCounter <= e.lastBookRunning || bookCounter < 100) {
        v << u"book counter %1, last number handed out %2"_s.arg(bookCounter).arg(e.lastBookRunning);
    }
    if (readerCounter <= e.lastReaderRunning || readerCounter < 100) {
        v << u"reader counter %1, last number handed out %2"_s.arg(readerCounter).arg(e.lastReaderRunning);
    }

    // Loans: every saved lend wrote its rows, every return closed one, every renewal counted once.
    const auto count = [&](const QString& sql, const QVariantList& params = {}) {
        return db.scalar(sql, params).value().toLongLong();
    };
    const auto compare = [&](const QString& what, qint64 actual, qint64 expected) {
        if (actual != expected) {
            v << u"%1: %2 in the database, %3 in the journals"_s.arg(what).arg(actual).arg(expected);
        }
    };
    // The seeded overdue loans are rows no journal wrote, so they are added to the journal count.
    compare(u"book loans"_s, count(u"SELECT COUNT(*) FROM 书籍借阅记录"_s), OverdueLoans + e.bookLoans);
    compare(u"periodical loans"_s, count(u"SELECT COUNT(*) FROM 期刊借阅记录"_s), e.periodicalLoans);
    // Seeded loans all start open, so every closed row must come from a committed return.
    compare(u"book returns"_s, count(u"SELECT COUNT(*) FROM 书籍借阅记录 WHERE 是否归还 = ?"_s, {ClosedLoan}),
            e.bookReturns);
    compare(u"periodical returns"_s, count(u"SELECT COUNT(*) FROM 期刊借阅记录 WHERE 是否归还 = ?"_s, {ClosedLoan}),
            e.periodicalReturns);
    // COALESCE makes an empty loan table count as 0 renewals instead of NULL.
    compare(u"book renewals"_s, count(u"SELECT COALESCE(SUM(已经续借), 0) FROM 书籍借阅记录"_s), e.bookRenewals);
    compare(u"periodical renewals"_s, count(u"SELECT COALESCE(SUM(已经续借), 0) FROM 期刊借阅记录"_s),
            e.periodicalRenewals);

    // The ledger: rows and sums per kind as the journals booked them; each reader's balance is his
    // start plus what the ledger moved on his deposit.
    std::map<QString, Money> sums;
    std::map<QString, int> rows;
    std::map<QString, Money> moved; // by reader number
    // One pass over the whole ledger builds sums and rows per kind, plus the balance change per
    // reader number.
    db::Query ledger(db, u"SELECT 读者编号, 项目, 金额, 备注 FROM 费用明细"_s);
    if (!ledger.exec()) {
        v << ledger.error().description;
    }
    while (ledger.next()) {
        QString item = ledger.text(u"项目"_s);
        const Money amount = ledger.money(u"金额"_s);
        const QString reader = ledger.text(u"读者编号"_s);
        // Lost and damaged fines are folded into 罚款 to match the journals' single fine operation.
        // Only the deposit-marked ones change the balance.
        if (item == u"丢失罚款"_s || item == u"损坏罚款"_s) {
            item = u"罚款"_s;
            if (ledger.text(u"备注"_s).endsWith(FromDepositMark)) {
                moved[reader] += amount;
            }
        } else if (item == u"充值"_s || item == u"退款"_s) {
            moved[reader] += amount;
        } else if (item == u"租金"_s || item == u"超期罚款"_s) {
            // Rent and overdue fines come off the deposit, so they are stored positive and
            // subtracted here.
            moved[reader] -= amount;
        } else {
            // An unknown kind is still added to sums and rows below, though none of the five kinds
            // compared next will show it.
            v << u"ledger row of an unknown kind: %1"_s.arg(item);
        }
        sums[item] += amount;
        ++rows[item];
    }
    for (const QString& item : {u"充值"_s, u"退款"_s, u"罚款"_s, u"租金"_s, u"超期罚款"_s}) {
        compare(u"ledger rows %1"_s.arg(item), rows[item], e.ledgerRows[item]);
        if (sums[item] != e.ledgerSum[item]) {
            v << u"ledger sum %1: %2 in the database, %3 in the journals"_s.arg(item, sums[item].toSqlText(),
                                                                                e.ledgerSum[item].toSqlText());
        }
    }
    // Each reader's current balance must equal his start plus what the ledger moved under his
    // current number.
    db::Query readers(db, u"SELECT 读者编号, 身份证号, 充值余额 FROM 读者资料"_s);
    if (!readers.exec()) {
        v << readers.error().description;
    }
    QSet<QString> readerNumbers;
    while (readers.next()) {
        const QString number = readers.text(u"读者编号"_s);
        const QString who = readers.text(u"身份证号"_s);
        readerNumbers.insert(number);
        // The start is found by 身份证号; a reader whose card no seed or addReader journal gave is
        // reported and skipped.
        const auto start = e.startBalance.find(who);
        if (start == e.startBalance.end()) {
            v << u"reader %1 (%2) was made by no desk"_s.arg(number, who);
            continue;
        }
        // moved is keyed by the current reader number, so ledger rows must follow a renumbered
        // reader. Reader R001 starting at 25 with a 10 recharge and 0.30 rent must hold 34.70.
        const Money expected = start->second + moved[number];
        const Money actual = readers.money(u"充值余额"_s);
        if (actual != expected) {
            v << u"reader %1: balance %2, start %3 and ledger say %4"_s.arg(
                number, actual.toSqlText(), start->second.toSqlText(), expected.toSqlText());
        }
    }
    // Loans follow their reader when he is renumbered.
    for (const QString& loans : {u"书籍借阅记录"_s, u"期刊借阅记录"_s}) {
        // Loan rows must carry a reader number that still exists, so renumbering has to carry the
        // loans along.
        for (const QString& n : column(db, u"SELECT DISTINCT 读者编号 FROM %1"_s.arg(loans))) {
            if (!readerNumbers.contains(n)) {
                v << u"%1 of %2, who is no reader"_s.arg(loans, n);
            }
        }
    }
    // Ledger rows left under a number no reader carries any more are reported. Their amounts were
    // never checked against a balance above.
    for (const auto& [number, amount] : moved) {
        if (!readerNumbers.contains(number)) {
            v << u"ledger rows of %1, who is no reader"_s.arg(number);
        }
    }
}

void tst_Soak::soak() {
    // Both read from the environment, so a long run needs no rebuild.
    const int desks = envInt("LENDORA_SOAK_DESKS", 4);
    const int operations = envInt("LENDORA_SOAK_OPS", 200);
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QVERIFY(seed(t, desks));

    const db::ConnectionConfig& c = t.config();
    QStringList connection;
    // Desks reach the same database the test seeded: the SQLite file path, or the server and the
    // schema made for this test.
    if (c.engine == db::Engine::Sqlite) {
        connection << u"--file"_s << c.filePath;
    } else {
        connection << u"--host"_s << c.host << u"--port"_s << QString::number(c.port) << u"--database"_s
                   << c.databaseName << u"--user"_s << c.user << u"--schema"_s << c.schema;
    }
    std::vector<std::unique_ptr<QProcess>> workers;
    QElapsedTimer clock;
    clock.start();
    for (int d = 1; d <= desks; ++d) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The desk executable's path is fixed when the test is built.
        p->setProgram(QStringLiteral(SOAK_DESK_PATH));
        // Each desk gets its own fixed seed, 1000+d, so a run's mix can be repeated. Each writes
        // its journal into the test's temporary folder.
        p->setArguments(QStringList{u"--desk"_s, QString::number(d), u"--ops"_s, QString::number(operations),
                                    u"--seed"_s, QString::number(1000 + d), u"--journal"_s,
                                    t.folder() + u"/desk%1.jsonl"_s.arg(d), u"--today"_s, Today.toString(Qt::ISODate),
                                    u"--operator"_s, u"S%1"_s.arg(d), u"--password"_s, u"pw%1"_s.arg(d)} +
                        connection);
        p->start();
        QVERIFY2(p->waitForStarted(30000), qPrintable(p->errorString()));
        workers.push_back(std::move(p));
    }
    // Bounded: a desk that hangs (a lock never let go) fails the run instead of stalling it.
    const qint64 deadlineMs = 120000 + qint64(operations) * desks * 200;
    Expected e;
    for (size_t i = 0; i < workers.size(); ++i) {
        QProcess& p = *workers[i];
        // Each wait gets at least one second even past the deadline, so a desk that already
        // finished is still collected.
        const qint64 left = std::max<qint64>(1000, deadlineMs - clock.elapsed());
        if (!p.waitForFinished(int(std::min<qint64>(left, INT_MAX)))) {
            // A desk that hangs is killed and given five seconds to go, so its lock cannot outlive
            // the test.
            p.kill();
            p.waitForFinished(5000);
            e.violations << u"desk %1 did not finish in time"_s.arg(i + 1);
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            e.violations
                << u"desk %1 ended with status %2, code %3"_s.arg(i + 1).arg(int(p.exitStatus())).arg(p.exitCode());
        }
    }
    // Measured up to the last desk's end, before the journals are read, so the rate covers only
    // the desks' work.
    const double seconds = double(clock.elapsed()) / 1000.0;
    // Journals are read even for desks that failed, so their lines still count and a short journal
    // is reported too.
    for (int d = 1; d <= desks; ++d) {
        readJournal(t.folder() + u"/desk%1.jsonl"_s.arg(d), d, operations, e);
    }
    checkDatabase(t.db(), e);

    // One report line per refusal wording with its count, logged whether or not the run passes.
    QString refusals;
    for (const auto& [text, times] : e.refusals) {
        refusals += u"\n    %1 × %2"_s.arg(times, 4).arg(text);
    }
    qInfo().noquote() << u"soak %1: %2 operations on %3 desks in %4 s, %5 ops/s; %6 committed, %7 refused; "
                         "%8 violations; refusals:%9"_s.arg(test::engineName())
                             .arg(e.operations)
                             .arg(desks)
                             .arg(seconds, 0, 'f', 1)
                             .arg(double(e.operations) / std::max(seconds, 0.001), 0, 'f', 1)
                             .arg(e.committed)
                             .arg(e.operations - e.committed)
                             .arg(e.violations.size())
                             .arg(refusals);
    // Only the first 40 violations go into the failure message; the full count is in the log line
    // above.
    QVERIFY2(e.violations.isEmpty(), qPrintable(e.violations.mid(0, 40).join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_Soak)
#include "tst_soak.moc"
