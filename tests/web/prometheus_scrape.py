#!/usr/bin/python3
"""Prometheus itself scrapes voltiqon-cli serve's /metrics on the emulated
supply: an instance of this test's own (its own port, configuration and
storage folder, a scrape every second; never the system's service), whose
HTTP API must then return the voltage the supply measures.

usage: prometheus_scrape.py VOLTIQON_CLI"""
import json
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

tool = sys.argv[1]
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


serve = subprocess.Popen([tool, "serve", "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"],
                         stdout=subprocess.PIPE, text=True)
prometheus = None
folder = tempfile.TemporaryDirectory(prefix="voltiqon-prometheus.")
try:
    scpi = re.match(r"^Serving on 127\.0\.0\.1:(\d+)", serve.stdout.readline().strip())
    web = re.match(r"^Web page on http://127\.0\.0\.1:(\d+)/$", serve.stdout.readline().strip())
    if not scpi or not web:
        sys.exit("serve did not say where it listens")
    client = socket.create_connection(("127.0.0.1", int(scpi.group(1))))
    lines = client.makefile("r")
    client.sendall(b"CURR 1;VOLT 7.5;OUTP ON\n")

    def query(text):
        client.sendall((text + "\n").encode())
        return lines.readline().strip()

    check("the voltage set", query("VOLT?"), "7.50")

    config = f"{folder.name}/prometheus.yml"
    with open(config, "w") as out:
        out.write(f"""global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: voltiqon
    static_configs:
      - targets: ["127.0.0.1:{web.group(1)}"]
        labels:
          bench: "test"
""")
    api_port = free_port()
    prometheus = subprocess.Popen(
        ["/usr/bin/prometheus", f"--config.file={config}", f"--storage.tsdb.path={folder.name}/data",
         f"--web.listen-address=127.0.0.1:{api_port}", "--log.level=warn"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def ask(expression):
        url = f"http://127.0.0.1:{api_port}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
        try:
            with urllib.request.urlopen(url, timeout=2) as reply:
                result = json.load(reply)["data"]["result"]
                return result[0]["value"][1] if result else None
        except OSError:
            return None

    measured = None
    deadline = time.monotonic() + 30
    while measured is None and time.monotonic() < deadline:
        time.sleep(0.5)
        measured = ask('voltiqon_measured_volts{job="voltiqon",bench="test"}')
    if measured is None:
        failures.append("Prometheus returned no voltage")
    else:
        check("the voltage Prometheus holds, as the supply measures it", float(measured),
              float(query("MEAS:VOLT?")))
    check("the set voltage in Prometheus", ask("voltiqon_set_volts"), "7.5")
    check("the output in Prometheus", ask("voltiqon_output_on"), "1")
    check("the unit in Prometheus", ask('voltiqon_unit_info{model="KA3005P",port="korad"}'), "1")
    check("a scrape is no viewer", ask("voltiqon_viewers"), "0")
    check("the target is up", ask('up{job="voltiqon"}'), "1")
    client.sendall(b"OUTP OFF\n")
    query("*OPC?")
    client.close()
finally:
    if prometheus:
        prometheus.terminate()
        prometheus.wait(timeout=20)
    serve.send_signal(signal.SIGTERM)
    check("serve's exit status", serve.wait(timeout=10), 0)
    folder.cleanup()

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
