/*
 * Builds the two connection windows and turns what the operator does in them into settings.
 * ConnectionDialog shows three options and fills its boxes from SettingsStore. It writes LinkData
 * as soon as an option is clicked or a file is located, and on OK it gathers every box into a
 * ConnectionChoice for saveConnectionChoice, which also writes linkdata.ini. Its login button
 * opens ServerLoginDialog for the host, port and database typed there. That window puts the user
 * name into the settings and linkdata.ini, and the password into the PostgreSQL password file,
 * keyed by those four values.
 */
#include "db/ui/connectiondialog.h"

#include "core/paths.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lendora::db::ui {

namespace {
// Uses Qt's filter syntax: entries are separated by ";;", and each is a label followed by its
// patterns in parentheses.
const QString kDataFilter = QStringLiteral("数据文件 (*.dat);;所有文件 (*)");

// "确定 &O" (default) and "取消 &C", as every settings window of the desk has them.
QDialogButtonBox* okCancelButtons(QWidget* parent, QPushButton** ok, QPushButton** cancel) {
    auto* buttons = new QDialogButtonBox(parent);
    *ok = buttons->addButton(QStringLiteral("确定 &O"), QDialogButtonBox::AcceptRole);
    (*ok)->setObjectName(QStringLiteral("cmdOK"));
    (*ok)->setDefault(true);
    *cancel = buttons->addButton(QStringLiteral("取消 &C"), QDialogButtonBox::RejectRole);
    (*cancel)->setObjectName(QStringLiteral("cmdCancel"));
    return buttons;
}
} // namespace

ConnectionDialog::ConnectionDialog(SettingsStore& settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings) {
    setObjectName(QStringLiteral("fLinkData"));
    setWindowTitle(QStringLiteral("数据库连接设置"));
    setModal(true);

    // AnyFile lets the operator name a file that does not exist yet. Returns the first selected
    // path, or an empty string when the dialog is cancelled.
    chooseFile = [this](const QString& startName) {
        QFileDialog dialog(this, QStringLiteral("定位Access数据库"), startName, kDataFilter);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(startName);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    inform = [this](const QString& text) {
        QMessageBox::information(this, QStringLiteral("Lendora"), text);
    };

    auto* layout = new QVBoxLayout(this);

    m_optSql = new QRadioButton(QStringLiteral("连接SQL数据库，服务器所在IP(或服务器名称)"), this);
    m_optSql->setObjectName(QStringLiteral("optSql"));
    // Each box starts with the saved value or its default, so reopening the window shows the last
    // choice.
    txtIP = new QLineEdit(m_settings.serverForDisplay(), this);
    txtIP->setObjectName(QStringLiteral("txtIP"));
    txtDataName = new QLineEdit(m_settings.serverData(), this);
    txtDataName->setObjectName(QStringLiteral("txtDataName"));
    auto* sqlBox = new QGroupBox(this);
    auto* sqlForm = new QFormLayout(sqlBox);
    sqlForm->addRow(m_optSql);
    sqlForm->addRow(QStringLiteral("服务器："), txtIP);
    sqlForm->addRow(QStringLiteral("数据库："), txtDataName);
    auto* login = new QPushButton(QStringLiteral("登陆密码"), sqlBox);
    login->setObjectName(QStringLiteral("cmdLogin"));
    sqlForm->addRow(QString(), login);
    layout->addWidget(sqlBox);

    m_optAccess = new QRadioButton(QStringLiteral("连接本地或Access网络数据库(默认)；"), this);
    m_optAccess->setObjectName(QStringLiteral("optAccess"));
    m_locate = new QPushButton(QStringLiteral("定位Access数据库"), this);
    m_locate->setObjectName(QStringLiteral("cmdLocate"));
    auto* accessBox = new QGroupBox(this);
    auto* accessRow = new QHBoxLayout(accessBox);
    accessRow->addWidget(m_optAccess, 1);
    accessRow->addWidget(m_locate);
    layout->addWidget(accessBox);

    m_optShared = new QRadioButton(QStringLiteral("网络数据库服务器："), this);
    m_optShared->setObjectName(QStringLiteral("optShared"));
    m_optShared->setEnabled(false); // shown, not selectable
    txtIP2 = new QLineEdit(m_settings.server2(), this);
    txtIP2->setObjectName(QStringLiteral("txtIP2"));
    txtShared = new QLineEdit(m_settings.sharedFolder(), this);
    txtShared->setObjectName(QStringLiteral("txtShared"));
    txtDataName2 = new QLineEdit(m_settings.serverData2(), this);
    txtDataName2->setObjectName(QStringLiteral("txtDataName2"));
    auto* sharedBox = new QGroupBox(this);
    auto* sharedForm = new QFormLayout(sharedBox);
    sharedForm->addRow(m_optShared);
    sharedForm->addRow(QStringLiteral("计算机："), txtIP2);
    sharedForm->addRow(QStringLiteral("共享文件夹："), txtShared);
    sharedForm->addRow(QStringLiteral("文件名："), txtDataName2);
    layout->addWidget(sharedBox);

    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    layout->addWidget(okCancelButtons(this, &okButton, &cancelButton));

    // Each click goes through chooseOption, which saves LinkData at once rather than on OK.
    connect(m_optSql, &QRadioButton::clicked, this, [this] { chooseOption(0); });
    connect(m_optAccess, &QRadioButton::clicked, this, [this] { chooseOption(1); });
    connect(m_optShared, &QRadioButton::clicked, this, [this] { chooseOption(2); });
    connect(m_locate, &QPushButton::clicked, this, &ConnectionDialog::locateFile);
    connect(login, &QPushButton::clicked, this, &ConnectionDialog::openServerLogin);
    connect(okButton, &QPushButton::clicked, this, &ConnectionDialog::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Any saved LinkData other than 0 or 2 selects the embedded option. This matches save(), which
    // records 1 when neither the server option nor the shared option is checked.
    const int linkData = m_settings.linkData();
    (linkData == 0 ? m_optSql : linkData == 2 ? m_optShared : m_optAccess)->setChecked(true);
    // Opening selects without saving: only a choice by the operator writes LinkData.
    const bool sql = linkData == 0;
    txtIP->setEnabled(sql);
    txtDataName->setEnabled(sql);
    m_locate->setEnabled(linkData == 1);
    txtIP2->setEnabled(linkData == 2);
    txtShared->setEnabled(linkData == 2);
    txtDataName2->setEnabled(linkData == 2);
}

// Enables only the boxes of the chosen option and records its number in System/LinkData
// immediately; a later Cancel leaves that value as written.
void ConnectionDialog::chooseOption(int linkData) {
    txtIP->setEnabled(linkData == 0);
    txtDataName->setEnabled(linkData == 0);
    m_locate->setEnabled(linkData == 1);
    txtIP2->setEnabled(linkData == 2);
    txtShared->setEnabled(linkData == 2);
    txtDataName2->setEnabled(linkData == 2);
    m_settings.setValue(QStringLiteral("System"), QStringLiteral("LinkData"), QString::number(linkData));
}

void ConnectionDialog::locateFile() {
    // Starts the picker at db/bookData.dat in the program folder. Cancelling changes nothing; a
    // chosen path is saved as DataPath and sets LinkData to 1 without touching the radio buttons.
    const QString chosen = chooseFile(programFile(QStringLiteral("db/bookData.dat")));
    if (chosen.isEmpty()) {
        return;
    }
    m_settings.setDataPath(chosen);
    m_settings.setValue(QStringLiteral("System"), QStringLiteral("LinkData"), QStringLiteral("1"));
}

void ConnectionDialog::openServerLogin() {
    QString host;
    int port = 5432;
    splitHostPort(txtIP->text(), &host, &port);
    ServerLoginDialog login(m_settings, host, port, txtDataName->text().trimmed(), this);
    login.exec();
}

// Reads every option from the widgets, trimmed. System/cekLinkDate is carried through unchanged
// (default "1"), so saving does not reset it. The window ends with Saved after the confirmation,
// and WidgetConnectionUi then closes the program.
void ConnectionDialog::save() {
    hide();
    ConnectionChoice choice;
    choice.linkData = m_optSql->isChecked() ? 0 : m_optShared->isChecked() ? 2 : 1;
    choice.server = txtIP->text().trimmed();
    choice.serverData = txtDataName->text().trimmed();
    choice.server2 = txtIP2->text().trimmed();
    choice.sharedFolder = txtShared->text().trimmed();
    choice.serverData2 = txtDataName2->text().trimmed();
    choice.cekLinkDate = m_settings.value(QStringLiteral("System"), QStringLiteral("cekLinkDate"), QStringLiteral("1"));
    saveConnectionChoice(m_settings, choice, LinkDataFile::defaultPath());
    inform(QStringLiteral("保存成功！点'确定'退出软件再进入系统！"));
    done(Saved);
}

// ---------------------------------------------------------------------------------------------

ServerLoginDialog::ServerLoginDialog(SettingsStore& settings, QString host, int port, QString database, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_host(std::move(host))
    , m_port(port)
    , m_database(std::move(database)) {
    setObjectName(QStringLiteral("fLinkSQL"));
    setWindowTitle(QStringLiteral("SQL Server数据库登陆账号"));
    setMinimumWidth(340);
    setModal(true);
    inform = [this](const QString& text) {
        QMessageBox::information(this, QStringLiteral("Lendora"), text);
    };

    auto* layout = new QFormLayout(this);
    m_loginBox = new QLineEdit(this);
    m_loginBox->setObjectName(QStringLiteral("txtUser"));
    m_passwordBox = new QLineEdit(this);
    m_passwordBox->setObjectName(QStringLiteral("txtPwd"));
    m_passwordBox->setEchoMode(QLineEdit::Password);
    m_remember = new QCheckBox(QStringLiteral("保存登陆账号及密码；"), this);
    m_remember->setObjectName(QStringLiteral("cekSave"));
    layout->addRow(QStringLiteral("登陆账号："), m_loginBox);
    layout->addRow(QStringLiteral("登陆密码："), m_passwordBox);
    layout->addRow(m_remember);
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    layout->addRow(okCancelButtons(this, &okButton, &cancelButton));

    // Only a remembered login is prefilled. The password comes from the password-file entry for
    // this host, port, database and the saved user, so another database or port shows an empty
    // password.
    if (m_settings.rememberServerLogin()) {
        m_loginBox->setText(m_settings.serverUser());
        m_passwordBox->setText(PgPassFile(pgPassPath).lookup(m_host, m_port, m_database, m_settings.serverUser()));
        m_remember->setChecked(true);
    }
    // The remember box writes System/ServerCek as soon as it changes, whether or not the window
    // then ends with OK.
    connect(m_remember, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.setValue(QStringLiteral("System"), QStringLiteral("ServerCek"),
                            on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(okButton, &QPushButton::clicked, this, &ServerLoginDialog::ok);
    // Cancel resets to the "sa" account with no password, and reject() then reaches done(). With
    // remember checked, ServerUser becomes sa and any password-file entry for sa on this host,
    // port and database is removed.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        m_login = QStringLiteral("sa");
        m_password.clear();
        reject();
    });
}

// A blank or spaces-only name is refused and focus returns to the box. The password is kept
// untrimmed, and the user name goes to linkdata.ini before accept() reaches done().
void ServerLoginDialog::ok() {
    if (m_loginBox->text().trimmed().isEmpty()) {
        inform(QStringLiteral("账号不能够为空"));
        m_loginBox->setFocus();
        return;
    }
    m_login = m_loginBox->text().trimmed();
    m_password = m_passwordBox->text();
    LinkDataFile::writeServerLogin(linkDataPath, m_login);
    accept();
}

// Runs for OK, Cancel and closing the window. Nothing is saved when the remember box is off or the
// login is still empty, as when Escape closes the window first. An empty password removes the
// entry instead of storing one.
void ServerLoginDialog::done(int result) {
    if (m_remember->isChecked() && !m_login.isEmpty()) {
        m_settings.setValue(QStringLiteral("System"), QStringLiteral("ServerUser"), m_login);
        PgPassFile passwords(pgPassPath);
        if (m_password.isEmpty()) {
            passwords.remove(m_host, m_port, m_database, m_login);
        } else {
            passwords.store(m_host, m_port, m_database, m_login, m_password);
        }
    }
    QDialog::done(result);
}

} // namespace lendora::db::ui
