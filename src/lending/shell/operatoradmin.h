#pragma once

#include "core/notice.h"
#include "lending/shell/desk.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace lendora::shell {

// One check box of the permission window: the right column it edits, its control name and caption.
struct RightBox {
    QString column;
    QString control;
    QString caption;
    bool shown = true;
};
// In the window's order; 财务统计 exists but is not shown.
const QList<RightBox>& permissionBoxes();

// The operators of the desk: the permission window's list, rights, adding and removing operators,
// the operator switch and the password change. Rights take effect on this desk only at the re-read
// points (selecting an operator in the permission window, a password change, a switch, a login).
class OperatorAdmin {
public:
    explicit OperatorAdmin(Desk& desk)
        : m_desk(desk) {}

    // Every operator's name, in table order (the operator rows are read again first).
    db::DbResult<QStringList> operatorNames();

    // Selecting an operator: the operator rows are read again (the logged-in operator's rights
    // included); `found` false with "该操作员已被删除!" when the operator has gone.
    struct Selection {
        bool found = false;
        QHash<QString, bool> rights;
        Notice notice;
    };
    Selection select(const QString& name);

    // "权限保存(&S)": every shown right of `name` from `rights`; "成功更新！". The logged-in
    // operator's own rights on this desk do not change until the next re-read.
    Notice saveRights(const QString& name, const QHash<QString, bool>& rights);

    // "删除操作员 &D": refused for the logged-in operator ("不能够删除自己!"); otherwise the
    // operator and the operator's 馆藏地权限 rows go in one transaction ("已经成功删除").
    // `deleted` tells the window whether to ask first: deleteRefusal() is checked before asking.
    Notice deleteRefusal(const QString& name) const;
    struct Deleted {
        bool deleted = false;
        Notice notice;
    };
    Deleted deleteOperator(const QString& name);
    static QString deleteQuestion(const QString& name);

    // NewOperatorDialog "确定 &O".
    struct Added {
        enum class Field { None, Id, Name, Password, Confirmation };
        bool saved = false;
        Notice notice;
        Field focus = Field::None;
    };
    Added addOperator(const QString& id, const QString& name, const QString& password, const QString& confirmation);

    // SwitchOperatorDialog "确定 &O": the operator of `id` (trimmed) with `password` (exact) becomes the logged-in
    // operator, with that operator's rights at once.
    struct Switched {
        enum class Field { None, Id, Password };
        bool switched = false;
        Notice notice;
        Field focus = Field::None;
        bool selectText = false;
    };
    Switched switchOperator(const QString& id, const QString& password);

    // "更换密码": the logged-in operator's new password, stored as a digest; "成功改变口令!".
    Notice changePassword(const QString& newPassword);
    // The same, typed twice: a second entry that differs changes nothing (passwordMismatch()), so
    // one typo cannot lock the operator out.
    Notice changePassword(const QString& newPassword, const QString& repeated);
    static Notice passwordMismatch();
    static QString repeatPrompt();

private:
    Desk& m_desk;
};

} // namespace lendora::shell
