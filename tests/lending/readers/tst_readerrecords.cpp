/*
 * Exercises ReaderService on reader records: proposing numbers from the counter in system, adding
 * with that counter, refusing duplicates and blank fields, renumbering a reader across related
 * tables, editing around a balance changed elsewhere, deriving validity dates from the reader
 * type, and storing photos. Each test starts from a fresh TestDatabase holding one reader type,
 * 学生, valid for 3 years, with a clock fixed at 2026-03-02 09:30. The usual sequence is propose,
 * then add with the proposal's counter, then load and edit, passing back the balance that load
 * returned.
 */
#include "lending/readers/readerservice.h"
#include "readersfixture.h"

#include <QTemporaryDir>

using namespace readerstest;
using namespace lendora;
using namespace lendora::readers;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// Reader records on both engines: numbering, duplicates, renumbering, validity and photos.
class tst_ReaderRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_db.reset(); }

    void proposedNumber_data();
    void proposedNumber();
    void counterAdvancesWhetherOrNotTheProposalWasKept();
    void duplicateWritesNothingCounterIncluded();
    void twoDesksSavingOneProposal();
    void desksAtOnceStoreOneProposalOnce();
    void failedSaveShowsNoSuccessAndKeepsTheCounter();
    void requiredFields_data();
    void requiredFields();
    void renumberingMovesLoansAndFeesButNotDeposits();
    void renumberingToATakenNumberIsRefused();
    void renumberingRollsBackWhenOneStatementFails();
    void editKeepsADepositBookedMeanwhile();
    void validityFromTheType_data();
    void validityFromTheType();
    void photoSizeLimits_data();
    void photoSizeLimits();
    void photoIsStoredAndCleared();
    void deleteLeavesLoansAlone();

private:
    Database& db() { return m_db->db(); }
    ReaderService service() { return ReaderService(db(), m_clock, 5); }
    // A record that passes every check: all required fields are filled and the balance text is a
    // number.
    static ReaderRecord record(const QString& number, const QString& name = u8("张三")) {
        ReaderRecord r;
        r.number = number;
        r.name = name;
        r.type = u8("学生");
        r.state = u8("正常");
        r.balance = u8("0.00");
        r.password = u8("abc");
        return r;
    }

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(9, 30))};
};

void tst_ReaderRecords::init() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
    // Every record the service saves is of this type, and validityFor reads its 3 years.
    QVERIFY(addType(db(), u8("学生"), 3));
}

void tst_ReaderRecords::proposedNumber_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QStringList>("stored"); // numbers imported or typed before
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("counterAfter");
    // clang-format off
    QTest::newRow("padded between prefix and suffix") << 6 << u8("R")  << u8("-A") << 5     << QStringList() << u8("R005-A") << 6;
    // The width covers prefix, digits and suffix together, so R + 005 + -A makes six characters,
    // while 1234 is never cut and gives the seven-character R1234-A.
    QTest::newRow("more digits than the width")       << 6 << u8("R")  << u8("-A") << 1234  << QStringList() << u8("R1234-A") << 1235;
    QTest::newRow("prefix only")                      << 6 << u8("DZ") << QString() << 17   << QStringList() << u8("DZ0017") << 18;
    QTest::newRow("past the old 16-bit limit")        << 5 << QString() << QString() << 40000 << QStringList() << u8("40000") << 40001;
    // With 00007 and 00008 already stored, the proposal skips to 00009; once that is saved, the
    // counter steps over 00010 as well and ends at 11.
    QTest::newRow("imported numbers stepped over")    << 5 << QString() << QString() << 7
        << QStringList{u8("00007"), u8("00008"), u8("00010")} << u8("00009") << 11;
    // clang-format on
}

void tst_ReaderRecords::proposedNumber() {
    QFETCH(int, width);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(int, counter);
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    QFETCH(int, counterAfter);
    QVERIFY(setReaderNumbering(db(), width, prefix, suffix, counter));
    for (const QString& number : stored) {
        QVERIFY(addReader(db(), number));
    }
    auto p = service().propose();
    QVERIFY(p.ok());
    QCOMPARE(p.value().number, expected);

    // Saved under the proposal, the counter moves on past it and past numbers already stored.
    const Outcome saved = service().add(record(p.value().number), std::nullopt, p.value().counter);
    QVERIFY2(saved.saved, qPrintable(saved.text));
    QCOMPARE(readerCounter(db()), counterAfter);
}

void tst_ReaderRecords::counterAdvancesWhetherOrNotTheProposalWasKept() {
    QVERIFY(setReaderNumbering(db(), 6, u8("DZ"), {}, 17));
    auto first = service().propose();
    // Saving DZ0017 moves the counter from 17 to 18.
    QVERIFY(service().add(record(first.value().number), std::nullopt, first.value().counter).saved);
    auto second = service().propose();
    QCOMPARE(second.value().number, u8("DZ0018"));
    // The operator types a number of his own: the counter still advances.
    QVERIFY(service().add(record(u8("  X-1 ")), std::nullopt, second.value().counter).saved);
    // 19 is the second proposal's counter plus one, even though DZ0018 was never used.
    QCOMPARE(readerCounter(db()), 19);
    QCOMPARE(count(db(), "读者资料", u8("X-1")), 1); // stored trimmed
    QCOMPARE(service().propose().value().number, u8("DZ0019"));
}

void tst_ReaderRecords::duplicateWritesNothingCounterIncluded() {
    QVERIFY(setReaderNumbering(db(), 5, {}, {}, 7));
    QVERIFY(addReader(db(), u8("00007")));
    // The leading space is trimmed, so the number matches the stored 00007; the refusal is a
    // two-second warning notice with focus on the number field.
    const Outcome refused = service().add(record(u8(" 00007")), std::nullopt, 7);
    QCOMPARE(refused.kind, Outcome::Kind::Notice);
    QCOMPARE(refused.text, u8("00007已存在!"));
    QCOMPARE(refused.sound, Sound::Warning);
    QCOMPARE(refused.durationMs, 2000);
    QCOMPARE(refused.focus, Field::Number);
    QVERIFY(!refused.saved);
    // A refused add leaves the counter at 7 and the existing row untouched.
    QCOMPARE(readerCounter(db()), 7);
    QCOMPARE(count(db(), "读者资料", u8("00007")), 1);
}

void tst_ReaderRecords::twoDesksSavingOneProposal() {
    QVERIFY(setReaderNumbering(db(), 5, {}, {}, 3));
    std::unique_ptr<Database> other = m_db->openAnother();
    QVERIFY(other);
    ReaderService here = service();
    ReaderService there(*other, m_clock, 5);
    // Both connections read counter 3 before either one saves, so both propose 00003.
    const NumberProposal mine = here.propose().value();
    const NumberProposal theirs = there.propose().value();
    QCOMPARE(mine.number, theirs.number);

    QVERIFY(here.add(record(mine.number, u8("甲")), std::nullopt, mine.counter).saved);
    // The duplicate check refuses the second save, and the counter, advanced once by the first
    // save, stays at 4.
    const Outcome second = there.add(record(theirs.number, u8("乙")), std::nullopt, theirs.counter);
    QVERIFY(!second.saved);
    QCOMPARE(second.text, u8("00003已存在!"));
    QCOMPARE(count(db(), "读者资料", u8("00003")), 1);
    QCOMPARE(readerCounter(db()), 4);
    // The next proposal on either desk is a fresh number.
    QCOMPARE(there.propose().value().number, u8("00004"));
}

void tst_ReaderRecords::desksAtOnceStoreOneProposalOnce() {
    QVERIFY(setReaderNumbering(db(), 5, {}, {}, 3));
    // Four threads add 00003 at the same time on their own connections: exactly one wins, the
    // other three report the duplicate, and the counter moves once, from 3 to 4.
    const QStringList results = atOnce(*m_db, 4, [this](int i, Database& desk) {
        ReaderService s(desk, m_clock, 5);
        return s.add(record(u8("00003"), u8("读者%1").arg(i)), std::nullopt, 3).text;
    });
    QCOMPARE(results.count(u8("保存成功")), 1);
    QCOMPARE(results.count(u8("00003已存在!")), 3);
    QCOMPARE(count(db(), "读者资料", u8("00003")), 1);
    QCOMPARE(readerCounter(db()), 4);
}

void tst_ReaderRecords::failedSaveShowsNoSuccessAndKeepsTheCounter() {
    QVERIFY(setReaderNumbering(db(), 5, {}, {}, 9));
    // A name too long for its column fails in the database, not in the checks.
    ReaderRecord r = record(u8("00009"));
    r.department = QString(400, u'部');
    const Outcome failed = service().add(r, std::nullopt, 9);
    QVERIFY(!failed.saved);
    QCOMPARE(failed.kind, Outcome::Kind::Notice);
    // Only the absence of 保存成功 is checked, not the wording of the error.
    QVERIFY(failed.text != u8("保存成功"));
    // Unlike a kept or discarded proposal, a save that fails in the database leaves the counter at
    // 9 and stores no row.
    QCOMPARE(readerCounter(db()), 9);
    QCOMPARE(count(db(), "读者资料", u8("00009")), 0);
}

void tst_ReaderRecords::requiredFields_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    // clang-format off
    QTest::newRow("blank number")   << u8("  ")  << u8("张三") << u8("学生") << u8("正常") << u8("0")  << u8("编号不能够为空！")     << int(Field::Number);
    QTest::newRow("blank name")     << u8("001") << u8(" ")    << u8("学生") << u8("正常") << u8("0")  << u8("姓名不能够为空！")     << int(Field::Name);
    QTest::newRow("no type")        << u8("001") << u8("张三") << QString()  << u8("正常") << u8("0")  << u8("读者类型不能够为空！") << int(Field::Type);
    QTest::newRow("no state")       << u8("001") << u8("张三") << u8("学生") << QString()  << u8("0")  << u8("读者状态不能够为空！") << int(Field::State);
    QTest::newRow("balance 12a")    << u8("001") << u8("张三") << u8("学生") << u8("正常") << u8("12a") << u8("充值余额输入不是数字！") << int(Field::Balance);
    // clang-format on
}

void tst_ReaderRecords::requiredFields() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, state);
    QFETCH(QString, balance);
    QFETCH(QString, message);
    QFETCH(int, focus);
    ReaderRecord r = record(number, name);
    r.type = type;
    r.state = state;
    r.balance = balance;
    const qint64 counter = readerCounter(db());
    // Each row breaks one field, and add and edit must both refuse it with the same message and
    // focus; edit is called for 001, which is not stored, so the field checks come before any
    // lookup.
    for (const Outcome& out :
         {service().add(r, std::nullopt, counter), service().edit(u8("001"), r, std::nullopt, {})}) {
        QCOMPARE(out.text, message);
        QCOMPARE(int(out.focus), focus);
        QVERIFY(!out.saved);
    }
    // Neither call writes anything: the counter is unchanged and the table stays empty.
    QCOMPARE(readerCounter(db()), counter);
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者资料")).toInt(), 0);
}

void tst_ReaderRecords::renumberingMovesLoansAndFeesButNotDeposits() {
    QVERIFY(addReader(db(), u8("R1"), "30"));
    QVERIFY(addReader(db(), u8("R9")));
    // R9 gets loans in both tables so the test can show that renumbering moves only R1's rows.
    for (const char* table : {"书籍借阅记录", "期刊借阅记录"}) {
        QVERIFY(insert(db(), table, {{u8("读者编号"), u8("R1")}, {u8("是否归还"), u8("未归还")}}));
        QVERIFY(insert(db(), table, {{u8("读者编号"), u8("R9")}, {u8("是否归还"), u8("未归还")}}));
    }
    QVERIFY(insert(db(), "费用明细", {{u8("读者编号"), u8("R1")}, {u8("项目"), u8("租金")}}));
    QVERIFY(insert(db(), "读者充值", {{u8("读者编号"), u8("R1")}, {u8("充押金额"), QVariant::fromValue(yuan("30"))}}));

    auto stored = service().load(u8("R1")).value();
    QVERIFY(stored);
    ReaderRecord r = stored->record;
    r.number = u8(" R2 ");
    r.name = u8("李四");
    // stored->balance is the balance load returned, passed back unchanged as the balance the
    // window showed.
    const Outcome out = service().edit(u8("R1"), r, std::nullopt, stored->balance);
    QVERIFY2(out.saved, qPrintable(out.text));
    QCOMPARE(out.text, u8("修改成功"));

    // The padded " R2 " is stored trimmed, and the new name is saved in the same edit.
    QCOMPARE(count(db(), "读者资料", u8("R2")), 1);
    QCOMPARE(count(db(), "读者资料", u8("R1")), 0);
    for (const char* table : {"书籍借阅记录", "期刊借阅记录", "费用明细"}) {
        QCOMPARE(count(db(), table, u8("R2")), 1);
        QCOMPARE(count(db(), table, u8("R1")), 0);
    }
    QCOMPARE(count(db(), "书籍借阅记录", u8("R9")), 1); // another reader's loans stay his
    // 读者充值 rows keep the old number R1, while the loans in both loan tables and the 费用明细 rows
    // follow the reader to R2; the balance of 30 stays with the record.
    QCOMPARE(count(db(), "读者充值", u8("R1")), 1);
    QCOMPARE(count(db(), "读者充值", u8("R2")), 0);
    QCOMPARE(balance(db(), u8("R2")), yuan("30"));
    QCOMPARE(scalar(db(), u8("SELECT 读者姓名 FROM 读者资料 WHERE 读者编号 = ?"), {u8("R2")}).toString(), u8("李四"));
}

void tst_ReaderRecords::renumberingToATakenNumberIsRefused() {
    QVERIFY(addReader(db(), u8("R1")));
    QVERIFY(addReader(db(), u8("R2")));
    QVERIFY(insert(db(), "书籍借阅记录", {{u8("读者编号"), u8("R1")}, {u8("是否归还"), u8("未归还")}}));
    ReaderRecord r = service().load(u8("R1")).value()->record;
    r.number = u8("R2");
    // The refusal selects the whole number field and moves nothing, so R1's loan and record stay
    // where they were.
    const Outcome out = service().edit(u8("R1"), r, std::nullopt, {});
    QCOMPARE(out.kind, Outcome::Kind::Notice);
    QCOMPARE(out.text, u8("R2已存在！请重新设定编号！"));
    QVERIFY(out.selectAll);
    QCOMPARE(count(db(), "书籍借阅记录", u8("R1")), 1);
    QCOMPARE(count(db(), "读者资料", u8("R1")), 1);
}

void tst_ReaderRecords::renumberingRollsBackWhenOneStatementFails() {
    QVERIFY(addReader(db(), u8("R1")));
    // Both loan tables hold a row for R1 that a renumbering would move.
    QVERIFY(insert(db(), "书籍借阅记录", {{u8("读者编号"), u8("R1")}, {u8("是否归还"), u8("未归还")}}));
    QVERIFY(insert(db(), "期刊借阅记录", {{u8("读者编号"), u8("R1")}, {u8("是否归还"), u8("未归还")}}));
    // The last of the moves fails: the fee ledger is gone.
    QVERIFY(exec(db(), u8("DROP TABLE 费用明细")));
    ReaderRecord r = service().load(u8("R1")).value()->record;
    r.number = u8("R2");
    const Outcome out = service().edit(u8("R1"), r, std::nullopt, {});
    QVERIFY(!out.saved);
    QCOMPARE(out.kind, Outcome::Kind::Notice);
    // Every move is undone: both loan rows still belong to R1 and no R2 record exists, so the
    // renumbering's writes succeed or fail together.
    QCOMPARE(count(db(), "书籍借阅记录", u8("R1")), 1);
    QCOMPARE(count(db(), "期刊借阅记录", u8("R1")), 1);
    QCOMPARE(count(db(), "读者资料", u8("R1")), 1);
    QCOMPARE(count(db(), "读者资料", u8("R2")), 0);
}

void tst_ReaderRecords::editKeepsADepositBookedMeanwhile() {
    QVERIFY(addReader(db(), u8("R1"), "20"));
    auto stored = service().load(u8("R1")).value();
    // Another desk books a deposit while the record is open.
    QVERIFY(exec(db(), u8("UPDATE 读者资料 SET 充值余额 = 充值余额 + 50 WHERE 读者编号 = ?"), {u8("R1")}));

    ReaderRecord r = stored->record;
    r.phone = u8("123");
    // The balance field still holds what load returned, so the stored 70 is kept rather than
    // replaced by 20.
    QVERIFY(service().edit(u8("R1"), r, std::nullopt, stored->balance).saved); // balance box untouched
    QCOMPARE(balance(db(), u8("R1")), yuan("70"));

    r.balance = u8("5");
    // A typed 5 against a loaded balance of 20 that is now 70 is refused with focus on the balance
    // field, and 70 stays.
    const Outcome out = service().edit(u8("R1"), r, std::nullopt, stored->balance); // over a stale balance
    QVERIFY(!out.saved);
    QCOMPARE(out.focus, Field::Balance);
    QCOMPARE(balance(db(), u8("R1")), yuan("70"));
}

void tst_ReaderRecords::validityFromTheType_data() {
    QTest::addColumn<QVariant>("typeYears");
    QTest::addColumn<QDate>("expected");
    // The clock's 2026-03-02 plus the type's 3 years gives 2029-03-02; zero or NULL years fall
    // back to the system default, which here lands on 2031-03-02.
    QTest::newRow("type's own years") << QVariant(3) << QDate(2029, 3, 2);
    QTest::newRow("zero: system default") << QVariant(0) << QDate(2031, 3, 2);
    // A null QVariant of type Int is bound as SQL NULL.
    QTest::newRow("null: system default") << QVariant(QMetaType(QMetaType::Int)) << QDate(2031, 3, 2);
}

void tst_ReaderRecords::validityFromTheType() {
    QFETCH(QVariant, typeYears);
    QFETCH(QDate, expected);
    QVERIFY(exec(db(), u8("UPDATE 读者类型 SET 有效期 = ? WHERE 类型名称 = ?"), {typeYears, u8("学生")}));
    // The type name is trimmed before the lookup.
    auto v = service().validityFor(u8(" 学生 "));
    QVERIFY(v.ok());
    QCOMPARE(v.value(), expected);
}

void tst_ReaderRecords::photoSizeLimits_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("warns");
    QTest::addColumn<bool>("stored");
    // clang-format off
    QTest::newRow("small")              << qint64(4000)    << false << true;
    // 512000 bytes is still under the warning and 600000 is over it; 5120000 bytes is still saved
    // and 6000000 is not.
    QTest::newRow("at the warning")     << qint64(512000)  << false << true;
    QTest::newRow("600,000 bytes")      << qint64(600000)  << true  << true;
    QTest::newRow("at the save limit")  << qint64(5120000) << true  << true;
    QTest::newRow("6,000,000 bytes")    << qint64(6000000) << true  << false;
    // clang-format on
}

void tst_ReaderRecords::photoSizeLimits() {
    QFETCH(qint64, size);
    QFETCH(bool, warns);
    QFETCH(bool, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file gets its size from resize, so its content does not matter; only the byte count is
    // tested.
    QVERIFY(f.resize(size));
    f.close();
    QCOMPARE(photoNeedsWarning(QFileInfo(path).size()), warns);
    const std::optional<QByteArray> bytes = photoForSave(path);
    QCOMPARE(bytes.has_value(), stored);

    // The record is added either way; without bytes, the stored length reads as 0.
    QVERIFY(service().add(record(u8("P1")), bytes, 1).saved);
    const qint64 storedSize =
        scalar(db(), u8("SELECT LENGTH(读者照片) FROM 读者资料 WHERE 读者编号 = ?"), {u8("P1")}).toLongLong();
    QCOMPARE(storedSize, stored ? size : 0);
}

void tst_ReaderRecords::photoIsStoredAndCleared() {
    // The explicit length keeps the embedded zero byte, so the round trip checks all six bytes.
    const QByteArray photo("BM\x01\x02\x00\x03", 6);
    QVERIFY(service().add(record(u8("P1")), photo, 1).saved);
    QCOMPARE(service().load(u8("P1")).value()->photo, photo);
    // An edit without a new photo keeps the stored one.
    ReaderRecord r = service().load(u8("P1")).value()->record;
    QVERIFY(service().edit(u8("P1"), r, std::nullopt, {}).saved);
    QCOMPARE(service().load(u8("P1")).value()->photo, photo);
    // clearPhoto empties the column, so load returns no bytes.
    QVERIFY(service().clearPhoto(u8("P1")).saved);
    QVERIFY(service().load(u8("P1")).value()->photo.isEmpty());
}

void tst_ReaderRecords::deleteLeavesLoansAlone() {
    QVERIFY(addReader(db(), u8("R1"), "12"));
    QVERIFY(insert(db(), "书籍借阅记录", {{u8("读者编号"), u8("R1")}, {u8("是否归还"), u8("未归还")}}));
    // Removing a reader deletes only the 读者资料 row; the open loan keeps the old number R1.
    QVERIFY(service().remove(u8("R1")).saved);
    QCOMPARE(count(db(), "读者资料", u8("R1")), 0);
    QCOMPARE(count(db(), "书籍借阅记录", u8("R1")), 1);
}

QTEST_GUILESS_MAIN(tst_ReaderRecords)
#include "tst_readerrecords.moc"
