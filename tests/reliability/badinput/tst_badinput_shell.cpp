/*
 * Checks the shell services against hostile input: logging in with hostile operator numbers or
 * passwords, reading numbers from the options window's boxes, adding operators with hostile
 * numbers or names, and the refusals of the add-operator window. One ShellFixture, built in
 * initTestCase and dropped in cleanupTestCase, supplies the database and the desk that every test
 * shares. Most tests snapshot the operator tables first and compare them afterwards, so a refused
 * input is shown to write nothing. An operator that is added is deleted again at once, so every
 * data row starts from the same tables.
 */
#include "hostile.h"
#include "lending/shell/loginservice.h"
#include "lending/shell/operatoradmin.h"
#include "lending/shell/optionsservice.h"
#include "lending/shell/shellfixture.h"

using namespace badinput;
using namespace lendora;
using namespace lendora::shell;
using lendora::test::ShellFixture;
using Result = lendora::shell::LoginOutcome::Result;
// Registering the enum lets operatorAddRefusals_data use Field as a data column and lets QFETCH
// read it back.
Q_DECLARE_METATYPE(lendora::shell::OperatorAdmin::Added::Field)

// Hostile operator numbers and passwords at the login, and the numbering boxes of the options
// window: no typed text logs anyone in, and a box that is not a number is saved as 0.
class tst_BadInputShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_f.reset(); }

    void hostileOperatorIds_data();
    void hostileOperatorIds();
    void hostilePasswords_data();
    void hostilePasswords();
    void optionBoxes_data();
    void optionBoxes();
    void hostileOperatorsAdded_data();
    void hostileOperatorsAdded();
    void operatorAddRefusals_data();
    void operatorAddRefusals();

private:
    std::unique_ptr<ShellFixture> m_f;
};

void tst_BadInputShell::initTestCase() {
    // If the fixture cannot open its database, this check fails initTestCase, and Qt Test then
    // runs none of the other test functions.
    m_f = std::make_unique<ShellFixture>();
    QVERIFY2(m_f->ok(), qPrintable(m_f->error()));
}

void tst_BadInputShell::hostileOperatorIds_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows();
    // If the lookup treated the number as a pattern, "%" and "00_" would match operator 001;
    // expecting UnknownId shows the number is compared literally.
    QTest::newRow("wildcard") << u8("%");
    QTest::newRow("one-char wildcard") << u8("00_");
}

void tst_BadInputShell::hostileOperatorIds() {
    QFETCH(QString, text);
    // QSKIP ends only the current data row; the other hostile texts still run.
    if (text.contains(QChar(0))) {
        QSKIP("a NUL cannot be typed into the login boxes; the server refuses it as a database error");
    }
    // sysuser and system are compared before and after, so a refused login must leave both tables
    // unchanged.
    const QStringList before = snapshot(m_f->db(), {u8("sysuser"), u8("system")});
    // The password stays "001" and only the number varies, so the outcome must be UnknownId and
    // never WrongPassword.
    const LoginOutcome out = LoginService(m_f->desk()).login(text, u8("001"));
    QCOMPARE(out.result, Result::UnknownId);
    QCOMPARE(out.notice.text, u8("工号错误!"));
    QVERIFY(!m_f->desk().isLoggedIn());
    QCOMPARE(snapshot(m_f->db(), {u8("sysuser"), u8("system")}), before);
}

void tst_BadInputShell::hostilePasswords_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows();
    // clang-format off
    QTest::newRow("the password with a blank") << u8("001 ");
    QTest::newRow("wildcard")                  << u8("%");
    QTest::newRow("full-width digits")         << u8("００１");
    // clang-format on
}

void tst_BadInputShell::hostilePasswords() {
    QFETCH(QString, text);
    if (text.contains(QChar(0))) {
        QSKIP("a NUL cannot be typed into the password box");
    }
    const QStringList before = snapshot(m_f->db(), {u8("sysuser"), u8("system")});
    const LoginOutcome out = LoginService(m_f->desk()).login(u8("001"), text);
    QCOMPARE(out.result, Result::WrongPassword);
    QCOMPARE(out.notice.text, u8("密码错误!"));
    QVERIFY(!m_f->desk().isLoggedIn());
    QCOMPARE(snapshot(m_f->db(), {u8("sysuser"), u8("system")}), before);
}

void tst_BadInputShell::optionBoxes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("saved");
    // clang-format off
    QTest::newRow("empty")                << QString()                 << 0;
    QTest::newRow("blank")                << u8(" ")                   << 0;
    QTest::newRow("letters after digits") << u8("12a")                 << 0;
    QTest::newRow("exponent")             << u8("1e9")                 << 0;
    QTest::newRow("NaN")                  << u8("NaN")                 << 0;
    QTest::newRow("minus zero")           << u8("-0")                  << 0;
    QTest::newRow("injection")            << u8("1; DELETE FROM system") << 0;
    QTest::newRow("padded")               << u8(" 42 ")                << 42;
    QTest::newRow("beyond 32 bits")       << u8("99999999999")         << std::numeric_limits<qint32>::max();
    QTest::newRow("beyond 64 bits")       << u8("99999999999999999999999") << 0;
    // clang-format on
}

void tst_BadInputShell::optionBoxes() {
    QFETCH(QString, text);
    QFETCH(int, saved);
    // numberFromBox takes only the text, so no database is involved in this test.
    QCOMPARE(numberFromBox(text), saved);
}

void tst_BadInputShell::hostileOperatorsAdded_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows();
}

// A hostile work number or name is stored as typed (the number trimmed) and removed alone; or refused with a message
// and nothing written. Either way the operators already there are untouched.
void tst_BadInputShell::hostileOperatorsAdded() {
    QFETCH(QString, text);
    const QStringList before = snapshot(m_f->db(), {u8("sysuser"), u8("馆藏地权限")});
    OperatorAdmin admin(m_f->desk());
    // Each text is tried twice: first as the work number under a fixed name, then as the name
    // under the fixed number 8801.
    for (const bool asName : {false, true}) {
        const QString id = asName ? u8("8801") : text;
        const QString name = asName ? text : u8("新操作员");
        const OperatorAdmin::Added added = admin.addOperator(id, name, u8("pw"), u8("pw"));
        // A refusal must carry a message for the operator and leave both tables exactly as they
        // were.
        if (!added.saved) {
            QVERIFY(!added.notice.text.isEmpty());
            QCOMPARE(snapshot(m_f->db(), {u8("sysuser"), u8("馆藏地权限")}), before);
            continue;
        }
        // The row is looked up by the trimmed number and the untrimmed name, so saving strips
        // blanks from the number only.
        QCOMPARE(
            scalar(m_f->db(), u8("SELECT COUNT(*) FROM sysuser WHERE 工作号码 = ? AND name = ?"), {id.trimmed(), name})
                .toInt(),
            1);
        // Comparing with the first snapshot after the delete shows that deleting by name removes
        // every row the add wrote, in both tables.
        QVERIFY(admin.deleteOperator(name).deleted);
        QCOMPARE(snapshot(m_f->db(), {u8("sysuser"), u8("馆藏地权限")}), before);
    }
}

void tst_BadInputShell::operatorAddRefusals_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    using Field = OperatorAdmin::Added::Field;
    QTest::addColumn<Field>("focus");
    // clang-format off
    QTest::newRow("empty number")             << QString()     << u8("甲") << u8("必须输入工作号码!") << Field::Id;
    QTest::newRow("blank number")             << u8(" \t ")    << u8("甲") << u8("必须输入工作号码!") << Field::Id;
    // " 001 " is refused with the message for "001", so the number is trimmed before the duplicate
    // check.
    QTest::newRow("number taken")             << u8("001")     << u8("甲") << u8("已经有工作号码001!") << Field::Id;
    QTest::newRow("number taken, with blanks")<< u8(" 001 ")   << u8("甲") << u8("已经有工作号码001!") << Field::Id;
    QTest::newRow("empty name")               << u8("8802")    << QString() << u8("操作员名称不正确，第一个字不能为空！") << Field::Name;
    QTest::newRow("blank name")               << u8("8802")    << u8("  ")  << u8("操作员名称不正确，第一个字不能为空！") << Field::Name;
    // clang-format on
}

// Empty, blank and taken work numbers and names are refused with the window's messages.
void tst_BadInputShell::operatorAddRefusals() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(OperatorAdmin::Added::Field, focus);
    const QStringList before = snapshot(m_f->db(), {u8("sysuser")});
    const OperatorAdmin::Added added = OperatorAdmin(m_f->desk()).addOperator(id, name, u8("pw"), u8("pw"));
    QVERIFY(!added.saved);
    QCOMPARE(added.notice.text, message);
    QCOMPARE(added.focus, focus);
    QCOMPARE(snapshot(m_f->db(), {u8("sysuser")}), before);

    // A second operator of an existing name, whatever its number.
    const QString existing =
        scalar(m_f->db(), u8("SELECT name FROM sysuser WHERE 工作号码 = ?"), {u8("001")}).toString();
    // The name is read from operator 001 rather than written here, so the check works with
    // whatever name the fixture gave that operator; the expected message quotes that name.
    const OperatorAdmin::Added same = OperatorAdmin(m_f->desk()).addOperator(u8("8803"), existing, u8("pw"), u8("pw"));
    QVERIFY(!same.saved);
    QCOMPARE(same.notice.text, u8("已经有操作员") + existing + u8("!"));
    QCOMPARE(snapshot(m_f->db(), {u8("sysuser")}), before);
}

QTEST_GUILESS_MAIN(tst_BadInputShell)
#include "tst_badinput_shell.moc"
