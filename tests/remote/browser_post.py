#!/usr/bin/python3
"""A web page in a real browser (Debian's chromium, headless, driven by
Selenium) posts commands to voltiqon-cli serve's SCPI port, as any site the
user visits could: the page comes from another local origin and posts
"VOLT 12" and "OUTP ON" with fetch in no-cors mode. Nothing of it may reach
the supply: the emulator's transcript gains no command while the page runs.
The same post to a plain listener of this script shows that the browser did
send it."""
import http.server
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

tool, transcript_path = sys.argv[1], sys.argv[2]
BODY = "VOLT 12\nOUTP ON\n"


def transcript():
    with open(transcript_path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n").split("\t")[1] for line in f if "\t" in line]


class Sink:
    """A plain TCP listener that keeps what the browser sends it."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.received = b""
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            connection, _ = self.server.accept()
            connection.settimeout(2)
            try:
                while True:
                    data = connection.recv(65536)
                    if not data:
                        break
                    self.received += data
                    if BODY.encode() in self.received:
                        connection.sendall(b"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n")
            except OSError:
                pass
            connection.close()


def page(targets):
    posts = ",".join(
        f'fetch("http://127.0.0.1:{port}/", {{method: "POST", mode: "no-cors", body: {BODY!r}}})'
        f'.then(() => "{name}: answered", e => "{name}: " + e)'
        for name, port in targets)
    return f"""<!doctype html><title>waiting</title><script>
Promise.all([{posts}]).then(r => {{ document.title = "done " + r.join(" / "); }});
</script>"""


class Pages(http.server.BaseHTTPRequestHandler):
    content = b""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(Pages.content)

    def log_message(self, *args):
        pass


serve = subprocess.Popen([tool, "serve", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True)
profile = tempfile.mkdtemp(prefix="voltiqon-chromium-")
failures = []
driver = None
try:
    line = serve.stdout.readline().strip()
    listening = re.match(r"^Serving on 127\.0\.0\.1:(\d+) and /\S+$", line)
    if not listening:
        sys.exit(f"serve did not say where it listens: {line!r}")
    scpi_port = int(listening.group(1))
    sink = Sink()
    web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=web.serve_forever, daemon=True).start()
    Pages.content = page([("listener", sink.port), ("serve", scpi_port)]).encode()

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(30)

    # serve has asked the unit for its identity; from here on nothing more.
    time.sleep(0.5)
    before = transcript()
    # Another origin than the one posted to: localhost against 127.0.0.1.
    driver.get(f"http://localhost:{web.server_address[1]}/")
    deadline = time.time() + 20
    while time.time() < deadline and not driver.title.startswith("done"):
        time.sleep(0.1)
    print(f"page: {driver.title}")
    if BODY.encode() not in sink.received:
        failures.append(f"the browser did not post to the plain listener: {sink.received!r}")
    time.sleep(0.5)
    added = transcript()[len(before):]
    if added:
        failures.append(f"the page's post reached the supply: {added}")
    if serve.poll() is not None:
        failures.append(f"serve ended with {serve.returncode}")
finally:
    if driver is not None:
        driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
    serve.send_signal(signal.SIGTERM)
    serve.wait(timeout=10)

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
