#include "programs/lendoractl/command.h"

#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"

#include <QFile>

namespace lendora::ctl {

namespace {

using catalix::marc::TIsoReader;
using catalix::marc::TMarc;
using catalix::marc::TMarcCode;

bool readFile(const QString& path, QByteArray* bytes, Io& io) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        io.err << "lendoractl marc: cannot read " << path << ": " << file.errorString() << '\n';
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// Each record is read by a fresh record object whose fallback unit is the one its bytes were decoded
// in, so a record whose leader states a wrong length is still cut the way its file holds it.
void readRecord(TMarc& marc, const QString& text, TMarcCode unit) {
    marc.SetMarcCode(unit);
    marc.SetMarc(text);
}

int dump(const Arguments& args, Io& io) {
    QByteArray bytes;
    if (!readFile(args.positional.first(), &bytes, io)) {
        return ExitFailure;
    }
    TIsoReader reader(bytes);
    if (args.has(QStringLiteral("encoding")) && !reader.setEncoding(args.value(QStringLiteral("encoding")))) {
        io.err << "lendoractl marc: unknown encoding " << args.value(QStringLiteral("encoding")) << '\n';
        return ExitUsage;
    }
    QString text;
    TMarcCode unit = catalix::marc::TcUnicode;
    while (reader.next(&text, &unit)) {
        TMarc marc;
        readRecord(marc, text, unit);
        io.out << catalix::marc::DumpRecordLines(marc);
    }
    return ExitOk;
}

int verify(const Arguments& args, Io& io) {
    QByteArray bytes;
    if (!readFile(args.positional.first(), &bytes, io)) {
        return ExitFailure;
    }
    TIsoReader reader(bytes);
    if (args.has(QStringLiteral("encoding")) && !reader.setEncoding(args.value(QStringLiteral("encoding")))) {
        io.err << "lendoractl marc: unknown encoding " << args.value(QStringLiteral("encoding")) << '\n';
        return ExitUsage;
    }
    QString text;
    TMarcCode unit = catalix::marc::TcUnicode;
    int number = 0;
    int withMessages = 0;
    while (reader.next(&text, &unit)) {
        ++number;
        TMarc marc;
        readRecord(marc, text, unit);
        const catalix::marc::TMarcErrors errors = marc.VerifyMarc();
        if (errors.isEmpty()) {
            continue;
        }
        ++withMessages;
        io.out << "record " << number;
        if (!marc.MarcID().isEmpty()) {
            io.out << " (001 " << marc.MarcID() << ')';
        }
        io.out << '\n';
        for (const catalix::marc::TMarcError& error : errors) {
            io.out << "  " << error.Name << ' ' << error.Error << '\n';
        }
    }
    io.out << number << " records, " << withMessages << " with messages\n";
    return withMessages == 0 ? ExitOk : ExitFailure;
}

} // namespace

void registerMarcCommands(CommandRegistry& registry) {
    registry.add(Command{
        {QStringLiteral("marc"), QStringLiteral("dump")},
        QStringLiteral("marc dump [--encoding NAME] FILE    print ISO 2709 records as lines, as yaz-marcdump does"),
        {QStringLiteral("encoding")},
        {},
        1,
        1,
        dump});
    registry.add(Command{
        {QStringLiteral("marc"), QStringLiteral("verify")},
        QStringLiteral("marc verify [--encoding NAME] FILE  check ISO 2709 records against the CNMARC or USMARC table"),
        {QStringLiteral("encoding")},
        {},
        1,
        1,
        verify});
}

} // namespace lendora::ctl
