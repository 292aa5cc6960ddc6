/*
 * Registers "stats chart", which draws one statistics chart into a PNG, SVG or PDF file.
 * statsChart first checks the kind, the date range, the output name, the optional style and the
 * pixel size, and that the process runs a QApplication. It then opens the database, requires the
 * operator's 统计权限 right, computes the report with chartStatistic, turns it into chart data with
 * chartFromReport and writes the file with saveChart. kindNames builds the kind list that is shown
 * both in the usage text and in the --kind error.
 */
#include "core/clock.h"
#include "lending/reports/chartseries.h"
#include "lending/reports/ui/chartrender.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlsupport.h"

#include <QApplication>
#include <QFileInfo>

namespace lendora::ctl {

namespace {

// The keys come out in the order chartKinds gives them, joined with '|': keys a and b give "a|b".
QString kindNames() {
    QStringList keys;
    for (const reports::ChartKindInfo& info : reports::chartKinds()) {
        keys << info.key;
    }
    return keys.join(QLatin1Char('|'));
}

// Matching is exact and case-sensitive: "Bar" gives nullopt, which the caller turns into a usage
// error.
std::optional<reports::ChartStyle> styleFromName(const QString& name) {
    if (name == QLatin1String("line")) {
        return reports::ChartStyle::Line;
    }
    if (name == QLatin1String("bar")) {
        return reports::ChartStyle::Bar;
    }
    if (name == QLatin1String("pie")) {
        return reports::ChartStyle::Pie;
    }
    return std::nullopt;
}

// The statistics windows' chart for a scheduled report: the statistic over the days --from to --to,
// drawn as PNG, SVG or PDF.
int statsChart(const Arguments& args, Io& io) {
    // The lambda prints the message and yields ExitUsage, so each check below is a single return.
    const auto usage = [&io](const QString& message) {
        io.err << "lendoractl stats chart: " << message << '\n';
        return ExitUsage;
    };
    const std::optional<reports::ChartKind> kind = reports::chartKindFromKey(args.value(QStringLiteral("kind")));
    if (!kind) {
        return usage(QStringLiteral("--kind must be one of ") + kindNames());
    }
    // A missing option reads as an empty string, which gives an invalid date and the same message
    // as a malformed one.
    const QDate from = QDate::fromString(args.value(QStringLiteral("from")), Qt::ISODate);
    const QDate to = QDate::fromString(args.value(QStringLiteral("to")), Qt::ISODate);
    if (!from.isValid() || !to.isValid()) {
        return usage(QStringLiteral("give --from and --to as YYYY-MM-DD"));
    }
    // Equal dates are allowed and give a one-day range.
    if (to < from) {
        return usage(QStringLiteral("--to is before --from"));
    }
    const QString out = args.value(QStringLiteral("out"));
    if (out.isEmpty() || !reports::chartFileFormat(out)) {
        return usage(QStringLiteral("give --out FILE.png, FILE.svg or FILE.pdf"));
    }
    std::optional<reports::ChartStyle> style;
    if (args.has(QStringLiteral("type"))) {
        style = styleFromName(args.value(QStringLiteral("type")));
        if (!style) {
            return usage(QStringLiteral("--type must be line, bar or pie"));
        }
    }
    bool wideOk = true;
    bool highOk = true;
    // The defaults are 1200 by 800. A non-number clears its ok flag, and the bounds are inclusive:
    // 200x150 passes, 199x150 is refused.
    const QSize size(args.value(QStringLiteral("width"), QStringLiteral("1200")).toInt(&wideOk),
                     args.value(QStringLiteral("height"), QStringLiteral("800")).toInt(&highOk));
    if (!wideOk || !highOk || size.width() < 200 || size.height() < 150 || size.width() > 10000 ||
        size.height() > 10000) {
        return usage(QStringLiteral("--width and --height are pixels, 200x150 to 10000x10000"));
    }
    // This is checked before the database is opened, so a run without a widget application fails
    // early, with ExitFailure rather than a usage error.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        io.err << "lendoractl stats chart: charts are drawn by a widget application, which this run has not\n";
        return ExitFailure;
    }

    int code = ExitOk;
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, &code);
    if (!database) {
        return code;
    }
    const std::optional<db::OperatorRecord> op =
        requireOperator(*database, args, io, QStringLiteral("统计权限"), &code);
    if (!op) {
        return code;
    }
    const SystemClock clock;
    // The range covers whole days, from 00:00 on --from to 23:59 on --to.
    const reports::StatisticsRange range{QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(23, 59))};
    const db::DbResult<reports::StatisticsReport> report =
        reports::chartStatistic(*database, *kind, range, op->name, clock.today());
    if (!report) {
        io.err << "lendoractl stats chart: " << report.error().description << '\n';
        return ExitFailure;
    }
    const reports::ChartData chart = reports::chartFromReport(*kind, report.value(), clock.today());
    // The styles a chart allows come from the built chart data, so this usage error can only be
    // found after the database work is done.
    if (style && !chart.styles.contains(*style)) {
        return usage(QStringLiteral("--type %1 does not fit --kind %2")
                         .arg(args.value(QStringLiteral("type")), args.value(QStringLiteral("kind"))));
    }
    // fittingStyle receives the requested style or nullopt and returns the style that is drawn.
    // The output name is made absolute against the current directory.
    const reports::ChartSaveOutcome saved =
        reports::saveChart(chart, reports::fittingStyle(chart, style), QFileInfo(out).absoluteFilePath(), size);
    if (!saved) {
        io.err << "lendoractl stats chart: " << saved.error << '\n';
        return ExitFailure;
    }
    io.out << chart.categories.size() << " categories charted to " << out << '\n';
    return ExitOk;
}

} // namespace

void registerStatsCommands(CommandRegistry& registry) {
    registry.add({{QStringLiteral("stats"), QStringLiteral("chart")},
                  QStringLiteral("stats chart (--db PATH | --server) --operator ID --password-fd N --kind ") +
                      kindNames() +
                      QStringLiteral(" --from YYYY-MM-DD --to YYYY-MM-DD [--type line|bar|pie] [--width W] "
                                     "[--height H] --out FILE.png|.svg|.pdf   a statistics chart"),
                  databaseValueOptions() << operatorValueOptions() << QStringLiteral("kind") << QStringLiteral("from")
                                         << QStringLiteral("to") << QStringLiteral("out") << QStringLiteral("type")
                                         << QStringLiteral("width") << QStringLiteral("height"),
                  databaseFlagOptions(),
                  0,
                  0,
                  statsChart});
}

} // namespace lendora::ctl
