#!/usr/bin/python3
"""The web page in a real browser (headless Chromium driven by Selenium)
against voltiqon-cli serve on the emulated supply: the page shows the
supply's readings, sets a voltage through its field (once on the wire, read
back), switches the output, shows a refused value; a page of another local
origin that posts to the page's address sets nothing; a request with a
foreign Host is refused. It takes the README's picture of the page.

usage: browser_page.py --serve VOLTIQON_CLI [--transcript FILE] [--picture FILE]
       browser_page.py --page URL --scpi PORT [--transcript FILE]
The second form watches a page another owner (the window) serves; without a
transcript, the caller checks the wire itself."""
import argparse
import http.client
import http.server
import re
import signal
import socket
import subprocess
import sys
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

arguments = argparse.ArgumentParser()
arguments.add_argument("--serve")
arguments.add_argument("--page")
arguments.add_argument("--scpi", type=int)
arguments.add_argument("--transcript")
arguments.add_argument("--picture")
arguments.add_argument("--model", default="KA3005P")
options_given = arguments.parse_args()
transcript_path = options_given.transcript
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def wire(command_start):
    """The commands the supply received that start so."""
    if not transcript_path:
        return []
    with open(transcript_path) as transcript:
        return [line.rstrip("\n").split("\t")[1] for line in transcript if line.split("\t")[1].startswith(command_start)]


serve = None
driver = None
try:
    if options_given.serve:
        serve = subprocess.Popen([options_given.serve, "serve", "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"],
                                 stdout=subprocess.PIPE, text=True)
        scpi_line = serve.stdout.readline().strip()
        web_line = serve.stdout.readline().strip()
        scpi = re.match(r"^Serving on 127\.0\.0\.1:(\d+)", scpi_line)
        web = re.match(r"^Web page on (http://127\.0\.0\.1:(\d+)/)$", web_line)
        if not scpi or not web:
            sys.exit(f"serve did not say where it listens: {scpi_line!r} {web_line!r}")
        page_url, web_port, scpi_port = web.group(1), int(web.group(2)), int(scpi.group(1))
    else:
        page_url, scpi_port = options_given.page, options_given.scpi
        web_port = int(re.match(r"^http://127\.0\.0\.1:(\d+)/$", page_url).group(1))
    client = socket.create_connection(("127.0.0.1", scpi_port))
    client_lines = client.makefile("r")

    def query(text):
        client.sendall((text + "\n").encode())
        return client_lines.readline().strip()

    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=900,1000", "--no-first-run", "--disable-extensions"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.get(page_url)
    wait = WebDriverWait(driver, 10)

    def text_of(element_id):
        return driver.find_element(By.ID, element_id).text

    def wait_text(element_id, expected):
        try:
            wait.until(lambda d: d.find_element(By.ID, element_id).text == expected)
        except Exception:
            failures.append(f"{element_id}: shows {text_of(element_id)!r}, expected {expected!r}")

    def set_field(field_id, value):
        field = driver.find_element(By.ID, field_id)
        field.clear()
        field.send_keys(value)
        driver.find_element(By.ID, field_id.replace("Field", "Set")).click()

    wait.until(lambda d: d.find_element(By.ID, "lampText").text == "The supply answers")
    check("the unit's model", text_of("unit"), options_given.model)
    check("the unit's port", text_of("port"), "on korad")

    # Sets through the page's fields: each on the wire once, read back.
    vset_before = len(wire("VSET1:"))
    set_field("currentField", "1")
    wait_text("setAmps", "1.000")
    set_field("voltageField", "5")
    wait_text("setVolts", "5.00")
    wait_text("message", "Set.")
    if transcript_path:
        check("the voltage's sets on the wire", wire("VSET1:")[vset_before:], ["VSET1:05.00"])
    check("the voltage read back by SCPI", query("VOLT?"), "5.00")

    # The output switch shows the supply's state from its status.
    check("the output before", text_of("output"), "Output OFF")
    driver.find_element(By.ID, "output").click()
    wait_text("output", "Output ON")
    check("the output by SCPI", query("OUTP?"), "1")
    # The emulator's 10 ohm load: 5 V, 0.5 A. The page shows what the
    # supply answers.
    wait_text("measuredVolts", "5.00")
    wait_text("measuredAmps", "0.500")
    check("the voltage the page shows, as the supply measures it", text_of("measuredVolts"),
          "%.2f" % float(query("MEAS:VOLT?")))
    check("the figure's age", text_of("measuredVoltsAge"), "now")

    # A value above what may be set now: refused, nothing on the wire.
    vset_before = len(wire("VSET1:"))
    set_field("voltageField", "40")
    wait_text("message", "40 V may not be set now: 0 to 30 V.")
    check("a refused value on the wire", wire("VSET1:")[vset_before:], [])
    check("the voltage kept", query("VOLT?"), "5.00")
    time.sleep(0.5)
    if options_given.picture:
        driver.save_screenshot(options_given.picture)

    # Another local origin posting to the page's address: a form (no
    # preflight), a fetch with a guessed token, a fetch without one.
    evil_page = f"""<!DOCTYPE html><html><body>
<form id="f" method="POST" action="{page_url}set" enctype="text/plain">
<input name="voltage" value="7"></form>
<script>
fetch("{page_url}set", {{method: "POST", headers: {{"X-Voltiqon-Token": "0123456789abcdef0123456789abcdef"}},
      body: "voltage=7"}}).catch(() => {{}});
fetch("{page_url}set", {{method: "POST", mode: "no-cors", body: "voltage=7"}}).catch(() => {{}});
setTimeout(() => document.getElementById("f").submit(), 300);
</script></body></html>""".encode()

    class EvilSite(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(evil_page)

        def log_message(self, *args):
            pass

    # Threads: a browser may open a connection it sends nothing on.
    evil = http.server.ThreadingHTTPServer(("127.0.0.1", 0), EvilSite)
    evil.daemon_threads = True
    threading.Thread(target=evil.serve_forever, daemon=True).start()
    vset_before = len(wire("VSET1:"))
    driver.get(f"http://127.0.0.1:{evil.server_address[1]}/")
    time.sleep(2)
    check("sets from another origin on the wire", wire("VSET1:")[vset_before:], [])
    check("the voltage after another origin's posts", query("VOLT?"), "5.00")
    evil.shutdown()

    # A name that is not the server's (DNS rebinding): refused.
    for path in ("/", "/metrics", "/events"):
        connection = http.client.HTTPConnection("127.0.0.1", web_port, timeout=5)
        connection.request("GET", path, headers={"Host": f"attacker.example:{web_port}"})
        check(f"a foreign Host for {path}", connection.getresponse().status, 403)
        connection.close()

    client.sendall(b"OUTP OFF\n")
    query("*OPC?")
    client.close()
finally:
    if driver:
        driver.quit()
    if serve:
        serve.send_signal(signal.SIGTERM)
        check("serve's exit status", serve.wait(timeout=10), 0)

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
