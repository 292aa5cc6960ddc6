/*
 * Registers the export command, which runs one query statement given on the command line against
 * an opened database and writes its whole result to an xlsx, csv or pdf file. exportList checks
 * the query and output path and settles the format. It then opens the database and checks that the
 * operator holds the named right. Everything goes to reports::exportStatement, and the row count
 * it returns is printed.
 */
#include "lending/reports/tableexport.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlsupport.h"

#include <QFileInfo>

namespace lendora::ctl {

namespace {

// The list window's "输出 &O" for scheduled reports: a read-only statement's whole result.
int exportList(const Arguments& args, Io& io) {
    const QString query = args.value(QStringLiteral("query"));
    const QString out = args.value(QStringLiteral("out"));
    if (query.trimmed().isEmpty() || out.isEmpty()) {
        io.err << "lendoractl export: give --query \"select ...\" and --out FILE\n";
        return ExitUsage;
    }
    // Without --format, the output file's suffix names the format: "--out list.csv" asks for csv.
    // An explicit --format wins even when the suffix says otherwise.
    const QString formatName = args.value(QStringLiteral("format"), QFileInfo(out).suffix());
    const std::optional<reports::ExportFormat> format = reports::exportFormatFromName(formatName);
    if (!format) {
        io.err << "lendoractl export: --format must be xlsx, csv or pdf\n";
        return ExitUsage;
    }
    int code = ExitOk;
    // The database is opened before the operator check because requireOperator needs it; on
    // failure, code already holds the exit status to return.
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, &code);
    if (!database) {
        return code;
    }
    const std::optional<db::OperatorRecord> op =
        requireOperator(*database, args, io, QStringLiteral("数据导出"), &code);
    if (!op) {
        return code;
    }
    const reports::ExportOutcome done = reports::exportStatement(*database, query, args.value(QStringLiteral("title")),
                                                                 *format, QFileInfo(out).absoluteFilePath(), op->name);
    if (!done) {
        io.err << "lendoractl export: " << done.error << '\n';
        return ExitFailure;
    }
    io.out << done.rows << " rows written to " << out << '\n';
    return ExitOk;
}

} // namespace

void registerExportCommands(CommandRegistry& registry) {
    // Both positional counts are 0, so any bare argument after export is refused by the registry.
    registry.add({{QStringLiteral("export")},
                  QStringLiteral("export (--db PATH | --server) --operator ID --password-fd N --query \"select ...\" "
                                 "[--title T] [--format xlsx|csv|pdf] --out FILE   a read-only query to a file"),
                  databaseValueOptions() << operatorValueOptions() << QStringLiteral("query") << QStringLiteral("title")
                                         << QStringLiteral("format") << QStringLiteral("out"),
                  databaseFlagOptions(),
                  0,
                  0,
                  exportList});
}

} // namespace lendora::ctl
