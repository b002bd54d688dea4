#!/usr/bin/python3
"""PyVISA, as scripts in a lab use it, against voltiqon-cli serve on the
emulated supply: it identifies the instrument, sets a voltage and a current
limit, reads them back, switches the output on, measures, and reads an error
back with SYST:ERR?."""
import re
import signal
import subprocess
import sys

import pyvisa

tool = sys.argv[1]
serve = subprocess.Popen([tool, "serve", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True)
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


try:
    line = serve.stdout.readline().strip()
    listening = re.match(r"^Serving on 127\.0\.0\.1:(\d+) and /\S+$", line)
    if not listening:
        sys.exit(f"serve did not say where it listens: {line!r}")
    manager = pyvisa.ResourceManager("@py")
    supply = manager.open_resource(f"TCPIP::127.0.0.1::{listening.group(1)}::SOCKET")
    supply.read_termination = "\n"
    supply.write_termination = "\n"
    supply.timeout = 5000

    identity = supply.query("*IDN?").split(",")
    check("maker in the identity", identity[0], "Voltiqon")
    check("fields of the identity", len(identity), 4)
    supply.write("CURR 0.8")
    supply.write("VOLT 5")
    check("voltage read back", supply.query("VOLT?"), "5.00")
    check("current read back", supply.query("CURR?"), "0.800")
    supply.write("OUTP ON")
    check("output", supply.query("OUTP?"), "1")
    # The emulator's 10 ohm load draws 0.5 A at 5 V.
    check("measured voltage", float(supply.query("MEAS:VOLT?")), 5.0)
    check("measured current", float(supply.query("MEAS:CURR?")), 0.5)
    check("measured power", float(supply.query("MEAS:POW?")), 2.5)
    check("no error so far", supply.query("SYST:ERR?"), '0,"No error"')
    supply.write("VOLT 99")
    check("a voltage above the rating", supply.query("SYST:ERR?"), '-222,"Data out of range"')
    check("the voltage kept", supply.query("VOLT?"), "5.00")
    supply.write("OUTP OFF")
    supply.close()
    manager.close()
finally:
    serve.send_signal(signal.SIGTERM)
    status = serve.wait(timeout=10)
    check("serve's exit status", status, 0)

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
