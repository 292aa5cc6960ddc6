/*
 * Dispatches one lendoractl invocation. run fills a registry from every command group, answers
 * help, picks the command whose path is the longest prefix of the arguments, parses the remaining
 * arguments against that command's declared options, and only then calls its handler. Any parse
 * error prints the message and the command's usage line and returns ExitUsage without calling the
 * handler.
 */
#include "programs/lendoractl/command.h"

namespace lendora::ctl {

namespace {

QString joined(const QStringList& path) {
    return path.join(QLatin1Char(' '));
}

void printUsage(const CommandRegistry& registry, QTextStream& stream) {
    stream << "usage: lendoractl <command> [options]\n\ncommands:\n";
    for (const Command& command : registry.commands()) {
        stream << "  " << command.usage << '\n';
    }
}

// Parses the arguments after the command path. Returns false with a message in *error on a bad option.
bool parseArguments(const Command& command, const QStringList& args, Arguments* parsed, QString* error) {
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // An argument is positional when options have ended, when it lacks a leading "--", or when
        // it is exactly "--". This means "-x" is positional, and after the first "--" a later "--"
        // is kept as a positional argument.
        if (optionsEnded || !arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            if (!optionsEnded && arg == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            parsed->positional << arg;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        bool hasInlineValue = false;
        // The split is at the first '=', so "--query=a=b" gives the name query and the value
        // "a=b".
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            hasInlineValue = true;
        }
        if (command.valueOptions.contains(name)) {
            if (!hasInlineValue) {
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("option --%1 needs a value").arg(name);
                    return false;
                }
                // The next argument is taken as the value even if it starts with "--".
                value = args.at(++i);
            }
            // A repeated option keeps its last value, because insert replaces the earlier one.
            parsed->values.insert(name, value);
        } else if (command.flagOptions.contains(name) && !hasInlineValue) {
            parsed->flags.insert(name);
        } else {
            *error = QStringLiteral("unknown option --%1").arg(name);
            return false;
        }
    }
    // A maxPositional of -1 means there is no upper limit.
    if (parsed->positional.size() < command.minPositional ||
        (command.maxPositional >= 0 && parsed->positional.size() > command.maxPositional)) {
        *error = QStringLiteral("wrong number of arguments");
        return false;
    }
    return true;
}

} // namespace

int run(const QStringList& args, Io& io) {
    CommandRegistry registry;
    registerDatabaseCommands(registry);
    registerIsbnCommands(registry);
    registerMarcCommands(registry);
    registerHtmlCommands(registry);
    registerLookupCommands(registry);
    registerCirculationCommands(registry);
    registerExportCommands(registry);
    registerMaintenanceCommands(registry);
    registerSheetCommands(registry);
    registerStatsCommands(registry);
    registerCalendarCommands(registry);
    registerLabelCommands(registry);

    // A bare call prints usage on stderr and returns ExitUsage, while help prints it on stdout and
    // returns ExitOk.
    if (args.isEmpty() || args.first() == QLatin1String("help") || args.first() == QLatin1String("--help")) {
        printUsage(registry, args.isEmpty() ? io.err : io.out);
        return args.isEmpty() ? ExitUsage : ExitOk;
    }

    // The longest command path that is a prefix of the arguments wins.
    const Command* best = nullptr;
    for (const Command& command : registry.commands()) {
        // A two-word path that matches wins over a one-word path that also matches, whatever order
        // they were registered in.
        if (command.path.size() <= args.size() && args.mid(0, command.path.size()) == command.path &&
            (!best || command.path.size() > best->path.size())) {
            best = &command;
        }
    }
    if (!best) {
        io.err << "lendoractl: unknown command \"" << args.first() << "\"\n";
        printUsage(registry, io.err);
        return ExitUsage;
    }

    Arguments parsed;
    QString error;
    // Only the arguments after the matched path are parsed.
    if (!parseArguments(*best, args.mid(best->path.size()), &parsed, &error)) {
        io.err << "lendoractl " << joined(best->path) << ": " << error << "\nusage: " << best->usage << '\n';
        return ExitUsage;
    }
    return best->run(parsed, io);
}

} // namespace lendora::ctl
