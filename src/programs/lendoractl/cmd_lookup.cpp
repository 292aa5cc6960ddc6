/*
 * Registers lookup isbn and lookup issn, which fetch catalogue records for one number and print
 * them in the marc dump line format. With --z3950, one Z39.50 target is asked through z3950Search
 * and the ISO records it returns are decoded with TIsoReader. Otherwise the web catalogue named in
 * the stored settings is used, with --catalogue and --timeout applied over them: a session is
 * requested, then a THtmlThreade search runs while a local event loop waits. In both paths bad
 * options give ExitUsage, and nothing found gives ExitFailure.
 */
#include "programs/lendoractl/command.h"

#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/marc/z3950client.h"
#include "cataloguing/opac/cataloguesettings.h"
#include "cataloguing/opac/nlcclient.h"
#include "db/settings.h"

#include <QEventLoop>
#include <QRegularExpression>

namespace lendora::ctl {

namespace {

using catalix::opac::CatalogueSettings;

// One Z39.50 target asked directly; its records printed as marc dump prints them.
int z3950Lookup(const Arguments& args, Io& io, const QString& kind, const QString& prefix) {
    // parse reads HOST:PORT/DATABASE only; the syntax is filled in afterwards, so an unknown
    // --syntax is caught by valid() rather than by parse.
    std::optional<catalix::marc::Z3950Target> target =
        catalix::marc::Z3950Target::parse(args.value(QStringLiteral("z3950")));
    if (!target) {
        io.err << prefix << "--z3950 takes HOST:PORT/DATABASE, not \"" << args.value(QStringLiteral("z3950")) << "\"\n";
        return ExitUsage;
    }
    // Lower-cased so that the spelling case of --syntax does not matter to valid().
    target->syntax = args.value(QStringLiteral("syntax"), QStringLiteral("unimarc")).toLower();
    if (!target->valid()) {
        io.err << prefix << "--syntax takes unimarc or usmarc\n";
        return ExitUsage;
    }
    // The Z39.50 timeout is in whole seconds, 15 unless --timeout is given.
    int timeoutSeconds = 15;
    if (args.has(QStringLiteral("timeout"))) {
        bool ok = false;
        const int ms = args.value(QStringLiteral("timeout")).toInt(&ok);
        if (!ok || ms <= 0) {
            io.err << prefix << "--timeout takes a number of milliseconds\n";
            return ExitUsage;
        }
        // Milliseconds are rounded up to whole seconds: 1 gives 1, 1000 gives 1, 1001 gives 2. A
        // small positive timeout therefore never becomes zero.
        timeoutSeconds = (ms + 999) / 1000;
    }
    // This path only rejects text with no digit at all, while the web path only rejects empty
    // text; neither normalises the number here.
    if (!args.positional.first().contains(QRegularExpression(QStringLiteral("[0-9]")))) {
        io.err << prefix << "the " << kind << " holds no digits\n";
        return ExitUsage;
    }
    // Checked before the target is asked: a wrong name must not cost a search.
    if (args.has(QStringLiteral("encoding")) &&
        !catalix::marc::TIsoReader(QByteArrayView()).setEncoding(args.value(QStringLiteral("encoding")))) {
        io.err << prefix << "unknown encoding " << args.value(QStringLiteral("encoding")) << '\n';
        return ExitUsage;
    }
    // The command's kind selects the search attribute: issn searches by ISSN, and anything else by
    // ISBN.
    const catalix::marc::Z3950Result result = catalix::marc::z3950Search(
        *target, kind == QLatin1String("issn") ? catalix::marc::Z3950Use::Issn : catalix::marc::Z3950Use::Isbn,
        args.positional.first(), timeoutSeconds);
    if (result.status != catalix::marc::Z3950Result::Status::Found) {
        io.err << prefix << result.message << '\n';
        return ExitFailure;
    }
    // One returned buffer may hold several records, so next is called until it yields no more.
    // Each reader gets the same --encoding override that was checked above.
    for (const QByteArray& bytes : result.records) {
        catalix::marc::TIsoReader reader{QByteArrayView(bytes)};
        if (args.has(QStringLiteral("encoding"))) {
            reader.setEncoding(args.value(QStringLiteral("encoding")));
        }
        catalix::marc::TMarc marc;
        while (reader.next(marc)) {
            io.out << catalix::marc::DumpRecordLines(marc);
        }
    }
    return ExitOk;
}

// findCode is the catalogue's search field code, handed unchanged to THtmlThreade: "isb" for isbn
// and "iss" for issn.
int lookup(const Arguments& args, Io& io, const QString& kind, const QString& findCode) {
    const QString prefix = QStringLiteral("lendoractl lookup ") + kind + QStringLiteral(": ");
    if (args.has(QStringLiteral("z3950"))) {
        return z3950Lookup(args, io, kind, prefix);
    }
    // The stored catalogue settings are the base; --catalogue and --timeout are applied to the
    // loaded object before it is used.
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
        // Unlike the Z39.50 path, the web path keeps the timeout in milliseconds.
        settings.timeoutMs = ms;
    }
    const QString request = args.positional.first().trimmed();
    if (request.isEmpty()) {
        io.err << prefix << "the " << kind << " is empty\n";
        return ExitUsage;
    }

    QString error;
    // Any error text from the session request is reported as a time-out. An empty session with no
    // error is a separate failure.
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
    // The time-out reason arrives by signal and is kept so that it can be printed after the search
    // has finished.
    QObject::connect(&search, &catalix::opac::THtmlThreade::requestTimedOut,
                     [&timeoutError](const QString&, const QString& why) { timeoutError = why; });
    // The search is a QThread whose finished signal quits a local event loop, so the command
    // blocks until the search ends while this thread still processes events.
    QEventLoop loop;
    QObject::connect(&search, &QThread::finished, &loop, &QEventLoop::quit);
    search.start();
    loop.exec();

    const auto& results = search.results();
    for (const QString& text : results.marc) {
        catalix::marc::TMarc marc;
        // Web results are text, so the character code is set to TcAnsi before SetMarc reads them.
        marc.SetMarcCode(catalix::marc::TcAnsi);
        marc.SetMarc(text);
        io.out << catalix::marc::DumpRecordLines(marc);
    }
    io.out.flush();
    // A time-out after some records were printed still exits with ExitOk; only a time-out with
    // nothing found fails.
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
    // Both subcommands accept the same options, even though --syntax and --encoding matter only
    // with --z3950.
    const QStringList options = {QStringLiteral("catalogue"), QStringLiteral("timeout"), QStringLiteral("z3950"),
                                 QStringLiteral("syntax"), QStringLiteral("encoding")};
    registry.add({
        .path = {QStringLiteral("lookup"), QStringLiteral("isbn")},
        .usage = QStringLiteral(
            "lookup isbn VALUE [--catalogue scheme://host:port] [--timeout MS] [--z3950 HOST:PORT/DATABASE "
            "[--syntax unimarc|usmarc] [--encoding NAME]]    ask the web catalogue (or one Z39.50 "
            "target) for a book's records and print them as marc dump does"),
        .valueOptions = options,
        .flagOptions = {},
        .minPositional = 1,
        .maxPositional = 1,
        .run = [](const Arguments& args,
                  Io& io) { return lookup(args, io, QStringLiteral("isbn"), QStringLiteral("isb")); },
    });
    registry.add({
        .path = {QStringLiteral("lookup"), QStringLiteral("issn")},
        .usage = QStringLiteral(
            "lookup issn VALUE [--catalogue scheme://host:port] [--timeout MS] [--z3950 HOST:PORT/DATABASE "
            "...]    the same for a periodical"),
        .valueOptions = options,
        .flagOptions = {},
        .minPositional = 1,
        .maxPositional = 1,
        .run = [](const Arguments& args,
                  Io& io) { return lookup(args, io, QStringLiteral("issn"), QStringLiteral("iss")); },
    });
}

} // namespace lendora::ctl
