/*
 * Tests the login path and the desk state it leaves behind. LoginService checks the typed ID and
 * password against sysuser rows added through ShellFixture. It upgrades an older schema and ends
 * the program, stops when the system row is missing, or, on success, loads the operator and the
 * system options into the Desk. The Desk then answers right checks from what it last read, and
 * OperatorAdmin's select and password change re-read those rights. The last tests cover the
 * counters read from the system row and how Numbering builds the next code from width, prefix,
 * suffix and counter.
 */
#include "db/upgrade.h"
#include "lending/shell/loginservice.h"
#include "lending/shell/operatoradmin.h"
#include "shellfixture.h"

#include <QTest>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;
using Result = LoginOutcome::Result;

// Registers the result enum so it can serve as a QTest data column.
Q_DECLARE_METATYPE(lendora::shell::LoginOutcome::Result)

// Login, the rights check and the run state loaded from the `system` row.
class tst_Login : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loginRules_data();
    void loginRules();
    void legacyClearTextPasswordIsReplacedByItsDigest();
    void loginLoadsTheRunState();
    void restoreChoiceDoesNotLogIn();
    void olderSchemaIsUpgradedAndEndsTheProgram_data();
    void olderSchemaIsUpgradedAndEndsTheProgram();
    void systemTableWithoutRowStopsTheLogin();

    void refusalNamesTheRight_data();
    void refusalNamesTheRight();
    void rightsChangeOnlyAtTheReReadPoints();

    void countersAreHeldBeyondSixteenBits();
    void numbering_data();
    void numbering();
};

// Operators 002, 003 and 004 are added by loginRules itself; 001 with password 001 is already in
// the fixture's database, as the first row relies on.
void tst_Login::loginRules_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");
    QTest::addColumn<Result>("result");
    QTest::addColumn<QString>("notice");

    // clang-format off
    QTest::newRow("right ID and password")          << u"001"_s     << u"001"_s  << Result::LoggedIn      << QString();
    // The ID is trimmed but the password is not, so spaces pass only on the ID side, and case
    // matters in a password.
    QTest::newRow("ID with spaces around accepted") << u"  001 "_s  << u"001"_s  << Result::LoggedIn      << QString();
    QTest::newRow("trailing space in password")     << u"001"_s     << u"001 "_s << Result::WrongPassword << u"密码错误!"_s;
    QTest::newRow("leading space in password")      << u"001"_s     << u" 001"_s << Result::WrongPassword << u"密码错误!"_s;
    QTest::newRow("password in another case")       << u"002"_s     << u"ABC"_s  << Result::WrongPassword << u"密码错误!"_s;
    QTest::newRow("unknown ID")                     << u"999"_s     << u"001"_s  << Result::UnknownId     << u"工号错误!"_s;
    QTest::newRow("unknown ID, no password")        << u"999"_s     << QString() << Result::UnknownId     << u"工号错误!"_s;
    // An empty ID or password gives its own result with no notice text, while an ID of only spaces
    // is not empty and is looked up as unknown.
    QTest::newRow("empty ID: no message")           << QString()    << u"001"_s  << Result::EmptyId       << QString();
    QTest::newRow("blank ID is not empty")          << u"  "_s      << u"001"_s  << Result::UnknownId     << u"工号错误!"_s;
    QTest::newRow("empty password: no message")     << u"001"_s     << QString() << Result::EmptyPassword << QString();
    // An operator whose PASSWORD is Null never logs in, whatever is typed.
    QTest::newRow("Null password, typed text")      << u"003"_s     << u"x"_s    << Result::WrongPassword << u"密码错误!"_s;
    QTest::newRow("Null password, typed blank")     << u"003"_s     << u" "_s    << Result::WrongPassword << u"密码错误!"_s;
    // Nothing typed gives EmptyPassword even for a NULL stored password, so the empty check comes
    // before any comparison.
    QTest::newRow("Null password, nothing typed")   << u"003"_s     << QString() << Result::EmptyPassword << QString();
    // An empty stored string is not matched by a typed blank either.
    QTest::newRow("empty stored password")          << u"004"_s     << u" "_s    << Result::WrongPassword << u"密码错误!"_s;
    // Row 002 stores its password as clear text, yet the login succeeds; the digest test below
    // shows what that login does to the row.
    QTest::newRow("clear-text password of old row") << u"002"_s     << u"abc"_s  << Result::LoggedIn      << QString();
    // clang-format on
}

void tst_Login::loginRules() {
    QFETCH(QString, id);
    QFETCH(QString, password);
    QFETCH(Result, result);
    QFETCH(QString, notice);

    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    QVERIFY(f.addOperator(u"002"_s, u"老系统操作员"_s, u"abc"_s));
    // A QVariant of QString type with no value is null, so 003's PASSWORD column holds NULL.
    QVERIFY(f.addOperator(u"003"_s, u"无密码"_s, QVariant(QMetaType::fromType<QString>())));
    QVERIFY(f.addOperator(u"004"_s, u"空密码"_s, QString(u""_s)));

    const LoginOutcome out = LoginService(f.desk()).login(id, password);
    QCOMPARE(out.result, result);
    QCOMPARE(out.notice.text, notice);
    // Every refusal in the table carries the same 3000 ms refusal notice and sets selectText.
    if (!notice.isEmpty()) {
        QCOMPARE(out.notice.durationMs, 3000);
        QCOMPARE(out.notice.sound, Sound::Refusal);
        QVERIFY(out.selectText);
    }
    // Only a LoggedIn result leaves the desk logged in, and no row in this table marks the desk as
    // closing.
    QCOMPARE(f.desk().isLoggedIn(), result == Result::LoggedIn);
    QCOMPARE(f.desk().isClosing(), false);
}

void tst_Login::legacyClearTextPasswordIsReplacedByItsDigest() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    QVERIFY(f.addOperator(u"002"_s, u"老系统操作员"_s, u"abc"_s));
    QCOMPARE(LoginService(f.desk()).login(u"002"_s, u"abc"_s).result, Result::LoggedIn);
    // After a clear-text login the stored value must be a digest without the typed text; the
    // second login shows the digest is then accepted.
    const QString stored = f.db().scalar(u"SELECT PASSWORD FROM sysuser WHERE 工作号码 = '002'"_s).value().toString();
    QVERIFY(db::isHashedPassword(stored));
    QVERIFY(!stored.contains(u"abc"_s));
    QCOMPARE(LoginService(f.desk()).login(u"002"_s, u"abc"_s).result, Result::LoggedIn);
}

void tst_Login::loginLoadsTheRunState() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // Sets the run options in the system row so the login can be seen to load each of them.
    QVERIFY(f.db()
                .exec(u"UPDATE system SET 自动备份 = ?, 显示逾期未还 = ?, 借书证有效期 = 3, 书籍编号前缀 = 'TS', "
                      u"当前书籍编号 = 15"_s,
                      {true, true})
                .ok());
    QString shownName;
    QObject::connect(&f.desk(), &Desk::operatorChanged, [&](const QString& name) { shownName = name; });

    // The ID has a leading space, which shows that the trimmed ID is the one stored as operatorId.
    QCOMPARE(LoginService(f.desk()).login(u" 001"_s, u"001"_s).result, Result::LoggedIn);
    QCOMPARE(f.desk().operatorId(), u"001"_s);
    QCOMPARE(f.desk().CurrentOperatorName(), u"系统管理员"_s);
    QCOMPARE(shownName, u"系统管理员"_s);
    QVERIFY(f.desk().isLoggedIn());
    QVERIFY(f.desk().autoBackup());
    QVERIFY(f.desk().options().showOverdue);
    QCOMPARE(f.desk().cardValidityYears(), 3);
    // The next book code joins prefix TS with counter 15 padded with zeros.
    QCOMPARE(f.desk().options().books.next(), u"TS000015"_s);
    QVERIFY(f.desk().demandRight(u"书籍管理"_s));
}

void tst_Login::restoreChoiceDoesNotLogIn() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // Auto backup is turned on first so that the Restore choice can be seen to turn it off.
    f.desk().setAutoBackup(true);
    // The password is still checked first.
    QCOMPARE(LoginService(f.desk()).login(u"001"_s, u"x"_s, LoginChoice::Restore).result, Result::WrongPassword);
    // With the right password, Restore gives Maintenance instead of a login.
    const LoginOutcome out = LoginService(f.desk()).login(u"001"_s, u"001"_s, LoginChoice::Restore);
    QCOMPARE(out.result, Result::Maintenance);
    QVERIFY(!f.desk().isLoggedIn());
    QVERIFY(!f.desk().autoBackup());
}

void tst_Login::olderSchemaIsUpgradedAndEndsTheProgram_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("after");
    // Both rows end the program with messages. 506 is raised one step to 507, while 501 is left
    // unchanged.
    QTest::newRow("5.06: one step, then the program ends") << 506 << 507;
    QTest::newRow("5.01: too old, nothing changes") << 501 << 501;
}

void tst_Login::olderSchemaIsUpgradedAndEndsTheProgram() {
    QFETCH(int, version);
    QFETCH(int, after);
    test::TestDatabase::Options options;
    options.version = version;
    test::ShellFixture f(options);
    LENDORA_VERIFY_SHELL(f);

    const LoginOutcome out = LoginService(f.desk()).login(u"001"_s, u"001"_s);
    QCOMPARE(out.result, Result::EndProgram);
    QVERIFY(!out.messages.isEmpty());
    QVERIFY(f.desk().isClosing());
    QCOMPARE(db::readSchemaVersion(f.db()).value(), after);
}

void tst_Login::systemTableWithoutRowStopsTheLogin() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // With the system row gone, the login stops with a database error and the no-current-record
    // notice, but does not close the program.
    QVERIFY(f.db().exec(u"DELETE FROM system"_s).ok());
    const LoginOutcome out = LoginService(f.desk()).login(u"001"_s, u"001"_s);
    QCOMPARE(out.result, Result::DatabaseError);
    QCOMPARE(out.notice.text, u"没有当前记录!"_s);
    QVERIFY(!f.desk().isClosing());
}

void tst_Login::refusalNamesTheRight_data() {
    QTest::addColumn<QString>("right");
    for (const char* right : {"书籍管理", "借阅权限", "参数设置", "财务查询"}) {
        QTest::newRow(right) << QString::fromUtf8(right);
    }
}

void tst_Login::refusalNamesTheRight() {
    QFETCH(QString, right);
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // Operator 010 holds only 查询权限; addOperator sets every other right column to false.
    QVERIFY(f.addOperator(u"010"_s, u"新操作员"_s, db::hashPassword(u"pw"_s), {u"查询权限"_s}));
    f.logIn(u"010"_s);

    QVERIFY(!f.desk().demandRight(right));
    // A refusal beeps once and posts one notice naming the right; the held right checked
    // afterwards adds no notice.
    QCOMPARE(f.beeps(), 1);
    QCOMPARE(f.notices().count(), 1);
    QCOMPARE(f.notices().last().text, u"对不起，您无'"_s + right + u"'权限!请通过管理员为您设置该权限!"_s);
    QCOMPARE(f.notices().last().durationMs, 3000);
    QCOMPARE(f.notices().last().sound, Sound::Refusal);

    QVERIFY(f.desk().demandRight(u"查询权限"_s));
    QCOMPARE(f.notices().count(), 1);
}

void tst_Login::rightsChangeOnlyAtTheReReadPoints() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    QVERIFY(f.desk().holdsRight(u"书籍管理"_s));

    // Another desk (or the permission window's save) takes the right away.
    auto other = f.testDb().openAnother();
    QVERIFY(other->exec(u"UPDATE sysuser SET 书籍管理 = ? WHERE 工作号码 = '001'"_s, {false}).ok());
    QVERIFY(f.desk().holdsRight(u"书籍管理"_s));

    // Re-read point: selecting an operator in the permission window.
    QVERIFY(OperatorAdmin(f.desk()).select(u"系统管理员"_s).found);
    // Selecting the operator in the permission window re-reads the rights, so the revoked right is
    // now gone.
    QVERIFY(!f.desk().holdsRight(u"书籍管理"_s));

    QVERIFY(other->exec(u"UPDATE sysuser SET 书籍管理 = ? WHERE 工作号码 = '001'"_s, {true}).ok());
    QVERIFY(!f.desk().holdsRight(u"书籍管理"_s));
    // Re-read point: the password change.
    QCOMPARE(OperatorAdmin(f.desk()).changePassword(u"新密码"_s).text, u"成功改变口令!"_s);
    QVERIFY(f.desk().holdsRight(u"书籍管理"_s));
    QCOMPARE(LoginService(f.desk()).login(u"001"_s, u"新密码"_s).result, Result::LoggedIn);
}

void tst_Login::countersAreHeldBeyondSixteenBits() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // Counters above 32767, up to the largest 32-bit int, must survive loadSystemOptions, and a
    // NULL prefix or suffix reads as an empty string.
    QVERIFY(f.db()
                .exec(u"UPDATE system SET 当前书籍编号 = 40000, 当前期刊编号 = 2147483647, 当前读者编号 = 32768, "
                      u"书籍编号前缀 = NULL, 书籍编号后缀 = NULL"_s)
                .ok());
    QVERIFY(f.desk().loadSystemOptions().ok());
    const SystemOptions& o = f.desk().options();
    QCOMPARE(o.books.current, 40000);
    QCOMPARE(o.periodicals.current, 2147483647);
    QCOMPARE(o.readers.current, 32768);
    QCOMPARE(o.books.prefix, QString());
    // With no affixes, counter 40000 is padded to eight digits.
    QCOMPARE(o.books.next(), u"00040000"_s);
}

void tst_Login::numbering_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("prefix TS, width 8, 15")     << 8 << u"TS"_s << QString()  << 15     << u"TS000015"_s;
    // The width includes the affixes: 8 minus 'Q' and '-A' leaves 5 digits, so 7 becomes 00007. A
    // number or affixes wider than that are never cut; the number is simply written unpadded, as
    // the next three rows show.
    QTest::newRow("prefix and suffix")          << 8 << u"Q"_s  << u"-A"_s    << 7      << u"Q00007-A"_s;
    QTest::newRow("number wider than its room") << 5 << u"TS"_s << QString()  << 123456 << u"TS123456"_s;
    QTest::newRow("affixes fill the width")     << 3 << u"ABC"_s << QString() << 9      << u"ABC9"_s;
    QTest::newRow("width 0")                    << 0 << QString() << QString() << 42    << u"42"_s;
    // clang-format on
}

void tst_Login::numbering() {
    QFETCH(int, width);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(int, number);
    QFETCH(QString, expected);
    // Numbering takes width, prefix, suffix and counter in that order, and next() formats the
    // counter as given.
    const Numbering n{width, prefix, suffix, number};
    QCOMPARE(n.next(), expected);
}

QTEST_GUILESS_MAIN(tst_Login)
#include "tst_login.moc"
