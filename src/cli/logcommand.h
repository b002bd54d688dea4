// voltiqon-cli log: CSV rows of the supply's readings until a duration, a
// stop condition or a signal ends it.
#pragma once

namespace cli {

struct Call;

// Checks the options and makes the output before the port is opened.
int prepareLog(Call &call);
int logCommand(Call &call);

} // namespace cli
