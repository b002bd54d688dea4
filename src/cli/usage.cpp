// voltiqon-cli: the text of --help, kept apart from the code so that it reads
// as the user sees it.

#include "cli/usage.h"

namespace cli {

// Holds the help as one raw string: line breaks, indents and quotes stand in the output as typed
// here, and a backslash would too. The text starts right after the opening parenthesis, so no
// blank line comes first, and a closing parenthesis followed directly by a double quote would end
// it early. The include above is needed: a const array has internal linkage unless the header's
// extern declaration is seen first. Defaults are repeated by hand, so a change to defaultStepMs in
// playcommand.cpp or defaultPeriodMs in logcommand.cpp (both 1000) must be made here as well.
const char usage[] = R"(Usage: voltiqon-cli [--port NAME | --remote HOST:PORT] [--rating VOLTS,AMPS] COMMAND [ARGUMENTS]

Remote control of a bench power supply over its serial line. When Voltiqon
(the window or voltiqon-cli serve) holds the port, every command goes through
it instead, with the same output and exit status.

Commands:
  list [--probe | --probe-all] [--format tsv] [PATH...]
                        one line per serial port the system reports and per PATH:
                        its path, by-id name and USB id; with --probe also the
                        unit's identity, model, ratings and a note (a port that
                        another Voltiqon holds is asked through it, never opened
                        twice); --probe writes only to the family's USB ports
                        (0416:5011), the ports /dev/korad and /dev/COM2 to COM16
                        lead to, and each PATH, and gives any other port the
                        note: not probed (--probe-all); --probe-all writes to
                        every port, which may be another device at work; exit 4
                        when no port is found
  identify              print the supply's identity, and its model on a second line
  status                print beep, output and mode ("Beep:on Output:on Mode:CV")
  read                  print the measured voltage and current ("12.00 0.500")
  set-voltage VOLTS     set the voltage (0 to the unit's rating) and check the
                        supply's read-back
  set-current AMPS      set the current limit (0 to the rating) and check it
  output on|off         switch the output and check the supply's status
  ovp on|off            over-voltage protection, checked in the status
  ocp on|off            over-current protection, checked in the status
  beep on|off           the beeper, checked in the status
  save N                store the set values in memory N (1 to 5)
  recall N              recall the set values of memory N (1 to 5)
  play FILE [--step MS] set the voltages of a sequence file row by row, each set
                        MS after the one before (default 1000), on a schedule
                        that does not drift; FILE may be a pipe or /dev/stdin
  log [--period MS|max] [--duration SECONDS] [--out FILE] [STOP CONDITIONS]
                        log time, voltage, current, power, and the charge and
                        energy summed so far, one CSV row per sample, to standard
                        output or FILE, every second (default), every MS or as fast
                        as the line allows, until SECONDS have passed, a stop
                        condition is met or Ctrl+C; each row is written the moment
                        it is taken; an unplugged supply gives rows without values
                        (at most one a second) until it is back; at the end one line
                        on standard error says why it stopped, the time, the charge
                        and the energy
  serve [--listen [ADDR:]PORT] [--http [ADDR:]PORT [--http-watch-only]]
                        be the owner of the port for other programs: serve the
                        SCPI commands on the owner's local socket (private to the
                        user, named after the device) and on TCP at ADDR:PORT
                        (default 127.0.0.1:5025; "5026", "0.0.0.0:5025",
                        "[::1]:5025"); prints one line when it listens, keeps
                        serving across an unplug (queries then answer 9.91E37)
                        and ends on Ctrl+C or SIGTERM; --http also serves a web
                        page of the supply and its metrics for Prometheus
                        (/metrics) at ADDR:PORT (default address 127.0.0.1) and
                        prints a second line with the page's address;
                        --http-watch-only refuses every set from the page

Stop conditions of log (any of them; the first met ends the log):
  --stop-current-below AMPS[/SECONDS]
                        every current reading below AMPS for SECONDS (default 0:
                        the first), as at the end of a charge
  --stop-voltage-above VOLTS
  --stop-voltage-below VOLTS
                        one voltage reading above or below VOLTS
  --stop-charge AH      the charge reached AH ampere-hours
  --stop-energy WH      the energy reached WH watt-hours
  --output-off-at-stop  switch the output off (and check it in the status) when a
                        condition or the duration ends the log, not on Ctrl+C
  Volts and amperes are numbers from 0 to the unit's rating, the others any number
  above 0. A reading the supply did not give meets no condition and breaks no
  time below.

Options:
  --port NAME           "korad" (the default), "COM2" to "COM16", the path of a
                        serial device such as /dev/ttyACM0, or its name in
                        /dev/serial/by-id/
  --remote HOST:PORT    run the command through a Voltiqon instrument server over
                        TCP: HOST an IPv4 address or a name, or [IPv6]:PORT; not
                        together with --port
  --rating VOLTS,AMPS   what a unit the family table does not know is rated for
                        (above 0, at most 60,5), for the unit this call finds on
                        the port it opens; without it such a unit is held to
                        30 V, 3 A unless the settings state its rating (key
                        UnitRating_ and its identity); through a program that
                        holds the port, that program's settings hold
  --help                print this help
  --version             print the version

Exit status: 0 done (log: its duration, a stop condition or Ctrl+C ended it;
serve: Ctrl+C or SIGTERM); 1 the supply refused or did not confirm a set, or the
output off at a stop, or the program that holds the port refused a set while it
plays or records; 2 a usage error, a value out of range or a file that is not a
sequence (nothing sent, also a set the program that holds the port refused as
out of range); 3 the port cannot be opened and no Voltiqon holding it answers
(serve: or its TCP or web port is taken), or the server of --remote cannot be reached;
4 the supply did not answer; 5 a file or the output cannot be written.
)";

} // namespace cli
