/*
 * Tests OptionsService, which loads the options form with open() and writes it with save(shown,
 * edited). One save has to reach three places: the single `system` row, the desk's in-memory
 * options and the settings store. Counters that other desks advance after open() must survive a
 * save that leaves them untouched. A missing row must be appended. numberFromBox is checked on its
 * own for how the number boxes turn text into an int.
 */
#include "db/upgrade.h"
#include "lending/shell/optionsservice.h"
#include "shellfixture.h"

#include <QTest>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

// Saving the options window: the `system` row, the run state and the settings store.
class tst_Options : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savesTheRowTheRunStateAndTheSettings();
    void keepsCountersOtherDesksAdvanced();
    void appendsTheRowWhenThereIsNone();
    void numberBoxes_data();
    void numberBoxes();
};

void tst_Options::savesTheRowTheRunStateAndTheSettings() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    OptionsService service(f.desk());
    db::DbResult<OptionsForm> opened = service.open();
    QVERIFY(opened.ok());
    // open returns a DbResult; its value is read only after ok() has been checked.
    const OptionsForm shown = opened.value();

    OptionsForm edited = shown;
    edited.options.books.width = 8;
    // The prefix is stored trimmed, as "TS".
    edited.options.books.prefix = u" TS "_s;
    edited.options.books.current = 15;
    edited.options.readers.suffix = u"R"_s;
    edited.options.autoBackup = true;
    edited.options.showOverdue = true;
    edited.options.holdingMode = true;
    edited.options.cardValidityYears = 4;
    edited.backupPath = f.home() + u"/backups"_s;
    edited.picturePath = f.home() + u"/back.jpg"_s;
    // The shown form is passed with the edited one so save can tell edited fields from untouched
    // ones, which keepsCountersOtherDesksAdvanced relies on.
    QVERIFY(service.save(shown, edited).ok());

    db::Query q(f.db(), u"SELECT * FROM system"_s);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.integer(u"书籍编号宽度"_s), 8);
    QCOMPARE(q.text(u"书籍编号前缀"_s), u"TS"_s);
    QCOMPARE(q.integer(u"当前书籍编号"_s), 15);
    QCOMPARE(q.text(u"读者编号后缀"_s), u"R"_s);
    QVERIFY(q.yesNo(u"自动备份"_s));
    QVERIFY(q.yesNo(u"显示逾期未还"_s));
    QVERIFY(q.yesNo(u"馆藏模式"_s));
    QCOMPARE(q.integer(u"借书证有效期"_s), 4);
    // The title was not edited, so it keeps the value open() showed.
    QCOMPARE(q.text(u"title"_s), shown.options.title);
    q.finish();

    // Width 8 covers the prefix: "TS" plus 15 zero-padded to six digits gives the eight characters
    // TS000015.
    QCOMPARE(f.desk().options().books.next(), u"TS000015"_s);
    QVERIFY(f.desk().autoBackup());
    QCOMPARE(f.desk().cardValidityYears(), 4);
    QCOMPARE(f.settings().backupPath(), f.home() + u"/backups"_s);
    QCOMPARE(f.settings().picturePath(), f.home() + u"/back.jpg"_s);
    // cekLinkDate, which no edit touched, is written back to the settings as shown.
    QCOMPARE(f.settings().value(u"System"_s, u"cekLinkDate"_s), shown.cekLinkDate);
}

void tst_Options::keepsCountersOtherDesksAdvanced() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    // Another desk hands out numbers after this desk's login: the window shows them as they are now.
    QVERIFY(f.db().exec(u"UPDATE system SET 当前书籍编号 = 120, 当前读者编号 = 40"_s).ok());
    OptionsService service(f.desk());
    const OptionsForm shown = service.open().value();
    // open reads the counter from the database, not from the copy the desk took at login.
    QCOMPARE(shown.options.books.current, 120);

    // ...and more while the window is open.
    QVERIFY(f.db().exec(u"UPDATE system SET 当前书籍编号 = 125, 当前读者编号 = 41"_s).ok());
    OptionsForm edited = shown;
    edited.options.readers.current = 40000; // beyond 16 bits
    edited.options.books.prefix = u"B"_s;
    QVERIFY(service.save(shown, edited).ok());

    // books.current was not edited, so the database's 125 wins over the 120 shown. readers.current
    // was edited, so 40000 replaces 41.
    QCOMPARE(f.db().scalar(u"SELECT 当前书籍编号 FROM system"_s).value().toInt(), 125);
    QCOMPARE(f.db().scalar(u"SELECT 当前读者编号 FROM system"_s).value().toInt(), 40000);
    QCOMPARE(f.desk().options().books.current, 125);
    QCOMPARE(f.desk().options().readers.current, 40000);
}

void tst_Options::appendsTheRowWhenThereIsNone() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    QVERIFY(f.db().exec(u"DELETE FROM system"_s).ok());
    OptionsService service(f.desk());
    db::DbResult<OptionsForm> opened = service.open();
    QVERIFY(opened.ok());
    OptionsForm edited = opened.value();
    // 5, QK, an empty field and 3 give "QK003": five characters, with the counter padded to three
    // digits after the prefix.
    edited.options.periodicals = {5, u"QK"_s, {}, 3};
    QVERIFY(service.save(opened.value(), edited).ok());
    // Saving with no row appends exactly one.
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM system"_s).value().toInt(), 1);
    QCOMPARE(f.desk().options().periodicals.next(), u"QK003"_s);
    // Appending the row leaves the schema version at kCurrentVersion.
    QCOMPARE(db::readSchemaVersion(f.db()).value(), db::kCurrentVersion);
}

void tst_Options::numberBoxes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("number") << u"15"_s << 15;
    QTest::newRow("spaces around") << u" 15 "_s << 15;
    QTest::newRow("empty") << QString() << 0;
    // Text that is not made of digits, such as Chinese numerals, gives 0.
    QTest::newRow("not a number") << u"十五"_s << 0;
    QTest::newRow("beyond 16 bits") << u"40000"_s << 40000;
    // Text beyond the int range is clamped to 2147483647 instead of wrapping or dropping to 0.
    QTest::newRow("beyond 32 bits is held") << u"99999999999"_s << 2147483647;
}

void tst_Options::numberBoxes() {
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(numberFromBox(text), number);
}

QTEST_GUILESS_MAIN(tst_Options)
#include "tst_options.moc"
