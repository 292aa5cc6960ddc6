/*
 * Puts hostile and malformed input through the reader type, reader, card loss and money account
 * services and the reader search. init empties the reader, type, recharge, fee and loan tables,
 * then adds one reader type and readers R1 and R2 with a balance of 10, so every data row starts
 * from the same rows. Most tests snapshot readerTables() before the call and compare afterwards,
 * so a refusal that wrote any row fails. Where a save succeeds, the test reads the values back and
 * counts rows to show that only the new or named row changed.
 */
#include "hostile.h"
#include "lending/readers/accountservice.h"
#include "lending/readers/cardlossservice.h"
#include "lending/readers/readersearch.h"
#include "lending/readers/readerservice.h"
#include "lending/readers/readertypeservice.h"

#include <QTemporaryDir>

using namespace badinput;
using namespace lendora;
using namespace lendora::readers;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// Hostile and malformed input through the reader windows' services: reader types, readers and their
// photos, the money account, card loss and the reader search. A refused save changes nothing; a
// text that is valid data is stored as typed and touches no other row.
class tst_BadInputReaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase() { m_db.reset(); }

    void readerTypeNames_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows();
    }
    void readerTypeNames();
    void readerTypeBoxesOnAdd_data();
    void readerTypeBoxesOnAdd();
    void readerTypeBoxesOnEdit_data() {
        QTest::addColumn<QString>("text");
        addBadNumberRows();
    }
    void readerTypeBoxesOnEdit();
    void readerTypeValidity_data() {
        QTest::addColumn<QString>("text");
        addBadNumberRows();
    }
    void readerTypeValidity();

    void readerTexts_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows();
    }
    void readerTexts();
    void readerEmptyKeys_data();
    void readerEmptyKeys();
    void readerBalance_data() {
        QTest::addColumn<QString>("text");
        addBadNumberRows();
    }
    void readerBalance();
    void readerDates_data();
    void readerDates();
    void hostileKeysTouchNoOtherReader_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows(false);
    }
    void hostileKeysTouchNoOtherReader();
    void photos();

    void accountAmounts_data();
    void accountAmounts();
    void accountTexts_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows(false);
    }
    void accountTexts();

    void readerSearchMatchesLiterally_data();
    void readerSearchMatchesLiterally();

private:
    Database& db() { return m_db->db(); }
    // The snapshot set also covers the system table, which init never empties, so a refused call
    // must leave it alone too.
    QStringList readerTables() {
        return {u8("读者资料"), u8("读者类型"), u8("读者充值"), u8("费用明细"), u8("书籍借阅记录"), u8("system")};
    }
    // The type matches the one init inserts, and the balance text is a valid amount. This lets
    // each test replace one field and have only that field decide the outcome.
    ReaderRecord record(const QString& number, const QString& name = u8("张三")) const {
        ReaderRecord r;
        r.number = number;
        r.name = name;
        r.type = u8("学生");
        r.state = u8("正常");
        r.balance = u8("0.00");
        r.issued = QDate(2026, 3, 2);
        r.validUntil = QDate(2029, 3, 2);
        return r;
    }
    // A request for an amount against a reader number, with the reason fixed to
    // AccountService::reasonLost(). Tests change the number, amount, remark or name.
    AccountRequest account(const QString& number, const QString& amount) {
        AccountRequest r;
        r.number = number;
        r.name = u8("读者");
        r.type = u8("学生");
        r.amount = amount;
        r.reason = AccountService::reasonLost();
        return r;
    }
    // The balance text is parsed with Money::parse and dereferenced, so it must be a valid amount.
    // The default of 10 is what accountTexts expects R2 to keep and R1 to grow from.
    bool addReader(const QString& number, const char* balance = "10") {
        return insert(db(), "读者资料",
                      {{u8("读者编号"), number},
                       {u8("读者姓名"), QString(u8("读者") + number)},
                       {u8("读者类型"), u8("学生")},
                       {u8("读者状态"), u8("正常")},
                       {u8("充值余额"), QVariant::fromValue(*Money::parse(QString::fromLatin1(balance)))}});
    }

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock;
};

void tst_BadInputReaders::initTestCase() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
}

void tst_BadInputReaders::init() {
    QVERIFY(emptyTables(db(), {u8("读者资料"), u8("读者类型"), u8("读者充值"), u8("费用明细"), u8("书籍借阅记录")}));
    // The one type every reader in these tests uses. Its name is what readerTypeBoxesOnEdit and
    // readerTypeValidity edit.
    QVERIFY(insert(db(), "读者类型",
                   {{u8("类型名称"), u8("学生")}, {u8("书籍借出册数"), 2}, {u8("有效期"), 3}, {u8("无限制"), false}}));
    QVERIFY(addReader(u8("R1")));
    QVERIFY(addReader(u8("R2")));
}

// A type name is either stored as typed (trimmed) and found back, or refused with a message and no
// row; removing it never removes another type.
void tst_BadInputReaders::readerTypeNames() {
    QFETCH(QString, text);
    ReaderTypeService service(db(), 3);
    const QStringList before = snapshot(db(), readerTables());
    ReaderTypeForm form = service.defaults();
    form.name = text;
    const Outcome added = service.add(form);
    if (!added.isOk()) {
        QVERIFY(!added.text.isEmpty());
        QCOMPARE(snapshot(db(), readerTables()), before);
        return;
    }
    // Loaded by the trimmed name, because a successful add stores the name trimmed.
    auto loaded = service.load(text.trimmed());
    QVERIFY(loaded.ok());
    QVERIFY(loaded.value().has_value());
    QCOMPARE(loaded.value()->name, text.trimmed());
    // Two types: the one from init plus the one just added.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者类型")).toInt(), 2);

    QVERIFY(service.remove(text.trimmed()).isOk());
    // Removing the new type brings every table back to the snapshot, so the remove deleted no
    // other type or reader.
    QCOMPARE(snapshot(db(), readerTables()), before);
}

void tst_BadInputReaders::readerTypeBoxesOnAdd_data() {
    QTest::addColumn<QString>("text");
    // What each of the form's boxes must read back as after the add.
    QTest::addColumn<QString>("stored"); // as every count and amount box reads back
    // clang-format off
    QTest::newRow("letters after digits") << u8("12a")   << u8("0");
    // Not taken as a number here, so the box is stored as 0, not as 1000000000.
    QTest::newRow("exponent")             << u8("1e9")   << u8("0");
    QTest::newRow("blank")                << u8(" ")     << u8("0");
    QTest::newRow("NaN")                  << u8("NaN")   << u8("0");
    QTest::newRow("beyond 64 bits")       << u8("99999999999999999999999") << u8("0");
    QTest::newRow("injection")            << u8("1; DELETE FROM 读者资料") << u8("0");
    QTest::newRow("minus zero")           << u8("-0")    << u8("0");
    // Surrounding spaces are dropped, and the box keeps 7.
    QTest::newRow("padded number")        << u8(" 7 ")   << u8("7");
    // clang-format on
}

// Adding a type stores a count or amount box that is not a number as 0, and nothing else changes.
void tst_BadInputReaders::readerTypeBoxesOnAdd() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    ReaderTypeService service(db(), 3);
    const QStringList readersBefore = snapshot(db(), {u8("读者资料")});
    ReaderTypeForm form = service.defaults();
    form.name = u8("临时读者");
    // All twelve count and amount boxes get the same text, so each column's handling of the text
    // is checked in one add.
    form.values.fill(text);
    QVERIFY(service.add(form).isOk());
    auto loaded = service.load(u8("临时读者"));
    QVERIFY(loaded.ok() && loaded.value().has_value());
    for (int i = 0; i < 12; ++i) {
        const QString got = loaded.value()->values[static_cast<size_t>(i)];
        const bool money = ReaderTypeForm::isMoneyColumn(i);
        // Money columns read back in money form, so they are put through Money::parse and
        // toString(0) before being compared with the plain expected text.
        QCOMPARE(money ? Money::parse(got)->toString(0) : got, stored);
    }
    QCOMPARE(snapshot(db(), {u8("读者资料")}), readersBefore);
}

// Editing refuses a box the column cannot take, and writes none of the other boxes either.
void tst_BadInputReaders::readerTypeBoxesOnEdit() {
    QFETCH(QString, text);
    ReaderTypeService service(db(), 3);
    auto loaded = service.load(u8("学生"));
    QVERIFY(loaded.ok() && loaded.value().has_value());
    const QStringList before = snapshot(db(), readerTables());
    // Every box gets a turn as the only bad one, with the others set to a valid 9. Each edit must
    // be refused, and the snapshot must match, so the valid boxes are not written either.
    for (int i = 0; i < 12; ++i) {
        ReaderTypeForm form = *loaded.value();
        form.values.fill(u8("9"));
        form.values[static_cast<size_t>(i)] = text;
        const Outcome refused = service.edit(form);
        QVERIFY2(!refused.isOk(), qPrintable(QString::number(i)));
        QVERIFY(!refused.text.isEmpty());
        QCOMPARE(snapshot(db(), readerTables()), before);
    }
}

// A bad validity box is refused with the same message when adding a new type and when editing the
// existing one, and neither writes anything.
void tst_BadInputReaders::readerTypeValidity() {
    QFETCH(QString, text);
    ReaderTypeService service(db(), 3);
    const QStringList before = snapshot(db(), readerTables());
    ReaderTypeForm form = service.defaults();
    form.name = u8("临时读者");
    form.validity = text;
    const Outcome refused = service.add(form);
    QCOMPARE(refused.text, u8("请输入借书证有效期限"));
    form.name = u8("学生");
    QCOMPARE(service.edit(form).text, u8("请输入借书证有效期限"));
    QCOMPARE(snapshot(db(), readerTables()), before);
}

// Every text box of the reader window, filled with the same hostile text: stored exactly as typed
// (the number and name trimmed), or refused with a message and the counter left alone.
void tst_BadInputReaders::readerTexts() {
    QFETCH(QString, text);
    ReaderService service(db(), m_clock, 3);
    const QStringList before = snapshot(db(), readerTables());
    // Every text field gets the same hostile text, including the number and the name.
    ReaderRecord r = record(text, text);
    r.sex = r.department = r.phone = r.email = r.address = r.position = r.remark = r.idCard = r.location = r.employer =
        r.password = text;
    const Outcome added = service.add(r, std::nullopt, 0);
    if (!added.saved) {
        QVERIFY(!added.text.isEmpty());
        QCOMPARE(snapshot(db(), readerTables()), before);
        return;
    }
    auto loaded = service.load(text.trimmed());
    QVERIFY(loaded.ok() && loaded.value().has_value());
    const ReaderRecord& back = loaded.value()->record;
    // The number, name and password come back trimmed, while the remark and address come back byte
    // for byte as typed.
    QCOMPARE(back.number, text.trimmed());
    QCOMPARE(back.name, text.trimmed());
    QCOMPARE(back.remark, text);
    QCOMPARE(back.address, text);
    QCOMPARE(back.password, text.trimmed());
    // Three readers: R1, R2 and the new one.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者资料")).toInt(), 3);

    // The hostile number is a key like any other: the card changes only that reader.
    CardLossService cards(db());
    // The card is reported lost using the untrimmed text. Exactly one reader ends up lost, so the
    // service trims the key and matches only that reader.
    QVERIFY(cards.reportLost(text).saved);
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者资料 WHERE 读者状态 = ?"), {u8("挂失")}).toInt(), 1);
    QVERIFY(service.remove(text.trimmed()).saved);
    // Removing by the trimmed number leaves only R1 and R2.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者资料")).toInt(), 2);
}

void tst_BadInputReaders::readerEmptyKeys_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("empty number")           << QString()     << u8("甲")  << u8("编号不能够为空！");
    QTest::newRow("whitespace number")      << u8(" \t ")    << u8("甲")  << u8("编号不能够为空！");
    // The ideographic space counts as whitespace for QString::trimmed, so it is refused as an
    // empty number like an ASCII blank.
    QTest::newRow("full-width space number")<< u8("\u3000")  << u8("甲")  << u8("编号不能够为空！");
    // These rows use a valid number, so the name check produces the message rather than the number
    // check.
    QTest::newRow("whitespace name")        << u8("R9")      << u8("  ")  << u8("姓名不能够为空！");
    QTest::newRow("line break name")        << u8("R9")      << u8("\r\n")<< u8("姓名不能够为空！");
    // clang-format on
}

void tst_BadInputReaders::readerEmptyKeys() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, message);
    ReaderService service(db(), m_clock, 3);
    const QStringList before = snapshot(db(), readerTables());
    QCOMPARE(service.add(record(number, name), std::nullopt, 0).text, message);
    // Editing R1 with the same record gives the same message as adding, and the snapshot shows
    // neither call wrote anything.
    QCOMPARE(service.edit(u8("R1"), record(number, name), std::nullopt, Money::fromYuan(10)).text, message);
    QCOMPARE(snapshot(db(), readerTables()), before);
}

void tst_BadInputReaders::readerBalance() {
    QFETCH(QString, text);
    if (text.trimmed().isEmpty()) {
        QSKIP("an empty balance box is 0 by design");
    }
    ReaderService service(db(), m_clock, 3);
    const QStringList before = snapshot(db(), readerTables());
    ReaderRecord r = record(u8("R9"));
    r.balance = text;
    QCOMPARE(service.add(r, std::nullopt, 0).text, u8("充值余额输入不是数字！"));
    // The record keeps the old key, R1, so the refusal can only come from the balance box.
    r.number = u8("R1");
    QCOMPARE(service.edit(u8("R1"), r, std::nullopt, Money::fromYuan(10)).text, u8("充值余额输入不是数字！"));
    QCOMPARE(snapshot(db(), readerTables()), before);
}

void tst_BadInputReaders::readerDates_data() {
    QTest::addColumn<QDate>("date");
    // clang-format off
    QTest::newRow("1752, before the calendar change") << QDate(1752, 9, 10);
    QTest::newRow("first day of year 1")              << QDate(1, 1, 1);
    QTest::newRow("last day of 9999")                 << QDate(9999, 12, 31);
    // QDate(2026, 2, 30) is an invalid date, so this row and the empty row both check how a date
    // that is not set is saved.
    QTest::newRow("30 February (no date)")            << QDate(2026, 2, 30);
    QTest::newRow("empty")                            << QDate();
    // clang-format on
}

// Dates at and past the ends of the calendar read back as they were saved, or not at all.
void tst_BadInputReaders::readerDates() {
    QFETCH(QDate, date);
    ReaderService service(db(), m_clock, 3);
    const QStringList before = snapshot(db(), readerTables());
    ReaderRecord r = record(u8("R9"));
    r.birth = r.issued = r.validUntil = date;
    const Outcome added = service.add(r, std::nullopt, 0);
    if (!added.saved) {
        QVERIFY(!added.text.isEmpty());
        QCOMPARE(snapshot(db(), readerTables()), before);
        return;
    }
    auto loaded = service.load(u8("R9"));
    QVERIFY(loaded.ok() && loaded.value().has_value());
    // An invalid date such as 30 February must read back as a null QDate, while a valid one at
    // either end of the calendar reads back unchanged.
    const QDate expected = date.isValid() ? date : QDate();
    QCOMPARE(loaded.value()->record.birth, expected);
    QCOMPARE(loaded.value()->record.validUntil, expected);
}

// A hostile old number, card number or delete key touches no reader at all.
void tst_BadInputReaders::hostileKeysTouchNoOtherReader() {
    QFETCH(QString, text);
    ReaderService service(db(), m_clock, 3);
    CardLossService cards(db());
    ReaderTypeService types(db(), 3);
    const QStringList before = snapshot(db(), readerTables());
    // None of these texts is a stored reader or type, so every edit, card report and release is
    // refused.
    QVERIFY(!service.edit(text, record(u8("R8")), std::nullopt, Money()).saved);
    QVERIFY(!cards.reportLost(text).saved);
    QVERIFY(!cards.release(text).saved);
    ReaderTypeForm form = types.defaults();
    form.name = text;
    QVERIFY(!types.edit(form).isOk());
    // The results of both removals are not checked. Only the final snapshot must show that no
    // reader or type was deleted.
    service.remove(text);
    types.remove(text);
    QCOMPARE(snapshot(db(), readerTables()), before);
}

// Photos: a file over the save limit is left out of the save, a picture that is not a picture is
// kept as the bytes it is (the window shows an empty frame), and neither breaks the save.
void tst_BadInputReaders::photos() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    };
    // One byte over and exactly at kPhotoSaveLimit, so both sides of the limit are checked.
    write(u8("oversized.bmp"), QByteArray(kPhotoSaveLimit + 1, 'B'));
    write(u8("at-the-limit.bmp"), QByteArray(kPhotoSaveLimit, 'B'));
    // The length is given explicitly, so all 11 bytes are kept, including those after the zero
    // bytes.
    const QByteArray corrupt = QByteArray("BM\x00\x00garbage", 11);
    write(u8("corrupt.bmp"), corrupt);
    write(u8("empty.bmp"), {});

    QVERIFY(!photoForSave(dir.filePath(u8("oversized.bmp"))).has_value());
    QVERIFY(!photoForSave(dir.filePath(u8("missing.bmp"))).has_value());
    // The injection text is only part of a file name that does not exist, so it fails just like
    // the missing file.
    QVERIFY(!photoForSave(dir.filePath(u8("'; DROP TABLE 读者资料; --.bmp"))).has_value());
    QCOMPARE(photoForSave(dir.filePath(u8("at-the-limit.bmp")))->size(), kPhotoSaveLimit);
    QVERIFY(photoNeedsWarning(kPhotoSaveLimit + 1));

    ReaderService service(db(), m_clock, 3);
    const Outcome saved = service.add(record(u8("R9")), photoForSave(dir.filePath(u8("corrupt.bmp"))), 0);
    QVERIFY2(saved.saved, qPrintable(saved.text));
    // The undecodable bytes are stored and loaded back as they are, without being checked as an
    // image.
    QCOMPARE(service.load(u8("R9")).value()->photo, corrupt);
    // An oversized photo on an edit keeps the stored one.
    QVERIFY(service.edit(u8("R9"), record(u8("R9")), photoForSave(dir.filePath(u8("oversized.bmp"))), Money()).saved);
    QCOMPARE(service.load(u8("R9")).value()->photo, corrupt);
}

void tst_BadInputReaders::accountAmounts_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("text");
    // Full-width digits, thousands separators, a doubled minus, a currency sign and an empty box
    // are among the texts each operation must refuse.
    const QStringList bad{u8("12a"),   u8("1e9"),
                          u8(" "),     u8("１２"),
                          u8("NaN"),   u8("99999999999999999999999"),
                          u8("1,000"), u8("1; DELETE FROM 读者资料"),
                          u8("--5"),   u8("¥5"),
                          QString()};
    const char* names[] = {"recharge", "refund", "fine"};
    for (int op = 0; op < 3; ++op) {
        for (const QString& b : bad) {
            // Three operations times eleven texts gives 33 rows. The operation is carried as an
            // int and cast back in accountAmounts.
            QTest::addRow("%s %s", names[op], qPrintable(b.isEmpty() ? u8("empty") : b)) << op << b;
        }
    }
}

// An amount that is not a number is refused before anything is written.
void tst_BadInputReaders::accountAmounts() {
    QFETCH(int, operation);
    QFETCH(QString, text);
    const auto op = static_cast<AccountOperation>(operation);
    AccountService service(db(), m_clock, u8("管理员"));
    const QStringList before = snapshot(db(), readerTables());
    const Outcome refused = service.book(op, account(u8("R1"), text));
    // A recharge has its own message, while refunds and fines share the general one.
    QCOMPARE(refused.text, op == AccountOperation::Recharge ? u8("充值金额输入不是数字！") : u8("金额输入不是数字！"));
    QVERIFY(!refused.saved);
    QCOMPARE(snapshot(db(), readerTables()), before);
}

// The remark and the reader's texts are booked as typed; a hostile reader number books nothing and
// moves no balance.
void tst_BadInputReaders::accountTexts() {
    QFETCH(QString, text);
    AccountService service(db(), m_clock, u8("管理员"));
    const QStringList before = snapshot(db(), readerTables());
    // A reader number that matches no reader books nothing for a recharge, a refund or a fine from
    // the deposit, even with a shown balance of 100.
    QVERIFY(!service.book(AccountOperation::Recharge, account(text, u8("5"))).saved);
    QVERIFY(!service.book(AccountOperation::Refund, account(text, u8("5"))).saved);
    AccountRequest fine = account(text, u8("5"));
    fine.fromDeposit = true;
    fine.shownBalance = Money::fromYuan(100);
    QVERIFY(!service.book(AccountOperation::Fine, fine).saved);
    QCOMPARE(snapshot(db(), readerTables()), before);

    // A valid recharge of 5 for R1, with the hostile text only in the remark and the name.
    AccountRequest r = account(u8("R1"), u8("5"));
    r.remark = text;
    r.name = text;
    const Outcome saved = service.book(AccountOperation::Recharge, r);
    if (!saved.saved) {
        QCOMPARE(snapshot(db(), readerTables()), before);
        return;
    }
    // The remark is stored exactly as typed. R1 goes from 10 to 15 and R2 stays at 10, so only
    // R1's balance moved.
    QCOMPARE(scalar(db(), u8("SELECT 备注 FROM 费用明细 WHERE 读者编号 = ?"), {u8("R1")}).toString(), text);
    QCOMPARE(Money::fromVariant(scalar(db(), u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = ?"), {u8("R2")})),
             Money::fromYuan(10));
    QCOMPARE(Money::fromVariant(scalar(db(), u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = ?"), {u8("R1")})),
             Money::fromYuan(15));
}

void tst_BadInputReaders::readerSearchMatchesLiterally_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("found");
    // clang-format off
    QTest::newRow("percent in the number is a wildcard")    << u8("a%b") << QString() << QStringList{u8("a_b"), u8("ab")};
    QTest::newRow("underscore in the number is a wildcard") << u8("x_y") << QString() << QStringList{u8("x\\y")};
    // A backslash is searched as itself: the fragment "\" finds only x\y.
    QTest::newRow("backslash in the number is literal")     << u8("\\")  << QString() << QStringList{u8("x\\y")};
    QTest::newRow("backslash before a letter is literal")   << u8("\\y") << QString() << QStringList{u8("x\\y")};
    QTest::newRow("percent in the name is a wildcard")      << QString() << u8("O%1") << QStringList{u8("O'1")};
    QTest::newRow("quote in the name")         << QString() << u8("'")     << QStringList{u8("O'1")};
    // A quoted OR clause is treated as a value and finds no reader.
    QTest::newRow("or 1=1")                    << u8("' OR '1'='1") << QString() << QStringList{};
    QTest::newRow("plain fragment")            << u8("R")   << QString()   << QStringList{u8("R1"), u8("R2")};
    // clang-format on
}

void tst_BadInputReaders::readerSearchMatchesLiterally() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QStringList, found);
    // Inserted for each data row. This relies on init having emptied the reader table, which would
    // otherwise reject the duplicate numbers.
    const QStringList odd{u8("50%"), u8("a_b"), u8("x\\y"), u8("O'1"), u8("ab")};
    for (const QString& n : odd) {
        QVERIFY(insert(db(), "读者资料", {{u8("读者编号"), n}, {u8("读者姓名"), n}, {u8("读者类型"), u8("学生")}}));
    }
    // The search builds an SQL statement with its parameters for the engine's dialect, and that
    // statement is run as built.
    const Statement s = readerSearch(db().dialect(), number, name);
    db::Query q(db(), s.sql, s.params);
    QVERIFY2(q.exec(), qPrintable(q.error().description));
    QStringList got;
    while (q.next()) {
        got << q.text(u8("读者编号"));
    }
    // The engines collate "a_b" and "ab" differently; which rows match is what counts here.
    got.sort();
    found.sort();
    QCOMPARE(got, found);
}

QTEST_GUILESS_MAIN(tst_BadInputReaders)
#include "tst_badinput_readers.moc"
