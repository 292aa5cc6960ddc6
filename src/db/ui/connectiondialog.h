// ConnectionDialog is the form fLinkData, ServerLoginDialog is the form fLinkSQL.
#pragma once

#include "db/settings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lendora::db::ui {

// The connection window "数据库连接设置": where the database is. Saving ends the program: new
// settings take effect at the next start.
class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { Cancelled = QDialog::Rejected, Saved = QDialog::Accepted };

    explicit ConnectionDialog(SettingsStore& settings, QWidget* parent = nullptr);

    // The chosen embedded file; the dialog asks the operator (tests replace it).
    std::function<QString(const QString& startName)> chooseFile;
    // The confirmation after saving (tests replace it).
    std::function<void(const QString& text)> inform;

private:
    void chooseOption(int linkData);
    void locateFile();
    void openServerLogin();
    void save();

    SettingsStore& m_settings;
    QRadioButton* m_optSql = nullptr;
    QRadioButton* m_optAccess = nullptr;
    QRadioButton* m_optShared = nullptr;
    QLineEdit* txtIP = nullptr;
    QLineEdit* txtDataName = nullptr;
    QLineEdit* txtIP2 = nullptr;
    QLineEdit* txtShared = nullptr;
    QLineEdit* txtDataName2 = nullptr;
    QPushButton* m_locate = nullptr;
};

// The server login window "SQL Server数据库登陆账号". A remembered password goes to the password
// file of the server's own tools, never into the settings or linkdata.ini.
class ServerLoginDialog : public QDialog {
    Q_OBJECT
public:
    ServerLoginDialog(SettingsStore& settings, QString host, int port, QString database, QWidget* parent = nullptr);

    QString login() const { return m_login; }
    QString password() const { return m_password; }

    // Shows "账号不能够为空" (tests replace it).
    std::function<void(const QString& text)> inform;
    QString pgPassPath = PgPassFile::defaultPath();
    QString linkDataPath = LinkDataFile::defaultPath();

    void done(int result) override;

private:
    void ok();

    SettingsStore& m_settings;
    QString m_host;
    int m_port = 5432;
    QString m_database;
    QLineEdit* m_loginBox = nullptr;
    QLineEdit* m_passwordBox = nullptr;
    QCheckBox* m_remember = nullptr;
    QString m_login;
    QString m_password;
};

} // namespace lendora::db::ui
