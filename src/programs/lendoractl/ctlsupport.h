#pragma once

#include "db/database.h"
#include "db/operators.h"
#include "programs/lendoractl/command.h"

#include <memory>
#include <optional>

namespace lendora::ctl {

// Options every database subcommand declares.
QStringList databaseValueOptions(); // "db"
QStringList databaseFlagOptions();  // "server"
// ... and those that act as an operator.
QStringList operatorValueOptions(); // "operator", "password-fd"

// The connection --db PATH or --server names (exactly one). Prints the error and sets *exitCode
// when it cannot be opened. `create` allows a new embedded file.
std::unique_ptr<db::Database> openDatabase(const Arguments& args, Io& io, bool create, int* exitCode);
std::optional<db::ConnectionConfig> targetConfig(const Arguments& args, Io& io, bool create, int* exitCode);

// Reads a password from an inherited file descriptor: up to the first line end or the end of input.
std::optional<QString> readPasswordFromFd(const QString& fdText, QString* error);

// Checks --operator/--password-fd and the right; prints the refusal and sets *exitCode on failure.
std::optional<db::OperatorRecord> requireOperator(db::Database& db, const Arguments& args, Io& io, const QString& right,
                                                  int* exitCode);

} // namespace lendora::ctl
