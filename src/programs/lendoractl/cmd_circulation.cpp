/*
 * Adds the lend, return and renew subcommands, which drive LendingDesk and ReturnDesk from the
 * command line. A Session bundles the opened database, the operator who passed the right check, a
 * system clock and the CirculationService built over them. The desk objects take items one at a
 * time, report each refusal as an Outcome, and write only on save. Outcomes that are not ok are
 * printed one per line as the reader or item, a tab and the desk's text; questions go to the
 * output stream and other refusals to the error stream. A command whose save went through still
 * exits with ExitFailure when any item was refused.
 */
#include "core/clock.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlsupport.h"

namespace lendora::ctl {

namespace {

using circulation::ItemKind;
using circulation::Outcome;

// One line per outcome, in the desk's own words: "<item>\t<text>".
void print(Io& io, const QString& subject, const Outcome& outcome) {
    // Ok outcomes print nothing, so a clean run shows only the save summary line.
    if (outcome.isOk()) {
        return;
    }
    // Newlines are flattened to spaces so that each outcome stays on one tab-separated line;
    // "A\nB" prints as "A B".
    QString text = outcome.text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    (outcome.kind == Outcome::Kind::Question ? io.out : io.err) << subject << '\t' << text << '\n';
}

// A failed query counts as off, so the service is built in the mode used when the flag is not set,
// rather than stopping the command.
bool holdingMode(db::Database& database) {
    const db::DbResult<QVariant> v = database.scalar(QStringLiteral("SELECT 馆藏模式 FROM system"));
    return v.ok() && db::toYesNo(v.value());
}

// Members are destroyed in reverse order of declaration, so the service goes first, before the
// clock and the database it was built from.
struct Session {
    std::unique_ptr<db::Database> database;
    db::OperatorRecord op;
    SystemClock clock;
    std::unique_ptr<circulation::CirculationService> service;
};

// Opens the database, checks the operator and the right of the matching menu entry.
std::unique_ptr<Session> open(const Arguments& args, Io& io, const QString& right, int* code) {
    // The Session lives on the heap, so the database and clock that the service was given stay at
    // the same address when the pointer is returned.
    auto session = std::make_unique<Session>();
    session->database = openDatabase(args, io, false, code);
    if (!session->database) {
        return nullptr;
    }
    const std::optional<db::OperatorRecord> op = requireOperator(*session->database, args, io, right, code);
    if (!op) {
        return nullptr;
    }
    session->op = *op;
    // The operator's name and the holding mode are fixed here, once per command, for every desk
    // built on this service.
    session->service = std::make_unique<circulation::CirculationService>(*session->database, session->clock, op->name,
                                                                         holdingMode(*session->database));
    return session;
}

ItemKind kindOf(const Arguments& args) {
    // One flag covers the whole command, so books and periodicals cannot be mixed in a single
    // call.
    return args.flags.contains(QStringLiteral("periodical")) ? ItemKind::Periodical : ItemKind::Book;
}

int lend(const Arguments& args, Io& io) {
    int code = ExitOk;
    std::unique_ptr<Session> s = open(args, io, QStringLiteral("借阅权限"), &code);
    if (!s) {
        return code;
    }
    circulation::LendingDesk desk(*s->service);
    // The first positional argument is the reader and the rest are items. If the reader lookup is
    // refused, no item is tried.
    const QString reader = args.positional.first();
    const circulation::LendingDesk::Lookup lookup = desk.lookupReader(reader);
    if (!lookup.outcome.isOk()) {
        print(io, reader, lookup.outcome);
        return ExitFailure;
    }
    bool refused = false;
    const ItemKind kind = kindOf(args);
    for (const QString& item : args.positional.mid(1)) {
        Outcome added = desk.addItem(item, kind);
        // A question is printed first. With --yes the same item is added again with the third
        // argument set to true; without it the item is skipped and the command is marked refused.
        if (added.kind == Outcome::Kind::Question) {
            print(io, item, added);
            if (args.flags.contains(QStringLiteral("yes"))) {
                added = desk.addItem(item, kind, true);
            } else {
                refused = true;
                continue;
            }
        }
        // This also catches a retried item that is still not ok, so that item's final refusal is
        // printed as well.
        if (!added.isOk()) {
            print(io, item, added);
            refused = true;
        }
    }
    // If no item was accepted, nothing is saved; the refusals have already been printed above.
    if (desk.rows().isEmpty()) {
        return ExitFailure;
    }
    // The row count is taken before save, so the number in the summary is the rows that were on
    // the desk when it was saved.
    const int lent = static_cast<int>(desk.rows().size());
    const Outcome saved = desk.save();
    if (!circulation::CirculationService::isSaved(saved)) {
        print(io, reader, saved);
        return ExitFailure;
    }
    // Prints the reader, a tab, the save text and the number of items lent in brackets, for
    // example "(3)".
    io.out << reader << '\t' << saved.text << " (" << lent << ")\n";
    return refused ? ExitFailure : ExitOk;
}

// Returns or renews: with --reader as the window does with that reader shown (one save), without it
// each item as if its borrower had been looked up (one save per item).
int returnOrRenew(const Arguments& args, Io& io, circulation::ReturnDesk::Mode mode) {
    int code = ExitOk;
    const bool returning = mode == circulation::ReturnDesk::Mode::Return;
    std::unique_ptr<Session> s =
        open(args, io, returning ? QStringLiteral("归还权限") : QStringLiteral("续借权限"), &code);
    if (!s) {
        return code;
    }
    const ItemKind kind = kindOf(args);
    bool refused = false;
    // Shared by both paths: an empty desk is never saved, and a save that isService does not count
    // as saved is printed and marks the whole command refused.
    const auto saveDesk = [&](circulation::ReturnDesk& desk, const QString& subject) {
        if (desk.rows().isEmpty()) {
            return;
        }
        const int count = static_cast<int>(desk.rows().size());
        const Outcome saved = desk.save();
        if (!circulation::CirculationService::isSaved(saved)) {
            print(io, subject, saved);
            refused = true;
            return;
        }
        io.out << subject << '\t' << saved.text << " (" << count << ")\n";
    };

    // With --reader, every item goes onto one desk for that reader and is saved once; items the
    // desk refuses are printed and left off, and the rest are still saved.
    if (args.values.contains(QStringLiteral("reader"))) {
        circulation::ReturnDesk desk(*s->service, mode);
        const QString reader = args.value(QStringLiteral("reader"));
        const Outcome shown = desk.lookupReader(reader);
        if (!shown.isOk()) {
            print(io, reader, shown);
            return ExitFailure;
        }
        for (const QString& item : args.positional) {
            const Outcome added = desk.addItem(item, kind);
            if (!added.isOk()) {
                print(io, item, added);
                refused = true;
            }
        }
        saveDesk(desk, reader);
        return refused ? ExitFailure : ExitOk;
    }

    // Without --reader, `return A B` builds two desks and makes two saves, printing a summary line
    // per item, so one refused item does not hold back the others.
    for (const QString& item : args.positional) {
        // Whoever holds the item is the reader the window would have shown.
        const circulation::CirculationService::OpenLoanLookup loan =
            s->service->findOpenLoan(circulation::ReaderView{}, kind, item);
        if (!loan.row) {
            print(io, item, loan.outcome);
            refused = true;
            continue;
        }
        circulation::ReturnDesk desk(*s->service, mode);
        const Outcome shown = desk.lookupReader(loan.row->borrower);
        if (!shown.isOk()) {
            print(io, item, shown);
            refused = true;
            continue;
        }
        const Outcome added = desk.addItem(item, kind);
        if (!added.isOk()) {
            print(io, item, added);
            refused = true;
            continue;
        }
        saveDesk(desk, item);
    }
    return refused ? ExitFailure : ExitOk;
}

// lend, return and renew all take the database and operator options; return and renew add
// --reader.
QStringList circulationValueOptions() {
    return databaseValueOptions() << operatorValueOptions();
}

} // namespace

// lend needs a reader and at least one item (2, with -1 for no upper bound), while return and
// renew need at least one item. --yes is offered only to lend, since only LendingDesk is retried
// with the confirmation.
void registerCirculationCommands(CommandRegistry& registry) {
    registry.add({{QStringLiteral("lend")},
                  QStringLiteral("lend READER ITEM... (--db PATH | --server) --operator ID --password-fd N [--yes] "
                                 "[--periodical]   lend items to a reader"),
                  circulationValueOptions(),
                  databaseFlagOptions() << QStringLiteral("yes") << QStringLiteral("periodical"),
                  2,
                  -1,
                  lend});
    registry.add({{QStringLiteral("return")},
                  QStringLiteral("return ITEM... [--reader R] (--db PATH | --server) --operator ID --password-fd N "
                                 "[--periodical]   take items back, charging rent and fines"),
                  circulationValueOptions() << QStringLiteral("reader"),
                  databaseFlagOptions() << QStringLiteral("periodical"),
                  1,
                  -1,
                  [](const Arguments& args, Io& io) {
                      return returnOrRenew(args, io, circulation::ReturnDesk::Mode::Return);
                  }});
    registry.add({{QStringLiteral("renew")},
                  QStringLiteral("renew ITEM... [--reader R] (--db PATH | --server) --operator ID --password-fd N "
                                 "[--periodical]   renew loans"),
                  circulationValueOptions() << QStringLiteral("reader"),
                  databaseFlagOptions() << QStringLiteral("periodical"),
                  1,
                  -1,
                  [](const Arguments& args, Io& io) {
                      return returnOrRenew(args, io, circulation::ReturnDesk::Mode::Renewal);
                  }});
}

} // namespace lendora::ctl
