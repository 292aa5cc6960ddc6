/*
 * Holds the helpers shared by the database subcommands: the option name lists, turning --db or
 * --server into a ConnectionConfig, opening that connection, reading an operator password from a
 * file descriptor, and authenticating with a right check. Each helper that fails prints its own
 * message on io.err and sets *exitCode, so a caller only returns that code. Callers first open the
 * database, then pass it to requireOperator.
 */
#include "programs/lendoractl/ctlsupport.h"

#include "db/settings.h"
#include "db/upgrade.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace lendora::ctl {

QStringList databaseValueOptions() {
    return {QStringLiteral("db")};
}
QStringList databaseFlagOptions() {
    return {QStringLiteral("server")};
}
QStringList operatorValueOptions() {
    return {QStringLiteral("operator"), QStringLiteral("password-fd")};
}

std::optional<db::ConnectionConfig> targetConfig(const Arguments& args, Io& io, bool create, int* exitCode) {
    const bool file = args.values.contains(QStringLiteral("db"));
    const bool server = args.flags.contains(QStringLiteral("server"));
    // Exactly one target is needed: both options or neither is a usage error.
    if (file == server) {
        io.err << "lendoractl: give either --db PATH or --server\n";
        *exitCode = ExitUsage;
        return std::nullopt;
    }
    if (server) {
        db::SettingsStore settings;
        if (!settings.hasServer()) {
            io.err << "lendoractl: no server is set: save one in the desk's connection window, or write "
                      "Server=host[:port] (and ServerData, ServerUser) under [System] in "
                   << settings.fileName() << '\n';
            *exitCode = ExitNoDatabase;
            return std::nullopt;
        }
        db::ConnectionConfig config = settings.connectionConfig();
        // When the saved settings use a file engine, --server still connects to the server they
        // name. The host, port, database name and user are taken from the settings, and the file
        // path is dropped.
        if (config.engine != db::Engine::Postgres) {
            // --server means the server of the settings even while the desk itself uses a file.
            config.engine = db::Engine::Postgres;
            db::splitHostPort(settings.server(), &config.host, &config.port);
            config.databaseName = settings.serverData();
            config.user = settings.serverUser();
            config.filePath.clear();
        }
        return config;
    }
    db::ConnectionConfig config;
    config.engine = db::Engine::Sqlite;
    // A relative path is resolved against the current directory.
    config.filePath = QFileInfo(args.value(QStringLiteral("db"))).absoluteFilePath();
    config.createIfMissing = create;
    return config;
}

std::unique_ptr<db::Database> openDatabase(const Arguments& args, Io& io, bool create, int* exitCode) {
    const std::optional<db::ConnectionConfig> config = targetConfig(args, io, create, exitCode);
    if (!config) {
        return nullptr;
    }
    db::DbResult<std::unique_ptr<db::Database>> opened = db::Database::open(*config);
    if (!opened) {
        io.err << "lendoractl: cannot open the database " << config->describe() << ": " << opened.error().description
               << '\n';
        *exitCode = ExitNoDatabase;
        return nullptr;
    }
    // A new database gets them with its library tables (`init`).
    if (!create) {
        // A database that cannot be prepared is reported with ExitNoDatabase, the same code as one
        // that cannot be opened.
        if (db::DbStatus s = db::ensureOwnTables(*opened.value()); !s) {
            io.err << "lendoractl: cannot prepare the database " << config->describe() << ": " << s.error.description
                   << '\n';
            *exitCode = ExitNoDatabase;
            return nullptr;
        }
    }
    return opened.take();
}

std::optional<QString> readPasswordFromFd(const QString& fdText, QString* error) {
    bool ok = false;
    const int fd = fdText.toInt(&ok);
    if (!ok || fd < 0) {
        *error = QStringLiteral("--password-fd needs a file descriptor number");
        return std::nullopt;
    }
    QByteArray bytes;
    char c = 0;
    for (;;) {
        // Reading one byte at a time consumes nothing past the line end, so any later data on a
        // shared descriptor stays unread.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            *error = QStringLiteral("cannot read the password from descriptor %1").arg(fd);
            return std::nullopt;
        }
        // Both end of input and a newline end the password; an empty input gives an empty
        // password.
        if (n == 0 || c == '\n') {
            break;
        }
        bytes.append(c);
        // The length is checked after appending, so 4096 bytes pass and the 4097th byte is
        // refused.
        if (bytes.size() > 4096) {
            *error = QStringLiteral("the password is too long");
            return std::nullopt;
        }
    }
    // One trailing carriage return is dropped, so a line ended with CRLF gives the same password
    // as one ended with LF.
    if (bytes.endsWith('\r')) {
        bytes.chop(1);
    }
    return QString::fromUtf8(bytes);
}

std::optional<db::OperatorRecord> requireOperator(db::Database& database, const Arguments& args, Io& io,
                                                  const QString& right, int* exitCode) {
    // Both options are checked before any read, so a missing --operator never consumes the
    // descriptor.
    if (!args.values.contains(QStringLiteral("operator")) || !args.values.contains(QStringLiteral("password-fd"))) {
        io.err << "lendoractl: give --operator ID and --password-fd N\n";
        *exitCode = ExitUsage;
        return std::nullopt;
    }
    QString error;
    const std::optional<QString> password = readPasswordFromFd(args.value(QStringLiteral("password-fd")), &error);
    if (!password) {
        io.err << "lendoractl: " << error << '\n';
        *exitCode = ExitUsage;
        return std::nullopt;
    }
    db::OperatorRecord record;
    const db::DbResult<db::LoginResult> login =
        db::authenticateOperator(database, args.value(QStringLiteral("operator")), *password, &record);
    // A database error gives ExitFailure, while wrong credentials give ExitDenied.
    if (!login) {
        io.err << "lendoractl: " << login.error().description << '\n';
        *exitCode = ExitFailure;
        return std::nullopt;
    }
    if (login.value() != db::LoginResult::Ok) {
        io.err << "lendoractl: wrong operator ID or password\n";
        *exitCode = ExitDenied;
        return std::nullopt;
    }
    // An empty right skips the check and accepts any authenticated operator.
    if (!right.isEmpty() && !record.hasRight(right)) {
        io.err << "lendoractl: " << QStringLiteral("对不起，您无'%1'权限!请通过管理员为您设置该权限!").arg(right)
               << '\n';
        *exitCode = ExitDenied;
        return std::nullopt;
    }
    return record;
}

} // namespace lendora::ctl
