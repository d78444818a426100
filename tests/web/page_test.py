#!/usr/bin/python3
"""The web page in a real headless Chromium, served from 127.0.0.1.

Each case is its own run of this script (`--case NAME`) with its own browser:
the title names the selected number, the arrows change it, the canvas shows
the bobs in the built-in palette's blues at an integer multiple of 320 x 200,
the pictures are the desktop program's frame for frame, two Escapes end with
the values line and its link, a bad ?values= list and a missing font are
reported on the page, the emulated display keeps its 70.086 Hz against real
time, held keys repeat at the PC keyboard's rate and not the browser's and are
let go when the page loses the focus, Ctrl+F5 and the button save PNGs,
Alt+Enter and the button toggle fullscreen, and only the keys the PC takes
lose their browser action.

    /usr/bin/python3 tests/web/page_test.py --build build-web --native build/morlevan --case NAME
    /usr/bin/python3 tests/web/page_test.py --build build-web --screenshot docs/web.png
"""
import argparse
import base64
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import browser  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[2]
WAIT_S = 20
PICTURE_WIDTH, PICTURE_ROWS = 320, 200
BUILD = None  # the page's folder, set by main
NATIVE = None  # the desktop program, set by main


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def builtin_palette():
    """The editor's built-in palette as the display shows it: 8-bit RGB."""
    text = (SOURCE / "MORLEVAN" / "BUILTIN.cpp").read_text()
    body = text[text.index("lpPalette[256]"):]
    entries = re.findall(r"\{(\d+), (\d+), (\d+)\}", body)[:256]
    check(len(entries) == 256, "BUILTIN.cpp: 256 palette entries expected")
    return [tuple((int(v) * 255 + 31) // 63 for v in e) for e in entries]


# The ball's ramp, blue (entry 1) to white (entry 15); the blues are 1 to 14.
PALETTE = builtin_palette()
BLUE = PALETTE[1]
BLUES = set(PALETTE[1:15])


def wait_for(driver, what, condition, timeout=WAIT_S):
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.02).until(lambda d: condition(d))
    except TimeoutException:
        raise Failure("timed out waiting for " + what + " (title: %r)" % driver.title) from None


def wait_for_title(driver, title):
    wait_for(driver, "the title %r" % title, lambda d: d.title == title)


def frames(driver):
    return driver.execute_script("return Module._morlevan_frames_finished();")


def press(driver, *keys, gap_s=0.08):
    """Each key down and up, as a person presses them, a little apart."""
    chain = ActionChains(driver)
    for key in keys:
        chain.key_down(key).pause(0.02).key_up(key).pause(gap_s)
    chain.perform()


def shown_picture(driver):
    """The 320 x 200 picture as the canvas shows it: the centre of each block."""
    data = driver.execute_script("""
        const screen = document.getElementById("screen");
        const kx = screen.width / 320, ky = screen.height / 200;
        const all = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
        const rgb = new Uint8Array(320 * 200 * 3);
        for (let y = 0; y < 200; y++)
          for (let x = 0; x < 320; x++) {
            const at = ((y * ky + (ky >> 1)) * screen.width + x * kx + (kx >> 1)) * 4;
            rgb.set(all.subarray(at, at + 3), (y * 320 + x) * 3);
          }
        let text = "";
        for (let i = 0; i < rgb.length; i += 8192)
          text += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
        return btoa(text);""")
    raw = base64.b64decode(data)
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def open_page(driver, base, query=""):
    driver.get(base + query)


# --- cases ----------------------------------------------------------------------


def case_title_and_sharp_canvas(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    size = driver.execute_script("""
        const s = document.getElementById("screen"), r = s.getBoundingClientRect();
        return [s.width, s.height, r.width, r.height, window.devicePixelRatio];""")
    width, height, css_width, css_height, ratio = size
    check(abs(css_width * 3 - css_height * 4) <= 4, "canvas on the page is not 4:3: %r" % size)
    # An integer multiple of 320 x 200, the largest the size on the page allows.
    check(width % PICTURE_WIDTH == 0 and height % PICTURE_ROWS == 0,
          "canvas %dx%d is no integer multiple of 320x200" % (width, height))
    check(width // PICTURE_WIDTH == max(1, int(css_width * ratio // PICTURE_WIDTH)) and
          height // PICTURE_ROWS == max(1, int(css_height * ratio // PICTURE_ROWS)),
          "canvas %dx%d is not the largest multiple for %r" % (width, height, size))


def case_bobs_in_the_palettes_blue(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    wait_for(driver, "bobs on the canvas",
             lambda d: sum(p in BLUES for p in shown_picture(d)) > 0)
    picture = shown_picture(driver)
    blue = sum(p == BLUE for p in picture)
    blues = sum(p in BLUES for p in picture)
    # 15 bobs, each a ball of 12 x 9 with a blue rim; some overlap.
    check(blue >= 15, "only %d pixels of the palette's blue %r" % (blue, BLUE))
    check(blues >= 15 * 40, "only %d pixels of the ball's blues" % blues)
    # Right of the column (x >= 40) nothing but black and the balls.
    others = {p for i, p in enumerate(picture) if i % PICTURE_WIDTH >= 40} - BLUES - {
        PALETTE[0], PALETTE[15]}
    check(not others, "colours that are not the balls' right of the column: %r" % others)


def case_arrows_change_the_title(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    press(driver, Keys.ARROW_DOWN, Keys.ARROW_DOWN)
    wait_for_title(driver, "Morlevan \u2014 x start 2: 0")
    press(driver, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    wait_for_title(driver, "Morlevan \u2014 x start 2: 3")


def case_escape_twice_shows_the_values(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    press(driver, Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT,
          Keys.ARROW_RIGHT)
    wait_for_title(driver, "Morlevan \u2014 x start 2: 3")
    values = driver.find_element(By.ID, "values")
    check(not values.is_displayed(), "the values line shows before the end")
    press(driver, Keys.ESCAPE)
    time.sleep(0.3)  # the closing screen
    check(not values.is_displayed(), "the values line shows after the first Escape")
    press(driver, Keys.ESCAPE)
    expected = "0,0,3,0,10,10,10,10,1,2,3,4,15"
    wait_for(driver, "the values line", lambda d: values.is_displayed())
    check(values.text.startswith("values: " + expected + " "), "values line %r" % values.text)
    errors = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    check(not errors, "errors in the browser's console: %r" % errors)
    link = values.find_element(By.TAG_NAME, "a")
    check(link.get_attribute("href") == base + "?values=" + expected,
          "the link is %r" % link.get_attribute("href"))
    # The link starts the editor again from those values.
    link.click()
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    press(driver, Keys.ARROW_DOWN, Keys.ARROW_DOWN)
    wait_for_title(driver, "Morlevan \u2014 x start 2: 3")


BAD_VALUES = [
    ("0,0,400,0,10,10,10,10,1,2,3,4,15",
     "?values=: value 3 (x start 2) is 400, outside its range 0 to 360"),
    ("0,0,0,0,10,10,10,10,1,2,3,4,0",
     "?values=: value 13 (number of bobs) is 0, outside its range 1 to 100"),
    ("1,2,3", "?values=: 13 comma-separated values are needed, got 3"),
    ("", "?values=: 13 comma-separated values are needed, got 0"),
    ("0,0,0,0,10,10,10,10,1,2,3,4,15,1",
     "?values=: 13 comma-separated values are needed, got 14"),
    ("<b>1</b>,0,0,0,10,10,10,10,1,2,3,4,15",
     "?values=: value 1 (x start 1) is '<b>1</b>', not a whole number from 0 to 360"),
]


def case_bad_values_are_refused(driver, base, downloads):
    for query, message in BAD_VALUES:
        open_page(driver, base + "?values=" + query.replace("<", "%3C").replace(">", "%3E"))
        shown = driver.find_element(By.ID, "message")
        wait_for(driver, "the message for %r" % query, lambda d: shown.text != "")
        check(shown.text == message, "for %r the page says %r" % (query, shown.text))
        # Shown as text, never as markup; and the editor did not start.
        check(not shown.find_elements(By.TAG_NAME, "b"), "markup from the address in the page")
        check(driver.title == "Morlevan", "started anyway: title %r" % driver.title)
        check(driver.execute_script("return Module.firstPictureMs === undefined;"),
              "started anyway: a picture was drawn for %r" % query)


def case_a_missing_font_is_reported(driver, base, downloads):
    with tempfile.TemporaryDirectory(prefix="morlevan-page-") as folder:
        for name in ("index.html", "morlevan.js", "morlevan.wasm"):
            shutil.copy(BUILD / name, folder)
        with browser.serve(folder) as without_font:
            open_page(driver, without_font)
            shown = driver.find_element(By.ID, "message")
            wait_for(driver, "the message", lambda d: shown.text != "")
            check(shown.text == "cannot load morlevan.fnt, the editor's font, from beside this page",
                  "the page says %r" % shown.text)
            check(driver.execute_script("return Module.firstPictureMs === undefined;"),
                  "started without its font")


def read_png_rgb(path):
    """The pixels of an 8-bit RGB or palette PNG without interlacing, as the
    program writes them, as (r, g, b) tuples."""
    data = path.read_bytes()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path)
    at, idat, header, palette = 8, b"", None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check(depth == 8 and colour in (2, 3) and interlace == 0,
          "%s: not 8-bit RGB or palette" % path)
    step = 3 if colour == 2 else 1
    raw, stride, rows, previous = zlib.decompress(idat), width * step, [], bytes(width * step)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else
                                      corner)) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if colour == 3:
        return [tuple(palette[3 * n:3 * n + 3]) for n in pixels]
    return [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)]


def case_pictures_are_the_desktop_programs(driver, base, downloads):
    check(NATIVE is not None and NATIVE.is_file(), "the desktop program is needed: --native")
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    # Pictures the page showed, each with its frame number, a few frames apart.
    shown = {}
    while len(shown) < 3:
        frame, data = driver.execute_script("""
            const page = Module.morlevanPage;
            const rgba = page.pictureContext.getImageData(0, 0, 320, 200).data;
            let text = "";
            for (let i = 0; i < rgba.length; i += 4)
              text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
            return [Module.shownFrame, btoa(text)];""")
        raw = base64.b64decode(data)
        if frame >= 20:
            shown[frame] = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]
        time.sleep(0.25)
    # The same frames from the desktop program, headless.
    with tempfile.TemporaryDirectory(prefix="morlevan-frames-") as folder:
        shutil.copy(BUILD / "morlevan.fnt", folder)
        subprocess.run([str(NATIVE), "--headless", "--frames", str(max(shown)),
                        "--dump-frames", "frames"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        for frame, picture in sorted(shown.items()):
            dumped = read_png_rgb(pathlib.Path(folder) / "frames" / ("%06d.png" % frame))
            differ = sum(a != b for a, b in zip(picture, dumped))
            check(differ == 0, "frame %d: %d pixels differ from the desktop program's" % (
                frame, differ))
    print("frames the same as the desktop program's: %s" % sorted(shown))


def case_keeps_70_frames_a_second(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    time.sleep(1)
    # Frames finished over two seconds of the page's own clock.
    count, elapsed_ms = browser.frames_finished_in(driver, 2000)
    in_two_seconds = count * 2000 / elapsed_ms
    print("frames in 2 s: %.1f (%d in %.0f ms)" % (in_two_seconds, count, elapsed_ms))
    check(abs(in_two_seconds - 140.17) <= 3, "%.1f frames in 2 s, not 140 +- 3" % in_two_seconds)


def selected_value(driver):
    return int(driver.title.rsplit(": ", 1)[1])


def case_held_keys_repeat_at_the_pcs_rate(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    # Browser repeats while Right is down for less than the typematic delay: ignored.
    driver.execute_script("""
        const at = window, repeat = () => at.dispatchEvent(new KeyboardEvent("keydown",
            {code: "ArrowRight", key: "ArrowRight", repeat: true, bubbles: true}));
        at.dispatchEvent(new KeyboardEvent("keydown", {code: "ArrowRight", key: "ArrowRight"}));
        for (let i = 0; i < 8; i++) setTimeout(repeat, 25 * i);
        setTimeout(() => at.dispatchEvent(new KeyboardEvent("keyup",
            {code: "ArrowRight", key: "ArrowRight"})), 300);""")
    time.sleep(0.8)
    check(selected_value(driver) == 1, "short press with browser repeats: %r" % driver.title)
    # Held for 1.5 s: the PC keyboard's own repeat, 10.9 a second from 500 ms
    # on: the step of the press and 11 repeats (at 500 ms, 592 ms, ... 1417 ms).
    driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.dispatchEvent(new KeyboardEvent("keydown", {code: "ArrowRight"}));
        setTimeout(() => { window.dispatchEvent(new KeyboardEvent("keyup", {code: "ArrowRight"}));
                           done(); }, 1500);""")
    time.sleep(0.3)
    held = selected_value(driver) - 1
    print("steps while held 1.5 s: %d" % held)
    check(11 <= held <= 13, "held 1.5 s: %d steps, not 1 + 11 repeats (+-1)" % held)


def case_held_keys_are_let_go_when_the_page_loses_the_focus(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    # Right goes down, then the page loses the focus: the release never comes.
    driver.execute_script("""
        window.dispatchEvent(new KeyboardEvent("keydown", {code: "ArrowRight"}));
        setTimeout(() => window.dispatchEvent(new FocusEvent("blur")), 200);""")
    time.sleep(1.5)
    check(selected_value(driver) == 1, "the key went on repeating: %r" % driver.title)


def png_size(path):
    data = path.read_bytes()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path.name)
    return struct.unpack(">II", data[16:24])


def wait_for_file(path):
    deadline = time.time() + WAIT_S
    while time.time() < deadline:
        if path.exists() and path.stat().st_size > 0:
            return
        time.sleep(0.05)
    raise Failure("no download %s" % path.name)


def case_ctrl_f5_and_the_button_save_pngs(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    ActionChains(driver).key_down(Keys.CONTROL).key_down(Keys.F5).pause(0.05).key_up(
        Keys.F5).key_up(Keys.CONTROL).perform()
    wait_for_file(downloads / "morlevan-0001.png")
    check(png_size(downloads / "morlevan-0001.png") == (320, 200), "screenshot is not 320x200")
    driver.find_element(By.ID, "screenshot").click()
    wait_for_file(downloads / "morlevan-0002.png")
    check(png_size(downloads / "morlevan-0002.png") == (320, 200), "screenshot is not 320x200")
    # Ctrl and F5 went to the page; the editor goes on.
    before = frames(driver)
    time.sleep(0.3)
    check(frames(driver) > before, "the editor stopped")


def fullscreen_element(driver):
    return driver.execute_script(
        "return document.fullscreenElement ? document.fullscreenElement.id : null;")


def alt_enter(driver):
    # Selenium's RETURN is the main Enter key; its ENTER is the keypad's.
    ActionChains(driver).key_down(Keys.ALT).key_down(Keys.RETURN).pause(0.05).key_up(
        Keys.RETURN).key_up(Keys.ALT).perform()


def case_fullscreen_by_the_button_and_alt_enter(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    driver.find_element(By.ID, "fullscreen").click()
    wait_for(driver, "fullscreen by the button", lambda d: fullscreen_element(d) == "stage")
    # The picture fills the screen's height or width at 4:3.
    fit = driver.execute_script("""
        const r = document.getElementById("screen").getBoundingClientRect();
        return [r.width, r.height, innerWidth, innerHeight];""")
    width, height, screen_width, screen_height = fit
    check(abs(width * 3 - height * 4) <= 4 and
          (abs(width - screen_width) <= 1 or abs(height - screen_height) <= 1),
          "fullscreen picture %r" % fit)
    alt_enter(driver)
    wait_for(driver, "Alt+Enter leaving fullscreen", lambda d: fullscreen_element(d) is None)
    alt_enter(driver)
    wait_for(driver, "Alt+Enter going fullscreen", lambda d: fullscreen_element(d) == "stage")


# (code, Ctrl held, whether the browser's own action is prevented)
BROWSER_ACTIONS = [
    ("ArrowDown", False, True),  # would scroll
    ("Space", False, True),
    ("Tab", False, True),  # would move the focus
    ("AltLeft", False, True),  # would open a menu
    ("F5", True, True),  # Ctrl+F5 saves the picture instead of reloading
    ("F5", False, False),  # reload stays the browser's
    ("F11", False, False),
    ("F12", False, False),
    ("KeyW", True, False),  # browser shortcuts with Ctrl stay the browser's
    ("MetaLeft", False, False),  # not a key of the PC
]


def case_browser_actions_only_for_keys_the_page_keeps(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    for code, ctrl, prevented in BROWSER_ACTIONS:
        # dispatchEvent is false when a listener prevented the default action.
        allowed = driver.execute_script("""
            const [code, ctrl] = arguments, options = {code: code, ctrlKey: ctrl,
                                                       cancelable: true, bubbles: true};
            const allowed = window.dispatchEvent(new KeyboardEvent("keydown", options));
            window.dispatchEvent(new KeyboardEvent("keyup", options));
            return allowed;""", code, ctrl)
        check(allowed != prevented, "%s%s: default action %s" % (
            "Ctrl+" if ctrl else "", code, "allowed" if allowed else "prevented"))


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def page_screenshot(driver, base, path):
    """The page with 40 bobs, for the README."""
    open_page(driver, base + "?values=0,0,90,45,8,12,3,5,2,3,1,1,40")
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    time.sleep(2.2)
    driver.save_screenshot(str(path))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the page's folder (build-web)")
    parser.add_argument("--case", choices=sorted(CASES), help="the case to run")
    parser.add_argument("--native", help="the desktop program, whose pictures the page's match")
    parser.add_argument("--screenshot", help="save a screenshot of the page here instead")
    args = parser.parse_args()
    folder = pathlib.Path(args.build).resolve()
    global BUILD, NATIVE
    BUILD = folder
    NATIVE = pathlib.Path(args.native).resolve() if args.native else None
    for name in ("index.html", "morlevan.js", "morlevan.wasm", "morlevan.fnt"):
        if not (folder / name).is_file():
            print("page_test: %s is missing in %s" % (name, folder), file=sys.stderr)
            return 2
    with tempfile.TemporaryDirectory(prefix="morlevan-downloads-") as downloads, \
            browser.serve(folder) as base:
        width, height = (960, 820) if args.screenshot else (1024, 820)
        with browser.chromium(downloads=downloads, width=width, height=height) as driver:
            try:
                if args.screenshot:
                    page_screenshot(driver, base, pathlib.Path(args.screenshot).resolve())
                    return 0
                if not args.case:
                    parser.error("--case or --screenshot is needed")
                CASES[args.case](driver, base, pathlib.Path(downloads))
            except Failure as failure:
                print("page_test %s: FAILED: %s" % (args.case, failure), file=sys.stderr)
                for entry in driver.get_log("browser"):
                    print("  browser: %s" % entry.get("message"), file=sys.stderr)
                return 1
    print("page_test %s: passed" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
