#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <vector>

namespace lendora::ctl {

// Parsed command line of one subcommand. Options may stand before or after positional arguments;
// "--name value" and "--name=value" are both accepted; "--" ends option parsing.
class Arguments {
public:
    QStringList positional;
    QHash<QString, QString> values; // options that take a value, keyed without the leading "--"
    QSet<QString> flags;            // options without a value

    bool has(const QString& name) const { return values.contains(name) || flags.contains(name); }
    QString value(const QString& name, const QString& fallback = {}) const { return values.value(name, fallback); }
};

struct Io {
    QTextStream& out;
    QTextStream& err;
};

// One subcommand, e.g. {"marc", "dump"}. The dispatcher parses the options the command declares and
// refuses any other option with a clear message and exit code 2 before run() is called.
struct Command {
    QStringList path;
    QString usage;            // shown by "lendoractl help" and on bad arguments
    QStringList valueOptions; // names of options taking a value ("db", "operator", ...)
    QStringList flagOptions;  // names of options without a value ("server", ...)
    int minPositional = 0;
    int maxPositional = 0; // -1: no upper limit
    std::function<int(const Arguments&, Io&)> run;
};

// Exit codes shared by every subcommand.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1,    // the work failed (unreadable file, refused by a rule, database error)
    ExitUsage = 2,      // bad arguments
    ExitNoDatabase = 3, // the database could not be opened
    ExitDenied = 4,     // wrong operator password or missing right
};

class CommandRegistry {
public:
    void add(Command command) { m_commands.push_back(std::move(command)); }
    const std::vector<Command>& commands() const { return m_commands; }

private:
    std::vector<Command> m_commands;
};

// Each group of subcommands registers itself from its own file.
void registerDatabaseCommands(CommandRegistry& registry);
void registerIsbnCommands(CommandRegistry& registry);
void registerMarcCommands(CommandRegistry& registry);
void registerHtmlCommands(CommandRegistry& registry);
void registerLookupCommands(CommandRegistry& registry);
void registerCirculationCommands(CommandRegistry& registry);
void registerExportCommands(CommandRegistry& registry);
void registerMaintenanceCommands(CommandRegistry& registry);
void registerSheetCommands(CommandRegistry& registry);
void registerStatsCommands(CommandRegistry& registry);
void registerCalendarCommands(CommandRegistry& registry);
void registerLabelCommands(CommandRegistry& registry);

// Runs "lendoractl <args...>" (args without the program name); returns the process exit code.
int run(const QStringList& args, Io& io);

} // namespace lendora::ctl
