/*
 * Reads the reader numbering settings from the system table and moves its reader counter forward
 * without ever lowering it.
 */
#include "lending/readers/readernumber.h"

using namespace Qt::StringLiterals;

namespace lendora::readers {

db::DbResult<shell::Numbering> readReaderNumbering(db::Database& db) {
    // The defaults are width 5, empty prefix and suffix, and counter 0. They apply when the query
    // returns no row, and a null width also keeps 5.
    shell::Numbering numbering{5, {}, {}, 0};
    db::Query q(db, u"SELECT 读者编号宽度, 读者编号前缀, 读者编号后缀, 当前读者编号 FROM system"_s);
    if (!q.exec()) {
        return q.error();
    }
    if (q.next()) {
        if (!q.isNull(u"读者编号宽度"_s)) {
            numbering.width = static_cast<int>(q.integer(u"读者编号宽度"_s));
        }
        numbering.prefix = q.text(u"读者编号前缀"_s);
        numbering.suffix = q.text(u"读者编号后缀"_s);
        numbering.current = static_cast<qint32>(q.integer(u"当前读者编号"_s));
    }
    return numbering;
}

db::DbStatus advanceReaderCounter(db::Database& db, qint64 taken) {
    const qint64 next = taken + 1;
    // The larger value is kept, and a null counter counts as 0. For example, with a counter of 12,
    // taken 7 leaves it at 12 while taken 12 sets it to 13. Both placeholders bind the same next
    // value, and with no WHERE clause every row of system is updated.
    auto r = db.exec(u"UPDATE system SET 当前读者编号 = CASE WHEN COALESCE(当前读者编号, 0) > ? "
                     u"THEN 当前读者编号 ELSE ? END"_s,
                     {next, next});
    if (!r) {
        return {r.error()};
    }
    return {};
}

} // namespace lendora::readers
