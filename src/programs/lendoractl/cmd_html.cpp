#include "programs/lendoractl/command.h"

namespace lendora::ctl {

void registerHtmlCommands(CommandRegistry& /*registry*/) {}

} // namespace lendora::ctl
