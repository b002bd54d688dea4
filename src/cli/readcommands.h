// voltiqon-cli identify, status and read: one answer of the supply, printed.
#pragma once

namespace cli {

struct Call;

int identify(Call &call);
int status(Call &call);
int read(Call &call);

} // namespace cli
