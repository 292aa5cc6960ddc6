#pragma once

#include "db/database.h"

#include <QHash>

namespace lendora::db {

// An operator row as the rights check reads it.
struct OperatorRecord {
    QString id;   // 工作号码
    QString name; // written into every operator column
    QHash<QString, bool> rights;

    bool hasRight(const QString& right) const { return rights.value(right, false); }
};

enum class LoginResult { Ok, UnknownOperator, WrongPassword };

// Checks an operator's ID (trimmed) and password (exactly as typed). On success *record holds the
// row. A password still stored in the clear by an older desk is replaced by its digest.
DbResult<LoginResult> authenticateOperator(Database& db, const QString& id, const QString& password,
                                           OperatorRecord* record);

} // namespace lendora::db
