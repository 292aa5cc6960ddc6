// SwitchOperatorDialog is the form sCngCZY.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace lendora::shell {

class cMsg;
class Desk;

// The operator switch "更换操作员": another operator takes over the desk without a new login.
// With "锁定系统" ticked the window can only be left by a successful switch.
class SwitchOperatorDialog : public QDialog {
    Q_OBJECT
public:
    explicit SwitchOperatorDialog(Desk& desk, cMsg& messages, QWidget* parent = nullptr);

    bool isLocked() const;
    void reject() override;

private:
    void ok();

    Desk& m_desk;
    cMsg& m_messages;
    QLineEdit* TxtGH = nullptr;
    QLineEdit* TxtID = nullptr;
    QCheckBox* cekLock = nullptr;
    QPushButton* cmdCancel = nullptr;
};

} // namespace lendora::shell
