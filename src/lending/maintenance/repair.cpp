/*
 * Checks and repairs an embedded SQLite database file over a raw SQLite connection, reporting each
 * step to a RepairObserver. The integrity check runs before and after REINDEX and VACUUM, and only
 * the second result decides the outcome. A walk over the schema then reports each table with its
 * columns and indexes, and each view. The first problem that remains, if any, becomes the refusal
 * notice.
 */
#include "lending/maintenance/repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

// The rows of a statement on a raw connection, each as its column texts.
QList<QStringList> rowsOf(sqlite3* handle, const QString& sql, QString* error) {
    QList<QStringList> out;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &statement, nullptr);
    // Each SQLITE_ROW resets rc to SQLITE_OK so the loop steps again. A clean end leaves rc at
    // SQLITE_DONE. A failed prepare or step leaves another code, which is written to `error` when
    // one is given.
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
        }
        out << row;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE && error != nullptr) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
    }
    return out;
}

QString quoted(const QString& name) {
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

// integrity_check answers a single row "ok" for a sound file, and any other row text is kept as a
// problem. A query that fails yields its error as the only problem.
QStringList integrityProblems(sqlite3* handle) {
    QString error;
    const QList<QStringList> rows = rowsOf(handle, u"PRAGMA integrity_check"_s, &error);
    if (!error.isEmpty()) {
        return {error};
    }
    QStringList problems;
    for (const QStringList& row : rows) {
        if (row.value(0) != u"ok") {
            problems << row.value(0);
        }
    }
    return problems;
}

} // namespace

RepairResult repairDatabase(const QString& databaseFile, RepairObserver& observer) {
    RepairResult out;
    const QString path = QDir::fromNativeSeparators(databaseFile);
    const QString shown = QDir::toNativeSeparators(databaseFile);
    observer.status(u"正在核实当前数据结构:..."_s);
    // Sets the refusal notice on `out` and returns a copy of it. The caller fills out.problems
    // before each use.
    const auto damaged = [&](const QString& why) {
        out.notice = {u"数据 '"_s + shown + u" '已损坏，无法修复："_s + why + u"。请从备份数据中恢复数据。"_s, 5000,
                      Sound::Refusal};
        return out;
    };
    if (!QFileInfo(path).isFile()) {
        out.problems << u"文件不存在"_s;
        return damaged(out.problems.front());
    }
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE the open fails instead of creating a file. A handle that SQLite
    // allocates on a failed open is still closed here.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        out.problems << QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        return damaged(out.problems.front());
    }
    // Waits up to ten seconds for locks held by other connections instead of failing at once.
    sqlite3_busy_timeout(handle, 10000);
    // Closes the handle on every return from here on.
    struct Closer {
        sqlite3* h;
        ~Closer() { sqlite3_close(h); }
    } closer{handle};

    QStringList problems = integrityProblems(handle);
    if (!problems.isEmpty()) {
        // Damaged indexes are the usual harm and can be rebuilt from the tables.
        observer.status(u"正在重建索引:..."_s);
        sqlite3_exec(handle, "REINDEX", nullptr, nullptr, nullptr);
    }
    observer.status(u"正在整理数据文件:..."_s);
    // VACUUM runs whether or not damage was found. The check is then repeated, so the result
    // describes the file after both steps.
    sqlite3_exec(handle, "VACUUM", nullptr, nullptr, nullptr);
    problems = integrityProblems(handle);

    observer.status(u"正在核实当前数据结构:..."_s);
    QString error;
    const QList<QStringList> tables = rowsOf(
        handle,
        u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"_s,
        &error);
    out.tables = static_cast<int>(tables.size());
    int done = 0;
    for (const QStringList& table : tables) {
        const QString name = table.value(0);
        observer.visited(name);
        // table_info gives the column name in column 1 and the declared type in column 2. The
        // errors of these walk queries are ignored.
        for (const QStringList& column : rowsOf(handle, u"PRAGMA table_info("_s + quoted(name) + u')', nullptr)) {
            observer.visited(name + u'.' + column.value(1) + u" ("_s + column.value(2) + u')');
        }
        for (const QStringList& index : rowsOf(handle, u"PRAGMA index_list("_s + quoted(name) + u')', nullptr)) {
            QStringList columns;
            for (const QStringList& c :
                 rowsOf(handle, u"PRAGMA index_info("_s + quoted(index.value(1)) + u')', nullptr)) {
                columns << c.value(2);
            }
            observer.visited(index.value(1) + u" ("_s + columns.join(u", "_s) + u')');
        }
        observer.tableDone(++done, out.tables);
    }
    for (const QStringList& view :
         rowsOf(handle, u"SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"_s, nullptr)) {
        observer.visited(view.value(0));
    }
    // Only a failure to list the tables adds to the problems. The rest of the walk never decides
    // the result.
    if (!error.isEmpty()) {
        problems << error;
    }
    out.problems = problems;
    if (!problems.isEmpty()) {
        return damaged(problems.front());
    }
    out.repaired = true;
    out.notice = {u"数据 '"_s + shown + u" '已修复完毕!"_s, 3000, Sound::Information};
    return out;
}

} // namespace lendora::maintenance
