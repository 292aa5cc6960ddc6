/*
 * Drives the connection settings window and the server login window as widgets, the way an
 * operator would. Before each test, init makes a temporary folder, exports it as LENDORA_HOME and
 * as the PostgreSQL password-file location, and opens a SettingsStore there, so nothing outside
 * that folder is written. Controls are found by object name and clicked with QTest. Each window's
 * inform callback is replaced to capture message texts instead of showing a box. QTEST_MAIN is
 * used because the windows need a QApplication.
 */
#include "core/inifile.h"
#include "db/settings.h"
#include "db/ui/connectiondialog.h"
#include "support/grab.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora::db;
using namespace lendora::db::ui;

namespace {
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Saves an image of the window for review. A failed grab is recorded as a failure, but the calling
// test goes on.
void screenshot(QWidget* w, const QString& name) {
    QVERIFY(lendora::test::grabForReview(w, name));
}
} // namespace

class TestLinkWindows : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("LENDORA_HOME", m_dir->path().toUtf8());
        // libpq-style password files are located through PGPASSFILE, so the password the login
        // window stores goes into the temporary folder, where PgPassFile later reads it back.
        qputenv("PGPASSFILE", m_dir->filePath(QStringLiteral("pgpass")).toUtf8());
        m_settings = std::make_unique<SettingsStore>(m_dir->filePath(QStringLiteral("settings.ini")));
    }

    void opensOnTheStoredChoiceWithTheDefaults() {
        ConnectionDialog window(*m_settings);
        window.show();
        screenshot(&window, QStringLiteral("fLinkData"));
        QCOMPARE(window.windowTitle(), u8("数据库连接设置"));
        // With empty settings the embedded choice is selected and the shared option is disabled.
        // The server address field holds a preset and stays disabled while the locate button is
        // active.
        QVERIFY(window.findChild<QRadioButton*>(QStringLiteral("optAccess"))->isChecked());
        QVERIFY(!window.findChild<QRadioButton*>(QStringLiteral("optShared"))->isEnabled());
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("txtIP"))->text(), QStringLiteral("192.168.1.2"));
        QVERIFY(!window.findChild<QLineEdit*>(QStringLiteral("txtIP"))->isEnabled());
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("cmdLocate"))->isEnabled());
    }

    // Choosing the server and saving: the settings, linkdata.ini for the other desk, the message,
    // and the window reports that the program must end.
    void savingTheServerChoice() {
        ConnectionDialog window(*m_settings);
        QStringList told;
        window.inform = [&](const QString& text) {
            told << text;
        };
        window.show();
        QTest::mouseClick(window.findChild<QRadioButton*>(QStringLiteral("optSql")), Qt::LeftButton);
        // Clicking the radio button only changes the controls. The stored choice stays 0 until OK
        // is pressed.
        QCOMPARE(m_settings->linkData(), 0);
        QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("txtIP"))->isEnabled());
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("cmdLocate"))->isEnabled());
        // The spaces around the address are trimmed when saved, as the server() check below shows.
        window.findChild<QLineEdit*>(QStringLiteral("txtIP"))->setText(QStringLiteral(" 10.1.1.9 "));
        window.findChild<QLineEdit*>(QStringLiteral("txtDataName"))->setText(QStringLiteral("library"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QCOMPARE(window.result(), int(ConnectionDialog::Saved));
        QCOMPARE(told, QStringList{u8("保存成功！点'确定'退出软件再进入系统！")});
        QVERIFY(m_settings->isSqlServer());
        QCOMPARE(m_settings->server(), QStringLiteral("10.1.1.9"));
        // linkdata.ini in the program folder receives the server choice for the other desk, but no
        // DataPath key.
        IniFile ini(m_dir->filePath(QStringLiteral("linkdata.ini")));
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("system"), QStringLiteral("issqlserver")), QStringLiteral("True"));
        QCOMPARE(ini.value(QStringLiteral("system"), QStringLiteral("ServerIp")), QStringLiteral("10.1.1.9"));
        QCOMPARE(ini.value(QStringLiteral("system"), QStringLiteral("ServerData")), QStringLiteral("library"));
        QVERIFY(!ini.contains(QStringLiteral("system"), QStringLiteral("DataPath")));
    }

    void serverLoginNeedsANameAndKeepsThePasswordOutOfTheSettings() {
        ServerLoginDialog login(*m_settings, QStringLiteral("10.1.1.9"), 5432, QStringLiteral("library"));
        QStringList told;
        login.inform = [&](const QString& text) {
            told << text;
        };
        login.show();
        screenshot(&login, QStringLiteral("fLinkSQL"));
        QCOMPARE(login.windowTitle(), u8("SQL Server数据库登陆账号"));
        auto* user = login.findChild<QLineEdit*>(QStringLiteral("txtUser"));
        // The login field starts with sa when no user has been stored.
        QCOMPARE(user->text(), QStringLiteral("sa")); // remembered login by default
        // A name made only of spaces counts as empty: the message appears and the window stays
        // open.
        user->setText(QStringLiteral("   "));
        QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QCOMPARE(told, QStringList{u8("账号不能够为空")});
        QVERIFY(login.isVisible());

        user->setText(QStringLiteral("librarian"));
        // The password contains a colon, the field separator of a pgpass file, and lookup must
        // still return it whole.
        login.findChild<QLineEdit*>(QStringLiteral("txtPwd"))->setText(QStringLiteral("pa:ss"));
        QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QVERIFY(!login.isVisible());
        QCOMPARE(m_settings->serverUser(), QStringLiteral("librarian"));
        QCOMPARE(PgPassFile().lookup(QStringLiteral("10.1.1.9"), 5432, QStringLiteral("library"),
                                     QStringLiteral("librarian")),
                 QStringLiteral("pa:ss"));
        // The password is kept only in the password file: neither the settings nor linkdata.ini
        // may hold it, though linkdata.ini does receive the user name.
        QVERIFY(!m_settings->contains(QStringLiteral("System"), QStringLiteral("ServerPwd")));
        QFile ini(m_dir->filePath(QStringLiteral("linkdata.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray bytes = ini.readAll();
        QVERIFY(bytes.contains("ServerUser=librarian"));
        QVERIFY(!bytes.contains("pa:ss"));
    }

    void cancellingTheServerLoginMeansSaWithoutPassword() {
        ServerLoginDialog login(*m_settings, QStringLiteral("h"), 5432, QStringLiteral("d"));
        login.show();
        // Cancel leaves the login as sa with an empty password, which the caller then uses.
        QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
        QCOMPARE(login.login(), QStringLiteral("sa"));
        QVERIFY(login.password().isEmpty());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
};

QTEST_MAIN(TestLinkWindows)
#include "tst_linkwindows.moc"
