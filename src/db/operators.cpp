#include "db/operators.h"

#include "core/password.h"
#include "db/schema.h"

namespace lendora::db {

DbResult<LoginResult> authenticateOperator(Database& db, const QString& id, const QString& password,
                                           OperatorRecord* record) {
    Query q(db, QStringLiteral("SELECT * FROM sysuser WHERE 工作号码 = ?"), {id.trimmed()});
    if (!q.exec()) {
        return q.error();
    }
    if (!q.next()) {
        return LoginResult::UnknownOperator;
    }
    const QString stored = q.text(QStringLiteral("PASSWORD"));
    if (!verifyPassword(password, stored)) {
        return LoginResult::WrongPassword;
    }
    OperatorRecord r;
    r.id = q.text(QStringLiteral("工作号码"));
    r.name = q.text(QStringLiteral("name"));
    for (const QString& right : operatorRightColumns()) {
        r.rights.insert(right, q.yesNo(right));
    }
    q.finish();
    if (!isHashedPassword(stored)) {
        // The embedded file would keep the old text in the freed space of the page and in the
        // write-ahead log: zero what the update frees, then fold the log into the file.
        const bool embedded = db.engine() == Engine::Sqlite;
        if (embedded) {
            db.exec(QStringLiteral("PRAGMA secure_delete = ON"));
        }
        const DbResult<int> upgraded =
            db.exec(QStringLiteral("UPDATE sysuser SET PASSWORD = ? WHERE 工作号码 = ? AND PASSWORD = ?"),
                    {hashPassword(password), r.id, stored});
        if (embedded) {
            db.exec(QStringLiteral("PRAGMA secure_delete = OFF"));
            if (upgraded && !db.inTransaction()) {
                db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            }
        }
        if (!upgraded) {
            return upgraded.error();
        }
    }
    if (record) {
        *record = r;
    }
    return LoginResult::Ok;
}

} // namespace lendora::db
