/*
 * Lets another operator take over the desk. The dialog collects an id and a password, passes them
 * to OperatorAdmin::switchOperator, shows the returned notice through cMsg, and closes only on
 * success. Ticking the lock box disables both the box and Cancel, and the overridden reject
 * ignores every way out while it is ticked, so a locked dialog closes only after a successful
 * switch.
 */
#include "lending/shell/switchoperatordialog.h"

#include "lending/shell/cmsg.h"
#include "lending/shell/desk.h"
#include "lending/shell/operatoradmin.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::shell {

// The window flags give a title bar without the usual close button.
SwitchOperatorDialog::SwitchOperatorDialog(Desk& desk, cMsg& messages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_desk(desk)
    , m_messages(messages) {
    setObjectName(u"sCngCZY"_s);
    setWindowTitle(u"更换操作员"_s);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    TxtGH = new QLineEdit;
    TxtGH->setObjectName(u"TxtGH"_s);
    TxtID = new QLineEdit;
    TxtID->setObjectName(u"TxtID"_s);
    TxtID->setEchoMode(QLineEdit::Password);
    form->addRow(u"工  号:"_s, TxtGH);
    form->addRow(u"密  码:"_s, TxtID);
    layout->addLayout(form);
    cekLock = new QCheckBox(u"锁定系统"_s);
    cekLock->setObjectName(u"cekLock"_s);
    cekLock->setToolTip(u"锁定系统后必须选中操作员输入密码后方可解开此系统"_s);
    layout->addWidget(cekLock);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cmdOK = new QPushButton(u"确定 &O"_s);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(u"取消 &C"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(cmdOK, &QPushButton::clicked, this, &SwitchOperatorDialog::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &SwitchOperatorDialog::reject);
    connect(cekLock, &QCheckBox::toggled, this, [this](bool on) {
        // Locking is one way: once ticked, the box can no longer be unticked and Cancel stays
        // disabled.
        if (on) {
            cekLock->setEnabled(false);
            cmdCancel->setEnabled(false);
        }
    });
}

bool SwitchOperatorDialog::isLocked() const {
    return cekLock->isChecked();
}

void SwitchOperatorDialog::reject() {
    // Locked: Esc and the window system's close do nothing; only a successful switch leaves.
    if (isLocked()) {
        return;
    }
    QDialog::reject();
}

void SwitchOperatorDialog::ok() {
    using Field = OperatorAdmin::Switched::Field;
    const OperatorAdmin::Switched switched = OperatorAdmin(m_desk).switchOperator(TxtGH->text(), TxtID->text());
    // The notice is shown on success and on failure alike.
    m_messages.DisplayAlert(this, switched.notice);
    if (switched.switched) {
        accept();
        return;
    }
    // The result names the field to correct: the id field, the password field, or neither, in
    // which case focus stays where it is.
    QLineEdit* focus = switched.focus == Field::Id ? TxtGH : switched.focus == Field::Password ? TxtID : nullptr;
    if (focus != nullptr) {
        focus->setFocus();
        if (switched.selectText) {
            focus->selectAll();
        }
    }
}

} // namespace lendora::shell
