/*
 * Adds the init, upgrade and gen subcommands, which create, upgrade and fill a library database.
 * Init either creates an embedded database file at --db, or, with --server or without --db, opens
 * the database and creates the library tables on it. The administrator's password comes from the
 * settings store or from a file descriptor. Upgrade prints one line for each UpgradeOutcome kind.
 * Gen parses its counts, requires the 系统初始化 right and refuses a database that already holds books
 * before generating anything.
 */
#include "db/bootstrap.h"
#include "db/generator.h"
#include "db/settings.h"
#include "db/upgrade.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlsupport.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace lendora::ctl {

namespace {

int init(const Arguments& args, Io& io) {
    int code = ExitOk;
    // The stored initial password is the default, and --admin-password-fd replaces it. An empty
    // password from either source is a usage error before anything is created.
    QString password = db::SettingsStore().initialPassword();
    if (args.values.contains(QStringLiteral("admin-password-fd"))) {
        QString error;
        const std::optional<QString> read = readPasswordFromFd(args.value(QStringLiteral("admin-password-fd")), &error);
        if (!read) {
            io.err << "lendoractl init: " << error << '\n';
            return ExitUsage;
        }
        password = *read;
    }
    if (password.isEmpty()) {
        io.err << "lendoractl init: the administrator's password must not be empty\n";
        return ExitUsage;
    }
    // The path is made absolute before the existence check, and an existing file is refused even
    // when --server is also given.
    if (args.values.contains(QStringLiteral("db"))) {
        const QString path = QFileInfo(args.value(QStringLiteral("db"))).absoluteFilePath();
        if (QFileInfo::exists(path)) {
            io.err << "lendoractl init: " << path << " already exists\n";
            return ExitFailure;
        }
        // The embedded case creates the file and returns without going through openDatabase or
        // createLibraryDatabase.
        if (!args.flags.contains(QStringLiteral("server"))) {
            const db::DbResult<bool> made = db::ensureEmbeddedDatabase(path, password);
            if (!made) {
                io.err << "lendoractl init: " << made.error().description << '\n';
                return ExitFailure;
            }
            io.out << "created " << path << " (schema " << db::versionText(db::kCurrentVersion) << ")\n";
            return ExitOk;
        }
    }
    // Reached with --server, or without --db; the tables are created on whatever database
    // openDatabase connects to.
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, &code);
    if (!database) {
        return code;
    }
    db::NewDatabaseOptions options;
    options.adminPassword = password;
    if (const db::DbStatus s = db::createLibraryDatabase(*database, options); !s) {
        io.err << "lendoractl init: " << s.error.description << '\n';
        return ExitFailure;
    }
    io.out << "created the library tables on " << database->config().describe() << " (schema "
           << db::versionText(db::kCurrentVersion) << ")\n";
    return ExitOk;
}

int upgrade(const Arguments& args, Io& io) {
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, &code);
    if (!database) {
        return code;
    }
    const db::UpgradeOutcome outcome = db::upgradeToCurrent(*database);
    // Failed breaks out of the switch to share the error line below it. TooOld prints the
    // outcome's own end message instead.
    switch (outcome.kind) {
    case db::UpgradeOutcome::Kind::UpToDate:
        io.out << "schema " << db::versionText(outcome.to) << ": nothing to do\n";
        return ExitOk;
    case db::UpgradeOutcome::Kind::Upgraded:
        io.out << "upgraded from " << db::versionText(outcome.from) << " to " << db::versionText(outcome.to) << '\n';
        return ExitOk;
    case db::UpgradeOutcome::Kind::TooOld:
        io.err << "lendoractl upgrade: " << outcome.endMessage << '\n';
        return ExitFailure;
    case db::UpgradeOutcome::Kind::Failed:
        break;
    }
    // On failure, outcome.to is the version the upgrade stopped at, not the current schema.
    io.err << "lendoractl upgrade: stopped at " << db::versionText(outcome.to) << ": " << outcome.error.description
           << '\n';
    return ExitFailure;
}

// An absent option leaves the GeneratorOptions default untouched and counts as success. "-5" and
// anything toLongLong cannot read, such as "1e3", are rejected.
bool readCount(const Arguments& args, const QString& name, qint64* value, Io& io) {
    if (!args.values.contains(name)) {
        return true;
    }
    bool ok = false;
    *value = args.value(name).toLongLong(&ok);
    if (!ok || *value < 0) {
        io.err << "lendoractl gen: --" << name << " needs a whole number\n";
        return false;
    }
    return true;
}

int generate(const Arguments& args, Io& io) {
    db::GeneratorOptions options;
    // The counts are parsed before connecting, so a bad number fails with ExitUsage without
    // opening the database.
    if (!readCount(args, QStringLiteral("books"), &options.books, io) ||
        !readCount(args, QStringLiteral("readers"), &options.readers, io) ||
        !readCount(args, QStringLiteral("loans"), &options.loans, io)) {
        return ExitUsage;
    }
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, &code);
    if (!database) {
        return code;
    }
    if (!requireOperator(*database, args, io, QStringLiteral("系统初始化"), &code)) {
        return code;
    }
    // A failed count query is treated like a non-empty table, so generation runs only when the
    // book table is known to be empty.
    const db::DbResult<QVariant> existing = database->scalar(QStringLiteral("SELECT COUNT(*) FROM 书籍资料"));
    if (!existing || existing.value().toLongLong() != 0) {
        io.err << "lendoractl gen: the database already holds books; generate into a new database only\n";
        return ExitFailure;
    }
    // The timer starts after the checks, so the printed milliseconds cover generation alone.
    QElapsedTimer timer;
    timer.start();
    const db::DbResult<db::GeneratorResult> made =
        db::generateLibrary(*database, options, [&io](qint64 done, qint64 total) {
            io.err << "\r" << done << " / " << total << Qt::flush;
        });
    // Ends the progress line so that the error or summary that follows starts on a fresh line.
    io.err << '\n';
    if (!made) {
        io.err << "lendoractl gen: " << made.error().description << '\n';
        return ExitFailure;
    }
    io.out << "generated " << made.value().books << " books, " << made.value().readers << " readers, "
           << made.value().loans << " loans (" << made.value().openLoans << " open) in " << timer.elapsed() << " ms\n";
    return ExitOk;
}

} // namespace

// init and upgrade take only the database options because they run without an operator check; gen
// adds the operator options because it calls requireOperator.
void registerDatabaseCommands(CommandRegistry& registry) {
    registry.add({{QStringLiteral("init")},
                  QStringLiteral("init (--db PATH | --server) [--admin-password-fd N]   create a new library database"),
                  databaseValueOptions() << QStringLiteral("admin-password-fd"),
                  databaseFlagOptions(),
                  0,
                  0,
                  init});
    registry.add({{QStringLiteral("upgrade")},
                  QStringLiteral("upgrade (--db PATH | --server)   take an older database to the current schema"),
                  databaseValueOptions(),
                  databaseFlagOptions(),
                  0,
                  0,
                  upgrade});
    registry.add({{QStringLiteral("gen")},
                  QStringLiteral("gen (--db PATH | --server) --operator ID --password-fd N [--books N] [--readers N] "
                                 "[--loans N]   fill a new database with a synthetic library"),
                  databaseValueOptions() << operatorValueOptions() << QStringLiteral("books")
                                         << QStringLiteral("readers") << QStringLiteral("loans"),
                  databaseFlagOptions(),
                  0,
                  0,
                  generate});
}

} // namespace lendora::ctl
