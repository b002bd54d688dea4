// voltiqon-cli: the text of --help, which the manual page follows.
#pragma once

namespace cli {

// Every command, option and exit status, as --help prints it.
extern const char usage[];

} // namespace cli
