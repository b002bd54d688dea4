#!/usr/bin/python3
"""A lab's generic power-supply driver, written as such drivers are written
for any SCPI supply, run with PyVISA against the owner of the emulated
supply: voltiqon-cli serve (given the tool's path), or a window that already
serves TCP (given --port PORT).

It identifies the instrument, resets it and clears its status, enables the
standard events and the service request on them, sets a voltage and a
current limit through the channel suffix, waits with *OPC?, reads the values
back, polls the status byte and STAT:QUES:COND? while the unit goes into
constant current, and reads the error queue until it is empty."""
import re
import signal
import subprocess
import sys
import time

import pyvisa

# IEEE 488.2 and SCPI bits, as a generic driver names them.
STB_EAV = 1 << 2
STB_QUES = 1 << 3
STB_ESB = 1 << 5
STB_MSS = 1 << 6
STB_OPER = 1 << 7
ESR_EXE = 1 << 4
QUES_VOLT = 1 << 0
QUES_NO_ANSWER = 1 << 9
OPER_CV = 1 << 8
OPER_CC = 1 << 10
OPER_OUTPUT = 1 << 11


class PowerSupply:
    def __init__(self, resource):
        self.inst = resource
        self.inst.read_termination = "\n"
        self.inst.write_termination = "\n"
        self.inst.timeout = 5000

    def identify(self):
        maker, model, serial, firmware = self.inst.query("*IDN?").strip().split(",")
        return maker, model, serial, firmware

    def reset(self):
        self.inst.write("*RST")
        self.inst.write("*CLS")
        self.inst.write("*ESE 60")
        self.inst.write("*SRE 32")
        self.wait()

    def wait(self):
        return int(self.inst.query("*OPC?")) == 1

    def set_voltage(self, volts):
        self.inst.write(f"SOUR1:VOLT {volts:.3f}")

    def set_current(self, amps):
        self.inst.write(f"SOUR1:CURR {amps:.3f}")

    def output(self, on):
        self.inst.write("OUTP1 " + ("ON" if on else "OFF"))

    def voltage_setpoint(self):
        return float(self.inst.query("SOUR1:VOLT?"))

    def current_setpoint(self):
        return float(self.inst.query("SOUR1:CURR?"))

    def voltage_max(self):
        return float(self.inst.query("SOUR1:VOLT? MAX"))

    def current_max(self):
        return float(self.inst.query("SOUR1:CURR? MAX"))

    def output_on(self):
        return int(self.inst.query("OUTP1?")) == 1

    def measure_voltage(self):
        return float(self.inst.query("MEAS:VOLT? DEF"))

    def measure_current(self):
        return float(self.inst.query("MEAS:CURR?"))

    def status_byte(self):
        return int(self.inst.query("*STB?"))

    def event_status(self):
        return int(self.inst.query("*ESR?"))

    def questionable(self):
        return int(self.inst.query("STAT:QUES:COND?"))

    def operation(self):
        return int(self.inst.query("STAT:OPER:COND?"))

    def errors(self):
        found = []
        while True:
            code, text = self.inst.query("SYST:ERR?").split(",", 1)
            if int(code) == 0:
                return found
            found.append(int(code))


failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def poll(what, condition, seconds=5.0):
    """Asks until the condition holds, as a driver polls a socket
    instrument that has no service request line."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    failures.append(f"{what}: not within {seconds} s")
    return False


def drive(port):
    manager = pyvisa.ResourceManager("@py")
    psu = PowerSupply(manager.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET"))
    try:
        maker, model, _, _ = psu.identify()
        check("maker", maker, "Voltiqon")
        check("a model named", bool(model), True)
        psu.reset()
        check("*ESE?", int(psu.inst.query("*ESE?")), 60)
        check("*SRE?", int(psu.inst.query("*SRE?")), 32)
        check("event status after *CLS", psu.event_status(), 0)
        check("output after *RST", psu.output_on(), False)
        check("status byte after *RST", psu.status_byte(), 0)

        # The emulator's 10 ohm load draws 0.5 A at 5 V: constant voltage.
        psu.inst.write("STAT:QUES:ENAB 1;:STAT:OPER:ENAB 1024")
        psu.set_voltage(5.0)
        psu.set_current(1.0)
        psu.output(True)
        check("*OPC?", psu.wait(), True)
        check("voltage read back", psu.voltage_setpoint(), 5.0)
        check("current read back", psu.current_setpoint(), 1.0)
        check("output read back", psu.output_on(), True)
        check("5 V within the limit now", 5.0 <= psu.voltage_max(), True)
        check("1 A within the limit now", 1.0 <= psu.current_max(), True)
        check("measured voltage", psu.measure_voltage(), 5.0)
        check("measured current", psu.measure_current(), 0.5)
        check("questionable in CV", psu.questionable(), 0)
        check("operation in CV", psu.operation() & (OPER_CV | OPER_CC | OPER_OUTPUT), OPER_CV | OPER_OUTPUT)
        check("status byte in CV", psu.status_byte() & (STB_QUES | STB_OPER), 0)

        # A limit below what the load draws: the unit goes into CC.
        psu.set_current(0.2)
        if poll("STAT:QUES:COND? shows CC", lambda: psu.questionable() & QUES_VOLT):
            check("no answer bit", psu.questionable() & QUES_NO_ANSWER, 0)
            check("operation in CC", psu.operation() & (OPER_CV | OPER_CC | OPER_OUTPUT), OPER_CC | OPER_OUTPUT)
            poll("*STB? summarises QUES and OPER", lambda: psu.status_byte() & (STB_QUES | STB_OPER) == STB_QUES | STB_OPER)
            check("measured current in CC", psu.measure_current(), 0.2)
        check("questionable event", int(psu.inst.query("STAT:QUES?")), QUES_VOLT)
        check("status byte once the events are read", psu.status_byte() & STB_QUES, 0)

        # A value above any rating: an execution error, which *ESE 60 and
        # *SRE 32 turn into a service request a SOCKET client polls for.
        psu.set_voltage(99.0)
        check("*OPC? after the error", psu.wait(), True)
        stb = psu.status_byte()
        check("status byte after an error", stb & (STB_EAV | STB_ESB | STB_MSS), STB_EAV | STB_ESB | STB_MSS)
        check("event status", psu.event_status(), ESR_EXE)
        check("status byte after *ESR?", psu.status_byte() & (STB_ESB | STB_MSS), 0)
        check("voltage kept", psu.voltage_setpoint(), 5.0)
        check("error queue", psu.errors(), [-222])
        check("status byte with the queue empty", psu.status_byte() & STB_EAV, 0)

        psu.set_current(1.0)
        poll("back in CV", lambda: psu.questionable() == 0)
        psu.output(False)
        psu.inst.write("*CLS")
        check("no error at the end", psu.errors(), [])
    finally:
        psu.inst.close()
        manager.close()


if len(sys.argv) == 3 and sys.argv[1] == "--port":
    drive(int(sys.argv[2]))
else:
    serve = subprocess.Popen([sys.argv[1], "serve", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True)
    try:
        line = serve.stdout.readline().strip()
        listening = re.match(r"^Serving on 127\.0\.0\.1:(\d+)( and /\S+)?$", line)
        if not listening:
            sys.exit(f"serve did not say where it listens: {line!r}")
        drive(int(listening.group(1)))
    finally:
        serve.send_signal(signal.SIGTERM)
        check("serve's exit status", serve.wait(timeout=10), 0)

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
