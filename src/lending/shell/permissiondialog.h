// PermissionDialog is the form SetPer, NewOperatorDialog is the form sAddUser.
#pragma once

#include <QDialog>
#include <QHash>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lendora::shell {

class cMsg;
class Desk;
class ShellPrompts;

// The permission window "管理员设置": choose an operator, set the operator's rights, add and
// remove operators. On closing, the desk's operator is the logged-in one again.
class PermissionDialog : public QDialog {
    Q_OBJECT
public:
    // `showList` shows a statement's rows in the list window (操作员列表 &L).
    PermissionDialog(Desk& desk, cMsg& messages, ShellPrompts& prompts,
                     std::function<void(const QString& sql, const QString& title)> showList, QWidget* parent = nullptr);

    QCheckBox* rightBox(const QString& column) const { return m_boxes.value(column); }

private:
    void fillNames();
    void selectOperator(int index);
    void saveRights();
    void deleteOperator();
    void addOperator();
    void clearBoxes();

    Desk& m_desk;
    cMsg& m_messages;
    ShellPrompts& m_prompts;
    std::function<void(const QString&, const QString&)> m_showList;
    QComboBox* cboSysUser = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* cmdSave = nullptr;
    QHash<QString, QCheckBox*> m_boxes;
};

// The new-operator window "操作员".
class NewOperatorDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewOperatorDialog(Desk& desk, cMsg& messages, QWidget* parent = nullptr);

Q_SIGNALS:
    void added(const QString& name);

private:
    void ok();

    Desk& m_desk;
    cMsg& m_messages;
    QLineEdit* TxtUserID = nullptr;
    QLineEdit* TxtUser = nullptr;
    QLineEdit* TxtID = nullptr;
    QLineEdit* TxtID2 = nullptr;
};

} // namespace lendora::shell
