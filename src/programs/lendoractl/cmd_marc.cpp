/*
 * Registers four "marc" subcommands: dump, verify, import and export. dump and verify read an ISO
 * 2709 file through openFile and setEncoding, then pull records one at a time with
 * TIsoReader::next into a single reused TMarc; dump prints each record as lines, and verify prints
 * what VerifyMarc reports. import and export first open the database with openDatabase, then check
 * the operator's right with requireOperator, and only then hand the work to the desk's
 * MarcImportService or MarcExportService. Bad option values are refused with ExitUsage before a
 * database is opened, while unreadable input and failed work give ExitFailure.
 */
#include "programs/lendoractl/command.h"

#include "cataloguing/desk/marcexport.h"
#include "cataloguing/desk/marcimport.h"
#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"
#include "core/clock.h"
#include "programs/lendoractl/ctlsupport.h"

#include <QFile>
#include <QFileInfo>

namespace lendora::ctl {

namespace {

using catalix::marc::TIsoReader;
using catalix::marc::TMarc;

// The file is read as a stream, one record at a time: a file of any size takes the same memory.
bool openFile(QFile& file, Io& io) {
    // A directory is refused before open is tried, and its message then says it is a directory;
    // otherwise the message carries QFile's errorString for the failed open.
    if (QFileInfo(file.fileName()).isDir() || !file.open(QIODevice::ReadOnly)) {
        io.err << "lendoractl marc: "
               << QStringLiteral("无法读取文件 %1：%2")
                      .arg(file.fileName(),
                           QFileInfo(file.fileName()).isDir() ? QStringLiteral("这是一个目录") : file.errorString())
               << '\n';
        return false;
    }
    return true;
}

// Without --encoding the reader keeps its own default. An unknown name makes the caller return
// ExitUsage, even though the file is already open by then.
bool setEncoding(TIsoReader& reader, const Arguments& args, Io& io) {
    if (args.has(QStringLiteral("encoding")) && !reader.setEncoding(args.value(QStringLiteral("encoding")))) {
        io.err << "lendoractl marc: " << QStringLiteral("不认识的字符编码：") << args.value(QStringLiteral("encoding"))
               << '\n';
        return false;
    }
    return true;
}

int dump(const Arguments& args, Io& io) {
    QFile file(args.positional.first());
    if (!openFile(file, io)) {
        return ExitFailure;
    }
    TIsoReader reader(&file);
    if (!setEncoding(reader, args, io)) {
        return ExitUsage;
    }
    // One record object for the whole file: reading a record replaces everything of the one before.
    TMarc marc;
    QIODevice* const device = io.out.device();
    // Raw bytes are used only when the stream writes to a device as UTF-8 with no byte order mark,
    // so that the bytes built here match what the stream itself would write. A stream with no
    // device, another encoding or a BOM to write takes every record through QTextStream instead.
    if (!device || io.out.encoding() != QStringConverter::Utf8 || io.out.generateByteOrderMark()) {
        while (reader.next(marc)) {
            io.out << catalix::marc::DumpRecordLines(marc);
        }
        return ExitOk;
    }
    // The lines go to the stream's device as UTF-8 in blocks, as the stream would write them.
    constexpr qsizetype Block = 64 * 1024;
    // Anything already buffered in the stream must reach the device before the raw writes start,
    // or it would come out after them.
    io.out.flush();
    QByteArray lines;
    lines.reserve(2 * Block);
    while (reader.next(marc)) {
        // When AppendRecordLinesUtf8 returns false, this record goes through the stream instead.
        // The pending bytes are written first and the stream is flushed after, so the output keeps
        // record order across both paths.
        if (!catalix::marc::AppendRecordLinesUtf8(marc, lines)) {
            device->write(lines);
            lines.truncate(0);
            io.out << catalix::marc::DumpRecordLines(marc);
            io.out.flush();
        }
        // The buffer is written once it holds 64 KiB or more. The reserve of twice that leaves
        // room for the records that push it past the threshold.
        if (lines.size() >= Block) {
            device->write(lines);
            lines.truncate(0);
        }
    }
    // This writes the rest, which is under one Block. For a file with no records it is an empty
    // write.
    device->write(lines);
    return ExitOk;
}

// Every record is counted, but only records with messages are printed, under their 1-based
// position and their 001 when present. For example, 10 records with 2 flagged print "10 records, 2
// with messages" and exit with ExitFailure.
int verify(const Arguments& args, Io& io) {
    QFile file(args.positional.first());
    if (!openFile(file, io)) {
        return ExitFailure;
    }
    TIsoReader reader(&file);
    if (!setEncoding(reader, args, io)) {
        return ExitUsage;
    }
    int number = 0;
    int withMessages = 0;
    TMarc marc;
    while (reader.next(marc)) {
        ++number;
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

// Supplier files into the catalogue, one transaction per file; the summary as the desk shows it.
int import(const Arguments& args, Io& io) {
    catalix::desk::MarcImportOptions options;
    if (args.has(QStringLiteral("copies"))) {
        bool ok = false;
        options.copies = args.value(QStringLiteral("copies")).toInt(&ok);
        // Both non-numbers and out-of-range values are refused here: "abc" leaves ok false, and
        // "0" is below 1. Without --copies, copies keeps the MarcImportOptions default.
        if (!ok || options.copies < 1 || options.copies > 999) {
            io.err << "lendoractl marc import: " << QStringLiteral("--copies 须为 1 到 999 的整数") << '\n';
            return ExitUsage;
        }
    }
    // A missing option gives an empty string here, and trimming keeps whitespace-only input empty
    // too.
    options.site = args.value(QStringLiteral("location")).trimmed();
    options.shelf = args.value(QStringLiteral("shelf")).trimmed();
    options.dryRun = args.has(QStringLiteral("dry-run"));

    int code = ExitOk;
    // create is false, so a missing database file is reported rather than made.
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, &code);
    if (!database) {
        return code;
    }
    if (!requireOperator(*database, args, io, QStringLiteral("书籍管理"), &code)) {
        return code;
    }
    // The database's ownership moves into TBasicDm; the local pointer is null from here on.
    catalix::desk::TBasicDm dm(std::move(database));
    const SystemClock clock;
    catalix::desk::MarcImportService service(dm, clock);
    catalix::desk::MarcImportSummary all;
    // Each file is read and imported on its own, and its summary is added into all. A file that
    // fails does not stop the loop over the rest.
    for (const QString& path : args.positional) {
        const catalix::desk::MarcImportFile file = service.readFile(path);
        all.add(service.importFile(file, options));
    }
    if (options.dryRun) {
        io.out << QStringLiteral("（试运行，馆藏未改动）") << '\n';
    }
    io.out << all.text() << '\n';
    // Success requires both no refused records and no failure text across all files.
    return all.refused() == 0 && all.failure.isEmpty() ? ExitOk : ExitFailure;
}

// The catalogue as MARC records for a union catalogue or another system.
int exportRecords(const Arguments& args, Io& io) {
    const QString prefix = QStringLiteral("lendoractl marc export: ");
    catalix::desk::MarcExportOptions options;
    // The format is matched case-insensitively and defaults to iso2709, which leaves
    // options.format as constructed.
    const QString format = args.value(QStringLiteral("format"), QStringLiteral("iso2709")).toLower();
    if (format == QLatin1String("marcxml")) {
        options.format = catalix::desk::MarcExportFormat::MarcXml;
    } else if (format != QLatin1String("iso2709")) {
        io.err << prefix << "--format takes iso2709 or marcxml\n";
        return ExitUsage;
    }
    // gbk selects TcAnsi; utf-8 and utf8 leave the option's default; any other name is a usage
    // error.
    const QString encoding = args.value(QStringLiteral("encoding"), QStringLiteral("utf-8")).toLower();
    if (encoding == QLatin1String("gbk")) {
        options.encoding = catalix::marc::TcAnsi;
    } else if (encoding != QLatin1String("utf-8") && encoding != QLatin1String("utf8")) {
        io.err << prefix << "--encoding takes utf-8 or gbk\n";
        return ExitUsage;
    }
    options.query = args.value(QStringLiteral("query"));
    const QString out = args.value(QStringLiteral("out"));
    // --out is required and is checked before the database is opened, so a missing path costs no
    // connection or password read.
    if (out.isEmpty()) {
        io.err << prefix << "give --out FILE\n";
        return ExitUsage;
    }
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, &code);
    if (!database) {
        return code;
    }
    if (!requireOperator(*database, args, io, QStringLiteral("数据导出"), &code)) {
        return code;
    }
    // The service only borrows the database; the unique_ptr here still owns it until the function
    // returns.
    catalix::desk::MarcExportService service(*database);
    const catalix::desk::MarcExportOutcome outcome = service.exportTo(out, options);
    if (!outcome.ok) {
        io.err << prefix << outcome.error << '\n';
        return ExitFailure;
    }
    io.out << QStringLiteral("导出 %1 条记录（%2 册）到 %3").arg(outcome.records).arg(outcome.items).arg(out) << '\n';
    return ExitOk;
}

} // namespace

void registerMarcCommands(CommandRegistry& registry) {
    // The last two numbers before the handler are the minimum and maximum positional counts: 0 and
    // 0 for export, 1 and -1 (no limit) for import, and exactly 1 for dump and verify. dump and
    // verify declare no database options, so they run on a file alone.
    registry.add(Command{
        {QStringLiteral("marc"), QStringLiteral("export")},
        QStringLiteral("marc export --out FILE [--format iso2709|marcxml] [--encoding utf-8|gbk] [--query \"select "
                       "书籍编号 from 书籍资料 where ...\"] --db PATH|--server --operator ID --password-fd N    the "
                       "catalogue as MARC records (right 数据导出)"),
        databaseValueOptions() << operatorValueOptions() << QStringLiteral("out") << QStringLiteral("format")
                               << QStringLiteral("encoding") << QStringLiteral("query"),
        databaseFlagOptions(),
        0,
        0,
        exportRecords});
    registry.add(Command{
        {QStringLiteral("marc"), QStringLiteral("import")},
        QStringLiteral("marc import FILE... [--copies N] [--location L] [--shelf S] [--dry-run] --db PATH|--server "
                       "--operator ID --password-fd N    add supplier ISO 2709 records to the catalogue (right "
                       "书籍管理)"),
        databaseValueOptions() << operatorValueOptions() << QStringLiteral("copies") << QStringLiteral("location")
                               << QStringLiteral("shelf"),
        databaseFlagOptions() << QStringLiteral("dry-run"),
        1,
        -1,
        import});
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
