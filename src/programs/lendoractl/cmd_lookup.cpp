#include "programs/lendoractl/command.h"

#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/opac/cataloguesettings.h"
#include "cataloguing/opac/nlcclient.h"
#include "db/settings.h"

#include <QEventLoop>

namespace lendora::ctl {

namespace {

using catalix::opac::CatalogueSettings;

int lookup(const Arguments& args, Io& io, const QString& kind, const QString& findCode) {
    const QString prefix = QStringLiteral("lendoractl lookup ") + kind + QStringLiteral(": ");
    db::SettingsStore store;
    CatalogueSettings settings = CatalogueSettings::load(store.raw());
    if (args.has(QStringLiteral("catalogue")) &&
        !settings.setCatalogueAddress(args.value(QStringLiteral("catalogue")))) {
        io.err << prefix << "the catalogue address must read scheme://host:port, not \""
               << args.value(QStringLiteral("catalogue")) << "\"\n";
        return ExitUsage;
    }
    if (args.has(QStringLiteral("timeout"))) {
        bool ok = false;
        const int ms = args.value(QStringLiteral("timeout")).toInt(&ok);
        if (!ok || ms <= 0) {
            io.err << prefix << "--timeout takes a number of milliseconds\n";
            return ExitUsage;
        }
        settings.timeoutMs = ms;
    }
    const QString request = args.positional.first().trimmed();
    if (request.isEmpty()) {
        io.err << prefix << "the " << kind << " is empty\n";
        return ExitUsage;
    }

    QString error;
    const QString session = catalix::opac::TGet_Nlc_Session(settings).GetNlcSession(&error);
    if (!error.isEmpty()) {
        io.err << prefix << "time-out: the catalogue at " << settings.catalogueOrigin() << " did not answer (" << error
               << ")\n";
        return ExitFailure;
    }
    if (session.isEmpty()) {
        io.err << prefix << "the catalogue at " << settings.catalogueOrigin() << " gave no session\n";
        return ExitFailure;
    }

    catalix::opac::THtmlThreade search(settings, session, findCode, request, QStringLiteral("nlc01"));
    QString timeoutError;
    QObject::connect(&search, &catalix::opac::THtmlThreade::requestTimedOut,
                     [&timeoutError](const QString&, const QString& why) { timeoutError = why; });
    QEventLoop loop;
    QObject::connect(&search, &QThread::finished, &loop, &QEventLoop::quit);
    search.start();
    loop.exec();

    const auto& results = search.results();
    for (const QString& text : results.marc) {
        catalix::marc::TMarc marc;
        marc.SetMarcCode(catalix::marc::TcAnsi);
        marc.SetMarc(text);
        io.out << catalix::marc::DumpRecordLines(marc);
    }
    io.out.flush();
    if (!results.timeout.isEmpty()) {
        io.err << prefix << "time-out: " << search.request() << " (" << timeoutError << ")";
        if (!results.marc.isEmpty()) {
            io.err << "; the records above were found before it";
        }
        io.err << '\n';
        return results.marc.isEmpty() ? ExitFailure : ExitOk;
    }
    if (results.marc.isEmpty()) {
        io.err << prefix << "not found: " << search.request() << '\n';
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace

void registerLookupCommands(CommandRegistry& registry) {
    const QStringList options = {QStringLiteral("catalogue"), QStringLiteral("timeout")};
    registry.add({
        .path = {QStringLiteral("lookup"), QStringLiteral("isbn")},
        .usage = QStringLiteral("lookup isbn VALUE [--catalogue scheme://host:port] [--timeout MS]    ask the web "
                                "catalogue for a book's records and print them as marc dump does"),
        .valueOptions = options,
        .flagOptions = {},
        .minPositional = 1,
        .maxPositional = 1,
        .run = [](const Arguments& args,
                  Io& io) { return lookup(args, io, QStringLiteral("isbn"), QStringLiteral("isb")); },
    });
    registry.add({
        .path = {QStringLiteral("lookup"), QStringLiteral("issn")},
        .usage = QStringLiteral("lookup issn VALUE [--catalogue scheme://host:port] [--timeout MS]    the same for a "
                                "periodical"),
        .valueOptions = options,
        .flagOptions = {},
        .minPositional = 1,
        .maxPositional = 1,
        .run = [](const Arguments& args,
                  Io& io) { return lookup(args, io, QStringLiteral("issn"), QStringLiteral("iss")); },
    });
}

} // namespace lendora::ctl
