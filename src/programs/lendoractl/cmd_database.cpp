#include "programs/lendoractl/command.h"

namespace lendora::ctl {

void registerDatabaseCommands(CommandRegistry& /*registry*/) {}

} // namespace lendora::ctl
