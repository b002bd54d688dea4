// voltiqon-cli play: the voltages of a sequence file set row by row.
#pragma once

namespace cli {

struct Call;

// Reads and checks the file before the port is opened.
int preparePlay(Call &call);
int play(Call &call);

} // namespace cli
