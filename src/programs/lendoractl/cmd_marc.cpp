#include "programs/lendoractl/command.h"

namespace lendora::ctl {

void registerMarcCommands(CommandRegistry& /*registry*/) {}

} // namespace lendora::ctl
