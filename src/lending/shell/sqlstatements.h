#pragma once

#include "core/notice.h"
#include "db/database.h"

#include <QList>
#include <QStringList>

namespace lendora::shell {

// The two "SQL语句" entries. The operator (who holds 参数设置) types a statement and it runs as typed:
// that is the tool's job. It runs as exactly one statement (text after the first statement is
// refused by the engine), and errors come back as the ReportError notice.
enum class SqlEntry { Update, Query };

// Whether `text` holds more than one statement: a ";" outside quotes, quoted names, comments and
// dollar-quoted bodies with anything but blanks, comments or further ";" after it.
bool hasSecondStatement(const QString& text);

// The input box's prompt of each entry.
QString sqlPrompt(SqlEntry entry);

// "成功执行SQL语句！"
Notice sqlSuccessNotice();

// 批量更新或删除: runs `statement`; the success notice or the error's notice.
Notice runUpdateStatement(db::Database& db, const QString& statement);

// 批量查询: the rows of `statement` as the lists show them (see db::displayText).
struct SqlRows {
    QStringList headers;
    QList<QStringList> rows;
};
db::DbResult<SqlRows> runQueryStatement(db::Database& db, const QString& statement, const QVariantList& params = {});

} // namespace lendora::shell
