// One desk of the soak: opens the library database named on the command line, logs in as its own
// operator and runs a fixed number of random operations through the services the windows use. Every
// operation writes one JSON line to the journal: what was asked, whether it was saved, the notice.
//
//   soak_desk --desk N --ops N --seed S --journal FILE --today yyyy-MM-dd --operator ID --password PW
//             (--file PATH | --host H --port P --database D --user U --schema S)

#include "cataloguing/desk/autoentry.h"
#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/marc/tmarc.h"
#include "db/database.h"
#include "db/operators.h"
#include "lending/catalogue/itemservice.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"
#include "lending/readers/accountservice.h"
#include "lending/readers/readerservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <random>

using namespace lendora;
using namespace Qt::StringLiterals;
namespace circ = lendora::circulation;
namespace rd = lendora::readers;
namespace cat = lendora::catalogue;

namespace {

// Every desk of one run works on the same day, so a loan lent at one desk is never returned
// "before" it was lent at another; the overdue loans the driver seeds give the rent and the fines.
class FixedClock final : public Clock {
public:
    // now() returns the same moment, 10:00 on the given day, for the whole run.
    explicit FixedClock(QDate day)
        : m_now(day, QTime(10, 0)) {}
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

// Runs one desk's random operations through the window services. All services share m_db, except
// cataloguing, whose data module owns the second connection. m_seq is the current operation's
// index and tags the names, remarks and journal entries. The pools of numbers are re-read every 20
// operations.
class SoakDesk {
public:
    SoakDesk(db::Database& db, std::unique_ptr<db::Database> catalogueConnection, const Clock& clock,
             const QString& operatorName, int desk, quint32 seed, QFile& journal)
        : m_db(db)
        , m_clock(clock)
        , m_operator(operatorName)
        , m_desk(desk)
        , m_random(seed)
        , m_journal(journal)
        , m_circulation(db, clock, operatorName, false)
        , m_accounts(db, clock, operatorName)
        , m_readers(db, clock, 3)
        , m_books(db, clock, cat::bookKind())
        , m_dm(std::move(catalogueConnection))
        , m_catalix(m_dm, clock) {}

    bool run(int operations);

private:
    // The order must match names[] in run(), which is indexed by these values.
    enum Op {
        Lend,
        Return,
        Renew,
        Recharge,
        Refund,
        Fine,
        AddBook,
        RenumberBook,
        AddReader,
        RenumberReader,
        Catalogue,
    };

    QJsonObject lend();
    QJsonObject giveBack(circ::ReturnDesk::Mode mode);
    QJsonObject money(rd::AccountOperation operation);
    QJsonObject addBook();
    QJsonObject renumberBook();
    QJsonObject addReader();
    QJsonObject renumberReader();
    QJsonObject catalogue();

    void refreshPool();
    // The operator between reading a record and pressing 确定: long enough for another desk to
    // change the same row meanwhile.
    void think() { QThread::msleep(static_cast<unsigned long>(below(12))); }
    // A save that failed although the database is up: whether the reader shown was renumbered or
    // removed at another desk meanwhile.
    void noteWhyFailed(QJsonObject& result, const QString& reader) {
        // Only circulation's save-failed text triggers the check. readerGone is true only when the
        // load succeeds and finds no such reader, and a failed load gives false.
        if (result.value(u"text"_s).toString() == circ::CirculationService::saveFailedText()) {
            auto found = m_readers.load(reader);
            result.insert(u"readerGone"_s, found.ok() && !found.value());
        }
    }
    // Draws uniformly from 0 to n-1, for example 0..11 for below(12), so n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    const QString& pick(const QStringList& list) { return list.at(below(int(list.size()))); }
    // Gives "1.50" to "40.50".
    QString amount() { return QString::number(below(40) + 1) + u".50"_s; }
    // One draw in five is a periodical.
    circ::ItemKind someKind() { return below(5) == 0 ? circ::ItemKind::Periodical : circ::ItemKind::Book; }
    const QStringList& pool(circ::ItemKind kind) const {
        return kind == circ::ItemKind::Book ? m_bookPool : m_periodicalPool;
    }

    db::Database& m_db;
    const Clock& m_clock;
    QString m_operator;
    int m_desk;
    std::mt19937 m_random;
    QFile& m_journal;
    circ::CirculationService m_circulation;
    rd::AccountService m_accounts;
    rd::ReaderService m_readers;
    cat::ItemService m_books;
    // Declared before m_catalix, which is built on it, so it is constructed first.
    catalix::desk::TBasicDm m_dm;
    catalix::desk::AutoEntryService m_catalix;
    QStringList m_readerPool;
    QStringList m_bookPool;
    QStringList m_periodicalPool;
    int m_seq = 0;
};

// Every journal entry carries a result and the text the service gave.
QJsonObject refused(const QString& text) {
    return {{u"result"_s, u"refused"_s}, {u"text"_s, text}};
}

QJsonObject committed(const QString& text) {
    return {{u"result"_s, u"committed"_s}, {u"text"_s, text}};
}

QString kindText(circ::ItemKind kind) {
    return kind == circ::ItemKind::Book ? u"book"_s : u"periodical"_s;
}

// The pool is what a desk's operator would find in the lists: read once in a while, so desks work
// on numbers that another desk may just have changed.
void SoakDesk::refreshPool() {
    // A query that fails leaves that pool empty until the next refresh.
    const auto column = [this](const QString& sql) {
        QStringList values;
        db::Query q(m_db, sql);
        if (q.exec()) {
            while (q.next()) {
                values << q.value(0).toString();
            }
        }
        return values;
    };
    m_readerPool = column(u"SELECT 读者编号 FROM 读者资料"_s);
    m_bookPool = column(u"SELECT 书籍编号 FROM 书籍资料"_s);
    m_periodicalPool = column(u"SELECT 期刊编号 FROM 期刊资料"_s);
}

// A failed reader lookup ends the operation. Then 1 or 2 items are added. A Question outcome is
// answered yes by adding the same item again with true. A refused item only remembers its text, so
// the save goes ahead with whatever rows were accepted, and with no rows the last refusal is
// journalled.
QJsonObject SoakDesk::lend() {
    circ::LendingDesk desk(m_circulation);
    const QString reader = pick(m_readerPool);
    const auto lookup = desk.lookupReader(reader);
    if (!lookup.outcome.isOk()) {
        return refused(lookup.outcome.text);
    }
    QString lastRefusal;
    const int wanted = 1 + below(2);
    for (int i = 0; i < wanted; ++i) {
        const circ::ItemKind kind = someKind();
        const QString item = pick(pool(kind));
        circ::Outcome o = desk.addItem(item, kind);
        if (o.kind == circ::Outcome::Kind::Question) {
            o = desk.addItem(item, kind, true);
        }
        if (!o.isOk()) {
            lastRefusal = o.text;
        }
    }
    if (desk.rows().isEmpty()) {
        return refused(lastRefusal);
    }
    QJsonArray items;
    for (const circ::LendingRow& row : desk.rows()) {
        items.append(QJsonObject{{u"kind"_s, kindText(row.kind)}, {u"number"_s, row.number}});
    }
    const circ::Outcome saved = desk.save();
    QJsonObject result = circ::CirculationService::isSaved(saved) ? committed(saved.text) : refused(saved.text);
    noteWhyFailed(result, reader);
    result.insert(u"reader"_s, reader);
    result.insert(u"items"_s, items);
    return result;
}

// Serves both Return and Renewal. loans is copied at lookup. Three draws in four take one of the
// reader's own loans when he has any; otherwise an item is picked from the whole pool, so refusals
// are expected. totals is read from the added rows before the save, and rent and fine are
// journalled only for returns.
QJsonObject SoakDesk::giveBack(circ::ReturnDesk::Mode mode) {
    circ::ReturnDesk desk(m_circulation, mode);
    const QString reader = pick(m_readerPool);
    if (const circ::Outcome o = desk.lookupReader(reader); !o.isOk()) {
        return refused(o.text);
    }
    QString lastRefusal;
    const QList<circ::CurrentLoan> loans = desk.reader()->loans;
    const int wanted = 1 + below(2);
    for (int i = 0; i < wanted; ++i) {
        // Mostly his own loans; now and then any item, whoever holds it (or nobody).
        circ::Outcome o;
        if (!loans.isEmpty() && below(4) != 0) {
            const circ::CurrentLoan& loan = loans.at(below(int(loans.size())));
            o = desk.addItem(loan.number, loan.kind);
        } else {
            const circ::ItemKind kind = someKind();
            o = desk.addItem(pick(pool(kind)), kind);
        }
        if (!o.isOk()) {
            lastRefusal = o.text;
        }
    }
    if (desk.rows().isEmpty()) {
        return refused(lastRefusal);
    }
    QJsonArray items;
    for (const circ::ReturnRow& row : desk.rows()) {
        items.append(QJsonObject{{u"kind"_s, kindText(row.kind)}, {u"number"_s, row.number}});
    }
    const circ::Totals totals = desk.totals();
    const circ::Outcome saved = desk.save();
    QJsonObject result = circ::CirculationService::isSaved(saved) ? committed(saved.text) : refused(saved.text);
    noteWhyFailed(result, reader);
    result.insert(u"reader"_s, reader);
    result.insert(u"items"_s, items);
    if (mode == circ::ReturnDesk::Mode::Return) {
        result.insert(u"rent"_s, totals.rent.toSqlText());
        result.insert(u"fine"_s, totals.fine.toSqlText());
    }
    return result;
}

// A database error and a missing reader are refused with different texts. The request is filled
// from the loaded record, as the window would show it. Reason and fromDeposit are drawn for every
// operation, but only Fine journals fromDeposit. The balance read before think() is passed as the
// shown one.
QJsonObject SoakDesk::money(rd::AccountOperation operation) {
    const QString number = pick(m_readerPool);
    auto loaded = m_readers.load(number);
    if (!loaded) {
        return refused(rd::Outcome::dbError(loaded.error()).text);
    }
    if (!loaded.value()) {
        // Renumbered or new since the pool was read: the search would not have found him.
        return refused(u"找不到记录，请重新选择！"_s);
    }
    const rd::StoredReader& reader = *loaded.value();
    rd::AccountRequest request;
    request.number = reader.record.number;
    request.name = reader.record.name;
    request.department = reader.record.department;
    request.type = reader.record.type;
    request.amount = amount();
    request.remark = u"desk %1 op %2"_s.arg(m_desk).arg(m_seq);
    request.reason = below(2) == 0 ? rd::AccountService::reasonLost() : rd::AccountService::reasonDamaged();
    request.fromDeposit = below(2) == 0;
    request.shownBalance = reader.balance;
    think();
    const rd::Outcome o = m_accounts.book(operation, request);
    QJsonObject result = o.saved ? committed(o.text) : refused(o.text);
    noteWhyFailed(result, number);
    result.insert(u"reader"_s, number);
    result.insert(u"amount"_s, request.amount);
    if (operation == rd::AccountOperation::Fine) {
        result.insert(u"fromDeposit"_s, request.fromDeposit);
    }
    return result;
}

// Every field gets its opening value, or its clear value when that is empty. Then the number,
// title and a fixed price, date, flag, class and site override them.
QVariantHash newBookValues(const cat::ItemKind& kind, const QString& number, const QString& title, QDate today) {
    QVariantHash v;
    for (const cat::ItemField& f : kind.fields) {
        v.insert(f.column, f.openingValue.isEmpty() ? f.clearValue : f.openingValue);
    }
    v.insert(kind.numberColumn, number);
    v.insert(kind.titleColumn, title);
    v.insert(u"价格"_s, u"25.50"_s);
    v.insert(u"入库时间"_s, today);
    v.insert(u"是否注销"_s, false);
    v.insert(u"中图分类"_s, u"I247"_s);
    v.insert(u"馆藏地"_s, u"本馆"_s);
    return v;
}

// The proposed number and its taken flag go straight to add(). The option is Single or Copies at
// random, and the count is "2" or "3". Numbers and counter are journalled even on refusal. The
// refusal text is the message, or the notice text when the message is empty.
QJsonObject SoakDesk::addBook() {
    auto proposal = m_books.generateNumber();
    if (!proposal) {
        return refused(rd::Outcome::dbError(proposal.error()).text);
    }
    cat::AddRequest request;
    request.values =
        newBookValues(cat::bookKind(), proposal.value().number, u"新书%1-%2"_s.arg(m_desk).arg(m_seq), m_clock.today());
    request.option = below(2) == 0 ? cat::RowOption::Single : cat::RowOption::Copies;
    request.count = QString::number(2 + below(2));
    request.taken = proposal.value().taken;
    const cat::ItemOutcome o = m_books.add(request);
    QJsonObject result = o.ok() ? committed(o.message) : refused(o.message.isEmpty() ? o.notice.text : o.message);
    result.insert(u"numbers"_s, QJsonArray::fromStringList(o.numbers));
    result.insert(u"counter"_s, o.counter);
    return result;
}

// Loaded values become strings as the window's boxes would hold them. Price, arrival date and the
// flag are turned back into their typed forms. shown is copied before the number changes. The
// target is RN000..RN399; for example, a draw of 7 gives "RN007".
QJsonObject SoakDesk::renumberBook() {
    const QString from = pick(m_bookPool);
    auto loaded = m_books.load(from);
    if (!loaded) {
        return refused(rd::Outcome::dbError(loaded.error()).text);
    }
    if (loaded.value().isEmpty()) {
        return refused(cat::ItemService::notFoundText());
    }
    // The window's boxes hold what was loaded; only the number is typed anew. Targets are few on
    // purpose, so two desks now and then want the same one.
    QVariantHash values;
    for (auto it = loaded.value().cbegin(); it != loaded.value().cend(); ++it) {
        values.insert(it.key(), it.value().toString());
    }
    values.insert(u"价格"_s, Money::fromVariant(loaded.value().value(u"价格"_s)).toString());
    values.insert(u"入库时间"_s, db::toDate(loaded.value().value(u"入库时间"_s)));
    values.insert(u"是否注销"_s, db::toYesNo(loaded.value().value(u"是否注销"_s)));
    const QVariantHash shown = values;
    const QString to = u"RN%1"_s.arg(below(400), 3, 10, QLatin1Char('0'));
    values.insert(cat::bookKind().numberColumn, to);
    think();
    const cat::ItemOutcome o = m_books.edit(from, values, {}, shown);
    QJsonObject result = o.ok() ? committed(o.message) : refused(o.message.isEmpty() ? o.notice.text : o.message);
    result.insert(u"from"_s, from);
    result.insert(u"to"_s, to);
    return result;
}

// The proposed counter goes to add() and into the journal. The balance is "0.00" to "199.00" and
// validity runs three years from today. idCard is, for example, "D2S15" for desk 2, operation 15.
QJsonObject SoakDesk::addReader() {
    auto proposal = m_readers.propose();
    if (!proposal) {
        return refused(rd::Outcome::dbError(proposal.error()).text);
    }
    rd::ReaderRecord record;
    record.number = proposal.value().number;
    record.name = u"新读者%1-%2"_s.arg(m_desk).arg(m_seq);
    record.sex = u"男"_s;
    record.type = u"学生"_s;
    record.state = u"正常"_s;
    record.balance = QString::number(below(200)) + u".00"_s;
    record.issued = m_clock.today();
    record.validUntil = m_clock.today().addYears(3);
    // Who he is, whatever number he is given later: the driver matches his balance by it.
    record.idCard = u"D%1S%2"_s.arg(m_desk).arg(m_seq);
    record.password = u"123"_s;
    const rd::Outcome o = m_readers.add(record, std::nullopt, proposal.value().counter);
    QJsonObject result = o.saved ? committed(o.text) : refused(o.text);
    result.insert(u"number"_s, record.number);
    result.insert(u"counter"_s, proposal.value().counter);
    result.insert(u"idCard"_s, record.idCard);
    result.insert(u"balance"_s, record.balance);
    return result;
}

// The loaded record is kept whole except the number, DR000..DR199. edit() gets the old number and
// the balance as loaded.
QJsonObject SoakDesk::renumberReader() {
    const QString from = pick(m_readerPool);
    auto loaded = m_readers.load(from);
    if (!loaded) {
        return refused(rd::Outcome::dbError(loaded.error()).text);
    }
    if (!loaded.value()) {
        return refused(u"找不到记录，请重新选择！"_s);
    }
    rd::ReaderRecord record = loaded.value()->record;
    const QString to = u"DR%1"_s.arg(below(200), 3, 10, QLatin1Char('0'));
    record.number = to;
    think();
    const rd::Outcome o = m_readers.edit(from, record, std::nullopt, loaded.value()->balance);
    QJsonObject result = o.saved ? committed(o.text) : refused(o.text);
    result.insert(u"from"_s, from);
    result.insert(u"to"_s, to);
    return result;
}

// Builds a CNMARC record whose ISBN group runs 1000..9999 and whose title is unique per desk and
// operation. Number, sequence and call number then come from the cataloguing service, which works
// through the second connection. One draw in three asks for a TwoParts copy plan; the rest keep
// the default plan.
QJsonObject SoakDesk::catalogue() {
    using namespace catalix::desk;
    catalix::marc::TMarc record;
    record.AddNewMarc(catalix::marc::mcCNMarc, m_clock.now());
    record.AddSubField(u"010"_s, u"a"_s, u"978-7-5115-%1-4"_s.arg(below(9000) + 1000), false);
    record.AddSubField(u"010"_s, u"d"_s, u"CNY48.00"_s, false);
    record.AddSubField(u"200"_s, u"a"_s, u"编目%1-%2"_s.arg(m_desk).arg(m_seq), false, u'1');
    record.AddSubField(u"690"_s, u"a"_s, u"I207.411"_s, false);
    BookForm book = bookFromMarc(record);
    book.number = m_catalix.generateNumber(NumberKind::Book);
    book.sequence = m_catalix.bookSequence(book.classNumber, book.isbn, SequenceMode::Increment);
    book.callNumber = AutoEntryService::callNumber(book.classNumber, book.sequence);
    book.site = u"本馆"_s;
    book.arrival = m_clock.now();
    CopyPlan plan;
    if (below(3) == 0) {
        plan.option = CopyOption::TwoParts;
        plan.mode = CopyPlan::modeFor(plan.option);
    }
    const SaveOutcome o = m_catalix.saveBook(book, plan);
    QJsonObject result = o.ok ? committed(o.message) : refused(o.message);
    result.insert(u"numbers"_s, QJsonArray::fromStringList(o.saved));
    return result;
}

// The weights sum to 86. A roll is walked down the mix, subtracting each weight until it falls
// below one. For example, roll 37 goes 37−20=17, 17−15=2, and 2<8 picks Renew.
bool SoakDesk::run(int operations) {
    // Weights of the mix: the desk's day is mostly lending and returning.
    const std::vector<std::pair<Op, int>> mix{
        {Lend, 20},   {Return, 15},      {Renew, 8},     {Recharge, 8},       {Refund, 5},    {Fine, 6},
        {AddBook, 6}, {RenumberBook, 4}, {AddReader, 5}, {RenumberReader, 4}, {Catalogue, 5},
    };
    int total = 0;
    for (const auto& [op, weight] : mix) {
        total += weight;
    }
    static const char* const names[] = {"lend",    "return",       "renew",     "recharge",       "refund",   "fine",
                                        "addBook", "renumberBook", "addReader", "renumberReader", "catalogue"};
    for (m_seq = 0; m_seq < operations; ++m_seq) {
        // Refreshes before operations 0, 20, 40, …
        if (m_seq % 20 == 0) {
            refreshPool();
        }
        int roll = below(total);
        Op op = Lend;
        for (const auto& [candidate, weight] : mix) {
            if (roll < weight) {
                op = candidate;
                break;
            }
            roll -= weight;
        }
        QJsonObject entry;
        switch (op) {
        case Lend:
            entry = lend();
            break;
        case Return:
            entry = giveBack(circ::ReturnDesk::Mode::Return);
            break;
        case Renew:
            entry = giveBack(circ::ReturnDesk::Mode::Renewal);
            break;
        case Recharge:
            entry = money(rd::AccountOperation::Recharge);
            break;
        case Refund:
            entry = money(rd::AccountOperation::Refund);
            break;
        case Fine:
            entry = money(rd::AccountOperation::Fine);
            break;
        case AddBook:
            entry = addBook();
            break;
        case RenumberBook:
            entry = renumberBook();
            break;
        case AddReader:
            entry = addReader();
            break;
        case RenumberReader:
            entry = renumberReader();
            break;
        case Catalogue:
            entry = catalogue();
            break;
        }
        // These keys are added after the operation's own fields and replace any with the same
        // name.
        entry.insert(u"desk"_s, m_desk);
        entry.insert(u"seq"_s, m_seq);
        entry.insert(u"op"_s, QString::fromLatin1(names[op]));
        // Compact JSON plus a newline gives one line per operation. It is flushed every time, so a
        // crash leaves every finished operation in the journal, and a failed flush ends the run.
        m_journal.write(QJsonDocument(entry).toJson(QJsonDocument::Compact));
        m_journal.write("\n");
        if (!m_journal.flush()) {
            return false;
        }
        // Only the shared connection is checked; the cataloguing connection is not.
        if (m_db.inTransaction()) {
            // A service that left its transaction open would hold every other desk up.
            std::fprintf(stderr, "desk %d: transaction left open after %s\n", m_desk, names[op]);
            return false;
        }
    }
    return true;
}

} // namespace

// Every option takes a value. --file chooses SQLite with a 30 s busy timeout, and otherwise the
// PostgreSQL options are used. Two connections are opened with the same config. Exit codes: 2
// cannot open, 3 login refused, 4 journal unwritable, 5 run stopped early, 0 all operations done.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QStringList valued{u"desk"_s, u"ops"_s,  u"seed"_s, u"journal"_s,  u"today"_s, u"operator"_s, u"password"_s,
                             u"file"_s, u"host"_s, u"port"_s, u"database"_s, u"user"_s,  u"schema"_s};
    for (const QString& name : valued) {
        parser.addOption(QCommandLineOption(name, name, name));
    }
    parser.process(app);

    db::ConnectionConfig config;
    if (parser.isSet(u"file"_s)) {
        config.engine = db::Engine::Sqlite;
        config.filePath = parser.value(u"file"_s);
        config.busyTimeoutMs = 30000;
    } else {
        config.engine = db::Engine::Postgres;
        config.host = parser.value(u"host"_s);
        config.port = parser.value(u"port"_s).toInt();
        config.databaseName = parser.value(u"database"_s);
        config.user = parser.value(u"user"_s);
        config.schema = parser.value(u"schema"_s);
    }
    const int desk = parser.value(u"desk"_s).toInt();
    auto opened = db::Database::open(config);
    auto second = db::Database::open(config);
    if (!opened || !second) {
        std::fprintf(stderr, "desk %d: cannot open the database: %s\n", desk,
                     qPrintable((opened ? second.error() : opened.error()).description));
        return 2;
    }
    db::Database& database = *opened.value();
    db::OperatorRecord who;
    // Only LoginResult::Ok goes on. who.name becomes the operator name every service records.
    auto login = db::authenticateOperator(database, parser.value(u"operator"_s), parser.value(u"password"_s), &who);
    if (!login || login.value() != db::LoginResult::Ok) {
        std::fprintf(stderr, "desk %d: login refused\n", desk);
        return 3;
    }
    QFile journal(parser.value(u"journal"_s));
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "desk %d: cannot write the journal\n", desk);
        return 4;
    }
    const FixedClock clock(QDate::fromString(parser.value(u"today"_s), Qt::ISODate));
    SoakDesk soak(database, second.take(), clock, who.name, desk, parser.value(u"seed"_s).toUInt(), journal);
    return soak.run(parser.value(u"ops"_s).toInt()) ? 0 : 5;
}
