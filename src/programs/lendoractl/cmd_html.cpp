#include "programs/lendoractl/command.h"

#include "cataloguing/opac/htmlparser.h"

#include <QFile>
#include <QStringDecoder>

namespace lendora::ctl {

namespace {

// Prints the lines the catalogue client reads from a saved page, so that a change in the catalogue's
// pages can be diagnosed without a debugger.
int htmlRows(const Arguments& arguments, Io& io) {
    const QString path = arguments.positional.at(0);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        io.err << "lendoractl html rows: cannot read " << path << ": " << file.errorString() << '\n';
        return ExitFailure;
    }
    // The catalogue's pages are read as UTF-8 whatever they declare; a byte order mark is skipped.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString page = decoder(file.readAll());
    QStringList rows;
    catalix::opac::GetHtmlTableRows(page, rows);
    for (const QString& row : rows) {
        io.out << row << '\n';
    }
    io.out.flush();
    return ExitOk;
}

} // namespace

void registerHtmlCommands(CommandRegistry& registry) {
    registry.add({
        .path = {QStringLiteral("html"), QStringLiteral("rows")},
        .usage = QStringLiteral("html rows FILE    print the table rows read from a saved catalogue page (UTF-8)"),
        .valueOptions = {},
        .flagOptions = {},
        .minPositional = 1,
        .maxPositional = 1,
        .run = htmlRows,
    });
}

} // namespace lendora::ctl
