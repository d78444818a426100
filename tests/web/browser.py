"""The page's folder served from 127.0.0.1 and a headless Chromium to drive it.

Debian's chromium and chromedriver, driven by Debian's python3-selenium (run
with /usr/bin/python3). Chromium starts with a fresh profile, talks to nothing
but the local server, and without its sandbox only when running as root,
where it refuses to start with it.
"""
import contextlib
import functools
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common import utils as selenium_utils

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


@contextlib.contextmanager
def serve(folder):
    """Serves `folder` on a free port of 127.0.0.1; yields the base URL."""
    handler = functools.partial(_QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()
        thread.join()


class _LoopbackService(Service):
    """ChromeDriver reached at 127.0.0.1: selenium's own default, "localhost",
    is not a name on a machine without /etc/hosts."""

    @property
    def service_url(self):
        return "http://127.0.0.1:%d" % self.port

    def is_connectable(self):
        return selenium_utils.is_connectable(self.port, "127.0.0.1")


def _devtools_port(profile, browser, timeout_s=30):
    """The port Chromium chose for its DevTools, from the file it writes."""
    path = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if browser.poll() is not None:
            raise RuntimeError("chromium ended with code %d at its start" % browser.returncode)
        try:
            with open(path) as f:
                first = f.readline().strip()
            if first:
                return int(first)
        except (FileNotFoundError, ValueError):
            pass
        time.sleep(0.05)
    raise RuntimeError("chromium wrote no DevToolsActivePort in %d s" % timeout_s)


@contextlib.contextmanager
def chromium(downloads=None, width=1024, height=820):
    """A headless Chromium; files it downloads go to `downloads`.

    Chromium is started here with its DevTools on 127.0.0.1 and ChromeDriver
    attaches to that address, so neither looks up "localhost"."""
    profile = tempfile.mkdtemp(prefix="morlevan-chromium-")
    args = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-default-apps", "--disable-extensions",
            "--disable-dev-shm-usage", "--remote-debugging-address=127.0.0.1",
            "--remote-debugging-port=0", "--user-data-dir=" + profile,
            "--window-size=%d,%d" % (width, height)]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    args.append("about:blank")
    browser = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    driver = None
    try:
        options = webdriver.ChromeOptions()
        options.add_experimental_option("debuggerAddress",
                                        "127.0.0.1:%d" % _devtools_port(profile, browser))
        driver = webdriver.Chrome(service=_LoopbackService(executable_path=CHROMEDRIVER),
                                  options=options)
        if downloads is not None:
            driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                   {"behavior": "allow", "downloadPath": str(downloads)})
        yield driver
    finally:
        if driver is not None:
            driver.quit()
        browser.terminate()
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        shutil.rmtree(profile, ignore_errors=True)


def frames_finished_in(driver, milliseconds):
    """Frames the page's machine finishes in `milliseconds` of the page's own clock, and the
    milliseconds that clock really counted."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1], wait = arguments[0];
        const f0 = Module._morlevan_frames_finished(), t0 = performance.now();
        setTimeout(() => done([Module._morlevan_frames_finished() - f0,
                               performance.now() - t0]), wait);""", milliseconds)
