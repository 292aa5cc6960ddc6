// LoginDialog is the form fLogin.
#pragma once

#include "lending/shell/loginservice.h"

#include <QDialog>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QThread;

namespace lendora::shell {

class cMsg;
class Desk;

// What the login window asks of the start-up.
struct LoginHooks {
    std::function<void()> relocate;             // a double click: locate the database again
    std::function<void()> openConnectionWindow; // "数据设置"
    // The restore or repair tool for the choice, run with the connection closed and reopened after;
    // false when this build has no such tool.
    std::function<bool(LoginChoice)> maintenance;
    std::function<void(const QStringList&)> showMessages; // message boxes, in order
    // Check the initial-password hint on another thread: the window shows at once and the hint
    // follows a moment later, instead of the window waiting for the slow password comparison.
    bool hintInBackground = false;
};

// The login window: operator ID and password, the connection label, the hidden "选择操作" frame.
// Accepted once an operator is logged in; a cancelled or closed window marks the desk as closing.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(Desk& desk, cMsg& messages, LoginHooks hooks, QWidget* parent = nullptr);
    ~LoginDialog() override;
    Q_DISABLE_COPY_MOVE(LoginDialog)

    // Also shows the initial-password hint again: the connection may now be another database.
    void setConnectionLabel(const QString& text);
    bool isTall() const;
    LoginChoice choice() const;

    void done(int result) override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ok();
    void toggleTall();
    void showHint();
    void applyHint(const QString& hint);

    Desk& m_desk;
    cMsg& m_messages;
    LoginHooks m_hooks;
    // The hint of the input last seen; it is checked again only when the input changes.
    LoginService::HintInput m_hintInput;
    QString m_hint;
    bool m_hintSeen = false;              // m_hintInput holds the input checked or being checked
    bool m_hintKnown = false;             // m_hint is its result
    std::unique_ptr<QThread> m_hintCheck; // the last background check
    QLineEdit* TxtGH = nullptr;
    QLineEdit* TxtID = nullptr;
    QLabel* lblLink = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* cmdWH = nullptr;
    QGroupBox* fraChoice = nullptr;
    QRadioButton* optWork = nullptr;
    QRadioButton* optRestore = nullptr;
    QRadioButton* optRepair = nullptr;
    QRadioButton* optCompact = nullptr;
};

} // namespace lendora::shell
