"""The page's folder served from 127.0.0.1 and a headless Chromium to drive it.

Debian's chromium and chromedriver, driven by Debian's python3-selenium (run
with /usr/bin/python3). Chromium starts with a fresh profile, talks to nothing
but the local server, and without its sandbox only when running as root,
where it refuses to start with it.
"""
import base64
import contextlib
import functools
import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

import websocket
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common import utils as selenium_utils
from selenium.webdriver.remote.webelement import WebElement

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


class _RevalidatedHandler(_QuietHandler):
    """Each answer to be asked for again before it is used, so that a file taken away
    after the page loaded is missed at once."""

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def _held_back(base, held):
    """`base` answering each file named in `held` only after its seconds there, as a slow
    network would."""

    class Held(base):
        def do_GET(self):
            time.sleep(held.get(self.path.lstrip("/").split("?")[0], 0))
            super().do_GET()

    return Held


@contextlib.contextmanager
def serve(folder, revalidated=False, held=None):
    """Serves `folder` on a free port of 127.0.0.1; yields the base URL. With `revalidated`
    the browser asks again for each file it uses, as for a folder that changes; `held`
    names files answered only after that many seconds."""
    handler = _RevalidatedHandler if revalidated else _QuietHandler
    if held:
        handler = _held_back(handler, held)
    handler = functools.partial(handler, directory=str(folder))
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


def _end(driver, browser, profile):
    """The driver's session ended, the browser stopped (killed if it does not end in 10 s)
    and its profile removed."""
    if driver is not None:
        driver.quit()
    browser.terminate()
    try:
        browser.wait(timeout=10)
    except subprocess.TimeoutExpired:
        browser.kill()
        browser.wait()
    shutil.rmtree(profile, ignore_errors=True)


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
        _end(driver, browser, profile)


def frames_finished_in(driver, milliseconds):
    """Frames the page's machine finishes in `milliseconds` of the page's own clock, and the
    milliseconds that clock really counted."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1], wait = arguments[0];
        const f0 = Module._morlevan_frames_finished(), t0 = performance.now();
        setTimeout(() => done([Module._morlevan_frames_finished() - f0,
                               performance.now() - t0]), wait);""", milliseconds)


# --- Firefox, through WebDriver BiDi ----------------------------------------------------

FIREFOX = "/usr/bin/firefox-esr"

# Firefox's preferences for the page's test: downloads saved at once into the given folder,
# nothing fetched from outside, and with `touch`, a touch screen as the primary pointer
# (the media query "pointer: coarse", touch events and one touch point), since BiDi
# cannot switch touch on in a running Firefox.
_FIREFOX_PREFS = {
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.start_downloads_in_tmp_dir": False,
    "browser.download.alwaysOpenPanel": False,
    "browser.download.panel.shown": True,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "app.update.disabledForTesting": True,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "extensions.update.enabled": False,
    "full-screen-api.allow-trusted-requests-only": False,
    "full-screen-api.warning.timeout": 0,
    "dom.disable_open_during_load": False,
    "media.autoplay.default": 0,
}
_TOUCH_PREFS = {
    "ui.primaryPointerCapabilities": 1,  # coarse, no hover
    "ui.allPointerCapabilities": 1,
    "dom.w3c_touch_events.enabled": 1,
    "dom.maxtouchpoints.testing.value": 1,
}


class BiDiError(RuntimeError):
    pass


class BiDiElement(WebElement):
    """A node of the page, as BiDi shares it: the few things the test asks of an element.
    A WebElement, so that selenium's ActionChains take it as an origin."""

    def __init__(self, driver, shared_id):
        super().__init__(driver, shared_id)
        self.driver = driver
        self.shared_id = shared_id

    def _call(self, body, *args):
        return self.driver.execute_script("const e = arguments[0];" + body, self, *args)

    @property
    def text(self):
        return self._call("return e.innerText.trim();")

    @property
    def rect(self):
        return self._call("""const r = e.getBoundingClientRect();
            return {x: r.x, y: r.y, width: r.width, height: r.height};""")

    def is_displayed(self):
        return self._call("""return e.getClientRects().length > 0 &&
            e.checkVisibility({visibilityProperty: true});""")

    def get_attribute(self, name):
        return self._call("""const n = arguments[1];
            return n in e && typeof e[n] !== "function" && typeof e[n] !== "object" ?
                String(e[n]) : e.getAttribute(n);""", name)

    def click(self):
        self._call("e.scrollIntoView({block: 'nearest'});")
        self.driver.perform_actions([{"type": "pointer", "id": "mouse",
                                      "parameters": {"pointerType": "mouse"}, "actions": [
            {"type": "pointerMove", "x": 0, "y": 0, "duration": 0, "origin": self._origin()},
            {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}])

    def _origin(self):
        return {"type": "element", "element": {"sharedId": self.shared_id}}

    def find_element(self, by, value):
        return self.driver._find(by, value, self, many=False)

    def find_elements(self, by, value):
        return self.driver._find(by, value, self, many=True)


class BiDiDriver:
    """A Firefox driven through WebDriver BiDi with the calls of selenium's WebDriver that
    the page's test makes: get, title, execute_script, execute_async_script, find_element(s),
    get_log, save_screenshot, set_window_rect, and the W3C actions that selenium's
    ActionChains send, as BiDi's input.performActions."""

    def __init__(self, socket):
        self._socket = socket
        self._next_id = 0
        self._log = []
        self.command("session.new", {"capabilities": {"alwaysMatch": {"unhandledPromptBehavior": {
            "default": "ignore"}}}})
        self.context = self.command("browsingContext.getTree", {"maxDepth": 0})["contexts"][0][
            "context"]
        self.command("session.subscribe", {"events": ["log.entryAdded"]})

    def command(self, method, params):
        self._next_id += 1
        wanted = self._next_id
        self._socket.send(json.dumps({"id": wanted, "method": method, "params": params}))
        while True:
            reply = json.loads(self._socket.recv())
            if reply.get("type") == "event":
                if reply.get("method") == "log.entryAdded":
                    self._log.append(reply["params"])
                continue
            if reply.get("id") != wanted:
                continue
            if reply.get("type") == "error":
                raise BiDiError("%s: %s: %s" % (method, reply.get("error"), reply.get("message")))
            return reply["result"]

    # --- values in and out of the page

    def _argument(self, value):
        if isinstance(value, BiDiElement):
            return {"sharedId": value.shared_id}
        if value is None:
            return {"type": "null"}
        if isinstance(value, bool):
            return {"type": "boolean", "value": value}
        if isinstance(value, (int, float)):
            return {"type": "number", "value": value}
        if isinstance(value, str):
            return {"type": "string", "value": value}
        if isinstance(value, (list, tuple)):
            return {"type": "array", "value": [self._argument(v) for v in value]}
        raise TypeError("no BiDi value for %r" % (value,))

    def _result(self, remote):
        kind = remote.get("type")
        if kind in ("undefined", "null"):
            return None
        if kind in ("string", "boolean"):
            return remote["value"]
        if kind == "number":
            value = remote["value"]
            if isinstance(value, str):  # NaN, Infinity, -0
                return float(value.replace("Infinity", "inf"))
            return value
        if kind in ("array", "nodelist", "htmlcollection", "set"):
            return [self._result(v) for v in remote.get("value", [])]
        if kind == "object":
            return {k if isinstance(k, str) else self._result(k): self._result(v)
                    for k, v in remote.get("value", [])}
        if kind == "node":
            return BiDiElement(self, remote["sharedId"])
        return remote.get("value")

    def _call(self, declaration, args, wait_promise):
        result = self.command("script.callFunction", {
            "functionDeclaration": declaration, "awaitPromise": wait_promise,
            "target": {"context": self.context}, "arguments": [self._argument(a) for a in args],
            "resultOwnership": "none", "serializationOptions": {"maxObjectDepth": 4}})
        if result["type"] == "exception":
            details = result["exceptionDetails"]
            raise BiDiError("the page's script failed: " + details.get("text", repr(details)))
        return self._result(result["result"])

    def execute_script(self, script, *args):
        return self._call("function () {\n%s\n}" % script, args, False)

    def execute_async_script(self, script, *args):
        return self._call("""function () {
            const given = [...arguments];
            return new Promise((resolve) => {
              (function () {\n%s\n}).apply(null, given.concat([resolve]));
            });
        }""" % script, args, True)

    def _find(self, by, value, within=None, many=False):
        if by == "id":
            selector = "[id=\"%s\"]" % value
        elif by in ("css selector", "tag name"):
            selector = value
        else:
            raise BiDiError("no way to find elements by %r" % by)
        found = self.execute_script("""const root = arguments[0] || document;
            return [...root.querySelectorAll(arguments[1])];""", within, selector)
        if many:
            return found
        if not found:
            raise BiDiError("no element %s %r" % (by, value))
        return found[0]

    def find_element(self, by, value):
        return self._find(by, value, many=False)

    def find_elements(self, by, value):
        return self._find(by, value, many=True)

    # --- the page

    def get(self, url):
        self._log = []
        self.command("browsingContext.navigate",
                     {"context": self.context, "url": url, "wait": "complete"})

    @property
    def title(self):
        return self.execute_script("return document.title;")

    @property
    def current_url(self):
        return self.execute_script("return location.href;")

    def get_log(self, kind):
        """The console's entries since the page was opened, as selenium gives Chromium's."""
        assert kind == "browser"
        entries = [{"level": "SEVERE" if e.get("level") == "error" else e.get("level", "").upper(),
                    "message": e.get("text")} for e in self._log]
        self._log = []
        return entries

    def save_screenshot(self, path):
        data = self.command("browsingContext.captureScreenshot", {"context": self.context})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def set_viewport(self, width, height, ratio=1):
        self.command("browsingContext.setViewport", {
            "context": self.context, "viewport": {"width": width, "height": height},
            "devicePixelRatio": ratio})

    def set_window_rect(self, width, height):
        self.set_viewport(width, height)

    def add_start_script(self, source):
        self.command("script.addPreloadScript", {"functionDeclaration": "() => {%s}" % source})

    # --- input

    def perform_actions(self, actions):
        self.command("input.performActions", {"context": self.context, "actions": actions})

    def execute(self, command, params):
        """selenium's ActionChains end here, with the W3C actions of each device."""
        if command != "actions":
            raise BiDiError("no BiDi form of selenium's %r" % command)
        actions = []
        for device in params["actions"]:
            steps = []
            for step in device["actions"]:
                step = dict(step)
                for key in ("duration", "x", "y", "button"):
                    if key in step:
                        step[key] = int(step[key])
                origin = step.get("origin")
                if isinstance(origin, BiDiElement):
                    step["origin"] = origin._origin()
                elif isinstance(origin, dict) and len(origin) == 1:  # selenium's element
                    step["origin"] = {"type": "element",
                                      "element": {"sharedId": next(iter(origin.values()))}}
                elif origin is not None and not isinstance(origin, str):
                    raise BiDiError("an origin BiDi cannot take: %r" % (origin,))
                steps.append({k: v for k, v in step.items()
                              if k in ("type", "duration", "x", "y", "origin", "button", "value",
                                       "deltaX", "deltaY")})
            entry = {"type": device["type"], "id": device["id"], "actions": steps}
            if "parameters" in device:
                entry["parameters"] = device["parameters"]
            actions.append(entry)
        self.perform_actions(actions)
        return {"value": None}

    def quit(self):
        try:
            self.command("session.end", {})
        except (BiDiError, OSError, websocket.WebSocketException):
            pass
        self._socket.close()


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _connect_bidi(port, browser, timeout_s=30):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if browser.poll() is not None:
            raise RuntimeError("firefox ended with code %d at its start" % browser.returncode)
        try:
            # Firefox refuses a WebSocket with an Origin header.
            return websocket.create_connection("ws://127.0.0.1:%d/session" % port,
                                               suppress_origin=True, timeout=120)
        except (OSError, websocket.WebSocketException):
            time.sleep(0.1)
    raise RuntimeError("firefox served no WebDriver BiDi on port %d in %d s" % (port, timeout_s))


@contextlib.contextmanager
def firefox(downloads=None, width=1024, height=820, touch=False):
    """A headless Firefox ESR with a fresh profile, driven through WebDriver BiDi; files it
    downloads go to `downloads`; with `touch`, its pointer is a touch screen's."""
    profile = tempfile.mkdtemp(prefix="morlevan-firefox-")
    prefs = dict(_FIREFOX_PREFS)
    if downloads is not None:
        prefs["browser.download.dir"] = str(downloads)
    if touch:
        prefs.update(_TOUCH_PREFS)
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in prefs.items():
            f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
    port = _free_port()
    browser = subprocess.Popen(
        [FIREFOX, "--headless", "--no-remote", "--profile", profile,
         "--remote-debugging-port", str(port), "--width", str(width), "--height", str(height),
         "about:blank"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1"))
    driver = None
    try:
        driver = BiDiDriver(_connect_bidi(port, browser))
        yield driver
    finally:
        _end(driver, browser, profile)


def is_firefox(driver):
    return isinstance(driver, BiDiDriver)


# --- what differs between the two browsers, for the test ----------------------------------


def set_viewport(driver, width, height, ratio=1, mobile=False):
    """The page's viewport in CSS pixels; `mobile` is Chromium's phone emulation (Firefox
    takes the touch screen from its profile, see firefox(touch=True))."""
    if is_firefox(driver):
        driver.set_viewport(width, height, ratio)
        return
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile})


def emulate_touch(driver):
    """Chromium's touch screen; Firefox's comes from its profile."""
    if is_firefox(driver):
        return
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                           {"enabled": True, "maxTouchPoints": 1})
    driver.execute_cdp_cmd("Emulation.setEmitTouchEventsForMouse",
                           {"enabled": True, "configuration": "mobile"})


def touch_path(driver, points):
    """A finger put down at the first point, moved through the others and lifted."""
    if is_firefox(driver):
        steps = [{"type": "pointerMove", "x": int(points[0][0]), "y": int(points[0][1]),
                  "duration": 0}, {"type": "pointerDown", "button": 0}]
        steps += [{"type": "pointerMove", "x": int(x), "y": int(y), "duration": 0}
                  for x, y in points[1:]]
        steps.append({"type": "pointerUp", "button": 0})
        driver.perform_actions([{"type": "pointer", "id": "finger",
                                 "parameters": {"pointerType": "touch"}, "actions": steps}])
        return
    (x, y), rest = points[0], points[1:]
    driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                           {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    for x, y in rest:
        driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                               {"type": "touchMove", "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def add_start_script(driver, source):
    """A script run in every page before the page's own."""
    if is_firefox(driver):
        driver.add_start_script(source)
    else:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})


def press_pause(driver):
    """The Pause key down and up as the keyboard sends it. In Chromium through DevTools with
    its code and virtual key given, since ChromeDriver's mapping of WebDriver's Pause key
    differs between Chromium versions; in Firefox as WebDriver's Pause key."""
    if is_firefox(driver):
        driver.perform_actions([{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": "\ue00b"}, {"type": "pause", "duration": 20},
            {"type": "keyUp", "value": "\ue00b"}]}])
        return
    for kind in ("rawKeyDown", "keyUp"):
        driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": kind, "key": "Pause", "code": "Pause", "windowsVirtualKeyCode": 19,
            "nativeVirtualKeyCode": 19})
        time.sleep(0.02)
