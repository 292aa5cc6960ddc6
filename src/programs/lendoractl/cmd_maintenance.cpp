/*
 * Registers backup, restore and import, the maintenance commands that run without a desk. Each
 * opens the database through openAs, which also checks that the operator holds a named right, and
 * then calls the maintenance library. Backup calls backupDatabase followed by rotateBackups.
 * Restore calls restoreDatabase or ServerBackup::restore. Import calls importSheet, with
 * HeadlessImportPrompts answering in place of dialogs. Library notices are worded for dialogs, so
 * oneLine flattens them for the terminal, and each outcome maps to ExitOk, ExitFailure or
 * ExitUsage.
 */
#include "core/clock.h"
#include "lending/maintenance/backup.h"
#include "lending/maintenance/excelimport.h"
#include "lending/maintenance/serverbackup.h"
#include "lending/maintenance/workbook.h"
#include "lending/shell/desk.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlsupport.h"

#include <QDir>
#include <QFileInfo>

namespace lendora::ctl {

namespace {

using namespace maintenance;

QStringList maintenanceValueOptions() {
    return databaseValueOptions() << operatorValueOptions();
}

// Paragraph breaks become one space and any remaining newline one space each, so "A\n\nB\nC" gives
// "A B C"; outer whitespace is trimmed.
QString oneLine(QString text) {
    text.replace(QLatin1String("\n\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

// The database and the operator holding `right`; null with *code set otherwise.
std::unique_ptr<db::Database> openAs(const Arguments& args, Io& io, const QString& right, int* code) {
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, code);
    if (!database) {
        return nullptr;
    }
    if (!requireOperator(*database, args, io, right, code)) {
        return nullptr;
    }
    return database;
}

int backup(const Arguments& args, Io& io) {
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openAs(args, io, QStringLiteral("数据备份"), &code);
    if (!database) {
        return code;
    }
    // --to is read only after the database has opened and the operator has been checked, so a
    // missing folder is reported after that check.
    const QString folder = args.value(QStringLiteral("to"));
    if (folder.isEmpty()) {
        io.err << "lendoractl: give the backup folder with --to DIR\n";
        return ExitUsage;
    }
    if (!QFileInfo(folder).isDir()) {
        io.err << QStringLiteral("备份目录不存在：%1\n").arg(folder);
        return ExitFailure;
    }
    // The stored keep count is the default; --keep replaces it. 0 is accepted, which the usage
    // text describes as keeping all backups.
    int keep = backupsToKeep(db::SettingsStore());
    if (args.values.contains(QStringLiteral("keep"))) {
        bool ok = false;
        keep = args.value(QStringLiteral("keep")).toInt(&ok);
        if (!ok || keep < 0) {
            io.err << "lendoractl: --keep needs a number of backups (0 keeps all)\n";
            return ExitUsage;
        }
    }
    const bool overwrite = args.flags.contains(QStringLiteral("overwrite"));
    bool existed = false;
    // The callback runs when the target already exists: it records that fact and answers with the
    // --overwrite flag.
    BackupRequest request{QDir(folder).absolutePath(), database->config().filePath, SystemClock().today(),
                          [&](const QString&) {
                              existed = true;
                              return overwrite;
                          }};
    const BackupResult done = backupDatabase(*database, request);
    // This is checked before done.done, so a declined overwrite is reported with this message
    // rather than with the library's notice.
    if (existed && !overwrite) {
        io.err << QStringLiteral("当前目录 ' %1 ' 已有目标数据! 用 --overwrite 覆盖。\n").arg(request.folder);
        return ExitFailure;
    }
    if (!done.done) {
        io.err << oneLine(done.notice.text) << '\n';
        return ExitFailure;
    }
    io.out << oneLine(done.notice.text) << '\n';
    // The older backups of the same kind that this command made; nothing else in the folder.
    const RotationResult rotated = rotateBackups(request.folder, done.target, keep);
    // Removed names are printed even when rotation then reports an error.
    for (const QString& name : rotated.removed) {
        io.out << QStringLiteral("已删除旧备份：%1\n").arg(name);
    }
    if (!rotated.error.isEmpty()) {
        io.err << rotated.error << '\n';
        return ExitFailure;
    }
    return ExitOk;
}

int restoreServer(const Arguments& args, Io& io) {
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openAs(args, io, QStringLiteral("数据备份"), &code);
    if (!database) {
        return code;
    }
    // ServerBackup is built from the connection's config first, and the connection is then closed
    // with reset before restore runs.
    const ServerBackup server(database->config(), PgTools::installed());
    database.reset();
    const RestoreResult done =
        server.restore(QFileInfo(args.positional.first()).absoluteFilePath(), SystemClock().now());
    // The safety copy is reported even when the restore failed, so that its path is not lost.
    if (!done.safetyCopy.isEmpty()) {
        io.out << QStringLiteral("原数据已保留为：%1\n").arg(done.safetyCopy);
    }
    if (!done.restored) {
        io.err << oneLine(done.notice.text) << '\n';
        return ExitFailure;
    }
    io.out << oneLine(done.notice.text) << '\n';
    return ExitOk;
}

int restore(const Arguments& args, Io& io) {
    int code = ExitOk;
    // --server without --db takes the server restore; with --db, the file restore is used even if
    // --server is also given.
    if (args.flags.contains(QStringLiteral("server")) && !args.values.contains(QStringLiteral("db"))) {
        return restoreServer(args, io);
    }
    QString databaseFile;
    {
        // The operator is checked against the database that is to be replaced; then its connection
        // is closed, as the desk closes its own before a restore.
        std::unique_ptr<db::Database> database = openAs(args, io, QStringLiteral("数据备份"), &code);
        if (!database) {
            return code;
        }
        // Only the file path outlives this block; the database object is destroyed at the closing
        // brace, before restoreDatabase works on the file.
        databaseFile = database->config().filePath;
    }
    const RestoreResult done =
        restoreDatabase(databaseFile, QFileInfo(args.positional.first()).absoluteFilePath(), SystemClock().now());
    if (!done.safetyCopy.isEmpty()) {
        io.out << QStringLiteral("原数据已保留为：%1\n").arg(done.safetyCopy);
    }
    if (!done.restored) {
        io.err << oneLine(done.notice.text) << '\n';
        return ExitFailure;
    }
    io.out << oneLine(done.notice.text) << '\n';
    return ExitOk;
}

// The import's questions answered for a run without anyone at the desk: every duplicate is listed,
// the closing summary is printed, and the import is kept unless --dry-run.
class HeadlessImportPrompts final : public ImportPrompts {
public:
    HeadlessImportPrompts(Io& io, bool dryRun)
        : m_io(io)
        , m_dryRun(dryRun) {}
    bool warnDuplicate(const QString& text) override {
        // Only the first line of each duplicate warning is printed, and true is returned for every
        // duplicate.
        m_io.out << oneLine(text.section(QLatin1Char('\n'), 0, 0)) << '\n';
        return true;
    }
    // Progress reports are dropped on a terminal run.
    void progress(const QString&, int, int) override {}
    bool confirm(const QString& text) override {
        m_io.out << oneLine(text) << '\n';
        // The closing summary is always printed; the answer is false under --dry-run and true
        // otherwise.
        return !m_dryRun;
    }

private:
    Io& m_io;
    bool m_dryRun;
};

int import(const Arguments& args, Io& io) {
    // The target is checked before the database is opened, so a bad --target is refused without
    // any operator check.
    const std::optional<ImportTarget> target = importTargetFromName(args.value(QStringLiteral("target")));
    if (!target) {
        io.err << "请选择目标数据库表: --target " << importTargetNames().join(QLatin1String(" | ")) << '\n';
        return ExitUsage;
    }
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openAs(args, io, QStringLiteral("数据字典"), &code);
    if (!database) {
        return code;
    }
    const db::DbResult<shell::SystemOptions> options = shell::readSystemOptions(*database);
    if (!options) {
        io.err << oneLine(db::ReportError(options.error()).text) << '\n';
        return ExitFailure;
    }
    // Number widths for books, periodicals and readers come from the database's system options and
    // are handed to importSheet.
    const NumberWidths widths{options.value().books.width, options.value().periodicals.width,
                              options.value().readers.width};
    QString error;
    std::unique_ptr<Workbook> book = Workbook::open(args.positional.first(), &error);
    if (!book) {
        io.err << error << '\n' << templateFailureNotice().text << '\n';
        return ExitFailure;
    }
    // Without --sheet the first sheet name is used; value(0) gives an empty name for a workbook
    // that lists no sheets.
    const QString sheet = args.value(QStringLiteral("sheet"), book->sheetNames().value(0));
    const bool dryRun = args.flags.contains(QStringLiteral("dry-run"));
    HeadlessImportPrompts prompts(io, dryRun);
    const ImportOutcome out = importSheet(*database, *book, sheet, *target, widths, prompts);
    // Notices go to standard error for every outcome, ahead of the result line.
    for (const Notice& notice : out.notices) {
        io.err << oneLine(notice.text) << '\n';
    }
    switch (out.result) {
    case ImportOutcome::Result::Committed:
        io.out << QStringLiteral("已导入 %1 条记录。\n").arg(out.imported);
        return ExitOk;
    case ImportOutcome::Result::Discarded:
        io.out << QStringLiteral("试导入 (--dry-run)：没有保存任何记录。\n");
        return ExitOk;
    // Failed leaves the switch and reaches ExitFailure, as would any value that is not listed.
    case ImportOutcome::Result::Failed:
        break;
    }
    return ExitFailure;
}

} // namespace

void registerMaintenanceCommands(CommandRegistry& registry) {
    // Backup takes no positional argument: the folder comes from --to, and --overwrite is the only
    // flag beyond the database flags.
    registry.add({{QStringLiteral("backup")},
                  QStringLiteral("backup (--db PATH | --server) --to DIR --operator ID --password-fd N [--overwrite] "
                                 "[--keep N]   back the database up into DIR/LendoraBackUpyyyymmdd.dat (the server "
                                 "with pg_dump into LendoraBackUpyyyymmdd.dump) while desks work, then keep the "
                                 "newest N of these backups (System/BackUpKeep, default 30; 0 keeps all)"),
                  maintenanceValueOptions() << QStringLiteral("to") << QStringLiteral("keep"),
                  databaseFlagOptions() << QStringLiteral("overwrite"),
                  0,
                  0,
                  backup});
    // Restore takes exactly one positional argument, the backup file, and needs no options of its
    // own.
    registry.add({{QStringLiteral("restore")},
                  QStringLiteral("restore (--db PATH | --server) FILE --operator ID --password-fd N   replace the "
                                 "database with a backup, keeping the replaced data beside it (no desk may be "
                                 "running; the server's with pg_restore in one transaction)"),
                  maintenanceValueOptions(),
                  databaseFlagOptions(),
                  1,
                  1,
                  restore});
    // Import takes the workbook path as its one positional argument; --target chooses the table
    // and --dry-run is a flag.
    registry.add({{QStringLiteral("import")},
                  QStringLiteral("import (--db PATH | --server) --target 书籍资料|期刊资料|读者资料|书籍借阅记录 "
                                 "FILE.xlsx|FILE.xls [--sheet NAME] [--dry-run] --operator ID --password-fd N   "
                                 "import a workbook in one transaction"),
                  maintenanceValueOptions() << QStringLiteral("target") << QStringLiteral("sheet"),
                  databaseFlagOptions() << QStringLiteral("dry-run"),
                  1,
                  1,
                  import});
}

} // namespace lendora::ctl
