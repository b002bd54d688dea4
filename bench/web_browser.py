#!/usr/bin/python3
"""The page in headless Chromium against a running owner: how long its first
load takes (the request to the first figures shown) and how long a reading
takes from the supply's reply to the browser showing it, on one machine's
clock. Prints one JSON object.

usage: web_browser.py PAGE_URL SECONDS"""
import json
import statistics
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

url, seconds = sys.argv[1], float(sys.argv[2])
options = webdriver.ChromeOptions()
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run"):
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    # A load with the browser warm (its own start-up once behind it): the
    # page, its script, its style and the chart library, none from a cache,
    # to the first figures on the screen.
    driver.get(url)
    driver.get("about:blank")
    started = time.monotonic()
    driver.get(url)
    WebDriverWait(driver, 10, poll_frequency=0.005).until(
        lambda d: d.execute_script("return window.voltiqonShown && window.voltiqonShown.count > 0"))
    first_load_ms = (time.monotonic() - started) * 1000
    time.sleep(seconds)
    latencies = driver.execute_script("return window.voltiqonShown.latenciesMs")
    received = sorted(driver.execute_script("return window.voltiqonShown.receivedMs")[1:])
    # The first figures came with the stream's start, not from a fresh reply.
    latencies = sorted(latencies[1:])
    print(json.dumps({
        "firstLoadMs": first_load_ms,
        "shownMedianMs": statistics.median(latencies),
        "shownP95Ms": latencies[int(len(latencies) * 0.95)],
        "shown": len(latencies),
        "receivedMedianMs": statistics.median(received),
        "receivedP95Ms": received[int(len(received) * 0.95)],
    }))
finally:
    driver.quit()
