/*
 * Registers the labels and cards commands, which render item labels or reader cards into a PDF.
 * printLabels first turns the options into a LabelJob (kind, symbology, sheet template, first
 * position) without touching the database. It then opens the database as an operator with the
 * printing right and lets selectNumbers choose record numbers by one of four selectors.
 * LabelSource fetches those records, and writePdf lays them out with LabelSheets. Numbers that
 * have no record are reported but do not stop the run.
 */
#include "db/settings.h"
#include "lending/reports/labels/labelrenderer.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlsupport.h"

#include <QFileInfo>

namespace lendora::ctl {

namespace {

using namespace reports::labels;

// The numbers a run prints: exactly one of a range, a query, today's or this month's additions.
// Returns the exit code; the numbers in *out.
int selectNumbers(LabelSource& source, const Arguments& args, const QString& rangeOption, bool readers, Io& io,
                  const QString& command, QStringList* out) {
    // Each selector that is present counts one, so "--today --month" gives 2 and no selector gives
    // 0; both are usage errors.
    const int chosen = int(args.has(rangeOption)) + int(args.has(QStringLiteral("query"))) +
                       int(args.has(QStringLiteral("today"))) + int(args.has(QStringLiteral("month")));
    if (chosen != 1) {
        io.err << "lendoractl " << command << ": give exactly one of --" << rangeOption
               << " FROM..TO, --query \"select ...\", --today, --month\n";
        return ExitUsage;
    }
    // Starts as an empty list so that numbers holds a value before one of the branches below
    // assigns the real result.
    db::DbResult<QStringList> numbers = QStringList();
    if (args.has(rangeOption)) {
        // A value that does not parse as FROM..TO stops the run with a usage error before any
        // query is made.
        const auto range = parseRange(args.value(rangeOption));
        if (!range) {
            io.err << "lendoractl " << command << ": --" << rangeOption << " takes FROM..TO\n";
            return ExitUsage;
        }
        numbers = readers ? source.readerNumbersInRange(range->first, range->second)
                          : source.itemNumbersInRange(range->first, range->second);
    } else if (args.has(QStringLiteral("query"))) {
        numbers = source.numbersOfQuery(args.value(QStringLiteral("query")));
    } else {
        const QDate today = QDate::currentDate();
        // --month runs from the first of the current month to today: on the 17th that is days 1 to
        // 17. --today gives a span of one day.
        const QDate from = args.has(QStringLiteral("today")) ? today : QDate(today.year(), today.month(), 1);
        // Readers are chosen by the date they were issued, items by the date they were added.
        numbers = readers ? source.readerNumbersIssued(from, today) : source.itemNumbersAdded(from, today);
    }
    if (!numbers) {
        io.err << "lendoractl " << command << ": " << numbers.error().description << '\n';
        return ExitFailure;
    }
    *out = numbers.value();
    return ExitOk;
}

int printLabels(const Arguments& args, Io& io, bool cards) {
    const QString command = cards ? QStringLiteral("cards") : QStringLiteral("labels");
    const QString out = args.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        io.err << "lendoractl " << command << ": give --out FILE.pdf\n";
        return ExitUsage;
    }
    LabelJob job;
    // Cards always render as ReaderCard. Labels take their kind from --kind, with barcode as the
    // default, and are refused ReaderCard, so the card layout is reachable only through the cards
    // command.
    job.kind = LabelKind::ReaderCard;
    if (!cards) {
        const std::optional<LabelKind> kind =
            kindFromName(args.value(QStringLiteral("kind"), QStringLiteral("barcode")));
        if (!kind || *kind == LabelKind::ReaderCard) {
            io.err << "lendoractl labels: --kind must be barcode, barcode-title or spine\n";
            return ExitUsage;
        }
        job.kind = *kind;
    }
    const std::optional<Symbology> symbology =
        symbologyFromName(args.value(QStringLiteral("symbology"), QStringLiteral("code128")));
    if (!symbology) {
        io.err << "lendoractl " << command << ": --symbology must be code128 or code39\n";
        return ExitUsage;
    }
    job.symbology = *symbology;
    const db::SettingsStore settings;
    const QString templateName =
        args.value(QStringLiteral("template"), cards ? QStringLiteral("card-a4") : QStringLiteral("3x8"));
    const std::optional<LabelTemplate> sheet = findTemplate(templateName, settings);
    if (!sheet) {
        QStringList names;
        // The error lists the preset names and then user, which is the only name findTemplate may
        // resolve besides the presets.
        for (const LabelTemplate& t : presetTemplates()) {
            names << t.name;
        }
        io.err << "lendoractl " << command << ": unknown template \"" << templateName << "\"; one of "
               << names.join(QStringLiteral(", ")) << ", user\n";
        return ExitUsage;
    }
    job.sheet = *sheet;
    if (args.has(QStringLiteral("start"))) {
        bool ok = false;
        job.start = args.value(QStringLiteral("start")).toInt(&ok);
        // --start is a 1-based position on the chosen sheet. If perSheet() is 24, then 1 to 24 are
        // accepted and 0 or 25 is a usage error. This is why the template is resolved before
        // --start is read.
        if (!ok || job.start < 1 || job.start > job.sheet.perSheet()) {
            io.err << "lendoractl " << command << ": --start must be a position from 1 to " << job.sheet.perSheet()
                   << " on this sheet\n";
            return ExitUsage;
        }
    }
    job.libraryName = args.value(QStringLiteral("library-name"));

    int code = ExitOk;
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, &code);
    if (!database) {
        return code;
    }
    // Every option check above runs before this point, so a usage error never needs a connection
    // or an operator check.
    if (!requireOperator(*database, args, io, QStringLiteral("报表打印"), &code)) {
        return code;
    }
    LabelSource source(*database);
    QStringList numbers;
    // The range option is --readers for cards and --items for labels; the same cards flag also
    // chooses between reader and item queries.
    code = selectNumbers(source, args, cards ? QStringLiteral("readers") : QStringLiteral("items"), cards, io, command,
                         &numbers);
    if (code != ExitOk) {
        return code;
    }
    // An empty selection is a failure rather than a PDF with no pages.
    if (numbers.isEmpty()) {
        io.err << "lendoractl " << command << ": 没有要打印的记录\n";
        return ExitFailure;
    }
    RenderOutcome done;
    QStringList missing;
    if (cards) {
        db::DbResult<LabelSource::Found<ReaderCard>> found = source.readers(numbers);
        if (!found) {
            io.err << "lendoractl cards: " << found.error().description << '\n';
            return ExitFailure;
        }
        // Numbers without a record are kept to be reported later; the PDF holds only the records
        // that were found.
        missing = found.value().missing;
        done = writePdf(LabelSheets(job, found.value().records), QFileInfo(out).absoluteFilePath());
    } else {
        db::DbResult<LabelSource::Found<ItemLabel>> found = source.items(numbers);
        if (!found) {
            io.err << "lendoractl labels: " << found.error().description << '\n';
            return ExitFailure;
        }
        missing = found.value().missing;
        done = writePdf(LabelSheets(job, found.value().records), QFileInfo(out).absoluteFilePath());
    }
    // Missing numbers are reported even when writePdf failed, ahead of its error.
    for (const QString& number : missing) {
        io.err << "lendoractl " << command << ": 没有编号 " << number << '\n';
    }
    if (!done) {
        io.err << "lendoractl " << command << ": " << done.error << '\n';
        return ExitFailure;
    }
    io.out << done.labels << (cards ? " cards on " : " labels on ") << done.pages << " pages written to " << out
           << '\n';
    return ExitOk;
}

// Options shared by both commands; each registration adds its own range option, and labels also
// adds --kind.
QStringList commonValueOptions() {
    return databaseValueOptions() << operatorValueOptions() << QStringLiteral("query") << QStringLiteral("template")
                                  << QStringLiteral("start") << QStringLiteral("symbology")
                                  << QStringLiteral("library-name") << QStringLiteral("out");
}

QStringList commonFlagOptions() {
    return databaseFlagOptions() << QStringLiteral("today") << QStringLiteral("month");
}

} // namespace

// Both commands share printLabels and differ only in the cards flag that each lambda passes.
void registerLabelCommands(CommandRegistry& registry) {
    registry.add(
        {{QStringLiteral("labels")},
         QStringLiteral("labels (--db PATH | --server) --operator ID --password-fd N (--items FROM..TO | "
                        "--query \"select 书籍编号 ...\" | --today | --month) [--kind barcode|barcode-title|spine] "
                        "[--template 3x8|4x10|5x13|user] [--start N] [--symbology code128|code39] "
                        "[--library-name TEXT] --out FILE.pdf   item labels to a PDF"),
         commonValueOptions() << QStringLiteral("items") << QStringLiteral("kind"),
         commonFlagOptions(),
         0,
         0,
         [](const Arguments& args, Io& io) {
             return printLabels(args, io, false);
         }});
    registry.add(
        {{QStringLiteral("cards")},
         QStringLiteral("cards (--db PATH | --server) --operator ID --password-fd N (--readers FROM..TO | "
                        "--query \"select 读者编号 ...\" | --today | --month) [--template card-a4|card-1|user] "
                        "[--start N] [--symbology code128|code39] [--library-name TEXT] --out FILE.pdf   "
                        "reader cards to a PDF"),
         commonValueOptions() << QStringLiteral("readers"),
         commonFlagOptions(),
         0,
         0,
         [](const Arguments& args, Io& io) {
             return printLabels(args, io, true);
         }});
}

} // namespace lendora::ctl
