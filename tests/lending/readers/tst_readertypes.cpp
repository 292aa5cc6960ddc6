/*
 * Checks ReaderTypeService against a fresh TestDatabase in every test, with the service built for
 * a system validity of 3 years. Each test starts from defaults(), changes some form fields and
 * runs add, edit, load or remove. It then checks the returned Outcome and reads the 读者类型 table
 * directly, so a test passes only when the reply and the stored row agree. init and cleanup create
 * and drop the database around each test, so no test sees another's rows.
 */
#include "lending/readers/readertypeservice.h"
#include "readersfixture.h"

using namespace readerstest;
using namespace lendora;
using namespace lendora::readers;
using lendora::test::TestDatabase;

// Reader types on both engines: defaults, checks, adding, editing and deleting.
class tst_ReaderTypes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Builds a new database per test; LENDORA_VERIFY_DB fails the test here if it could not be
    // opened or filled.
    void init();
    // Dropping the database here leaves init nothing from the previous test to reuse.
    void cleanup() { m_db.reset(); }

    void defaultsFollowTheSystemValidity();
    void refusedForms_data();
    void refusedForms();
    void addStoresNumbersAndLettersAsZero();
    void duplicateNameAddsNothing();
    void editRefusesLettersAndKeepsTheRow();
    void loadKeepsDefaultsForNullColumns();
    void deleteWhileReadersUseTheType();

private:
    Database& db() { return m_db->db(); }
    // A new service is built on every call; the 3 is what defaults() reports as validity, as
    // defaultsFollowTheSystemValidity checks.
    ReaderTypeService service() { return ReaderTypeService(db(), 3); }
    // Reads one column of one type's row: the column name is spliced into the SQL text and the
    // type name is bound, defaulting to 访客, the type most tests add.
    QVariant column(const char* name, const QString& type = u8("访客")) {
        return scalar(db(), u8("SELECT %1 FROM 读者类型 WHERE 类型名称 = ?").arg(u8(name)), {type});
    }

    std::unique_ptr<TestDatabase> m_db;
};

void tst_ReaderTypes::init() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
}

void tst_ReaderTypes::defaultsFollowTheSystemValidity() {
    const ReaderTypeForm f = service().defaults();
    QCOMPARE(f.validity, u8("3"));
    // The form's values become a QStringList so all twelve can be compared at once; index 0 is
    // 书籍借出册数, 1 书籍借出天数, 4 书籍每日租金, 5 书籍超期罚款 and 6 期刊借出册数, as the later tests show.
    const QStringList values(f.values.begin(), f.values.end());
    QCOMPARE(values, (QStringList{u8("5"), u8("15"), u8("1"), u8("0"), u8("0.00"), u8("0.00"), u8("2"), u8("15"),
                                  u8("1"), u8("0"), u8("0.00"), u8("0.00")}));
    QVERIFY(!f.unlimited);
    QVERIFY(f.name.isEmpty());
}

// Every row is a form that add and edit must both refuse, with the message and the field that
// should take the focus.
void tst_ReaderTypes::refusedForms_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("validity");
    QTest::addColumn<QString>("message");
    // Focus is carried as int, so the Field value is cast on both sides when compared.
    QTest::addColumn<int>("focus");
    // clang-format off
    QTest::newRow("blank name")     << u8("  ")   << u8("3")  << u8("请输入读者分类")       << int(Field::TypeName);
    QTest::newRow("empty validity") << u8("访客") << u8(" ")  << u8("请输入借书证有效期限") << int(Field::TypeValidity);
    // Zero and letters get the same message as an empty validity, so any value that is not a
    // positive number is refused.
    QTest::newRow("zero validity")  << u8("访客") << u8("0")  << u8("请输入借书证有效期限") << int(Field::TypeValidity);
    QTest::newRow("letters")        << u8("访客") << u8("x")  << u8("请输入借书证有效期限") << int(Field::TypeValidity);
    // clang-format on
}

void tst_ReaderTypes::refusedForms() {
    QFETCH(QString, name);
    QFETCH(QString, validity);
    QFETCH(QString, message);
    QFETCH(int, focus);
    ReaderTypeForm f = service().defaults();
    f.name = name;
    f.validity = validity;
    // Both calls are made with the same form before the loop runs, and each must give the same
    // refusal.
    for (const Outcome& out : {service().add(f), service().edit(f)}) {
        QCOMPARE(out.text, message);
        QCOMPARE(int(out.focus), focus);
        QVERIFY(!out.saved);
    }
    // The count uses the trimmed name, so it proves neither call stored a row under the name as
    // saved.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者类型 WHERE 类型名称 = ?"), {name.trimmed()}).toInt(), 0);
}

void tst_ReaderTypes::addStoresNumbersAndLettersAsZero() {
    ReaderTypeForm f = service().defaults();
    // The padded name is found afterwards as 访客 by column(), so add trims it.
    f.name = u8(" 访客 ");
    f.values[0] = u8("8");
    // Letters in a number field are stored as 0 by add instead of being refused; edit refuses them
    // (see editRefusesLettersAndKeepsTheRow).
    f.values[1] = u8("abc");
    f.values[5] = u8("0.25");
    f.unlimited = true;
    const Outcome out = service().add(f);
    QVERIFY(out.saved);
    QVERIFY(out.text.isEmpty()); // no message confirms the save
    QCOMPARE(column("书籍借出册数").toInt(), 8);
    QCOMPARE(column("书籍借出天数").toInt(), 0);
    QCOMPARE(Money::fromVariant(column("书籍超期罚款")), yuan("0.25"));
    // Validity was left at the default, so 3 is stored.
    QCOMPARE(column("有效期").toInt(), 3);
    QVERIFY(lendora::db::toYesNo(column("无限制")));
}

void tst_ReaderTypes::duplicateNameAddsNothing() {
    ReaderTypeForm f = service().defaults();
    f.name = u8("普通读者");
    const Outcome out = service().add(f);
    QCOMPARE(out.kind, Outcome::Kind::Notice);
    QCOMPARE(out.text, u8("普通读者读者类型已存在!"));
    QCOMPARE(out.durationMs, 3000);
    QCOMPARE(out.sound, Sound::Warning);
    // The count stays 1 after the refused add, so the existing 普通读者 row is the only one.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者类型 WHERE 类型名称 = ?"), {f.name}).toInt(), 1);
}

void tst_ReaderTypes::editRefusesLettersAndKeepsTheRow() {
    ReaderTypeForm f = service().defaults();
    f.name = u8("访客");
    QVERIFY(service().add(f).saved);
    f.values[0] = u8("9");
    f.values[6] = u8("lots");
    // The refused edit must leave the whole row alone: 书籍借出册数 is still 5 although values[0] was
    // set to 9.
    const Outcome refused = service().edit(f);
    QVERIFY(!refused.saved);
    QCOMPARE(refused.text, u8("由于数据类型不同或转换错误，导致更新数据失败!"));
    QCOMPARE(column("书籍借出册数").toInt(), 5);

    // Once index 6 holds a number, the same form saves, and every changed field lands, validity
    // included.
    f.values[6] = u8("4");
    f.validity = u8("7");
    QVERIFY(service().edit(f).saved);
    QCOMPARE(column("书籍借出册数").toInt(), 9);
    QCOMPARE(column("期刊借出册数").toInt(), 4);
    QCOMPARE(column("有效期").toInt(), 7);
}

void tst_ReaderTypes::loadKeepsDefaultsForNullColumns() {
    // Only three columns are given, so the others are NULL in the stored row.
    QVERIFY(insert(db(), "读者类型",
                   {{u8("类型名称"), u8("访客")},
                    {u8("书籍借出册数"), 9},
                    {u8("书籍每日租金"), QVariant::fromValue(yuan("0.5"))}}));
    auto loaded = service().load(u8("访客"));
    QVERIFY(loaded.ok() && loaded.value());
    const ReaderTypeForm& f = *loaded.value();
    QCOMPARE(f.values[0], u8("9"));
    // The money column loads with two decimals: 0.5 becomes "0.50".
    QCOMPARE(f.values[4], u8("0.50"));
    QCOMPARE(f.values[1], u8("15")); // Null: the default stays
    // An unknown name yields an empty value rather than a form.
    QVERIFY(!service().load(u8("无此类型")).value());
}

void tst_ReaderTypes::deleteWhileReadersUseTheType() {
    // R1 exists before 学生 is removed; remove still saves, and the 读者资料 row for R1 is left in
    // place.
    QVERIFY(addReader(db(), u8("R1")));
    QVERIFY(addType(db(), u8("学生")));
    QVERIFY(service().remove(u8("学生")).saved);
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者类型 WHERE 类型名称 = ?"), {u8("学生")}).toInt(), 0);
    QCOMPARE(count(db(), "读者资料", u8("R1")), 1);
}

QTEST_GUILESS_MAIN(tst_ReaderTypes)
#include "tst_readertypes.moc"
