#include "hostile.h"
#include "lending/shell/loginservice.h"
#include "lending/shell/optionsservice.h"
#include "lending/shell/shellfixture.h"

using namespace badinput;
using namespace lendora;
using namespace lendora::shell;
using lendora::test::ShellFixture;
using Result = lendora::shell::LoginOutcome::Result;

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

private:
    std::unique_ptr<ShellFixture> m_f;
};

void tst_BadInputShell::initTestCase() {
    m_f = std::make_unique<ShellFixture>();
    QVERIFY2(m_f->ok(), qPrintable(m_f->error()));
}

void tst_BadInputShell::hostileOperatorIds_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows();
    QTest::newRow("wildcard") << u8("%");
    QTest::newRow("one-char wildcard") << u8("00_");
}

void tst_BadInputShell::hostileOperatorIds() {
    QFETCH(QString, text);
    if (text.contains(QChar(0))) {
        QSKIP("a NUL cannot be typed into the login boxes; the server refuses it as a database error");
    }
    const QStringList before = snapshot(m_f->db(), {u8("sysuser"), u8("system")});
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
    QCOMPARE(numberFromBox(text), saved);
}

QTEST_GUILESS_MAIN(tst_BadInputShell)
#include "tst_badinput_shell.moc"
