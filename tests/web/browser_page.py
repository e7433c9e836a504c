#!/usr/bin/env python3
"""The sign's web page in a real browser (Chromium, headless, through Selenium) against
orvanta-rss --headless --web 0 on the simulated board: the canvas shows the dots the board shows,
the headline is on the page, a headline made of markup stays text, and a push from the form
reaches the board's wire as the dots orvanta-render draws. Keeps a screenshot of the page.

Usage: browser_page.py BUILD_DIR. Exits 77 (skipped) with a reason when Chromium, its driver or
Selenium is missing."""
import base64
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    skip("python3-selenium is not installed")

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM:
    skip("chromium is not installed")
if not DRIVER:
    skip("chromium-driver is not installed")

BUILD = os.path.abspath(sys.argv[1])
RSS = os.path.join(BUILD, "app", "orvanta-rss")
SIM = os.path.join(BUILD, "tools", "orvanta-board-sim", "orvanta-board-sim")
RENDER = os.path.join(BUILD, "tools", "orvanta-render", "orvanta-render")
XSS = "<img src=x onerror=alert(1)>"
PUSHED = "Web push 42"


def wait_for(condition, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def feed_document(base):
    items = []
    for n, title in enumerate(["Harbour opens", XSS], start=1):
        stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(time.time() - 60 * n))
        escaped = title.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        items.append(f"<item><title>{escaped}</title><link>{base}/{n}</link>"
                     f"<description>About it</description><pubDate>{stamp}</pubDate></item>")
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Site A</title>"
            f"<link>{base}/</link>{''.join(items)}</channel></rss>").encode()


class Feeds(http.server.BaseHTTPRequestHandler):
    body = b""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(self.body)))
        self.end_headers()
        self.wfile.write(self.body)

    def log_message(self, *args):
        pass


def last_frame(record_path):
    """The rows of the last whole frame in the board's record file, as column words."""
    with open(record_path, "rb") as f:
        f.seek(0, os.SEEK_END)
        size = f.tell()
        f.seek(max(0, size - 200_000))
        lines = f.read().decode("utf-8", "replace").split("\n")
    for i in range(len(lines) - 1, -1, -1):
        if re.match(r"^[0-9.]+ frame \d+$", lines[i]) and i + 16 < len(lines):
            rows = lines[i + 1:i + 17]
            if all(re.match(r"^[#.]+$", row) for row in rows):
                return [sum(0x8000 >> y for y in range(16) if rows[y][x] == "#") for x in range(len(rows[0]))]
    return None


def wire_words(record_path):
    with open(record_path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    return "".join(m.replace(" ", "") for m in re.findall(r"< sc_data ([0-9a-f ]+)", text))


def rendered_words(text):
    out = subprocess.run([RENDER, text], capture_output=True, text=True, check=True).stdout
    rows = [row for row in out.split("\n") if re.match(r"^[o.]+$", row)]
    return "".join("%04x" % sum(0x8000 >> y for y in range(len(rows)) if rows[y][x] == "o")
                   for x in range(len(rows[0])))


CANVAS_COLUMNS = """
const canvas = document.getElementById('board');
const g = canvas.getContext('2d');
const cell = 4, width = canvas.width / cell;
const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
const columns = [];
for (let x = 0; x < width; ++x) {
  let word = 0;
  for (let y = 0; y < 16; ++y) {
    const i = ((y * cell + 1) * canvas.width + x * cell + 1) * 4;
    if (data[i] > 128) word |= 0x8000 >> y;
  }
  columns.push(word);
}
return columns;
"""


def main():
    work = tempfile.mkdtemp(prefix="orvanta-browser-")
    artefacts = os.path.join(BUILD, "test-artifacts")
    os.makedirs(artefacts, exist_ok=True)
    processes = []
    driver = None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Feeds)
    base = f"http://127.0.0.1:{server.server_address[1]}"
    Feeds.body = feed_document(base)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        link = os.path.join(work, "tty.sim")
        record = os.path.join(work, "board.rec")
        processes.append(subprocess.Popen([SIM, "--link", link, "--unpaced", "--record", record],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: os.path.exists(link), 20, "the simulated board")

        config = os.path.join(work, ".config", "OrvantaRSS")
        os.makedirs(config)
        with open(os.path.join(config, "defaults.json"), "w") as f:
            json.dump({"RSSSiteAddresses": [{"RSSValidate": True, "RSSAddressString": base + "/a.xml",
                                             "RSSNameString": "Site A", "RSSFormat": 2}],
                       "ShowCalendarDate": True, "LogSystem": True, "LogRSSDisp": True,
                       "LogFilePath": os.path.join(work, "Logbook.txt")}, f)
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
                   ORVANTA_SERIAL_PORTS=link)
        env.pop("QT_QPA_PLATFORM", None)
        rss = subprocess.Popen([RSS, "--headless", "--web", "0"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        processes.append(rss)
        port = None
        end = time.monotonic() + 30
        while port is None and time.monotonic() < end:
            line = rss.stderr.readline()
            if not line:
                break
            match = re.search(r"web page on http://127\.0\.0\.1:(\d+)/", line)
            if match:
                port = int(match.group(1))
        if port is None:
            raise AssertionError("orvanta-rss did not say where the web page is")
        threading.Thread(target=lambda: [None for _ in rss.stderr], daemon=True).start()

        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1200,1600",
                     f"--user-data-dir={os.path.join(work, 'chromium')}"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        driver.set_page_load_timeout(60)
        driver.get(f"http://127.0.0.1:{port}/")

        # The headline is on the page, and the one made of markup shows as its characters.
        wait_for(lambda: "Harbour opens" in driver.find_element(By.ID, "messages").text, 60, "the headlines")
        wait_for(lambda: XSS in driver.find_element(By.ID, "messages").text, 30, "the markup headline as text")
        assert not driver.find_elements(By.CSS_SELECTOR, "#messages img"), "the headline became an element"
        try:
            driver.switch_to.alert
            raise AssertionError("the markup headline ran a script")
        except NoAlertPresentException:
            pass

        # The canvas shows what the board shows: compared while the date stands still.
        def canvas_matches_board():
            before = driver.execute_script(CANVAS_COLUMNS)
            board = last_frame(record)
            after = driver.execute_script(CANVAS_COLUMNS)
            return board and any(board) and before == after == board
        wait_for(canvas_matches_board, 90, "the canvas to show the board's still picture")
        wait_for(lambda: "Harbour opens" in driver.find_element(By.ID, "headline").text or
                 XSS in driver.find_element(By.ID, "headline").text, 60, "the headline now showing")

        # A push from the form reaches the wire.
        expected = rendered_words(PUSHED)
        before = len(wire_words(record))
        driver.find_element(By.ID, "push-text").send_keys(PUSHED)
        driver.find_element(By.ID, "push-send").click()
        wait_for(lambda: expected in wire_words(record)[before:], 90, "the pushed text on the wire")
        wait_for(lambda: "Web push 42" in driver.find_element(By.ID, "pushes").text, 30, "the push's state")
        driver.save_screenshot(os.path.join(artefacts, "web-page.png"))
        print(f"screenshot: {os.path.join(artefacts, 'web-page.png')}")
        return 0
    finally:
        if driver:
            driver.quit()
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
