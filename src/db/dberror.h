#pragma once

#include "core/notice.h"

#include <QSqlError>
#include <QString>

namespace lendora::db {

// A failed database operation. `code` uses the error numbers the desk has always reported, so that
// one table turns every failure into the operator's message whatever the engine.
struct DbError {
    enum Code : int {
        None = 0,
        Silent = 364,           // nothing is shown
        TooLong = 3017,         // a value does not fit its column
        NoCurrentRecord = 3021, // the row asked for is not there
        Duplicate = 3022,       // a unique key would be repeated
        MissingColumn = 3265,   // also 3126
        Conversion = 3421,      // a value of the wrong type
        Connection = 3151,      // the database could not be opened or the link broke
        Busy = 3260,            // another desk holds a lock longer than the wait allows
        Other = -1,
    };

    int code = None;
    QString description; // the engine's own text, for the "other" notice and the log
    QString nativeCode;  // SQLite result code or PostgreSQL SQLSTATE

    bool isError() const { return code != None; }
    static DbError fromSql(const QSqlError& error);
    static DbError make(int code, const QString& description) { return {code, description, {}}; }
};

// The pop-up notice an error gives (3000 ms, owned by the main window). An empty notice for
// errors that show nothing.
Notice ReportError(const DbError& error);

// The notice shown when even showing a notice failed.
Notice reportNoticeFailure(const QString& description);

} // namespace lendora::db
