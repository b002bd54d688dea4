#!/usr/bin/env python3
"""A client written apart from the program, with nothing but Python's standard
library: it opens the supply's port at 9600 8N1, scans it, sets a voltage and
a current limit, switches the output and reads everything back."""
import os
import select
import sys
import termios
import time
import tty

port = sys.argv[1]
fd = os.open(port, os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
attributes = termios.tcgetattr(fd)
attributes[4] = attributes[5] = termios.B9600
termios.tcsetattr(fd, termios.TCSANOW, attributes)


def send(command, settle=0.06):
    os.write(fd, command.encode("ascii"))
    time.sleep(settle)


def ask(command, size, timeout=1.0):
    os.write(fd, command.encode("ascii"))
    answer = b""
    deadline = time.monotonic() + timeout
    while len(answer) < size and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.05)[0]:
            answer += os.read(fd, 64)
    time.sleep(0.03)
    while select.select([fd], [], [], 0)[0]:
        answer += os.read(fd, 64)
    return answer


failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, wanted {wanted!r}")


identity = ask("*IDN?", 17)
if len(identity) <= 16 or not identity.isascii():
    failures.append(f"identity {identity!r} is not a text of more than sixteen characters")

send("VSET1:05.00")
expect("VSET1? after VSET1:05.00", ask("VSET1?", 5), b"05.00")
send("ISET1:1.000")
expect("ISET1? after ISET1:1.000", ask("ISET1?", 5), b"1.000")
send("OUT1")
status = ask("STATUS?", 1)
expect("status length", len(status), 1)
if status and not status[0] & 0x40:
    failures.append(f"status {status[0]:#04x} does not report the output on")
voltage = ask("VOUT1?", 5)
expect("VOUT1? with the output on", voltage, b"05.00")
send("OUT0")
expect("VOUT1? with the output off", ask("VOUT1?", 5), b"00.00")
expect("IOUT1? with the output off", ask("IOUT1?", 5), b"0.000")

os.close(fd)
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"scanned {identity.decode()}; set 5.00 V / 1.000 A and read them back")
