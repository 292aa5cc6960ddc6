// lendora-opac: the readers' web catalogue over the library database.
#include "db/database.h"
#include "db/settings.h"
#include "db/upgrade.h"
#include "lending/opac/httpfront.h"
#include "lending/opac/site.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QThread>

#include <cstdio>

using namespace lendora;

namespace {

// Prints the message to standard error with the program's prefix and returns exit code 2, so each
// start-up failure is a single return of fail.
int fail(const QString& text) {
    std::fprintf(stderr, "lendora-opac: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lendora"));
    QCoreApplication::setApplicationName(QStringLiteral("Lendora"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The readers' web catalogue: search, availability, my loans, renewal."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("db"), QStringLiteral("The embedded library database file."), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("server"), QStringLiteral("The PostgreSQL server of the settings.")});
    parser.addOption({QStringLiteral("listen"),
                      QStringLiteral("Address and port to listen on (default 127.0.0.1:8080)."),
                      QStringLiteral("ADDRESS:PORT"), QStringLiteral("127.0.0.1:8080")});
    parser.addOption({QStringLiteral("library-name"), QStringLiteral("The library's name in the page headers."),
                      QStringLiteral("NAME"), QStringLiteral("图书馆")});
    parser.addOption({QStringLiteral("trusted-proxy"),
                      QStringLiteral("Address of a reverse proxy whose X-Forwarded-For names the reader (repeatable)."),
                      QStringLiteral("ADDRESS")});
    parser.addOption({QStringLiteral("secure-cookies"),
                      QStringLiteral("Mark the session cookie Secure (readers reach the site over HTTPS).")});
    parser.addOption({QStringLiteral("workers"),
                      QStringLiteral("Threads answering readers, each with a database connection of its own "
                                     "(default: the processor count, at least 4)."),
                      QStringLiteral("N")});
    parser.process(app);

    const bool server = parser.isSet(QStringLiteral("server"));
    // Exactly one source must be given: the test fails when both or neither of --db and --server
    // are set.
    if (parser.isSet(QStringLiteral("db")) == server) {
        return fail(QStringLiteral("give either --db PATH or --server"));
    }
    db::ConnectionConfig config;
    if (server) {
        db::SettingsStore settings;
        if (!settings.hasServer()) {
            return fail(QStringLiteral("no server is set: save one in the desk's connection window first"));
        }
        config = settings.connectionConfig();
        // The engine is set to PostgreSQL whatever the stored configuration holds.
        config.engine = db::Engine::Postgres;
    } else {
        config.engine = db::Engine::Sqlite;
        // The path is made absolute and must already exist, so a mistyped path is refused here
        // before Database::open sees it.
        config.filePath = QFileInfo(parser.value(QStringLiteral("db"))).absoluteFilePath();
        if (!QFileInfo::exists(config.filePath)) {
            return fail(QStringLiteral("no database file at %1").arg(config.filePath));
        }
    }
    auto opened = db::Database::open(config);
    if (!opened) {
        return fail(QStringLiteral("cannot open %1: %2").arg(config.describe(), opened.error().description));
    }
    std::unique_ptr<db::Database> database = opened.take();
    if (auto made = db::ensureOwnTables(*database); !made) {
        return fail(made.error.description);
    }

    const QString listen = parser.value(QStringLiteral("listen"));
    // The last colon splits host from port so an IPv6 address keeps its colons: "[::1]:8080" gives
    // host "[::1]", stripped to "::1", and port 8080. With no colon, or one at the start as in
    // ":8080", the port stays unparsed and the check below fails.
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = colon > 0 ? listen.mid(colon + 1).toUInt(&portOk) : 0;
    QString host = colon > 0 ? listen.left(colon) : QString();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    // QHostAddress takes only literal addresses, so a host name such as localhost gives a null
    // address and is refused.
    const QHostAddress address(host);
    // toUInt accepts values above the 16-bit range, hence the explicit limit before the cast to
    // quint16.
    if (!portOk || port > 65535 || address.isNull()) {
        return fail(QStringLiteral("--listen wants ADDRESS:PORT, such as 127.0.0.1:8080 or 0.0.0.0:8080"));
    }

    // The default is the processor count but at least 4; an explicit --workers must lie from 1 to
    // 64.
    int workers = qMax(4, QThread::idealThreadCount());
    if (parser.isSet(QStringLiteral("workers"))) {
        bool ok = false;
        workers = parser.value(QStringLiteral("workers")).toInt(&ok);
        if (!ok || workers < 1 || workers > 64) {
            return fail(QStringLiteral("--workers wants a number from 1 to 64"));
        }
    }

    SystemClock clock;
    opac::SiteOptions siteOptions;
    siteOptions.libraryName = parser.value(QStringLiteral("library-name"));
    siteOptions.secureCookies = parser.isSet(QStringLiteral("secure-cookies"));
    // One SiteState, holding the catalogue index, is shared by the Site each worker gets from the
    // factory below.
    auto state = std::make_shared<opac::SiteState>(clock);
    // The search index is read before the first reader comes.
    if (auto loaded = state->catalogue->index.refresh(*database); !loaded) {
        return fail(QStringLiteral("cannot read the catalogue: %1").arg(loaded.error().description));
    }
    // The start-up connection served only the table check and the index, and is closed before
    // serving; the front builds its connections from config.
    database.reset();
    opac::HttpFront::Options frontOptions;
    frontOptions.workers = workers;
    for (const QString& proxy : parser.values(QStringLiteral("trusted-proxy"))) {
        const QHostAddress a(proxy);
        if (a.isNull()) {
            return fail(QStringLiteral("--trusted-proxy wants an address: %1").arg(proxy));
        }
        frontOptions.trustedProxies << a;
    }
    // The factory captures clock, siteOptions and state by reference; they live on main's stack
    // until exec returns.
    opac::HttpFront front(
        config, [&](db::Database& db) { return std::make_unique<opac::Site>(db, clock, siteOptions, state); },
        frontOptions);
    if (!front.error().isEmpty()) {
        return fail(front.error());
    }
    // listen returns the port it bound, 0 on failure; the printed address uses that returned port.
    const quint16 bound = front.listen(address, static_cast<quint16>(port));
    if (bound == 0) {
        return fail(QStringLiteral("cannot listen on %1").arg(listen));
    }
    std::printf("lendora-opac: serving %s on http://%s:%u/\n", qPrintable(config.describe()),
                qPrintable(address.toString()), static_cast<unsigned>(bound));
    // Flushed so the line appears at once even when standard output goes to a pipe or file.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
