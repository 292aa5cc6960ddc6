/*
 * Backs the desk's operator windows by reading and writing `sysuser` rows through the desk's
 * database. Listing and selecting first read the logged-in operator's row again through
 * `reloadOperator`. The permission window lists names with `operatorNames`, loads one operator's
 * flags with `select` keyed by the columns of `permissionBoxes`, and writes them back with
 * `saveRights`. Deleting runs `deleteRefusal` both before the window asks and again inside
 * `deleteOperator`. Each action reports through a `Notice` (text, milliseconds, sound), where an
 * empty `Notice` means nothing to show, together with flags and a focus field that the dialogs act
 * on.
 */
#include "lending/shell/operatoradmin.h"

#include "core/password.h"
#include "db/schema.h"

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

// Shown on a new line under the error text whenever inserting a new operator fails.
const QString kSupplierHint = u"如有问题，请与程序供应商联系。"_s;

} // namespace

// A function-local static, built on the first call and shared by every caller; each column names a
// `sysuser` column that `select` reads and `saveRights` may write. Only the last entry has shown
// false, so its column is read by `select` but never written by `saveRights`.
const QList<RightBox>& permissionBoxes() {
    // clang-format off
    static const QList<RightBox> boxes{
        {u"数据备份"_s,   u"cekBF"_s,    u"数据备份"_s,             true},
        {u"参数设置"_s,   u"cekCS"_s,    u"参数设置"_s,             true},
        {u"权限设置"_s,   u"cekQX"_s,    u"权限设置"_s,             true},
        {u"系统初始化"_s, u"cekCSH"_s,   u"系统初始化"_s,           true},
        {u"数据导出"_s,   u"CekDC"_s,    u"数据导出权限"_s,         true},
        {u"数据字典"_s,   u"CekJD"_s,    u"数据字典"_s,             true},
        {u"书籍管理"_s,   u"CekSJGL"_s,  u"书籍增加、删除、修改"_s, true},
        {u"期刊管理"_s,   u"CekQKGL"_s,  u"期刊增加、删除、修改"_s, true},
        {u"读者管理"_s,   u"CekDZGL"_s,  u"读者增加、删除、修改"_s, true},
        {u"书籍注销"_s,   u"CekSJZX"_s,  u"书籍资料注销"_s,         true},
        {u"期刊注销"_s,   u"CekQKZX"_s,  u"期刊资料注销"_s,         true},
        {u"挂失解挂"_s,   u"CekGSJG"_s,  u"借书证挂失与解挂"_s,     true},
        {u"借阅权限"_s,   u"cekJY"_s,    u"借阅操作"_s,             true},
        {u"续借权限"_s,   u"CekXJ"_s,    u"续借操作"_s,             true},
        {u"归还权限"_s,   u"cekHS"_s,    u"还书操作"_s,             true},
        {u"读者充值"_s,   u"CekDZCZ"_s,  u"读者充值"_s,             true},
        {u"读者退款"_s,   u"CekDZTK"_s,  u"读者退款"_s,             true},
        {u"丢失罚款"_s,   u"CekDSFC"_s,  u"丢失罚款/损坏罚款"_s,    true},
        {u"查询权限"_s,   u"CekFind"_s,  u"图书查询权限"_s,         true},
        {u"统计权限"_s,   u"CekCount"_s, u"图书统计权限"_s,         true},
        {u"报表打印"_s,   u"CekPrint"_s, u"条码标签打印"_s,         true},
        {u"财务查询"_s,   u"CekCWCX"_s,  u"财务查询权限"_s,         true},
        {u"财务统计"_s,   u"CekCWTJ"_s,  u"财务统计权限"_s,         false},
    };
    // clang-format on
    return boxes;
}

db::DbResult<QStringList> OperatorAdmin::operatorNames() {
    // Reading the operator row again first lets the list and the logged-in operator's rights
    // reflect other desks' changes; on failure no names are returned, only the error.
    if (db::DbStatus s = m_desk.reloadOperator(); !s) {
        return s.error;
    }
    db::Query q(*m_desk.database(), u"SELECT name FROM sysuser"_s);
    if (!q.exec()) {
        return q.error();
    }
    QStringList names;
    // The query has no ORDER BY, so names come in whatever order the database returns them.
    while (q.next()) {
        names << q.text(u"name"_s);
    }
    return names;
}

OperatorAdmin::Selection OperatorAdmin::select(const QString& name) {
    Selection out;
    if (db::DbStatus s = m_desk.reloadOperator(); !s) {
        out.notice = db::ReportError(s.error);
        return out;
    }
    db::Query q(*m_desk.database(), u"SELECT * FROM sysuser WHERE name = ?"_s, {name});
    if (!q.exec()) {
        out.notice = db::ReportError(q.error());
        return out;
    }
    // No row means the name is gone from the table since the list was filled; `found` stays false
    // and `rights` stays empty.
    if (!q.next()) {
        out.notice = {u"该操作员已被删除!"_s, 3000, Sound::Refusal};
        return out;
    }
    out.found = true;
    // Every box gets an entry, hidden or not, read as a yes/no value from the column it names.
    for (const RightBox& box : permissionBoxes()) {
        out.rights.insert(box.column, q.yesNo(box.column));
    }
    return out;
}

Notice OperatorAdmin::saveRights(const QString& name, const QHash<QString, bool>& rights) {
    QStringList assignments;
    QVariantList values;
    for (const RightBox& box : permissionBoxes()) {
        // Boxes that are not shown keep what the row holds.
        if (box.shown && rights.contains(box.column)) {
            assignments << box.column + u" = ?"_s;
            values << rights.value(box.column);
        }
    }
    // With nothing to write no UPDATE runs and an empty `Notice` comes back. Example: a hash
    // holding only the hidden box's column leaves `assignments` empty.
    if (assignments.isEmpty()) {
        return {};
    }
    // The name binds last, to the WHERE placeholder that follows every SET value.
    values << name;
    db::DbResult<int> saved =
        m_desk.database()->exec(u"UPDATE sysuser SET "_s + assignments.join(u", "_s) + u" WHERE name = ?"_s, values);
    if (!saved) {
        return db::ReportError(saved.error());
    }
    // Zero changed rows means no `sysuser` row has this name any more, reported as a missing
    // record.
    if (saved.value() == 0) {
        return db::ReportError(db::DbError::make(db::DbError::NoCurrentRecord, name));
    }
    return {u"成功更新！"_s, 3000, Sound::Information};
}

Notice OperatorAdmin::deleteRefusal(const QString& name) const {
    // Compared exactly with the logged-in operator's name.
    if (name == m_desk.CurrentOperatorName()) {
        return {u"不能够删除自己!"_s, 2000, Sound::Warning};
    }
    return {};
}

QString OperatorAdmin::deleteQuestion(const QString& name) {
    return u"是否真的删除 '"_s + name + u"'?"_s;
}

OperatorAdmin::Deleted OperatorAdmin::deleteOperator(const QString& name) {
    Deleted out;
    // The refusal is checked again here, so a caller that skipped `deleteRefusal` still cannot
    // remove the logged-in operator.
    if (Notice refusal = deleteRefusal(name); !refusal.isEmpty()) {
        out.notice = refusal;
        return out;
    }
    db::Database& db = *m_desk.database();
    db::Transaction tx(db);
    if (!tx.status()) {
        out.notice = db::ReportError(tx.status().error);
        return out;
    }
    // The operator's `馆藏地权限` rows go first, in the same transaction as the `sysuser` row; an error
    // in either step returns before `commit` is reached.
    db::DbResult<int> sites = db.exec(u"DELETE FROM 馆藏地权限 WHERE 操作员名称 = ?"_s, {name});
    if (!sites) {
        out.notice = db::ReportError(sites.error());
        return out;
    }
    db::DbResult<int> row = db.exec(u"DELETE FROM sysuser WHERE name = ?"_s, {name});
    if (!row) {
        out.notice = db::ReportError(row.error());
        return out;
    }
    if (db::DbStatus s = tx.commit(); !s) {
        out.notice = db::ReportError(s.error);
        return out;
    }
    // `deleted` turns true only after the commit succeeds.
    out.deleted = true;
    out.notice = {u"已经成功删除"_s, 3000, Sound::Information};
    return out;
}

OperatorAdmin::Added OperatorAdmin::addOperator(const QString& id, const QString& name, const QString& password,
                                                const QString& confirmation) {
    using Field = Added::Field;
    Added out;
    // Each validation failure sets a 2-second warning and the field to focus, then returns a copy
    // of `out` with `saved` still false.
    const auto refuse = [&out](const QString& text, Field focus) {
        out.notice = {text, 2000, Sound::Warning};
        out.focus = focus;
        return out;
    };
    db::Database& db = *m_desk.database();
    // Only the work number is trimmed; the name is checked and stored as typed.
    const QString workNumber = id.trimmed();
    if (workNumber.isEmpty()) {
        return refuse(u"必须输入工作号码!"_s, Field::Id);
    }
    // `scalar` gives a null QVariant when no row matches, so a non-null value means the number is
    // taken.
    db::DbResult<QVariant> sameId = db.scalar(u"SELECT 1 FROM sysuser WHERE 工作号码 = ?"_s, {workNumber});
    if (!sameId) {
        out.notice = db::ReportError(sameId.error());
        return out;
    }
    if (!sameId.value().isNull()) {
        return refuse(u"已经有工作号码"_s + workNumber + u"!"_s, Field::Id);
    }
    // Leading whitespace is refused and trailing is not: " ab" fails, "ab " passes.
    if (name.isEmpty() || name.front().isSpace()) {
        return refuse(u"操作员名称不正确，第一个字不能为空！"_s, Field::Name);
    }
    if (password.isEmpty()) {
        return refuse(u"必须输入密码!"_s, Field::Password);
    }
    if (confirmation != password) {
        return refuse(u"不能确认密码!"_s, Field::Confirmation);
    }
    db::DbResult<QVariant> sameName = db.scalar(u"SELECT 1 FROM sysuser WHERE name = ?"_s, {name});
    if (!sameName) {
        out.notice = db::ReportError(sameName.error());
        return out;
    }
    if (!sameName.value().isNull()) {
        return refuse(u"已经有操作员"_s + name + u"!"_s, Field::Name);
    }

    // A new operator holds no right until an administrator gives one.
    QStringList columns{u"工作号码"_s, u"name"_s, u"PASSWORD"_s};
    // Only the digest from `hashPassword` is stored; `confirmation` equals `password` at this
    // point.
    QVariantList values{workNumber, name, db::hashPassword(confirmation)};
    // Each right column that this database's `sysuser` actually has is set false explicitly; a
    // column the table lacks is left out of the INSERT.
    for (const QString& right : db::operatorRightColumns()) {
        if (m_desk.database()->columnExists(u"sysuser"_s, right)) {
            columns << right;
            values << false;
        }
    }
    // One placeholder per column. Example: 3 base columns plus 2 rights present gives "?, ?, ?, ?,
    // ?".
    const QString marks = QStringList(columns.size(), u"?"_s).join(u", "_s);
    db::DbResult<int> saved =
        db.exec(u"INSERT INTO sysuser ("_s + columns.join(u", "_s) + u") VALUES ("_s + marks + u")"_s, values);
    if (!saved) {
        // A Duplicate error code gets a text naming the operator, while any other error shows the
        // database's description. Both get the supplier hint on a new line.
        const QString text = saved.error().code == db::DbError::Duplicate ? u"重复的操作员'"_s + name + u"' 取消增加!"_s
                                                                          : saved.error().description;
        out.notice = {text + u"\n"_s + kSupplierHint, 3000, Sound::Refusal};
        return out;
    }
    // The desk's `sysuser` lookup is reloaded when one exists, so lists built from it include the
    // new operator.
    if (m_desk.lookups() != nullptr) {
        m_desk.lookups()->reload(u"sysuser"_s);
    }
    out.saved = true;
    out.notice = {u"保存成功!"_s, 2000, Sound::Warning};
    return out;
}

OperatorAdmin::Switched OperatorAdmin::switchOperator(const QString& id, const QString& password) {
    using Field = Switched::Field;
    Switched out;
    // An empty number only sends focus back to the number box, with no notice.
    if (id.isEmpty()) {
        out.focus = Field::Id;
        return out;
    }
    db::Database& db = *m_desk.database();
    // With no password yet, this step only checks that the trimmed work number exists and then
    // moves focus to the password box; nothing is authenticated.
    if (password.isEmpty()) {
        db::DbResult<QVariant> found = db.scalar(u"SELECT 1 FROM sysuser WHERE 工作号码 = ?"_s, {id.trimmed()});
        if (!found) {
            out.notice = db::ReportError(found.error());
            return out;
        }
        if (found.value().isNull()) {
            out.notice = {u"工号错误!"_s, 3000, Sound::Refusal};
            out.focus = Field::Id;
            out.selectText = true;
            return out;
        }
        out.focus = Field::Password;
        return out;
    }
    db::OperatorRecord record;
    // `authenticateOperator` fills `record`, which reaches the desk only on Ok.
    db::DbResult<db::LoginResult> checked = db::authenticateOperator(db, id, password, &record);
    if (!checked) {
        out.notice = db::ReportError(checked.error());
        return out;
    }
    switch (checked.value()) {
    case db::LoginResult::UnknownOperator:
        out.notice = {u"工号错误!"_s, 3000, Sound::Refusal};
        out.focus = Field::Id;
        out.selectText = true;
        return out;
    case db::LoginResult::WrongPassword:
        out.notice = {u"口令不正确!"_s, 2000, Sound::Warning};
        out.focus = Field::Password;
        return out;
    case db::LoginResult::Ok:
        break;
    }
    // The matched operator becomes the desk's current operator, and that operator's rights apply
    // from now on.
    m_desk.setOperator(record);
    out.switched = true;
    return out;
}

Notice OperatorAdmin::changePassword(const QString& newPassword) {
    // An empty entry changes nothing and returns an empty `Notice`.
    if (newPassword.isEmpty()) {
        return {};
    }
    // The row is found by the logged-in operator's work number, and only the digest is written.
    db::DbResult<int> saved = m_desk.database()->exec(u"UPDATE sysuser SET PASSWORD = ? WHERE 工作号码 = ?"_s,
                                                      {db::hashPassword(newPassword), m_desk.operatorId()});
    if (!saved) {
        return db::ReportError(saved.error());
    }
    // Zero rows means the logged-in operator's work number matches no row.
    if (saved.value() == 0) {
        return {u"无法定位操作员!"_s, 3000, Sound::Refusal};
    }
    // A password change is one of the moments the operator's row is read again.
    m_desk.reloadOperator();
    return {u"成功改变口令!"_s, 5000, Sound::Information};
}

Notice OperatorAdmin::changePassword(const QString& newPassword, const QString& repeated) {
    // Compared before any database work, so a mismatch leaves the stored password as it was.
    if (newPassword != repeated) {
        return passwordMismatch();
    }
    return changePassword(newPassword);
}

Notice OperatorAdmin::passwordMismatch() {
    return {u"两次输入的新口令不一致，口令没有改变！"_s, 3000, Sound::Refusal};
}

QString OperatorAdmin::repeatPrompt() {
    return u"请再次输入新口令:"_s;
}

} // namespace lendora::shell
