/*
 * Adds the calendar, due-extension and overdue-notice subcommands to the lendoractl command
 * registry. Each handler that takes options checks them first and returns ExitUsage before any
 * connection is made. It then opens the database and checks the operator's right through openAs,
 * and only then calls a circulation service. Service failures go to the error stream with the
 * lendoractl prefix and give ExitFailure, while results and summaries go to the output stream. The
 * calendar and extension commands need the 参数设置 right and the overdue notices need the 查询权限 right.
 */
#include "core/clock.h"
#include "lending/circulation/calendar.h"
#include "lending/circulation/dueextension.h"
#include "lending/circulation/noticepdf.h"
#include "lending/circulation/overduenotices.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlsupport.h"

#include <algorithm>

namespace lendora::ctl {

namespace {

using circulation::CalendarService;

// The calendar and the extension are edited under the right of their windows (参数设置).
const QString& settingsRight() {
    // A function-local static, so the string is built once on first use and the same object is
    // handed to every handler that asks for it.
    static const QString right = QStringLiteral("参数设置");
    return right;
}

// Opens the database, then requires an operator holding `right`, and returns null if either step
// fails. The caller then returns *code as those two calls left it. The operator's name is copied
// out only when a pointer is given, which extend does so it can pass the name on with the change.
std::unique_ptr<db::Database> openAs(const Arguments& args, Io& io, const QString& right, int* code,
                                     QString* operatorName = nullptr) {
    std::unique_ptr<db::Database> database = openDatabase(args, io, false, code);
    if (!database) {
        return nullptr;
    }
    const std::optional<db::OperatorRecord> op = requireOperator(*database, args, io, right, code);
    if (!op) {
        return nullptr;
    }
    if (operatorName) {
        *operatorName = op->name;
    }
    return database;
}

// Malformed commands end with ExitUsage, which is distinct from the ExitFailure that service and
// database errors return.
int usageError(Io& io, const QString& text) {
    io.err << "lendoractl: " << text << '\n';
    return ExitUsage;
}

// Turns a service Change into an exit code: a false Change prints its error text and gives
// ExitFailure, and a true one prints nothing and gives ExitOk.
int changed(Io& io, const CalendarService::Change& change) {
    if (!change) {
        io.err << "lendoractl: " << change.error << '\n';
        return ExitFailure;
    }
    return ExitOk;
}

// Uses the YYYY-MM-DD form that the usage messages ask for, so days printed by list can be given
// back to close, open or extend.
QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// One handler serves both close and open, and only close passes the optional --name. The span is
// parsed before the database is opened, so a badly written date costs no connection and no
// password check.
int closeOrOpen(const Arguments& args, Io& io, bool close) {
    QDate first;
    QDate last;
    if (!CalendarService::parseSpan(args.positional.first(), &first, &last)) {
        return usageError(io, QStringLiteral("dates are written YYYY-MM-DD or YYYY-MM-DD..YYYY-MM-DD"));
    }
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openAs(args, io, settingsRight(), &code);
    if (!database) {
        return code;
    }
    CalendarService calendar(*database);
    return changed(io, close ? calendar.close(first, last, args.value(QStringLiteral("name")))
                             : calendar.open(first, last));
}

// Rules first, then closures and days opened, one per line, tab-separated.
int list(const Arguments& args, Io& io) {
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openAs(args, io, settingsRight(), &code);
    if (!database) {
        return code;
    }
    // A failed load stops the listing before any line is printed, so the output is never a partial
    // calendar.
    const db::DbResult<circulation::Calendar> loaded = CalendarService(*database).load();
    if (!loaded) {
        io.err << "lendoractl: " << loaded.error().description << '\n';
        return ExitFailure;
    }
    const circulation::Calendar& c = loaded.value();
    // weeklyClosed is a set with no fixed order, so the days are sorted for stable output; a set
    // holding 7 and 6 prints as "weekly\t6,7", and an empty set prints "none".
    QList<int> weekly = c.weeklyClosed().values();
    std::sort(weekly.begin(), weekly.end());
    QStringList days;
    for (int d : weekly) {
        days << QString::number(d);
    }
    io.out << "weekly\t" << (days.isEmpty() ? QStringLiteral("none") : days.join(QLatin1Char(','))) << '\n';
    // Only Keep prints "keep"; any other rule prints "move". Likewise, only CalendarDays prints
    // "calendar" on the next line and anything else prints "open".
    io.out << "due\t" << (c.dueRule() == circulation::DueOnClosedDay::Keep ? "keep" : "move") << '\n';
    io.out << "fines\t" << (c.fineDays() == circulation::FineDays::CalendarDays ? "calendar" : "open") << '\n';
    // Each closure prints as "closed", its first day, its last day and its name, all
    // tab-separated. Each day opened against the rules prints after all the closures as its own
    // "open" line.
    for (const circulation::ClosedSpan& s : c.closures()) {
        io.out << "closed\t" << dayText(s.first) << "\t" << dayText(s.last) << "\t" << s.name << '\n';
    }
    for (const QDate& d : c.openedDays()) {
        io.out << "open\t" << dayText(d) << '\n';
    }
    return ExitOk;
}

int rules(const Arguments& args, Io& io) {
    // Stays empty when --weekly is not given, so the weekly days are left untouched. "none" gives
    // an empty set, which is then stored and clears every weekly closing day.
    std::optional<QSet<int>> weekly;
    if (args.values.contains(QStringLiteral("weekly"))) {
        const QString text = args.value(QStringLiteral("weekly")).trimmed();
        weekly.emplace();
        if (text != QStringLiteral("none")) {
            // "6,7" inserts 6 and 7. "6,,7" fails on the empty part, and "0" or "8" fails the
            // range check; either failure returns a usage error before anything is written.
            for (const QString& part : text.split(QLatin1Char(','))) {
                bool ok = false;
                const int d = part.trimmed().toInt(&ok);
                if (!ok || d < 1 || d > 7) {
                    return usageError(io, QStringLiteral("--weekly takes days 1 (Monday) to 7 (Sunday), or none"));
                }
                weekly->insert(d);
            }
        }
    }
    const QString due = args.value(QStringLiteral("due"));
    const QString fines = args.value(QStringLiteral("fines"));
    // An empty value counts as not given, so only a present but unknown word is rejected.
    if (!due.isEmpty() && due != QStringLiteral("move") && due != QStringLiteral("keep")) {
        return usageError(io, QStringLiteral("--due takes move or keep"));
    }
    if (!fines.isEmpty() && fines != QStringLiteral("open") && fines != QStringLiteral("calendar")) {
        return usageError(io, QStringLiteral("--fines takes open or calendar"));
    }
    // Every option has been validated by this point, so a usage error never leaves the calendar
    // half changed.
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openAs(args, io, settingsRight(), &code);
    if (!database) {
        return code;
    }
    CalendarService calendar(*database);
    // The weekly days are written first; if that write fails, the command returns before touching
    // the due and fine rules.
    if (weekly) {
        if (int c = changed(io, calendar.setWeeklyClosed(*weekly)); c != ExitOk) {
            return c;
        }
    }
    // setRules needs both values, so the one not given is read from the stored calendar; for
    // example, `--fines calendar` alone keeps the stored due rule and changes only the fine days.
    if (!due.isEmpty() || !fines.isEmpty()) {
        const db::DbResult<circulation::Calendar> now = calendar.load();
        if (!now) {
            io.err << "lendoractl: " << now.error().description << '\n';
            return ExitFailure;
        }
        const circulation::DueOnClosedDay dueRule =
            due.isEmpty() ? now.value().dueRule()
                          : (due == QStringLiteral("keep") ? circulation::DueOnClosedDay::Keep
                                                           : circulation::DueOnClosedDay::MoveToOpenDay);
        const circulation::FineDays fineDays =
            fines.isEmpty() ? now.value().fineDays()
                            : (fines == QStringLiteral("calendar") ? circulation::FineDays::CalendarDays
                                                                   : circulation::FineDays::OpenDays);
        return changed(io, calendar.setRules(dueRule, fineDays));
    }
    // Reached when only --weekly was given, or when no option was given at all; in the second case
    // the database is opened and the operator checked, but nothing is changed.
    return ExitOk;
}

// Gives nullopt for any text that does not parse as a valid yyyy-MM-dd date, so an absent option
// and a malformed one look the same to callers.
std::optional<QDate> dateOption(const Arguments& args, const QString& name) {
    const QDate d = QDate::fromString(args.value(name).trimmed(), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// All three dates are required and are checked before the database is opened; --reader-type and
// --department are passed as given, empty when absent.
int extend(const Arguments& args, Io& io) {
    const std::optional<QDate> from = dateOption(args, QStringLiteral("due-from"));
    const std::optional<QDate> to = dateOption(args, QStringLiteral("due-to"));
    const std::optional<QDate> newDue = dateOption(args, QStringLiteral("to"));
    if (!from || !to || !newDue) {
        return usageError(io, QStringLiteral("give --due-from, --due-to and --to as YYYY-MM-DD"));
    }
    int code = ExitOk;
    QString operatorName;
    std::unique_ptr<db::Database> database = openAs(args, io, settingsRight(), &code, &operatorName);
    if (!database) {
        return code;
    }
    // The service reads the current time from this clock, which lives on the stack for the whole
    // call.
    SystemClock clock;
    circulation::DueExtensionService service(*database, clock);
    const circulation::ExtensionRequest request{*from, *to, *newDue, args.value(QStringLiteral("reader-type")),
                                                args.value(QStringLiteral("department"))};
    // --dry-run calls preview, which takes no operator name. Without it, extend is called and is
    // given the name of the operator who passed the right check.
    const circulation::ExtensionOutcome outcome = args.flags.contains(QStringLiteral("dry-run"))
                                                      ? service.preview(request)
                                                      : service.extend(request, operatorName);
    if (!outcome) {
        io.err << "lendoractl: " << outcome.error << '\n';
        return ExitFailure;
    }
    // The service's own summary text is printed as one line on success.
    io.out << outcome.summary << '\n';
    return ExitOk;
}

// 催还单 of a day as PDF, under the right of the overdue search (查询权限).
int overdueNotices(const Arguments& args, Io& io) {
    // The day defaults to today's date, and a --date that is given but cannot be parsed is a usage
    // error rather than a fallback to today.
    QDate day = QDate::currentDate();
    if (args.values.contains(QStringLiteral("date"))) {
        const std::optional<QDate> given = dateOption(args, QStringLiteral("date"));
        if (!given) {
            return usageError(io, QStringLiteral("--date is written YYYY-MM-DD"));
        }
        day = *given;
    }
    // The output path is required before connecting, but it is not checked further here; a path
    // that cannot be written shows up only when writeNoticesPdf fails.
    const QString out = args.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        return usageError(io, QStringLiteral("give --out FILE.pdf"));
    }
    int code = ExitOk;
    std::unique_ptr<db::Database> database = openAs(args, io, QStringLiteral("查询权限"), &code);
    if (!database) {
        return code;
    }
    // The notices are collected through collectAndKeep before the PDF is written, so a failure
    // writing the file is reported after that call has already run.
    const db::DbResult<QList<circulation::ReaderNotice>> notices =
        circulation::OverdueNoticeService(*database).collectAndKeep(day);
    if (!notices) {
        io.err << "lendoractl: " << notices.error().description << '\n';
        return ExitFailure;
    }
    QString error;
    if (!circulation::writeNoticesPdf(circulation::noticesHtml(notices.value(), day), QStringLiteral("催还单"), out,
                                      &error)) {
        io.err << "lendoractl: " << error << '\n';
        return ExitFailure;
    }
    // Counts items across all slips for the summary; two readers with three and one items print 2
    // as %1 and 4 as %2.
    qsizetype items = 0;
    for (const circulation::ReaderNotice& n : notices.value()) {
        items += n.items.size();
    }
    io.out << QStringLiteral("催还单：读者%1人，书刊%2册。").arg(notices.value().size()).arg(items) << '\n';
    return ExitOk;
}

// Every command in this file takes the database and operator options; each registration appends
// its own names to this list.
QStringList valueOptions() {
    return databaseValueOptions() << operatorValueOptions();
}

} // namespace

// Each entry gives the command words, the usage line, the value options, the flag options, two
// numbers matching the positional arguments in the usage line, and the handler. Here that is
// exactly one span for close and open, and none for the rest.
void registerCalendarCommands(CommandRegistry& registry) {
    registry.add({{QStringLiteral("calendar"), QStringLiteral("close")},
                  QStringLiteral("calendar close FROM[..TO] [--name N] (--db PATH | --server) --operator ID "
                                 "--password-fd N   close the library on those days"),
                  valueOptions() << QStringLiteral("name"),
                  databaseFlagOptions(),
                  1,
                  1,
                  [](const Arguments& args, Io& io) {
                      return closeOrOpen(args, io, true);
                  }});
    registry.add({{QStringLiteral("calendar"), QStringLiteral("open")},
                  QStringLiteral("calendar open FROM[..TO] (--db PATH | --server) --operator ID --password-fd N   "
                                 "open the library on those days"),
                  valueOptions(),
                  databaseFlagOptions(),
                  1,
                  1,
                  [](const Arguments& args, Io& io) {
                      return closeOrOpen(args, io, false);
                  }});
    registry.add({{QStringLiteral("calendar"), QStringLiteral("list")},
                  QStringLiteral("calendar list (--db PATH | --server) --operator ID --password-fd N   the "
                                 "weekly closing days, the rules, the closures and the days opened"),
                  valueOptions(),
                  databaseFlagOptions(),
                  0,
                  0,
                  list});
    registry.add({{QStringLiteral("calendar"), QStringLiteral("rules")},
                  QStringLiteral("calendar rules [--weekly 6,7|none] [--due move|keep] [--fines open|calendar] "
                                 "(--db PATH | --server) --operator ID --password-fd N   weekly closing days and "
                                 "how due dates and fines follow the calendar"),
                  valueOptions() << QStringLiteral("weekly") << QStringLiteral("due") << QStringLiteral("fines"),
                  databaseFlagOptions(),
                  0,
                  0,
                  rules});
    // Registered as "loans extend" but kept here, since it shares openAs and the 参数设置 right with
    // the calendar commands.
    registry.add({{QStringLiteral("loans"), QStringLiteral("extend")},
                  QStringLiteral("loans extend --due-from D --due-to D --to D [--reader-type T] [--department P] "
                                 "[--dry-run] (--db PATH | --server) --operator ID --password-fd N   move the due "
                                 "dates of open loans (假期顺延)"),
                  valueOptions() << QStringLiteral("due-from") << QStringLiteral("due-to") << QStringLiteral("to")
                                 << QStringLiteral("reader-type") << QStringLiteral("department"),
                  databaseFlagOptions() << QStringLiteral("dry-run"),
                  0,
                  0,
                  extend});
    registry.add({{QStringLiteral("notices"), QStringLiteral("overdue")},
                  QStringLiteral("notices overdue [--date D] --out FILE.pdf (--db PATH | --server) --operator ID "
                                 "--password-fd N   催还单 of the overdue loans, a slip per reader by department"),
                  valueOptions() << QStringLiteral("date") << QStringLiteral("out"),
                  databaseFlagOptions(),
                  0,
                  0,
                  overdueNotices});
}

} // namespace lendora::ctl
