/*
 * Builds two Qt dialogs for managing operators: one assigns rights to an existing operator, the
 * other creates a new operator. Each button handler builds a fresh OperatorAdmin on the shared
 * Desk, passes it the combo box's text and the check box states, and shows the notice it returns
 * through cMsg. The check boxes are kept in a hash keyed by column name, so loading and saving
 * rights both just walk that hash. Save and delete stay disabled until an operator has been picked
 * from the combo box. Whenever the permission dialog finishes, the desk reloads its operator.
 */
#include "lending/shell/permissiondialog.h"

#include "lending/shell/cmsg.h"
#include "lending/shell/desk.h"
#include "lending/shell/operatoradmin.h"
#include "lending/shell/shellprompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::shell {

// Builds the layout first and then connects the signals. fillNames() and clearBoxes() run last
// because they need cboSysUser, cmdDel and cmdSave to exist already.
PermissionDialog::PermissionDialog(Desk& desk, cMsg& messages, ShellPrompts& prompts,
                                   std::function<void(const QString&, const QString&)> showList, QWidget* parent)
    : QDialog(parent)
    , m_desk(desk)
    , m_messages(messages)
    , m_prompts(prompts)
    , m_showList(std::move(showList)) {
    setObjectName(u"SetPer"_s);
    setWindowTitle(u"管理员设置"_s);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"先选中一个操作员,再设置权限:"_s));
    cboSysUser = new QComboBox;
    cboSysUser->setObjectName(u"cboSysUser"_s);
    cboSysUser->setMinimumWidth(160);
    top->addWidget(cboSysUser, 1);
    layout->addLayout(top);

    auto* frame = new QGroupBox(u"操作员权限"_s);
    auto* grid = new QGridLayout(frame);
    int shown = 0;
    // Every box goes into m_boxes under its column, but only shown boxes take a grid cell, three
    // to a row. For example, the fifth shown box (shown = 4) lands in row 1, column 1.
    for (const RightBox& box : permissionBoxes()) {
        auto* check = new QCheckBox(box.caption);
        check->setObjectName(box.control);
        m_boxes.insert(box.column, check);
        // A hidden box has no layout, so it is parented to the dialog for ownership. Because it
        // stays in m_boxes, selectOperator still sets it and saveRights still sends its value.
        if (!box.shown) {
            check->setParent(this);
            check->hide();
            continue;
        }
        grid->addWidget(check, shown / 3, shown % 3);
        ++shown;
    }
    layout->addWidget(frame);

    auto* buttons = new QHBoxLayout;
    auto* cmdAdd = new QPushButton(u"新增操作员 &N"_s);
    cmdAdd->setObjectName(u"cmdAdd"_s);
    cmdDel = new QPushButton(u"删除操作员 &D"_s);
    cmdDel->setObjectName(u"cmdDel"_s);
    cmdSave = new QPushButton(u"权限保存(&S)"_s);
    cmdSave->setObjectName(u"cmdSave"_s);
    auto* cmdList = new QPushButton(u"操作员列表 &L"_s);
    cmdList->setObjectName(u"cmdList"_s);
    auto* cmdClose = new QPushButton(u"关闭(&C)"_s);
    cmdClose->setObjectName(u"cmdClose"_s);
    // With auto-default off, pressing Enter in the combo box does not press whichever button
    // happens to be default, such as delete.
    for (QPushButton* b : {cmdAdd, cmdDel, cmdSave, cmdList, cmdClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(cboSysUser, &QComboBox::activated, this, &PermissionDialog::selectOperator);
    connect(cmdSave, &QPushButton::clicked, this, &PermissionDialog::saveRights);
    connect(cmdDel, &QPushButton::clicked, this, &PermissionDialog::deleteOperator);
    connect(cmdAdd, &QPushButton::clicked, this, &PermissionDialog::addOperator);
    // reject() runs before the list is shown, so finished fires and the desk reloads its operator
    // first.
    connect(cmdList, &QPushButton::clicked, this, [this] {
        reject();
        if (m_showList) {
            m_showList(u"SELECT 工作号码,name as 姓名 from sysuser"_s, u"操作员"_s);
        }
    });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // However the window closes, the desk's operator is the logged-in one again.
    connect(this, &QDialog::finished, this, [this] { m_desk.reloadOperator(); });

    // The dialog opens with no operator selected and every box cleared, which leaves save and
    // delete disabled.
    fillNames();
    clearBoxes();
}

void PermissionDialog::fillNames() {
    cboSysUser->clear();
    // If the names cannot be read, the alert is shown and the combo box stays empty.
    db::DbResult<QStringList> names = OperatorAdmin(m_desk).operatorNames();
    if (!names) {
        m_messages.DisplayAlert(this, db::ReportError(names.error()));
        return;
    }
    cboSysUser->addItems(names.value());
    // An index of -1 shows no operator, so the user has to pick one, and that pick calls
    // selectOperator.
    cboSysUser->setCurrentIndex(-1);
}

void PermissionDialog::clearBoxes() {
    for (QCheckBox* box : std::as_const(m_boxes)) {
        box->setChecked(false);
    }
    cmdDel->setEnabled(false);
    cmdSave->setEnabled(false);
}

void PermissionDialog::selectOperator(int index) {
    // Guards against -1, which QComboBox can report when it has no current item.
    if (index < 0) {
        return;
    }
    const OperatorAdmin::Selection selection = OperatorAdmin(m_desk).select(cboSysUser->itemText(index));
    if (!selection.found) {
        cmdDel->setEnabled(false);
        m_messages.DisplayAlert(this, selection.notice);
        return;
    }
    cmdDel->setEnabled(true);
    cmdSave->setEnabled(true);
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        // QHash::value returns false for a column the selection lacks, so that box ends up
        // unchecked.
        it.value()->setChecked(selection.rights.value(it.key()));
    }
}

// Sends every box, including hidden ones, under the name currently in the combo box.
// OperatorAdmin's notice is shown whatever the outcome.
void PermissionDialog::saveRights() {
    QHash<QString, bool> rights;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        rights.insert(it.key(), it.value()->isChecked());
    }
    m_messages.DisplayAlert(this, OperatorAdmin(m_desk).saveRights(cboSysUser->currentText(), rights));
}

void PermissionDialog::deleteOperator() {
    const QString name = cboSysUser->currentText();
    OperatorAdmin admin(m_desk);
    // A non-empty refusal stops the delete before the user is even asked. Only after the user
    // answers Yes does the delete actually run.
    if (const Notice refusal = admin.deleteRefusal(name); !refusal.isEmpty()) {
        m_messages.DisplayAlert(this, refusal);
        return;
    }
    if (!m_prompts.askYesNo(this, OperatorAdmin::deleteQuestion(name))) {
        return;
    }
    const OperatorAdmin::Deleted deleted = admin.deleteOperator(name);
    m_messages.DisplayAlert(this, deleted.notice);
    // After a successful delete the list is reloaded, and the cleared boxes disable save and
    // delete again.
    if (deleted.deleted) {
        fillNames();
        clearBoxes();
    }
}

void PermissionDialog::addOperator() {
    // The window lives on the stack and exec() blocks until it closes. Each emitted added signal
    // appends the new name to the combo box.
    NewOperatorDialog window(m_desk, m_messages, this);
    connect(&window, &NewOperatorDialog::added, this, [this](const QString& name) { cboSysUser->addItem(name); });
    window.exec();
    // Whatever happened in the window, no operator is selected afterwards, so save and delete are
    // disabled again.
    cboSysUser->setCurrentIndex(-1);
    clearBoxes();
}

NewOperatorDialog::NewOperatorDialog(Desk& desk, cMsg& messages, QWidget* parent)
    : QDialog(parent)
    , m_desk(desk)
    , m_messages(messages) {
    setObjectName(u"sAddUser"_s);
    setWindowTitle(u"操作员"_s);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    TxtUserID = new QLineEdit;
    TxtUserID->setObjectName(u"TxtUserID"_s);
    TxtUser = new QLineEdit;
    TxtUser->setObjectName(u"TxtUser"_s);
    TxtID = new QLineEdit;
    TxtID->setObjectName(u"TxtID"_s);
    TxtID->setEchoMode(QLineEdit::Password);
    TxtID2 = new QLineEdit;
    TxtID2->setObjectName(u"TxtID2"_s);
    TxtID2->setEchoMode(QLineEdit::Password);
    form->addRow(u"工作号码："_s, TxtUserID);
    form->addRow(u"操作员姓名："_s, TxtUser);
    form->addRow(u"操作员密码:"_s, TxtID);
    form->addRow(u"确认密码："_s, TxtID2);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cmdOK = new QPushButton(u"确定 &O"_s);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(u"取消 &C"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &NewOperatorDialog::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// OperatorAdmin checks and stores all four fields together. On failure it names the field at
// fault, and that field gets the focus.
void NewOperatorDialog::ok() {
    using Field = OperatorAdmin::Added::Field;
    const OperatorAdmin::Added added =
        OperatorAdmin(m_desk).addOperator(TxtUserID->text(), TxtUser->text(), TxtID->text(), TxtID2->text());
    if (added.saved) {
        // On success the notice goes to the owning window, because this dialog is about to close.
        m_messages.DisplayAlert(parentWidget() != nullptr ? parentWidget() : this, added.notice);
        Q_EMIT this->added(TxtUser->text());
        accept();
        return;
    }
    m_messages.DisplayAlert(this, added.notice);
    QLineEdit* focus = nullptr;
    switch (added.focus) {
    case Field::Id:
        focus = TxtUserID;
        break;
    case Field::Name:
        focus = TxtUser;
        break;
    case Field::Password:
        focus = TxtID;
        break;
    case Field::Confirmation:
        focus = TxtID2;
        break;
    case Field::None:
        break;
    }
    if (focus != nullptr) {
        focus->setFocus();
    }
}

} // namespace lendora::shell
