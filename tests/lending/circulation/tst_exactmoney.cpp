#include "circulationfixture.h"
#include "lending/circulation/returndesk.h"
#include "lending/readers/accountservice.h"
#include "lending/readers/readerservice.h"

#include <QRandomGenerator>

#include <algorithm>
#include <map>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::readers::AccountOperation;
using lendora::readers::AccountRequest;
using lendora::readers::AccountService;
using lendora::readers::ReaderService;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {

// The model keeps amounts as whole ten-thousandths and reads decimal texts itself, so a fault in
// Money's own parsing or arithmetic cannot hide behind it.
qint64 unitsOf(const QString& text) {
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    fraction = QString(fraction + QStringLiteral("0000")).left(4);
    const qint64 units = whole.toLongLong() * 10000 + fraction.toLongLong();
    return negative ? -units : units;
}

QString textOf(qint64 units) {
    const qint64 magnitude = units < 0 ? -units : units;
    return QStringLiteral("%1%2.%3")
        .arg(units < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 10000)
        .arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
}

// Whole cents, half away from zero: what the desk charges for a rate times days.
qint64 toCents(qint64 units) {
    const qint64 step = 100;
    const qint64 q = units / step;
    const qint64 r = units % step;
    return (q + (r >= step / 2 ? 1 : 0)) * step;
}

enum class Op {
    Recharge,    // 读者充值
    Refund,      // 读者退款
    CashFine,    // 罚款操作, paid in cash
    DepositFine, // 罚款操作, 从押金里面扣
    Return,      // a return `days` after the loan: rent, perhaps an overdue fine
    SetBalance,  // 读者管理: the balance box edited to `amount`
};

struct Step {
    Op op = Op::Recharge;
    QString amount; // decimal text; for Return the days out
};

// What one reader's money must come to.
struct Account {
    qint64 balance = 0;
    qint64 ledger = 0;   // sum of 费用明细.金额
    qint64 deposits = 0; // sum of 读者充值.充押金额
    int ledgerRows = 0;
};

constexpr int kLoanDays = 30;
const char* const kRentRate = "0.0125"; // per day: rents that end in half cents
const char* const kFineRate = "0.35";   // per overdue day

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

// Amounts stay exact through every way the desk moves money, on both engines: each step is
// replayed against a model in whole ten-thousandths, and the balances, the ledger and the recharge
// log must equal it to the last unit, as stored and not only as shown.
class tst_ExactMoney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_db.reset(); }

    void subYuanSequences_data();
    void subYuanSequences();
    void seededRandomSequence();
    void balanceLeftDriftedByAnotherProgram();

private:
    Database& db() { return m_db->db(); }
    // Runs a step for `reader` as the windows do and moves the model; false when the database and the
    // model parted.
    bool apply(const QString& reader, const Step& step, Account& model);
    bool matches(const QString& reader, const Account& model);

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
};

void tst_ExactMoney::init() {
    TestDatabase::Options options;
    options.seed = false;
    m_db = std::make_unique<TestDatabase>(options);
    LENDORA_VERIFY_DB(*m_db);
    QVERIFY(addType(db(), u8("学生"),
                    {{u8("书籍借出天数"), kLoanDays},
                     {u8("书籍每日租金"), money(kRentRate)},
                     {u8("书籍超期罚款"), money(kFineRate)}}));
}

bool tst_ExactMoney::apply(const QString& reader, const Step& step, Account& model) {
    const QString item = u8("B-") + reader;
    if (step.op == Op::Return) {
        const int days = step.amount.toInt();
        const QDate lent = m_clock.today().addDays(-days);
        if (!addLoan(db(), ItemKind::Book, reader, item, lent, lent.addDays(kLoanDays))) {
            return false;
        }
        CirculationService service(db(), m_clock, u8("管理员"), false);
        ReturnDesk desk(service, ReturnDesk::Mode::Return);
        if (!desk.lookupReader(reader).isOk() || !desk.addItem(item, ItemKind::Book).isOk()) {
            qWarning() << "return of" << item << "not listed";
            return false;
        }
        const Outcome saved = desk.save();
        if (!CirculationService::isSaved(saved)) {
            qWarning() << "return refused:" << saved.text;
            return false;
        }
        const qint64 rent = toCents(unitsOf(QString::fromLatin1(kRentRate)) * std::min(days, kLoanDays));
        const qint64 fine = toCents(unitsOf(QString::fromLatin1(kFineRate)) * std::max(0, days - kLoanDays));
        model.balance -= rent + fine;
        model.ledger += rent + fine;
        model.ledgerRows += (rent > 0 ? 1 : 0) + (fine > 0 ? 1 : 0);
        return true;
    }

    const qint64 amount = unitsOf(step.amount);
    ReaderService readers(db(), m_clock, 5);
    auto loaded = readers.load(reader);
    if (!loaded || !loaded.value()) {
        qWarning() << "reader" << reader << "not loaded";
        return false;
    }
    const lendora::readers::StoredReader& shown = *loaded.value();
    if (step.op == Op::SetBalance) {
        lendora::readers::ReaderRecord record = shown.record;
        record.balance = step.amount;
        const lendora::readers::Outcome out = readers.edit(reader, record, std::nullopt, shown.balance);
        if (!out.saved) {
            qWarning() << "balance edit refused:" << out.text;
            return false;
        }
        model.balance = amount;
        return true;
    }

    AccountRequest request;
    request.number = reader;
    request.name = shown.record.name;
    request.type = shown.record.type;
    request.amount = step.amount;
    request.shownBalance = shown.balance;
    AccountOperation operation = AccountOperation::Recharge;
    switch (step.op) {
    case Op::Recharge:
        break;
    case Op::Refund:
        operation = AccountOperation::Refund;
        break;
    case Op::CashFine:
    case Op::DepositFine:
        operation = AccountOperation::Fine;
        request.reason = AccountService::reasonDamaged();
        request.fromDeposit = step.op == Op::DepositFine;
        break;
    case Op::Return:
    case Op::SetBalance:
        break;
    }
    const lendora::readers::Outcome out = AccountService(db(), m_clock, u8("管理员")).book(operation, request);
    if (step.op == Op::DepositFine && model.balance < amount) {
        if (out.saved || out.text != u8("押金余额不够,无法扣除！")) {
            qWarning() << "a fine beyond the deposit came to" << out.saved << out.text;
            return false;
        }
        return true;
    }
    if (!out.saved) {
        qWarning() << "refused:" << out.text << "balance" << textOf(model.balance) << "amount" << step.amount;
        return false;
    }
    qint64 booked = amount;
    if (step.op == Op::Refund || step.op == Op::DepositFine) {
        booked = -amount;
    }
    if (step.op != Op::CashFine) {
        model.balance += booked;
    }
    model.ledger += booked;
    model.deposits += booked;
    ++model.ledgerRows;
    return true;
}

bool tst_ExactMoney::matches(const QString& reader, const Account& model) {
    const lendora::db::Dialect& d = db().dialect();
    lendora::db::Query q(
        db(),
        u8("SELECT r.充值余额 AS stored, %1 AS balance, "
           "(SELECT SUM(%2) FROM 费用明细 WHERE 读者编号 = r.读者编号) AS ledger, "
           "(SELECT COUNT(*) FROM 费用明细 WHERE 读者编号 = r.读者编号) AS ledgerrows, "
           "(SELECT SUM(%3) FROM 读者充值 WHERE 读者编号 = r.读者编号) AS deposits "
           "FROM 读者资料 r WHERE r.读者编号 = ?")
            .arg(d.moneyUnits(u8("r.充值余额")), d.moneyUnits(u8("金额")), d.moneyUnits(u8("充押金额"))),
        {reader});
    if (!q.exec() || !q.next()) {
        qWarning() << "no row for" << reader;
        return false;
    }
    const qint64 units = q.value(u8("balance")).toLongLong();
    const qint64 ledger = q.value(u8("ledger")).toLongLong();
    const qint64 deposits = q.value(u8("deposits")).toLongLong();
    const int rows = q.value(u8("ledgerrows")).toInt();
    // As stored: the double nearest to the exact amount, which is what any reader of the column gets.
    const double stored = q.value(u8("stored")).toDouble();
    const double exact = static_cast<double>(model.balance) / 10000.0;
    if (units != model.balance || stored != exact || ledger != model.ledger || deposits != model.deposits ||
        rows != model.ledgerRows) {
        qWarning().noquote() << reader << "balance" << textOf(units) << "stored" << QString::number(stored, 'g', 17)
                             << "ledger" << textOf(ledger) << "deposits" << textOf(deposits) << "rows" << rows
                             << "| model" << textOf(model.balance) << textOf(model.ledger) << textOf(model.deposits)
                             << model.ledgerRows;
        return false;
    }
    // Row by row, as the lists show them, the ledger adds up too.
    lendora::db::Query rowsQuery(db(), u8("SELECT 金额 FROM 费用明细 WHERE 读者编号 = ?"), {reader});
    if (!rowsQuery.exec()) {
        return false;
    }
    Money sum;
    while (rowsQuery.next()) {
        sum += rowsQuery.money(u8("金额"));
    }
    return sum.units() == model.ledger && balance(db(), reader).units() == model.balance;
}

void tst_ExactMoney::subYuanSequences_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<Step>>("steps");
    using O = Op;
    // clang-format off
    QTest::newRow("0.70 less 0.40, then 0.30 from the deposit")
        << u8("0.70") << QList<Step>{{O::Refund, u8("0.40")}, {O::DepositFine, u8("0.30")}};
    QTest::newRow("tenths recharged, the sum taken as a fine")
        << u8("0") << QList<Step>{{O::Recharge, u8("0.10")}, {O::Recharge, u8("0.20")}, {O::DepositFine, u8("0.30")}};
    QTest::newRow("a deposit fine one unit over the balance")
        << u8("0.30") << QList<Step>{{O::Recharge, u8("0.0001")}, {O::DepositFine, u8("0.3002")}};
    QTest::newRow("balance edited after drifting steps")
        << u8("0.70") << QList<Step>{{O::Refund, u8("0.40")}, {O::SetBalance, u8("1.10")}, {O::Refund, u8("0.10")},
                                     {O::SetBalance, u8("0.30")}, {O::DepositFine, u8("0.30")}};
    QTest::newRow("rent of half cents, then a deposit fine of the rest")
        << u8("1.00") << QList<Step>{{O::Return, u8("7")}, {O::Return, u8("9")}, {O::DepositFine, u8("0.80")}};
    QTest::newRow("overdue return below zero, recharged back to nothing")
        << u8("0.05") << QList<Step>{{O::Return, u8("33")}, {O::Recharge, u8("1.375")}, {O::DepositFine, u8("0.05")}};
    QTest::newRow("cash fines leave the balance")
        << u8("0.30") << QList<Step>{{O::CashFine, u8("0.10")}, {O::CashFine, u8("0.20")}, {O::DepositFine, u8("0.30")}};
    QTest::newRow("negative recharge and refund")
        << u8("0.01") << QList<Step>{{O::Recharge, u8("-0.11")}, {O::Refund, u8("-0.33")}, {O::DepositFine, u8("0.23")}};
    QTest::newRow("large balance, smallest unit")
        << u8("99999999.9999") << QList<Step>{{O::Recharge, u8("0.0001")}, {O::Refund, u8("0.0003")},
                                                 {O::DepositFine, u8("99999999.9997")}};
    // clang-format on
}

void tst_ExactMoney::subYuanSequences() {
    QFETCH(QString, start);
    QFETCH(QList<Step>, steps);
    QVERIFY(addReader(db(), u8("R1"), u8("学生"), {{u8("充值余额"), QVariant::fromValue(*Money::parse(start))}}));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B-R1"), 1000, 1000));
    Account model;
    model.balance = unitsOf(start);
    for (int i = 0; i < steps.size(); ++i) {
        QVERIFY2(apply(u8("R1"), steps.at(i), model), qPrintable(u8("step %1").arg(i + 1)));
        QVERIFY2(matches(u8("R1"), model), qPrintable(u8("after step %1").arg(i + 1)));
    }
}

// A few thousand steps over a handful of readers, amounts of a few cents to a few yuan with some
// four-decimal ones; a fixed seed so a failure replays.
void tst_ExactMoney::seededRandomSequence() {
    const QStringList readers{u8("R1"), u8("R2"), u8("R3"), u8("R4"), u8("R5")};
    std::map<QString, Account> model;
    for (const QString& reader : readers) {
        QVERIFY(addReader(db(), reader, u8("学生"), {{u8("充值余额"), money("0")}}));
        QVERIFY(addItem(db(), ItemKind::Book, u8("B-") + reader, 100000, 100000));
        model[reader] = Account{};
    }
    QRandomGenerator random(20261213);
    const auto amount = [&] {
        const qint64 cents = random.bounded(1, 500);
        // One in five carries four decimals: the smallest units must not get lost either.
        const qint64 units = cents * 100 + (random.bounded(5) == 0 ? random.bounded(1, 100) : 0);
        return textOf(units);
    };
    constexpr int kSteps = 2500;
    int refusedFines = 0;
    for (int i = 0; i < kSteps; ++i) {
        const QString& reader = readers.at(random.bounded(int(readers.size())));
        Account& account = model[reader];
        Step step;
        switch (random.bounded(12)) {
        case 0:
        case 1:
        case 2:
            step = {Op::Recharge, amount()};
            break;
        case 3:
        case 4:
            step = {Op::Refund, amount()};
            break;
        case 5:
            step = {Op::CashFine, amount()};
            break;
        case 6:
        case 7:
        case 8:
            // Often exactly the balance: the case a drifting balance refuses.
            step = {Op::DepositFine,
                    random.bounded(2) == 0 && account.balance > 0 ? textOf(account.balance) : amount()};
            refusedFines += account.balance < unitsOf(step.amount) ? 1 : 0;
            break;
        case 9:
        case 10:
            step = {Op::Return, QString::number(random.bounded(1, 60))};
            break;
        default:
            step = {Op::SetBalance, amount()};
            break;
        }
        QVERIFY2(apply(reader, step, account), qPrintable(u8("step %1 for %2").arg(i + 1).arg(reader)));
    }
    for (const QString& reader : readers) {
        QVERIFY2(matches(reader, model[reader]), qPrintable(reader));
    }
    // The walk must have met both outcomes of a deposit fine to say anything about them.
    QVERIFY(refusedFines > 0);
    QVERIFY(std::any_of(model.cbegin(), model.cend(), [](const auto& entry) { return entry.second.ledgerRows > 0; }));
}

// A balance another program wrote as a drifted double after this file was made exact (or before
// the next login made it so): it still counts as its four decimals, for a deposit fine of exactly
// that much and for an edit of the balance in 读者管理.
void tst_ExactMoney::balanceLeftDriftedByAnotherProgram() {
    QVERIFY(addReader(db(), u8("R1"), u8("学生")));
    QVERIFY(addReader(db(), u8("R2"), u8("学生")));
    const double drifted = 0.7 - 0.4;
    QVERIFY(db().exec(u8("UPDATE 读者资料 SET 充值余额 = ?"), {drifted}).ok());
    Account fined;
    fined.balance = unitsOf(u8("0.30"));
    QVERIFY(apply(u8("R1"), {Op::DepositFine, u8("0.30")}, fined));
    QVERIFY(matches(u8("R1"), fined));
    Account edited;
    QVERIFY(apply(u8("R2"), {Op::SetBalance, u8("0.31")}, edited));
    QVERIFY(matches(u8("R2"), edited));
}

QTEST_GUILESS_MAIN(tst_ExactMoney)
#include "tst_exactmoney.moc"
