/*
 * Tests AutoEntryService, the record flow behind the cataloguing window. It covers numbers
 * formatted and proposed from the shared counter in the system table, save checks with their
 * messages and focus fields, copy runs, ISBN lookup across written forms, and sequence numbers for
 * books and periodicals. DeskFixture gives one database for the suite and the service on a second
 * connection. init empties both item tables and resets numbering to prefix TS, width 8, counter
 * 15, so every case starts with TS000015 as the next number. The helpers write rows and settings
 * straight to the database, outside the service, as an import or another desk would.
 */
#include "cataloguing/desk/deskfixture.h"
#include "cataloguing/desk/numbering.h"
#include "db/bootstrap.h"
#include "db/schema.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::desk::AutoEntryService;
using catalix::desk::BookForm;
using catalix::desk::CopyOption;
using catalix::desk::CopyPlan;
using catalix::desk::FormField;
using catalix::desk::NumberKind;
using catalix::desk::PeriodicalForm;
using catalix::desk::SaveOutcome;
using catalix::desk::SequenceMode;
using catalix::desk::TBasicDm;
using lendora::Money;
using lendora::db::Database;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// QTest data columns of these enum types need them registered as metatypes.
Q_DECLARE_METATYPE(CopyOption)
Q_DECLARE_METATYPE(SequenceMode)

// The record flow without the window: numbers, book-sequence numbers, saves and their copies.
class TestCatalixEntry : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void numberFormat_data();
    void numberFormat();
    void generateReadsTheCounterAtEachPress();
    void generateStepsOverImportedNumbers();

    void saveRefuses_data();
    void saveRefuses();
    void saveAdvancesTheSharedCounter_data();
    void saveAdvancesTheSharedCounter();
    void saveWritesTheBookRow();
    void storedIsbnIsFoundInEitherForm_data();
    void storedIsbnIsFoundInEitherForm();
    void copies_data();
    void copies();
    void takenNumberInACopyRunWritesNothing();
    void twoDesksSavingTheSameNumber();

    void bookSequence_data();
    void bookSequence();
    void periodicalSequence_data();
    void periodicalSequence();
    void savePeriodical();

private:
    // Sets the four book-numbering columns of the system row that generateNumber and saveBook
    // read.
    void setNumbering(const QString& prefix, const QString& suffix, int width, int counter) {
        QVERIFY(db().exec(u"UPDATE system SET 书籍编号前缀 = ?, 书籍编号后缀 = ?, 书籍编号宽度 = ?, 当前书籍编号 = ?"_s,
                          {prefix, suffix, width, counter}));
    }
    // The column name is spliced into the SQL text, so only column names from this file go in; the
    // default is the book counter.
    qint64 counter(const char16_t* column = u"当前书籍编号") {
        return db().scalar(u"SELECT %1 FROM system"_s.arg(QString::fromUtf16(column))).value().toLongLong();
    }
    // Inserts through insertRow, not saveBook, so the counter stays where it was, as with rows
    // from an import. The title is fixed and the sequence defaults to 1.
    void addBook(const QString& number, const QString& isbn, const QString& cls, const QString& seq = u"1"_s) {
        QVERIFY(lendora::db::insertRow(db(), *lendora::db::findTable(u"书籍资料"_s),
                                       {{u"书籍编号"_s, number},
                                        {u"书籍名称"_s, u"旧书"_s},
                                        {u"标准ISBN"_s, isbn},
                                        {u"中图分类"_s, cls},
                                        {u"种次号"_s, seq}}));
    }
    // Reads a one-value query such as COUNT(*) as an int.
    int rows(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params).value().toInt(); }
};

// One database for the suite (making one per case is slow on the server); every case starts from
// empty item tables and the same numbering.
void TestCatalixEntry::initTestCase() {
    createDatabase();
    // Verified before openDesk, so a database that failed to build stops the suite before a data
    // module opens on it.
    LENDORA_VERIFY_DB(*m_db);
    openDesk();
}

void TestCatalixEntry::cleanupTestCase() {
    // The service was built on the data module, which was built on the database, so closeDesk
    // drops them in that reverse order.
    closeDesk();
}

void TestCatalixEntry::init() {
    QVERIFY(db().exec(u"DELETE FROM 书籍资料"_s));
    QVERIFY(db().exec(u"DELETE FROM 期刊资料"_s));
    // Periodical numbering starts with no prefix, width 5 and counter 1; cases that need another
    // set their own.
    QVERIFY(db().exec(u"UPDATE system SET 期刊编号前缀 = '', 期刊编号后缀 = '', 期刊编号宽度 = 5, 当前期刊编号 = 1"_s));
    // Width 8 with prefix TS leaves six digits, so counter 15 gives TS000015.
    setNumbering(u"TS"_s, QString(), 8, 15);
}

// Nothing to undo, because init resets the tables and numbering before the next case.
void TestCatalixEntry::cleanup() {}

void TestCatalixEntry::numberFormat_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("running");
    QTest::addColumn<QString>("number");

    // clang-format off
    QTest::newRow("two-letter prefix, width 7")       << u"TS"_s   << QString() << 7 << 15    << u"TS00015"_s;
    // The width counts the whole number. TS plus five digits makes 7, so 15 pads to 00015; A plus
    // five digits plus -b makes 8, so 7 pads to 00007.
    QTest::newRow("prefix and suffix")                << u"A"_s    << u"-b"_s   << 8 << 7     << u"A00007-b"_s;
    // Prefix and suffix fill all 3 places, so no padding is added and 42 appears as it is.
    QTest::newRow("width is prefix plus suffix")      << u"AB"_s   << u"C"_s    << 3 << 42    << u"AB42C"_s;
    // When prefix and suffix are longer than the width, the digits are simply not padded.
    QTest::newRow("prefix and suffix over the width") << u"ABCD"_s << u"EF"_s   << 4 << 7     << u"ABCD7EF"_s;
    // The digits are never cut: 12345 stays whole at width 3.
    QTest::newRow("number longer than its digits")    << QString() << QString() << 3 << 12345 << u"12345"_s;
    // Width 0 leaves the number unpadded.
    QTest::newRow("no width configured")              << QString() << QString() << 0 << 15    << u"15"_s;
    // clang-format on
}

void TestCatalixEntry::numberFormat() {
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(int, width);
    QFETCH(int, running);
    QFETCH(QString, number);
    lendora::db::AccessionSettings settings;
    settings.prefix = prefix;
    settings.suffix = suffix;
    settings.width = width;
    // format and runningNumberOf go both ways: A00007-b formats from 7 and reads back as 7 once
    // the prefix and suffix are taken off.
    QCOMPARE(settings.format(running), number);
    // A save reads back which running number it took, to advance the shared counter past it.
    QCOMPARE(catalix::desk::runningNumberOf(settings, number), std::optional<qint64>(running));
}

void TestCatalixEntry::generateReadsTheCounterAtEachPress() {
    // Generating does not advance the counter, so two presses give the same proposal.
    QCOMPARE(m_service->generateNumber(NumberKind::Book), u"TS000015"_s);
    QCOMPARE(m_service->generateNumber(NumberKind::Book), u"TS000015"_s);
    // The lending desk hands out numbers meanwhile: the next press sees them.
    QVERIFY(db().exec(u"UPDATE system SET 当前书籍编号 = 20"_s));
    // The counter is read again at each press, so a value changed elsewhere shows at once.
    QCOMPARE(m_service->generateNumber(NumberKind::Book), u"TS000020"_s);
    QVERIFY(db().exec(u"UPDATE system SET 期刊编号前缀 = 'QK', 期刊编号宽度 = 5, 当前期刊编号 = 3"_s));
    // QK and width 5 leave three digits, so counter 3 gives QK003.
    QCOMPARE(m_service->generateNumber(NumberKind::Periodical), u"QK003"_s);
}

void TestCatalixEntry::generateStepsOverImportedNumbers() {
    // An import stored the desk's next numbers without moving the counter: 生成编号 proposes the
    // first free one, and a save of it goes through.
    addBook(u"TS000015"_s, u"X"_s, u"I"_s);
    addBook(u"TS000016"_s, u"Y"_s, u"I"_s);
    QCOMPARE(counter(), 15);
    const QString proposal = m_service->generateNumber(NumberKind::Book);
    // The counter is still 15, but 15 and 16 are taken, so the proposal steps to the first free
    // number, 17.
    QCOMPARE(proposal, u"TS000017"_s);
    QVERIFY(m_service->saveBook(book(proposal), {}).ok);
    // Saving 17 moves the counter past it to 18, which is free.
    QCOMPARE(m_service->generateNumber(NumberKind::Book), u"TS000018"_s);
}

void TestCatalixEntry::saveRefuses_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("callNumber");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");

    // Focus fields are compared as ints, the type the data column holds.
    const int number = static_cast<int>(FormField::Number);
    // clang-format off
    QTest::newRow("seven characters at width 8") << u"TS00015"_s   << u"书"_s << u"I/1"_s << u"1"_s << u"请输入有效图书条码！"_s << number;
    // At width 8, seven characters or only blanks are refused as an invalid number.
    QTest::newRow("blank number")                << u"   "_s       << u"书"_s << u"I/1"_s << u"1"_s << u"请输入有效图书条码！"_s << number;
    QTest::newRow("no title")                    << u"TS000015"_s  << u" "_s  << u"I/1"_s << u"1"_s << u"请输入图书题名！"_s     << static_cast<int>(FormField::Title);
    QTest::newRow("no call number")              << u"TS000015"_s  << u"书"_s << u" "_s   << u"1"_s << u"请输入有效索书号！"_s   << static_cast<int>(FormField::CallNumber);
    QTest::newRow("copies not a number")         << u"TS000015"_s  << u"书"_s << u"I/1"_s << u"一"_s << u"馆藏量必须是数字！"_s << static_cast<int>(FormField::Total);
    // The number is trimmed before the duplicate check, so TS000009 with blanks around it matches
    // the row added in saveRefuses.
    QTest::newRow("number already there")        << u" TS000009 "_s << u"书"_s << u"I/1"_s << u"1"_s << u"图书条码号重复，请检查！"_s << number;
    // clang-format on
}

void TestCatalixEntry::saveRefuses() {
    QFETCH(QString, number);
    QFETCH(QString, title);
    QFETCH(QString, callNumber);
    QFETCH(QString, total);
    QFETCH(QString, message);
    QFETCH(int, focus);
    // This one existing row is the duplicate for the last data row. After each refusal the table
    // still holds only it and the counter is still 15, so a refused save writes nothing.
    addBook(u"TS000009"_s, u"X"_s, u"I"_s);
    BookForm f = book(number);
    f.title = title;
    f.callNumber = callNumber;
    f.total = total;
    const SaveOutcome out = m_service->saveBook(f, {});
    QVERIFY(!out.ok);
    QCOMPARE(out.message, message);
    QCOMPARE(out.title, u"错误"_s);
    QCOMPARE(static_cast<int>(out.focus), focus);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM 书籍资料"_s), 1);
    QCOMPARE(counter(), 15);
}

void TestCatalixEntry::saveAdvancesTheSharedCounter_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("counterAfter");
    QTest::addColumn<QString>("next");

    // clang-format off
    QTest::newRow("the proposed number")      << u"TS000015"_s << 16 << u"TS000016"_s;
    // Saving the running number 15 moves the counter to 16. A number ahead of the counter moves it
    // past that number: 30 gives 31, skipping 15 to 29.
    QTest::newRow("a number ahead")           << u"TS000030"_s << 31 << u"TS000031"_s;
    // A number behind the counter leaves it at 15, yet the next number offered follows the saved
    // one, so 10 gives TS000011.
    QTest::newRow("a gap behind the counter") << u"TS000010"_s << 15 << u"TS000011"_s;
    // A number without the TS form has no running number, so the counter stays and the next number
    // is formatted from it: TS000015.
    QTest::newRow("a number of another form") << u"X-000001"_s << 15 << u"TS000015"_s;
    // clang-format on
}

void TestCatalixEntry::saveAdvancesTheSharedCounter() {
    QFETCH(QString, number);
    QFETCH(int, counterAfter);
    QFETCH(QString, next);
    const SaveOutcome out = m_service->saveBook(book(number), {});
    QVERIFY2(out.ok, qPrintable(out.message));
    QCOMPARE(out.message, u"保存成功！"_s);
    QCOMPARE(out.title, u"恭喜"_s);
    // saved lists each number written; a single save lists one.
    QCOMPARE(out.saved, QStringList{number});
    QCOMPARE(counter(), counterAfter);
    QCOMPARE(out.nextNumber, next);
}

void TestCatalixEntry::saveWritesTheBookRow() {
    BookForm f = book(u"TS000015"_s);
    f.price = *Money::parse(u"48"_s);
    f.volume = u"第二卷"_s;
    f.site = u"本馆"_s;
    f.loggedOut = true;
    f.cover = QByteArray("GIF89a-picture-bytes");
    QVERIFY(m_service->saveBook(f, {}).ok);
    lendora::db::Query q(db(), u"SELECT * FROM 书籍资料 WHERE 书籍编号 = ?"_s, {u"TS000015"_s});
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(u"书籍名称"_s), f.title);
    // The form's price lands in 价格, while 书籍价格 is checked to read 0.
    QCOMPARE(q.money(u"价格"_s), *Money::parse(u"48"_s));
    // A single save records one copy in total and one left on the shelf.
    QCOMPARE(q.integer(u"馆藏总量"_s), 1);
    QCOMPARE(q.integer(u"馆内剩余"_s), 1);
    QCOMPARE(q.text(u"在馆状态"_s), u"在馆"_s);
    QCOMPARE(q.text(u"文献类别"_s), u"图书"_s);
    QCOMPARE(q.text(u"书籍价格"_s), u"0"_s);
    QCOMPARE(q.integer(u"借出次数"_s), 0);
    QCOMPARE(q.yesNo(u"是否注销"_s), true);
    // The cover bytes are stored unchanged.
    QCOMPARE(q.bytes(u"封面图片"_s), f.cover);
    QCOMPARE(q.dateTime(u"入库时间"_s), m_clock.now());
    q.finish();

    // Today's list finds it, yesterday's row stays out.
    addBook(u"OLD"_s, u"Y"_s, u"I"_s);
    // OLD is moved to one day before the mock clock's now, so only the row saved today belongs in
    // today's list.
    QVERIFY(db().exec(u"UPDATE 书籍资料 SET 入库时间 = ? WHERE 书籍编号 = 'OLD'"_s, {m_clock.now().addDays(-1)}));
    // todaysBooks gives the SQL and its parameters rather than rows, so the case runs the
    // statement itself.
    const AutoEntryService::Statement today = m_service->todaysBooks();
    lendora::db::Query t(db(), today.sql, today.params);
    QVERIFY(t.exec());
    QStringList numbers;
    while (t.next()) {
        numbers << t.text(u"书籍编号"_s);
    }
    QCOMPARE(numbers, QStringList{u"TS000015"_s});
}

void TestCatalixEntry::storedIsbnIsFoundInEitherForm_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");

    // clang-format off
    QTest::newRow("as stored")                 << u"9787511588876"_s     << u"9787511588876"_s       << true;
    // Both sides are reduced to bare digits before comparing, so blanks and hyphens on either side
    // make no difference.
    QTest::newRow("with blanks")               << u"9787511588876"_s     << u" 9787511588876 "_s     << true;
    QTest::newRow("hyphenated")                << u"9787511588876"_s     << u"978-7-5115-8887-6"_s   << true;
    QTest::newRow("stored hyphenated")         << u"978-7-5327-8855-0"_s << u"9787532788550"_s       << true;
    QTest::newRow("stored with blanks")        << u"978 7 5327 8855 2"_s << u"978-7-5327-8855-2"_s   << true;
    // An ISBN-10 matches its ISBN-13. 7-5327-8855-5 with 978 in front and its check digit computed
    // again is 9787532788552.
    QTest::newRow("stored as ISBN-10")         << u"7-5327-8855-5"_s     << u"9787532788552"_s       << true;
    QTest::newRow("typed as ISBN-10")          << u"9787532788552"_s     << u"7532788555"_s          << true;
    // A lowercase x as the check digit still lets the ISBN-10 match its ISBN-13 form.
    QTest::newRow("stored ISBN-10, x")         << u"7-5300-0008-x"_s     << u"9787530000083"_s       << true;
    // Full-width digits and the U+2010 hyphen are folded like their ASCII forms.
    QTest::newRow("typed full-width")          << u"9787532788552"_s     << u"９７８７５３２７８８５５２"_s << true;
    QTest::newRow("typed with U+2010")         << u"9787532788552"_s     << u"978\u20107\u20105327\u20108855\u20102"_s << true;
    QTest::newRow("another ISBN")              << u"9787511588876"_s     << u"9787040048803"_s       << false;
    // The digits must match in order; the same digits rearranged are another ISBN.
    QTest::newRow("same digits, other order")  << u"978-7-5327-8855-0"_s << u"9787532788505"_s       << false;
    // Blank input finds nothing.
    QTest::newRow("nothing typed")             << u"9787511588876"_s     << u"   "_s                 << false;
    // clang-format on
}

void TestCatalixEntry::storedIsbnIsFoundInEitherForm() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    addBook(u"TS000001"_s, stored, u"I"_s);
    // A row with an empty ISBN sits beside the one looked for in every case, so no match may come
    // from an empty stored value.
    addBook(u"NOISBN"_s, QString(), u"I"_s);
    const std::optional<QVariantHash> row = m_service->findBookByIsbn(typed);
    QCOMPARE(row.has_value(), found);
    if (found) {
        QCOMPARE(row->value(u"书籍编号"_s).toString(), u"TS000001"_s);
    }
}

void TestCatalixEntry::copies_data() {
    QTest::addColumn<CopyOption>("option");
    QTest::addColumn<QString>("count");
    QTest::addColumn<SequenceMode>("mode");
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QStringList>("callNumbers");

    // The typed volume 精装 stays on single books and plain copies; volume and part runs replace it
    // with their own labels.
    const QString typed = u"精装"_s;
    const QString c5 = u"I207.411/5"_s;
    // clang-format off
    QTest::newRow("single book")                 << CopyOption::Single     << u"2"_s << SequenceMode::Increment << QStringList{typed} << QStringList{c5};
    // Single ignores the count of 2 and writes one row; with Keep, three copies all share the call
    // number /5.
    QTest::newRow("three copies, shared number") << CopyOption::Copies     << u"3"_s << SequenceMode::Keep      << QStringList{typed, typed, typed} << QStringList{c5, c5, c5};
    // Increment gives each copy its own sequence, so the call numbers run /5, /6, /7.
    QTest::newRow("three copies, one each")      << CopyOption::Copies     << u"3"_s << SequenceMode::Increment << QStringList{typed, typed, typed}
                                                 << QStringList{c5, u"I207.411/6"_s, u"I207.411/7"_s};
    // Volumes label each row with the plan's word 集, giving 第1集 and 第2集.
    QTest::newRow("two volumes of a set")        << CopyOption::Volumes    << u"2"_s << SequenceMode::Keep      << QStringList{u"第1集"_s, u"第2集"_s} << QStringList{c5, c5};
    // Part options ignore the count, here 9: two parts write 上册 and 下册, and three add 中册 between
    // them.
    QTest::newRow("upper and lower part")        << CopyOption::TwoParts   << u"9"_s << SequenceMode::Keep      << QStringList{u"上册"_s, u"下册"_s} << QStringList{c5, c5};
    QTest::newRow("three parts")                 << CopyOption::ThreeParts << u"9"_s << SequenceMode::Keep
                                                 << QStringList{u"上册"_s, u"中册"_s, u"下册"_s} << QStringList{c5, c5, c5};
    // clang-format on
}

void TestCatalixEntry::copies() {
    QFETCH(CopyOption, option);
    QFETCH(QString, count);
    QFETCH(SequenceMode, mode);
    QFETCH(QStringList, volumes);
    QFETCH(QStringList, callNumbers);
    BookForm f = book(u"TS000015"_s);
    f.volume = u"精装"_s;
    // The plan holds the option, the count as typed, the volume label and the sequence mode.
    const CopyPlan plan{option, count, u"集"_s, mode};
    const SaveOutcome out = m_service->saveBook(f, plan);
    QVERIFY2(out.ok, qPrintable(out.message));
    const int n = static_cast<int>(volumes.size());
    QStringList numbers;
    for (int i = 0; i < n; ++i) {
        // The run takes consecutive numbers from TS000015 in six padded digits: three rows take
        // TS000015 to TS000017 and leave the counter at 18.
        numbers << u"TS%1"_s.arg(15 + i, 6, 10, QLatin1Char('0'));
    }
    QCOMPARE(out.saved, numbers);
    QCOMPARE(counter(), 15 + n);
    QCOMPARE(out.nextNumber, u"TS%1"_s.arg(15 + n, 6, 10, QLatin1Char('0')));
    lendora::db::Query q(db(), u"SELECT 书籍编号, 分卷册号, 索取号, 馆藏总量 FROM 书籍资料 ORDER BY 书籍编号"_s);
    QVERIFY(q.exec());
    QStringList gotNumbers, gotVolumes, gotCalls;
    while (q.next()) {
        gotNumbers << q.text(u"书籍编号"_s);
        gotVolumes << q.text(u"分卷册号"_s);
        gotCalls << q.text(u"索取号"_s);
        // Every copy is a row of its own with a total of one.
        QCOMPARE(q.integer(u"馆藏总量"_s), 1);
    }
    QCOMPARE(gotNumbers, numbers);
    QCOMPARE(gotVolumes, volumes);
    QCOMPARE(gotCalls, callNumbers);
}

void TestCatalixEntry::takenNumberInACopyRunWritesNothing() {
    // Three parts from TS000015 need 15, 16 and 17. With 16 taken, the whole run is refused with a
    // message naming 16, and not even 15 is written.
    addBook(u"TS000016"_s, u"X"_s, u"I"_s);
    const SaveOutcome out =
        m_service->saveBook(book(u"TS000015"_s), {CopyOption::ThreeParts, {}, {}, SequenceMode::Keep});
    QVERIFY(!out.ok);
    QCOMPARE(out.message, u"自动生成的编号TS000016有重复,请重新输入"_s);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM 书籍资料"_s), 1);
    QCOMPARE(counter(), 15);

    // A run has to start from a number it can count on from.
    const SaveOutcome handMade =
        m_service->saveBook(book(u"ABCDEFGH"_s), {CopyOption::TwoParts, {}, {}, SequenceMode::Keep});
    QCOMPARE(handMade.message, u"请输入有效图书条码！"_s);
    // A count of 0 is refused with its own message and puts the focus on the count field.
    const SaveOutcome noCount =
        m_service->saveBook(book(u"TS000015"_s), {CopyOption::Copies, u"0"_s, {}, SequenceMode::Keep});
    QCOMPARE(noCount.message, u"请输入有效的数量！"_s);
    QCOMPARE(static_cast<int>(noCount.focus), static_cast<int>(FormField::Count));
}

void TestCatalixEntry::twoDesksSavingTheSameNumber() {
    // Both desks were shown the same proposal; the second save is refused and its next press moves on.
    TBasicDm other(m_db->openAnother());
    AutoEntryService second(other, m_clock);
    const QString proposal = second.generateNumber(NumberKind::Book);
    // Both desks read the same counter, so they propose the same number.
    QCOMPARE(proposal, m_service->generateNumber(NumberKind::Book));
    QVERIFY(m_service->saveBook(book(proposal), {}).ok);
    const SaveOutcome refused = second.saveBook(book(proposal), {});
    QCOMPARE(refused.message, u"图书条码号重复，请检查！"_s);
    // The first desk's save moved the counter to 16, and the refused desk's next press reads it.
    QCOMPARE(second.generateNumber(NumberKind::Book), u"TS000016"_s);
    QVERIFY(second.saveBook(book(u"TS000016"_s), {}).ok);
    // Two saves starting from 15 leave the counter at 17.
    QCOMPARE(counter(), 17);
}

void TestCatalixEntry::bookSequence_data() {
    QTest::addColumn<SequenceMode>("mode");
    QTest::addColumn<QString>("classNumber");
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("sequence");

    // The class I247 holds ISBN X twice, Y once, Z once and a row without an ISBN.
    // clang-format off
    QTest::newRow("each item: rows of the class")  << SequenceMode::Increment << u"I247"_s  << u"X"_s << u"6"_s;
    // Increment counts the class's rows and adds one. I247 holds B1 to B5, so the result is 6; B6
    // in I247.1 is left out, so the class must match exactly. The typed class is trimmed first.
    QTest::newRow("class typed with blanks")       << SequenceMode::Increment << u" I247 "_s << u"X"_s << u"6"_s;
    // The distinct non-empty ISBNs of I247 are X, Y and Z. An ISBN among them gives 3, the new W
    // gives 4, and B5's empty ISBN is not counted.
    QTest::newRow("shared: X among X, Y and Z")    << SequenceMode::Keep      << u"I247"_s  << u"X"_s << u"3"_s;
    QTest::newRow("shared: a new ISBN W")          << SequenceMode::Keep      << u"I247"_s  << u"W"_s << u"4"_s;
    // A class with no rows starts at 1.
    QTest::newRow("class without rows")            << SequenceMode::Increment << u"K825"_s  << u"X"_s << u"1"_s;
    // one title however its ISBN was written: 978-7-5327-8855-2, 9787532788552 and 7-5327-8855-5
    QTest::newRow("shared: forms of one ISBN")     << SequenceMode::Keep      << u"K827"_s  << u"978-7-5327-8855-2"_s << u"2"_s;
    // C1 to C3 are one ISBN in three forms and C4 is another, so K827 holds two titles: a known
    // form gives 2 and a new ISBN gives 3.
    QTest::newRow("shared: new ISBN, two titles")  << SequenceMode::Keep      << u"K827"_s  << u"9787040048803"_s << u"3"_s;
    // A full-width ISBN-10 of the same title folds to that ISBN and gives 2.
    QTest::newRow("shared: typed full-width")      << SequenceMode::Keep      << u"K827"_s  << u"７５３２７８８５５５"_s << u"2"_s;
    // An empty class gives 1, and its call number is just /1.
    QTest::newRow("cleared class")                 << SequenceMode::Increment << QString()  << u"X"_s << u"1"_s;
    // clang-format on
}

void TestCatalixEntry::bookSequence() {
    QFETCH(SequenceMode, mode);
    QFETCH(QString, classNumber);
    QFETCH(QString, isbn);
    QFETCH(QString, sequence);
    addBook(u"B1"_s, u"X"_s, u"I247"_s);
    addBook(u"B2"_s, u"X"_s, u"I247"_s);
    addBook(u"B3"_s, u"Y"_s, u"I247"_s);
    addBook(u"B4"_s, u"Z"_s, u"I247"_s);
    addBook(u"B5"_s, QString(), u"I247"_s);
    addBook(u"B6"_s, u"Y"_s, u"I247.1"_s);
    addBook(u"C1"_s, u"978-7-5327-8855-2"_s, u"K827"_s);
    addBook(u"C2"_s, u"9787532788552"_s, u"K827"_s);
    addBook(u"C3"_s, u"7-5327-8855-5"_s, u"K827"_s);
    addBook(u"C4"_s, u"9787115431356"_s, u"K827"_s);
    QCOMPARE(m_service->bookSequence(classNumber, isbn, mode), sequence);
    // callNumber trims the class too, so I247 with blanks and sequence 6 gives I247/6.
    QCOMPARE(AutoEntryService::callNumber(classNumber, sequence), classNumber.trimmed() + u'/' + sequence);
}

void TestCatalixEntry::periodicalSequence_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("sequence");

    // clang-format off
    QTest::newRow("class without rows")   << QStringList{}                        << u"1"_s;
    // Periodicals take the largest sequence in the class plus one, here 7 plus one; a class with
    // no rows gives 1.
    QTest::newRow("largest is 7")         << QStringList{u"7"_s, u"3"_s}          << u"8"_s;
    // Sequences compare as numbers, not text: 10 beats 7, so the result is 11.
    QTest::newRow("10 is larger than 7")  << QStringList{u"7"_s, u"10"_s}         << u"11"_s;
    // Text and empty sequences count as 0, so the largest is 2 and the result is 3.
    QTest::newRow("non-numbers count 0")  << QStringList{u"abc"_s, u"2"_s, u""_s} << u"3"_s;
    // clang-format on
}

void TestCatalixEntry::periodicalSequence() {
    QFETCH(QStringList, stored);
    QFETCH(QString, sequence);
    int i = 0;
    for (const QString& s : stored) {
        QVERIFY(
            lendora::db::insertRow(db(), *lendora::db::findTable(u"期刊资料"_s),
                                   {{u"期刊编号"_s, u"Q%1"_s.arg(++i)}, {u"中图分类"_s, u"G2"_s}, {u"种次号"_s, s}}));
    }
    // A row in G3 with 99 shows that only G2's rows count.
    QVERIFY(lendora::db::insertRow(db(), *lendora::db::findTable(u"期刊资料"_s),
                                   {{u"期刊编号"_s, u"OTHER"_s}, {u"中图分类"_s, u"G3"_s}, {u"种次号"_s, u"99"_s}}));
    QCOMPARE(m_service->periodicalSequence(u"G2"_s), sequence);
}

void TestCatalixEntry::savePeriodical() {
    // QK and width 7 leave five digits, so counter 3 gives QK00003.
    QVERIFY(db().exec(u"UPDATE system SET 期刊编号前缀 = 'QK', 期刊编号宽度 = 7, 当前期刊编号 = 3"_s));
    PeriodicalForm f;
    f.number = u"QK00003"_s;
    f.title = u"读者"_s;
    f.callNumber = u"G2/1"_s;
    f.issueNumber = u"12"_s;
    f.issueTotal = u"480"_s;
    f.arrival = m_clock.now();
    QCOMPARE(m_service
                 ->savePeriodical([&] {
                     PeriodicalForm shortNumber = f;
                     shortNumber.number = u"00003"_s;
                     return shortNumber;
                 }())
                 .message,
             u"请输入有效期刊条码！"_s);
    const SaveOutcome out = m_service->savePeriodical(f);
    QVERIFY2(out.ok, qPrintable(out.message));
    // Saving running number 3 moves the counter to 4 and offers QK00004.
    QCOMPARE(out.nextNumber, u"QK00004"_s);
    QCOMPARE(counter(u"当前期刊编号"), 4);
    // Saving the same number again is refused as a duplicate.
    QCOMPARE(m_service->savePeriodical(f).message, u"期刊条码号重复，请检查！"_s);
    lendora::db::Query q(db(), u"SELECT * FROM 期刊资料 WHERE 期刊编号 = ?"_s, {u"QK00003"_s});
    QVERIFY(q.exec() && q.next());
    // The issue number is written to both 刊期号 and 期刊刊次, and the total to both 总期号 and 总刊次数; with
    // no publication date given, 出版日期 stays null.
    QCOMPARE(q.text(u"刊期号"_s), u"12"_s);
    QCOMPARE(q.text(u"期刊刊次"_s), u"12"_s);
    QCOMPARE(q.text(u"总期号"_s), u"480"_s);
    QCOMPARE(q.text(u"总刊次数"_s), u"480"_s);
    QVERIFY(q.isNull(u"出版日期"_s));
    QCOMPARE(q.text(u"在馆状态"_s), u"在馆"_s);
}

QTEST_GUILESS_MAIN(TestCatalixEntry)
#include "tst_catalix_entry.moc"
