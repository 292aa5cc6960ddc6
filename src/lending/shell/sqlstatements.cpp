#include "lending/shell/sqlstatements.h"

#include "db/listfill.h"
#include "db/schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

// Prepared, never executed as a script: both engines refuse a second statement in a prepared one.
bool prepareAndRun(db::Database& db, QSqlQuery& q, const QString& statement, db::DbError* error) {
    if (!q.prepare(statement) || !q.exec()) {
        *error = db::DbError::fromSql(q.lastError());
        if (!error->isError()) {
            *error = db::DbError::make(db::DbError::Other, u"语句执行失败"_s);
        }
        return false;
    }
    Q_UNUSED(db)
    return true;
}

} // namespace

QString sqlPrompt(SqlEntry entry) {
    const QString first =
        entry == SqlEntry::Update ? u"此功能是用来批量删除或更新资料！"_s : u"此功能是用来查询资料！"_s;
    return first +
           u"您如果不熟悉此操作，请将你将要实现的功能通过邮件发给我们的技术人员，由我们的技术人员为您远程协助或编辑SQL语句，以达到批量删除或更新的目的！"_s +
           u"\n请输入SQL语句！"_s;
}

Notice sqlSuccessNotice() {
    return {u"成功执行SQL语句！"_s, 3000, Sound::Information};
}

Notice runUpdateStatement(db::Database& db, const QString& statement) {
    QSqlQuery q(db.connection());
    db::DbError error;
    if (!prepareAndRun(db, q, statement, &error)) {
        return db::ReportError(error);
    }
    return sqlSuccessNotice();
}

db::DbResult<SqlRows> runQueryStatement(db::Database& db, const QString& statement) {
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    db::DbError error;
    if (!prepareAndRun(db, q, statement, &error)) {
        return error;
    }
    SqlRows out;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        out.headers << db::canonicalColumnName(record.fieldName(i));
    }
    while (q.next()) {
        QStringList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i) {
            row << db::displayText(q.value(i), out.headers.at(i));
        }
        out.rows << row;
    }
    return out;
}

} // namespace lendora::shell
