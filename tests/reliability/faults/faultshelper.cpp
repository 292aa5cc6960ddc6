// The other process of the fault suites: holds a lock on a library file, backs up under a file-size
// limit, or saves and imports until it is killed. Every mode prints what it did on stdout, one line
// at a time and flushed, so the test can wait for it and read it.
#include "db/database.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"
#include "lending/maintenance/backup.h"
#include "lending/maintenance/excelimport.h"
#include "lending/maintenance/workbook.h"
#include "lending/readers/accountservice.h"
#include "lending/shell/exitbackup.h"
#include "reliability/faults/faultsconfig.h"

#include <QCoreApplication>
#include <QTextStream>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace lendora;

namespace {

void say(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// From here on no file of this process may grow beyond `bytes`; a write past it fails (EFBIG)
// instead of killing the process, as a full disk fails the write.
void limitFileSize(const QString& bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = bytes.toULongLong();
    setrlimit(RLIMIT_FSIZE, &limit);
}

// hold-lock FILE: takes the write lock of the file and keeps it until a line arrives on stdin.
int holdLock(const QStringList& args) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(args.value(0).toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(handle, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        say(u"failed: "_s + QString::fromUtf8(sqlite3_errmsg(handle)));
        sqlite3_close(handle);
        return 1;
    }
    say(u"locked"_s);
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    say(u"released"_s);
    return 0;
}

std::unique_ptr<db::Database> openOrSay(const QString& config) {
    auto opened = db::Database::open(faults::configFromText(config));
    if (!opened) {
        say(u"failed: "_s + opened.error().description);
        return nullptr;
    }
    return opened.take();
}

// backup LIMIT CONFIG FOLDER DAY: the backup window's backup, overwriting the day's file.
int backup(const QStringList& args) {
    auto database = openOrSay(args.value(1));
    if (!database) {
        return 2;
    }
    limitFileSize(args.value(0));
    maintenance::BackupRequest request{args.value(2), database->config().filePath,
                                       QDate::fromString(args.value(3), Qt::ISODate), [](const QString&) {
                                           return true;
                                       }};
    const maintenance::BackupResult r = maintenance::backupDatabase(*database, request);
    say(r.notice.text);
    return r.done ? 0 : 1;
}

// exit-backup LIMIT CONFIG TARGET: the backup offered when the desk ends.
int exitBackup(const QStringList& args) {
    auto database = openOrSay(args.value(1));
    if (!database) {
        return 2;
    }
    limitFileSize(args.value(0));
    const Notice n = shell::runExitBackup(*database, {args.value(2)});
    say(n.text);
    return n.sound == Sound::Information ? 0 : 1;
}

// restore LIMIT DATABASE SOURCE: a restore whose safety copy meets the limit.
int restore(const QStringList& args) {
    limitFileSize(args.value(0));
    const maintenance::RestoreResult r =
        maintenance::restoreDatabase(args.value(1), args.value(2), QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    say(r.notice.text);
    return r.restored ? 0 : 1;
}

// save-loop CONFIG READERS ITEMS: lends, returns and recharges round the readers and items until
// killed, printing the number of saves made.
int saveLoop(const QStringList& args) {
    auto database = openOrSay(args.value(0));
    if (!database) {
        return 2;
    }
    const int readers = args.value(1).toInt();
    const int items = args.value(2).toInt();
    SystemClock clock;
    circulation::CirculationService service(*database, clock, u"杀"_s, false);
    readers::AccountService account(*database, clock, u"杀"_s);
    say(u"started"_s);
    for (int n = 0;; ++n) {
        const QString reader = faults::readerNumber(n % readers);
        const QString item = faults::itemNumber(n % items);
        circulation::LendingDesk lend(service);
        if (lend.lookupReader(reader).outcome.isOk() && lend.addItem(item, circulation::ItemKind::Book).isOk()) {
            lend.save();
        }
        circulation::ReturnDesk back(service, circulation::ReturnDesk::Mode::Return);
        if (n % 3 != 0 && back.lookupReader(reader).isOk() && back.addItem(item, circulation::ItemKind::Book).isOk()) {
            back.save();
        }
        readers::AccountRequest money;
        money.number = reader;
        money.amount = u"1.50"_s;
        account.book(readers::AccountOperation::Recharge, money);
        say(QString::number(n));
    }
}

class KeepEverything final : public maintenance::ImportPrompts {
public:
    bool warnDuplicate(const QString&) override { return true; }
    void progress(const QString&, int imported, int) override {
        if (imported % 200 == 0) {
            say(QString::number(imported));
        }
    }
    bool confirm(const QString&) override {
        say(u"committing"_s);
        return true;
    }
};

// import CONFIG WORKBOOK: imports the workbook's readers and keeps them.
int import(const QStringList& args) {
    auto database = openOrSay(args.value(0));
    if (!database) {
        return 2;
    }
    QString error;
    auto book = maintenance::Workbook::open(args.value(1), &error);
    if (!book) {
        say(u"failed: "_s + error);
        return 2;
    }
    KeepEverything prompts;
    say(u"started"_s);
    const auto out = maintenance::importSheet(*database, *book, book->sheetNames().value(0),
                                              maintenance::ImportTarget::Readers, {}, prompts);
    say(out.result == maintenance::ImportOutcome::Result::Committed ? u"committed"_s : u"not committed"_s);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if (mode == u"hold-lock"_s) {
        return holdLock(args);
    }
    if (mode == u"backup"_s) {
        return backup(args);
    }
    if (mode == u"exit-backup"_s) {
        return exitBackup(args);
    }
    if (mode == u"restore"_s) {
        return restore(args);
    }
    if (mode == u"save-loop"_s) {
        return saveLoop(args);
    }
    if (mode == u"import"_s) {
        return import(args);
    }
    say(u"unknown mode"_s);
    return 64;
}
