/*
 * Turns a Qt SQL error from either engine into one of the desk's fixed error numbers, then turns
 * that number into a pop-up notice. fromSql picks a mapping from the shape of the native code: a
 * PostgreSQL SQLSTATE table, a SQLite result-code table, or matching on the engine's message text.
 * ReportError gives each known number a fixed message; any other number shows the engine's own
 * text followed by the supplier hint.
 */
#include "db/dberror.h"

#include <QStringList>

namespace lendora::db {

namespace {

const QString kSupplierHint = QStringLiteral("如有问题，请与程序供应商联系。");

// The full extended code is tried first. Otherwise its low byte, the primary code, decides: 2067 &
// 0xff is 19, and 1555 & 0xff is 19.
int codeFromSqlite(int native, const QString& text) {
    const int primary = native & 0xff;
    switch (native) {
    case 275: // SQLITE_CONSTRAINT_CHECK: the width checks of text columns
        return DbError::TooLong;
    case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
    case 2067: // SQLITE_CONSTRAINT_UNIQUE
        return DbError::Duplicate;
    default:
        break;
    }
    switch (primary) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return DbError::Busy;
    case 18: // SQLITE_TOOBIG
        return DbError::TooLong;
    case 20: // SQLITE_MISMATCH
        return DbError::Conversion;
    case 14: // SQLITE_CANTOPEN
    case 26: // SQLITE_NOTADB
        return DbError::Connection;
    case 19: // SQLITE_CONSTRAINT without an extended code
        // CHECK is tested before UNIQUE, so a message naming both counts as TooLong.
        if (text.contains(QLatin1String("CHECK"), Qt::CaseInsensitive)) {
            return DbError::TooLong;
        }
        if (text.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive)) {
            return DbError::Duplicate;
        }
        return DbError::Other;
    default:
        break;
    }
    // Reached when the primary code is not listed above. An engine message alone still separates a
    // missing column and a lock from other failures.
    if (text.contains(QLatin1String("no such column"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("has no column named"), Qt::CaseInsensitive)) {
        return DbError::MissingColumn;
    }
    if (text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive)) {
        return DbError::Busy;
    }
    return DbError::Other;
}

int codeFromSqlState(const QString& state) {
    if (state == QLatin1String("23505")) {
        return DbError::Duplicate;
    }
    if (state == QLatin1String("22001")) {
        return DbError::TooLong;
    }
    if (state == QLatin1String("42703")) {
        return DbError::MissingColumn;
    }
    // Invalid text, out-of-range, datetime and type-mismatch states all become Conversion.
    static const QStringList conversion{QStringLiteral("22P02"), QStringLiteral("22003"), QStringLiteral("22007"),
                                        QStringLiteral("22008"), QStringLiteral("42804"), QStringLiteral("22018")};
    if (conversion.contains(state)) {
        return DbError::Conversion;
    }
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03")) {
        return DbError::Busy;
    }
    // Class 08 is PostgreSQL's connection-exception class, and 57P01 is an administrator shutdown.
    // Both become Connection, which is what lets the caller try reopening the link.
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01")) {
        return DbError::Connection;
    }
    return DbError::Other;
}

} // namespace

DbError DbError::fromSql(const QSqlError& error) {
    if (error.type() == QSqlError::NoError) {
        return {};
    }
    DbError result;
    result.nativeCode = error.nativeErrorCode();
    result.description = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    bool numeric = false;
    const int native = result.nativeCode.toInt(&numeric);
    // Five non-digit characters such as "42P01" are a SQLSTATE. A number of any other length is a
    // SQLite code. Five digits fit both, so the SQLSTATE table is tried first and SQLite is the
    // fallback when it gives Other.
    if (result.nativeCode.size() == 5 && !numeric) {
        result.code = codeFromSqlState(result.nativeCode);
    } else if (numeric && result.nativeCode.size() != 5) {
        result.code = codeFromSqlite(native, result.description);
    } else if (numeric) {
        // Five digits: a numeric SQLSTATE such as 23505, or an extended SQLite code such as 2067.
        const int fromState = codeFromSqlState(result.nativeCode);
        result.code = fromState != Other ? fromState : codeFromSqlite(native, result.description);
    } else {
        // An empty or unparsable code leaves only the text tests; native 0 matches no case in
        // codeFromSqlite.
        result.code = codeFromSqlite(0, result.description);
    }
    // Any failure Qt classes as a connection error still counts as Connection when nothing more
    // specific matched.
    if (result.code == Other && error.type() == QSqlError::ConnectionError) {
        result.code = Connection;
    }
    if (result.description.isEmpty()) {
        result.description = QStringLiteral("数据库操作失败");
    }
    return result;
}

Notice ReportError(const DbError& error) {
    switch (error.code) {
    case DbError::None:
    case DbError::Silent:
        return {};
    case DbError::TooLong:
        return {QStringLiteral("记录内容太多!"), 3000, Sound::Warning};
    case DbError::NoCurrentRecord:
        return {QStringLiteral("没有当前记录!"), 3000, Sound::Warning};
    case DbError::Duplicate:
        return {QStringLiteral("重复的记录,请检查原因!"), 3000, Sound::Warning};
    case DbError::MissingColumn:
    // 3126 is the other number that means a missing column.
    case 3126:
        return {QStringLiteral(
                    "发现您的数据库中找不到字段,如果您以前已安装过本系统，请升级数据库或采用安装程序自带数据库。"),
                3000, Sound::Warning};
    case DbError::Conversion:
        return {QStringLiteral("由于数据类型不同或转换错误，导致更新数据失败!"), 3000, Sound::Warning};
    case DbError::Busy:
        // The engine's own words ("database is locked") mean nothing at the desk; the operator only
        // needs to know that trying again later will do.
        return {QStringLiteral("数据库正被其他程序使用，请稍后再试！"), 3000, Sound::Warning};
    // Connection, Other and any unlisted number land here and show the engine's description, which
    // fromSql never leaves empty.
    default:
        return {error.description + kSupplierHint, 3000, Sound::Warning};
    }
}

// Same text as the fallback notice, but with the refusal sound instead of the warning sound.
Notice reportNoticeFailure(const QString& description) {
    return {description + kSupplierHint, 3000, Sound::Refusal};
}

} // namespace lendora::db
