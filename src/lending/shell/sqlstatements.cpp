/*
 * Checks and runs SQL typed by the operator. hasSecondStatement scans the text with skipComment
 * and skipQuoted, so a semicolon inside a comment, a quoted string or name, or a dollar-quoted
 * body does not count, and run refuses any text holding a second statement before executing it.
 * runUpdateStatement turns the outcome into a notice, while runQueryStatement reads the result
 * into header names and one list of display strings per row. Parameters, when given, are bound by
 * position to a prepared statement.
 */
#include "lending/shell/sqlstatements.h"

#include "db/listfill.h"
#include "db/schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

// Skips a comment starting at `i`; returns the index after it, or `i` when there is none.
qsizetype skipComment(const QString& t, qsizetype i) {
    if (t.mid(i, 2) == u"--"_s) {
        const qsizetype end = t.indexOf(u'\n', i);
        return end < 0 ? t.size() : end + 1;
    }
    if (t.mid(i, 2) == u"/*"_s) {
        // The server nests block comments; SQLite does not, and a nested opener is harmless there.
        int depth = 0;
        qsizetype j = i;
        while (j < t.size()) {
            if (t.mid(j, 2) == u"/*"_s) {
                ++depth;
                j += 2;
            } else if (t.mid(j, 2) == u"*/"_s) {
                j += 2;
                if (--depth == 0) {
                    return j;
                }
            } else {
                ++j;
            }
        }
        return t.size();
    }
    return i;
}

// Skips a quoted part starting at `i` ('...', "...", `...`, [...], E'...' or $tag$...$tag$); returns the
// index after it, or `i` when none starts there.
qsizetype skipQuoted(const QString& t, qsizetype i) {
    const QChar c = t.at(i);
    if (c == u'\'' || c == u'"' || c == u'`') {
        // Backslash escapes count only in E'...' strings: in E'it\'s' the backslash and the quote
        // after it are skipped together.
        const bool backslashes = c == u'\'' && i > 0 && (t.at(i - 1) == u'E' || t.at(i - 1) == u'e');
        qsizetype j = i + 1;
        while (j < t.size()) {
            if (backslashes && t.at(j) == u'\\') {
                j += 2;
                continue;
            }
            if (t.at(j) == c) {
                if (j + 1 < t.size() && t.at(j + 1) == c) {
                    j += 2; // doubled quote
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return t.size();
    }
    if (c == u'[') {
        const qsizetype end = t.indexOf(u']', i + 1);
        return end < 0 ? t.size() : end + 1;
    }
    if (c == u'$') {
        qsizetype j = i + 1;
        while (j < t.size() && (t.at(j).isLetterOrNumber() || t.at(j) == u'_')) {
            ++j;
        }
        // A tag is letters, digits and underscores between two dollars, such as $fn$ or plain $$;
        // one starting with a digit, as in $1, is a parameter and not a quote. For $fn$x$fn$ the
        // result is the index after the closing $fn$, and an unclosed tag runs to the end.
        if (j < t.size() && t.at(j) == u'$' && !(j > i + 1 && t.at(i + 1).isDigit())) {
            const QString tag = t.mid(i, j - i + 1);
            const qsizetype end = t.indexOf(tag, j + 1);
            return end < 0 ? t.size() : end + tag.size();
        }
    }
    return i;
}

// Prepared, never executed as a script.
bool run(db::Database& db, QSqlQuery& q, const QString& statement, db::DbError* error,
         const QVariantList& params = {}) {
    if (hasSecondStatement(statement)) {
        *error = db::DbError::make(db::DbError::Other, u"一次只能执行一条SQL语句。"_s);
        return false;
    }
    Q_UNUSED(db)
    bool done = false;
    if (params.isEmpty()) {
        done = q.exec(statement);
    } else if (q.prepare(statement)) {
        for (const QVariant& value : params) {
            q.addBindValue(value);
        }
        done = q.exec();
    }
    if (!done) {
        *error = db::DbError::fromSql(q.lastError());
        // A failed exec whose driver reports no error still yields an error, so a false return
        // always comes with one.
        if (!error->isError()) {
            *error = db::DbError::make(db::DbError::Other, u"语句执行失败"_s);
        }
        return false;
    }
    return true;
}

} // namespace

bool hasSecondStatement(const QString& text) {
    bool ended = false; // a ";" was seen outside quotes and comments
    qsizetype i = 0;
    while (i < text.size()) {
        if (const qsizetype after = skipComment(text, i); after != i) {
            i = after;
            continue;
        }
        const QChar c = text.at(i);
        // Example: "SELECT 1; -- done" gives false, since only blanks and a comment follow the
        // semicolon; "SELECT 1; DELETE FROM t" gives true at the D.
        if (c.isSpace() || c == u';') {
            ended = ended || c == u';';
            ++i;
            continue;
        }
        // This test comes before the quote skip, so a quoted part after a semicolon also counts as
        // a second statement.
        if (ended) {
            return true;
        }
        if (const qsizetype after = skipQuoted(text, i); after != i) {
            i = after;
            continue;
        }
        ++i;
    }
    return false;
}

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
    if (!run(db, q, statement, &error)) {
        return db::ReportError(error);
    }
    return sqlSuccessNotice();
}

db::DbResult<SqlRows> runQueryStatement(db::Database& db, const QString& statement, const QVariantList& params) {
    QSqlQuery q(db.connection());
    // Set before the statement runs, so the rows are read once and in order.
    q.setForwardOnly(true);
    db::DbError error;
    if (!run(db, q, statement, &error, params)) {
        return error;
    }
    SqlRows out;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        // Each header is the canonical column name, and that same name decides how displayText
        // formats the column's values.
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
