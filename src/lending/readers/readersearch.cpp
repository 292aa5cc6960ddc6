/*
 * Builds the parameterised reader search that the reader windows run, together with its not-found
 * message.
 */
#include "lending/readers/readersearch.h"

using namespace Qt::StringLiterals;

namespace lendora::readers {

Statement readerSearch(const db::Dialect& dialect, const QString& number, const QString& name) {
    // Readers with an empty number are always left out. Each non-empty input adds an AND with the
    // dialect's contains test and one bound pattern. With both inputs empty, every numbered reader
    // is listed in number order.
    Statement s{u"SELECT * FROM 读者资料 WHERE 读者编号 <> ''"_s, {}};
    if (!number.isEmpty()) {
        s.sql += u" AND (%1)"_s.arg(dialect.containsTest(u"读者编号"_s));
        s.params << db::Dialect::containsPattern(number);
    }
    if (!name.isEmpty()) {
        s.sql += u" AND (%1)"_s.arg(dialect.containsTest(u"读者姓名"_s));
        s.params << db::Dialect::containsPattern(name);
    }
    s.sql += u" ORDER BY 读者编号"_s;
    return s;
}

QString notFoundText() {
    return u"找不到记录，请重新选择！"_s;
}

} // namespace lendora::readers
