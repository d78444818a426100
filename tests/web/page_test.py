#!/usr/bin/python3
"""The web page in a real headless Chromium or Firefox ESR, served from 127.0.0.1.

Each case is its own run of this script (`--case NAME`, in `--browser chromium` or
`firefox`) with its own browser: at 1280 x 657, a laptop's viewport, every button is on
the first screen, the list of effects included, and on a 375 x 667 phone the picture,
its arrows, Copy link and Loop GIF, with
room for one more button, and the list of keys is folded away;
the site folder holds only what a host serves, with its description, Open
Graph tags and a preview image of the bobs; the title names the selected
number, the help's names, keys and the selected number are the page's text;
the arrows change it, clicks, the wheel, Shift+arrows, Pause and the step do
what the window's do, F2 saves the values; digits then Enter set the selected
number, Escape abandons them, Ctrl+Z undoes and Ctrl+Y redoes; the address follows the values and
starts from them; a burst of taps loses none; a touch screen taps, drags and
has buttons; a recording plays as long as it ran, in the picture's 4:3; only the frames drawn are
scanned; the canvas shows the bobs in the built-in palette's blues at an
integer multiple of 320 x 200, the pictures are the desktop program's frame
for frame, two Escapes end with the values line and its link, a bad ?values=
list is reported on the page with a link to the defaults, which run meanwhile, a missing
font is reported on the page, the emulated display keeps
its 70.086 Hz against real time, held keys repeat at the PC keyboard's rate
and not the browser's and are let go when the page loses the focus, Ctrl+F5
and the button save PNGs, Alt+Enter and the button toggle fullscreen, where
Escape is locked for the editor, and only the keys the PC takes lose their
browser action.

    /usr/bin/python3 tests/web/page_test.py --build build-web/site --native build/morlevan --case NAME
    /usr/bin/python3 tests/web/page_test.py --build build-web/site --native build/morlevan --case NAME --browser firefox
    /usr/bin/python3 tests/web/page_test.py --build build-web/site --screenshots docs
"""
import argparse
import base64
import io
import pathlib
import random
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
BUILD = None  # the site folder, set by main
# What a host serves, and all that the site folder holds.
SITE_FILES = {"index.html", "web_page.js", "loop_gif_worker.js", "gifenc.js", "morlevan.js",
              "morlevan.wasm", "morlevan.fnt", "preview.png", "LICENSES.txt"}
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


press_pause = browser.press_pause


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
    # The closing screen: its title is the program's name alone, as in the window.
    wait_for_title(driver, "Morlevan")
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


DEFAULT_VALUES = "0,0,0,0,10,10,10,10,1,2,3,4,15"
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
    # Other characters as they are, the controls that act on the text escaped.
    ("\u0661\u0662,0,0,0,10,10,10,10,1,2,3,4,15",
     "?values=: value 1 (x start 1) is '\u0661\u0662', not a whole number from 0 to 360"),
    ("0,\uff11,0,0,10,10,10,10,1,2,3,4,15",
     "?values=: value 2 (y start 1) is '\uff11', not a whole number from 0 to 360"),
    ("0,0,0,1\u202e2,10,10,10,10,1,2,3,4,15",
     "?values=: value 4 (y start 2) is '1\\u202E2', not a whole number from 0 to 360"),
]


def case_bad_values_are_refused(driver, base, downloads):
    for query, message in BAD_VALUES:
        open_page(driver, base + "?values=" + query.replace("<", "%3C").replace(">", "%3E"))
        shown = driver.find_element(By.ID, "message")
        wait_for(driver, "the message for %r" % query, lambda d: shown.text != "")
        check(shown.text == message, "for %r the page says %r" % (query, shown.text))
        # Shown as text, never as markup, with a link to the defaults; and the editor runs
        # the defaults meanwhile.
        check(not shown.find_elements(By.TAG_NAME, "b"), "markup from the address in the page")
        link = driver.find_element(By.ID, "defaults")
        check(link.is_displayed() and link.text == "Start from the defaults",
              "for %r no link to the defaults: %r" % (query, link.text))
        check(link.get_attribute("href") == base, "the link is %r" % link.get_attribute("href"))
        wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
        wait_for(driver, "the defaults' values for %r" % query,
                 lambda d: address_values(d) == DEFAULT_VALUES)
        wait_for(driver, "a picture for %r" % query,
                 lambda d: d.execute_script("return Module.firstPictureMs !== undefined;"))
    # The link loads a new page: wait until the old one is gone, as its title is the same.
    driver.execute_script("window.morlevanOldPage = true;")
    link.click()
    wait_for(driver, "the page of the link", lambda d: d.execute_script(
        "return window.morlevanOldPage === undefined && document.readyState === 'complete'"
        " && document.getElementById('message') !== null;"))
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    check(driver.find_element(By.ID, "message").text == "", "the message stays on the defaults")
    check(not driver.find_element(By.ID, "defaults").is_displayed(), "the link stays")


def case_a_missing_font_is_reported(driver, base, downloads):
    with tempfile.TemporaryDirectory(prefix="morlevan-page-") as folder:
        for name in SITE_FILES - {"morlevan.fnt"}:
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
    """The pixels of an 8-bit RGB, RGBA or palette PNG without interlacing, as the
    program and the browser write them, as (r, g, b) tuples."""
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
    check(depth == 8 and colour in (2, 3, 6) and interlace == 0,
          "%s: not 8-bit RGB, RGBA or palette" % path)
    step = {2: 3, 3: 1, 6: 4}[colour]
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
    return [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), step)]


def case_pictures_are_the_desktop_programs(driver, base, downloads):
    check(NATIVE is not None and NATIVE.is_file(), "the desktop program is needed: --native")
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    # The title can come before the first picture, which makes the canvases.
    wait_for(driver, "the first picture",
             lambda d: d.execute_script("return !!Module.morlevanPage;"))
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


def case_a_screenshot_asked_before_the_first_picture_is_its_picture(driver, base, downloads):
    """The program's file held back, so that nothing is drawn yet: a screenshot asked for
    then is saved with the first picture, and a recording asked for says why it cannot
    start."""
    with browser.serve(BUILD, held={"morlevan.wasm": 2}) as slow:
        open_page(driver, slow)
        check(driver.execute_script("return Module.firstPictureMs === undefined;"),
              "the picture is drawn before the program's file came")
        driver.execute_script("MorlevanPage.toggle('recording');"
                              "MorlevanPage.savePicture('morlevan-0001.png');")
        notice = driver.find_element(By.ID, "notice")
        check(notice.text == "nothing to record yet: the editor has drawn no picture",
              "the page says %r" % notice.text)
        wait_for_file(downloads / "morlevan-0001.png")
        check(driver.execute_script("return Module.firstPictureMs !== undefined;"),
              "saved before the first picture")
        check(png_size(downloads / "morlevan-0001.png") == (320, 200), "screenshot is not 320x200")
        wait_for(driver, "the notice", lambda d: notice.text == "screenshot saved as morlevan-0001.png")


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
    ("F3", False, True),  # the loop GIF's, not the browser's search
    ("F11", False, False),
    ("F12", False, False),
    ("KeyW", True, False),  # browser shortcuts with Ctrl stay the browser's
    ("KeyZ", True, True),  # undo and redo are the editor's; the browser's mean nothing here
    ("KeyY", True, True),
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


def page_text(driver):
    return driver.find_element(By.TAG_NAME, "body").text


def address_values(driver):
    query = driver.execute_script("return location.search;")
    check(query.startswith("?values="), "the address has no ?values=: %r" % query)
    return query[len("?values="):]


def case_the_site_holds_only_what_a_host_serves(driver, base, downloads):
    present = {p.name for p in BUILD.iterdir()}
    wanted = SITE_FILES | {"presets"}
    check(present == wanted, "the site folder holds %r, not %r" % (sorted(present), sorted(wanted)))
    # The gallery's effects, and their index: a static server lists no folder.
    effects = sorted(p.name for p in (SOURCE / "assets/presets").glob("*.txt"))
    check(sorted(p.name for p in (BUILD / "presets").iterdir()) == sorted(effects + ["index.txt"]),
          "the site's presets/ holds %r" % sorted(p.name for p in (BUILD / "presets").iterdir()))
    check((BUILD / "presets/index.txt").read_text().split() == effects,
          "presets/index.txt does not list the effects in their order")
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    tags = driver.execute_script("""
        const content = (selector) => {
          const e = document.querySelector(selector);
          return e ? e.getAttribute("content") || e.getAttribute("href") : null;
        };
        return [content('meta[name="description"]'), content('meta[property="og:title"]'),
                content('meta[property="og:description"]'), content('meta[property="og:image"]'),
                content('link[rel="icon"]'), document.querySelector("h1").textContent];""")
    description, og_title, og_description, og_image, icon, heading = tags
    check(description and len(description) > 40, "description %r" % description)
    check(og_title and og_description, "Open Graph title %r, description %r" % (
        og_title, og_description))
    check(heading == "Morlevan", "heading %r" % heading)
    # The preview image and the icon are the desktop program's frame of the default bobs.
    for name in {og_image, icon}:
        check(name == "preview.png", "the preview image or icon is %r" % name)
    picture = read_png_rgb(BUILD / "preview.png")
    check(png_size(BUILD / "preview.png") == (320, 200), "the preview image is not 320x200")
    blues = sum(p in BLUES for p in picture)
    check(blues >= 15 * 40, "the preview image shows %d pixels of the balls' blues" % blues)


def case_the_names_keys_and_selected_number_are_text(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    text = page_text(driver)
    names = ["x start 1", "y start 1", "x start 2", "y start 2", "x spacing 1", "y spacing 1",
             "x spacing 2", "y spacing 2", "x speed 1", "y speed 1", "x speed 2", "y speed 2",
             "number of bobs"]
    for words in names + ["Shift+Left, Right", "change it by 10", "Pause", "save the values",
                          "record a WebM video, stop", "Alt+Enter", "0-9, Enter", "type a value",
                          "Ctrl+Z", "undo", "Ctrl+Y, Ctrl+Shift+Z", "redo", "Escape",
                          "cancel, or end", "keypad 8 2 4 6", "as the arrows",
                          "Pause, Alt+Pause"]:
        check(words in text, "%r is not in the page's text" % words)
    live = driver.find_element(By.ID, "selected")
    check(live.get_attribute("aria-live") == "polite", "the selected number is not announced")
    check(live.text == "x start 1: 0 (0-360)", "the selected number reads %r" % live.text)
    press(driver, Keys.ARROW_UP)
    wait_for(driver, "the last number announced",
             lambda d: live.text == "number of bobs: 15 (1-100)")
    marked = driver.find_elements(By.CSS_SELECTOR, "#names li.selected")
    check(len(marked) == 1 and marked[0].text.split("\n")[0] == "number of bobs",
          "marked rows %r" % [m.text for m in marked])


def case_the_key_list_and_buttons_are_the_desktop_programs(driver, base, downloads):
    """The page's key list has the lines of the desktop program's --help, in its order, in
    the page's words where a line's keys or its action differ; each button is a command
    of that list, its keys in its title."""
    check(NATIVE is not None and NATIVE.is_file(), "the desktop program is needed: --native")
    usage = subprocess.run([str(NATIVE), "--help"], capture_output=True, text=True,
                           timeout=60).stdout.split("\n")
    start = next(i for i, line in enumerate(usage) if line.endswith("as F1 shows them:")) + 1
    desktop = [re.split(r"  +", line.strip(), maxsplit=1) for line in usage[start:] if line]
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    page = driver.execute_script("""
        return Array.from(document.querySelectorAll("#keys dt")).map(function (dt) {
          return [dt.textContent, dt.nextElementSibling.textContent]; });""")
    check(len(page) == len(desktop) >= 10,
          "the page lists %d keys, --help %d: %r" % (len(page), len(desktop), page))
    for (keys, action), (desktop_keys, desktop_action) in zip(page, desktop):
        check(keys == desktop_keys or action == desktop_action,
              "the page's line %r is not --help's %r" % ((keys, action),
                                                         (desktop_keys, desktop_action)))
    buttons = driver.execute_script("""
        return Array.from(document.querySelectorAll("#commands button")).map(function (b) {
          return [b.id, b.title]; });""")
    ids = [button for button, title in buttons]
    check(ids == ["surprise", "help", "save-values", "loop-gif", "pause", "step", "screenshot",
                  "record", "fullscreen", "effect-only", "speed"],
          "the command buttons %r" % ids)
    listed = [keys for keys, action in page]
    for button, title in buttons:
        check(title in listed, "the button %s has the keys %r, which the list lacks" %
              (button, title))


def case_the_address_follows_the_values_and_starts_from_them(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    check(address_values(driver) == "0,0,0,0,10,10,10,10,1,2,3,4,15", "the first address")
    press(driver, Keys.ARROW_DOWN, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    wait_for_title(driver, "Morlevan \u2014 y start 1: 2")
    wait_for(driver, "the address to follow",
             lambda d: address_values(d) == "0,2,0,0,10,10,10,10,1,2,3,4,15")
    driver.find_element(By.ID, "copy-link").click()
    notice = driver.find_element(By.ID, "notice")
    wait_for(driver, "the link told", lambda d: notice.text.endswith(
        "?values=0,2,0,0,10,10,10,10,1,2,3,4,15"))
    # That address starts from those values.
    driver.get(driver.current_url)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    press(driver, Keys.ARROW_DOWN)
    wait_for_title(driver, "Morlevan \u2014 y start 1: 2")


def chord(driver, *keys):
    """The keys down in turn, then up the other way round, as a person presses a chord."""
    chain = ActionChains(driver)
    for key in keys:
        chain.key_down(key)
    chain.pause(0.05)
    for key in reversed(keys):
        chain.key_up(key)
    chain.perform()


def wait_for_values(driver, values):
    wait_for(driver, "the address %s" % values, lambda d: address_values(d) == values)


def case_typed_values_undo_and_redo(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    press(driver, Keys.ARROW_DOWN)
    wait_for_title(driver, "Morlevan \u2014 y start 1: 0")
    notice = driver.find_element(By.ID, "notice")
    check(notice.get_attribute("aria-live") == "polite", "the notices are not announced")
    press(driver, "4", "5")
    # What is typed shows where the notices do, and nothing is set before Enter.
    wait_for(driver, "the typing shown", lambda d: notice.text == "set to 45_ (Enter)")
    check(driver.title == "Morlevan \u2014 y start 1: 0", "set before Enter: %r" % driver.title)
    press(driver, Keys.RETURN)
    wait_for_title(driver, "Morlevan \u2014 y start 1: 45")
    # The address ends on the values after 45 changes in a row, one a frame.
    wait_for_values(driver, "0,45,0,0,10,10,10,10,1,2,3,4,15")
    check(notice.text == "", "the typing still shows: %r" % notice.text)
    # Ctrl+Z takes the change back whole, Ctrl+Y and Ctrl+Shift+Z do it again; each says
    # what it did.
    for keys, value, words in [
            ((Keys.CONTROL, "z"), 0, "undo: y start 1 45 -> 0"),
            ((Keys.CONTROL, "y"), 45, "redo: y start 1 0 -> 45"),
            ((Keys.CONTROL, "z"), 0, "undo: y start 1 45 -> 0"),
            ((Keys.CONTROL, Keys.SHIFT, "z"), 45, "redo: y start 1 0 -> 45")]:
        time.sleep(0.2)
        chord(driver, *keys)
        wait_for_title(driver, "Morlevan \u2014 y start 1: %d" % value)
        wait_for_values(driver, "0,%d,0,0,10,10,10,10,1,2,3,4,15" % value)
        wait_for(driver, "the notice %r" % words, lambda d: notice.text == words)
    time.sleep(0.2)
    chord(driver, Keys.CONTROL, "y")
    wait_for(driver, "nothing to redo", lambda d: notice.text == "nothing to redo")
    # Escape abandons the typing and is not the editor's: it goes on editing.
    press(driver, "7")
    wait_for(driver, "the typing shown", lambda d: notice.text == "set to 7_ (Enter)")
    press(driver, Keys.ESCAPE)
    # The typing abandoned, the notice before it shows again.
    wait_for(driver, "the typing abandoned", lambda d: notice.text == "nothing to redo")
    time.sleep(0.3)
    check(driver.title == "Morlevan \u2014 y start 1: 45", "after Escape: %r" % driver.title)
    press(driver, Keys.ARROW_RIGHT)
    wait_for_title(driver, "Morlevan \u2014 y start 1: 46")
    press(driver, Keys.RETURN)
    time.sleep(0.3)
    check(address_values(driver) == "0,46,0,0,10,10,10,10,1,2,3,4,15",
          "the abandoned 7 was set: %r" % address_values(driver))


def case_fast_taps_are_all_taken(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    # Twelve taps of Right in one go: 48 bytes from the keyboard, three times its buffer.
    driver.execute_script("""
        for (let i = 0; i < 12; i++)
          for (const type of ["keydown", "keyup"])
            window.dispatchEvent(new KeyboardEvent(type, {code: "ArrowRight", bubbles: true}));""")
    wait_for_title(driver, "Morlevan \u2014 x start 1: 12")
    time.sleep(0.5)
    check(driver.title == "Morlevan \u2014 x start 1: 12", "then %r" % driver.title)


def taps(chain, keys, hold_s, apart_s):
    """Each key (a tuple: a chord, Shift first) held hold_s, apart_s from one down to the next."""
    for key in keys:
        chord_keys = key if isinstance(key, tuple) else (key,)
        for k in chord_keys:
            chain.key_down(k)
        chain.pause(hold_s)
        for k in reversed(chord_keys):
            chain.key_up(k)
        chain.pause(apart_s - hold_s)
    return chain


def case_fast_keys_act_on_what_the_keys_before_them_left(driver, base, downloads):
    """A typed value and ten steps are hundreds of presses for the editor; the keys typed
    after them, through the browser's own input, act on what they left."""
    shift_right = (Keys.SHIFT, Keys.ARROW_RIGHT)
    overlapping = ActionChains(driver)
    for step in [("down", "3"), 0.04, ("down", "6"), 0.03, ("up", "3"), 0.04, ("down", "0"),
                 0.02, ("up", "6"), 0.06, ("up", "0"), 0.02, ("down", Keys.RETURN), 0.04,
                 ("down", Keys.ARROW_DOWN), 0.03, ("up", Keys.RETURN), 0.02,
                 ("down", Keys.ARROW_RIGHT), 0.01, ("up", Keys.ARROW_DOWN), 0.08,
                 ("up", Keys.ARROW_RIGHT)]:
        if isinstance(step, float):
            overlapping.pause(step)
        elif step[0] == "down":
            overlapping.key_down(step[1])
        else:
            overlapping.key_up(step[1])
    cases = [
        ("360 Enter Down Right, 120 ms apart",
         [lambda: taps(ActionChains(driver), ["3", "6", "0", Keys.RETURN, Keys.ARROW_DOWN,
                                              Keys.ARROW_RIGHT], 0.04, 0.12).perform()],
         "360,1,0,0,10,10,10,10,1,2,3,4,15"),
        ("180 Enter, a second, Down Right",
         [lambda: taps(ActionChains(driver), ["1", "8", "0", Keys.RETURN], 0.04, 0.12).perform(),
          lambda: time.sleep(1),
          lambda: taps(ActionChains(driver), [Keys.ARROW_DOWN, Keys.ARROW_RIGHT], 0.04,
                       0.12).perform()],
         "180,1,0,0,10,10,10,10,1,2,3,4,15"),
        ("Shift+Right three times, Down, Shift+Right, 80 ms apart",
         [lambda: taps(ActionChains(driver), [shift_right, shift_right, shift_right,
                                              Keys.ARROW_DOWN, shift_right], 0.03,
                       0.08).perform()],
         "30,10,0,0,10,10,10,10,1,2,3,4,15"),
        ("360 Enter Down Right, each down before the last is up", [overlapping.perform],
         "360,1,0,0,10,10,10,10,1,2,3,4,15"),
    ]
    for what, steps, values in cases:
        open_page(driver, base, "?values=0,0,0,0,10,10,10,10,1,2,3,4,15")
        wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
        for step in steps:
            step()
        time.sleep(1)
        check(address_values(driver) == values,
              "%s: the address has %s, not %s" % (what, address_values(driver), values))


class KeyModel:
    """What the keys do, as the editor and the page's typing do it."""

    def __init__(self):
        self.selected = 0
        self.values = [0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15]
        self.typing = ""

    def key(self, key):
        # Every number runs from 0 to 360 but the last, the number of bobs: 1 to 100.
        low, high = (1, 100) if self.selected == 12 else (0, 360)
        value = self.values[self.selected]
        if key in "0123456789":
            self.typing += key if len(self.typing) < 3 else ""
            return
        if key == "Enter" or key == "Escape":
            if key == "Enter" and self.typing:
                self.values[self.selected] = min(max(int(self.typing), low), high)
            self.typing = ""
            return
        self.typing = ""
        step = {"Right": 1, "Left": -1, "shift+Right": 10, "shift+Left": -10}.get(key, 0)
        self.values[self.selected] = min(max(value + step, low), high)
        if key.endswith("Up"):
            self.selected = (self.selected + 12) % 13
        if key.endswith("Down"):
            self.selected = (self.selected + 1) % 13


def case_two_thousand_fast_keys_end_with_the_values_their_model_gives(driver, base, downloads):
    """Arrows, Shift+arrows, digits, Enter, and Escape while typing, 40 ms from one down to the
    next, each held 30 ms, through the browser's own input."""
    rng = random.Random(2027)
    kinds = ["Up", "Down", "Left", "Right", "shift+Up", "shift+Down", "shift+Left",
             "shift+Right", "Enter", "digit", "digit", "digit"]
    model = KeyModel()
    keys = []
    while len(keys) < 2000:
        key = rng.choice(kinds)
        if key == "digit":
            key = str(rng.randrange(10))
        # Escape while typing abandons it; without a typing it would end the editor.
        if model.typing and rng.randrange(6) == 0:
            key = "Escape"
        model.key(key)
        keys.append(key)
    webdriver_keys = {"Up": Keys.ARROW_UP, "Down": Keys.ARROW_DOWN, "Left": Keys.ARROW_LEFT,
                      "Right": Keys.ARROW_RIGHT, "Enter": Keys.RETURN, "Escape": Keys.ESCAPE}
    chords = []
    for key in keys:
        shift = key.startswith("shift+")
        name = key[len("shift+"):] if shift else key
        pressed = webdriver_keys.get(name, name)
        chords.append((Keys.SHIFT, pressed) if shift else pressed)
    open_page(driver, base, "?values=0,0,0,0,10,10,10,10,1,2,3,4,15")
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    taps(ActionChains(driver), chords, 0.03, 0.04).perform()
    expected = ",".join(str(v) for v in model.values)
    wait_for(driver, "the address %s" % expected, lambda d: address_values(d) == expected)
    time.sleep(1)
    check(address_values(driver) == expected,
          "the address has %s, not %s" % (address_values(driver), expected))


def case_clicks_the_wheel_and_ten_steps(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    screen = driver.find_element(By.ID, "screen")
    box = screen.rect
    # The column's entry 4 (x spacing 1), at picture row 8 * 4 + 4.
    ActionChains(driver).move_to_element_with_offset(
        screen, int(-box["width"] / 2 + 10 * box["width"] / 320),
        int(-box["height"] / 2 + 36 * box["height"] / 200)).click().perform()
    wait_for_title(driver, "Morlevan \u2014 x spacing 1: 10")
    # The wheel over the picture: up raises.
    for _ in range(3):
        driver.execute_script("""
            const s = document.getElementById("screen"), r = s.getBoundingClientRect();
            s.dispatchEvent(new WheelEvent("wheel", {deltaY: -100, bubbles: true, cancelable: true,
                clientX: r.left + r.width / 2, clientY: r.top + r.height / 2}));""")
    wait_for_title(driver, "Morlevan \u2014 x spacing 1: 13")
    ActionChains(driver).key_down(Keys.SHIFT).key_down(Keys.ARROW_RIGHT).pause(0.05).key_up(
        Keys.ARROW_RIGHT).key_up(Keys.SHIFT).perform()
    wait_for_title(driver, "Morlevan \u2014 x spacing 1: 23")
    ActionChains(driver).key_down(Keys.SHIFT).key_down(Keys.ARROW_LEFT).pause(0.05).key_up(
        Keys.ARROW_LEFT).key_up(Keys.SHIFT).perform()
    wait_for_title(driver, "Morlevan \u2014 x spacing 1: 13")
    # A click on a name selects it too.
    driver.find_elements(By.CSS_SELECTOR, "#names li")[1].click()
    wait_for_title(driver, "Morlevan \u2014 y start 1: 0")


# Start values that keep every bob at the right edge, clear of the column and its names.
BOBS_AT_THE_RIGHT = "90,0,90,0,0,10,0,10,0,2,0,4,15"
# The editor's column, as its font draws it: columns 0 to 23 of rows 0 to 103.
COLUMN_WIDTH, COLUMN_ROWS = 24, 104


def in_column(i):
    return i % PICTURE_WIDTH < COLUMN_WIDTH and i // PICTURE_WIDTH < COLUMN_ROWS


def with_column_black(picture):
    return [(0, 0, 0) if in_column(i) else p for i, p in enumerate(picture)]


def column_black(picture):
    return with_column_black(picture) == picture


def pressed(driver, button_id):
    return driver.find_element(By.ID, button_id).get_attribute("aria-pressed")


def address_view(driver):
    return driver.execute_script("return new URLSearchParams(location.search).get('view');")


def click_picture_at(driver, x, y):
    """A click at (x, y) of the 320 x 200 picture, the page scrolled back to its top."""
    driver.execute_script("scrollTo(0, 0);")
    screen = driver.find_element(By.ID, "screen")
    box = screen.rect
    ActionChains(driver).move_to_element_with_offset(
        screen, int(-box["width"] / 2 + x * box["width"] / 320),
        int(-box["height"] / 2 + y * box["height"] / 200)).click().perform()


def case_effect_only_hides_the_column_and_the_address_keeps_the_view(driver, base, downloads):
    open_page(driver, base + "?values=" + BOBS_AT_THE_RIGHT)
    wait_for_title(driver, "Morlevan — x start 1: 90")
    wait_for(driver, "the column", lambda d: not column_black(shown_picture(d)))
    check(pressed(driver, "effect-only") == "false", "the button starts pressed")
    check(address_view(driver) is None, "the address has a view from the start")
    # H while a value is typed abandons the typing, as any other key does, and does no more.
    press(driver, "4")
    wait_for(driver, "the typing", lambda d: d.find_element(By.ID, "notice").text == "set to 4_ (Enter)")
    press(driver, "h")
    wait_for(driver, "the typing abandoned", lambda d: d.find_element(By.ID, "notice").text == "")
    time.sleep(0.2)
    check(pressed(driver, "effect-only") == "false", "H ended the typing and hid the column")
    driver.find_element(By.ID, "effect-only").click()
    wait_for(driver, "the column hidden", lambda d: column_black(shown_picture(d)))
    check(pressed(driver, "effect-only") == "true", "the button is not pressed")
    # A click on the hidden column still selects: entry 4 at picture row 36.
    click_picture_at(driver, 10, 36)
    wait_for_title(driver, "Morlevan — x spacing 1: 0")
    # The address carries the view while the effect shows alone, and so does its copy.
    wait_for(driver, "the view in the address", lambda d: address_view(d) == "effect")
    driver.find_element(By.ID, "copy-link").click()
    notice = driver.find_element(By.ID, "notice")
    wait_for(driver, "the link told", lambda d: notice.text.endswith(
        "?values=" + BOBS_AT_THE_RIGHT + "&view=effect"))
    # Paused, the picture stands: H shows the column again, and hides it, on the same frame,
    # every pixel outside the column as it is; a screenshot saves what is shown.
    driver.find_element(By.ID, "pause").click()
    wait_for_title(driver, "Morlevan — x spacing 1: 0 — paused")
    time.sleep(0.2)
    hidden = shown_picture(driver)
    press(driver, "h")
    wait_for(driver, "the column shown by H", lambda d: not column_black(shown_picture(d)))
    frame = shown_picture(driver)
    check(hidden == with_column_black(frame), "hiding changed pixels outside the column")
    check(pressed(driver, "effect-only") == "false", "the button stays pressed after H")
    wait_for(driver, "the view gone from the address", lambda d: address_view(d) is None)
    press(driver, "h")
    wait_for(driver, "the column hidden by H", lambda d: column_black(shown_picture(d)))
    check(shown_picture(driver) == hidden, "H twice is not the picture it hid")
    driver.find_element(By.ID, "screenshot").click()
    wait_for_file(downloads / "morlevan-0001.png")
    check(read_png_rgb(downloads / "morlevan-0001.png") == hidden,
          "the screenshot is not the picture shown")


def presentation_layout(driver):
    return driver.execute_script("""
        const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                              return [r.left, r.top, r.width, r.height]; };
        return {stage: box("stage"), screen: box("screen"), view: [innerWidth, innerHeight]};""")


def check_presenting(driver):
    layout = presentation_layout(driver)
    width, height = layout["view"]
    check(layout["stage"] == [0, 0, width, height], "the stage does not fill the window: %r" % layout)
    left, top, w, h = layout["screen"]
    # The largest 4:3 the window holds, in its middle.
    check(abs(w * 3 - h * 4) <= 4 and (abs(w - width) <= 1 or abs(h - height) <= 1) and
          abs(left * 2 + w - width) <= 2 and abs(top * 2 + h - height) <= 2,
          "the picture does not fill the window: %r" % layout)
    for element in ("header", "#bar", "#aids", "#commands"):
        check(not driver.find_element(By.CSS_SELECTOR, element).is_displayed(),
              element + " shows in the presentation")


def case_view_effect_presents_the_effect_until_a_click_or_escape(driver, base, downloads):
    for end in ("escape", "click"):
        open_page(driver, base + "?values=" + BOBS_AT_THE_RIGHT + "&view=effect")
        wait_for_title(driver, "Morlevan — x start 1: 90")
        wait_for(driver, "bobs", lambda d: sum(p in BLUES for p in shown_picture(d)) > 0)
        check(column_black(shown_picture(driver)), "the column shows in the presentation")
        check_presenting(driver)
        check(address_view(driver) == "effect", "the address lost its view")
        if end == "escape":
            press(driver, Keys.ESCAPE)
        else:
            # On the column's entry 4: it ends the presentation and selects nothing.
            click_picture_at(driver, 10, 36)
        bar = driver.find_element(By.ID, "bar")
        wait_for(driver, "the editor back after the " + end, lambda d: bar.is_displayed())
        check(driver.find_element(By.ID, "aids").is_displayed(), "the help stays hidden")
        wait_for(driver, "the column back", lambda d: not column_black(shown_picture(d)))
        wait_for(driver, "the view gone from the address", lambda d: address_view(d) is None)
        # The Escape or the click went no further: no closing screen, no selection.
        time.sleep(0.3)
        check(driver.title == "Morlevan — x start 1: 90",
              "after the %s the title is %r" % (end, driver.title))
        check(pressed(driver, "effect-only") == "false", "the button stays pressed")
        # The editor takes its keys again, Escape too.
        press(driver, Keys.ARROW_DOWN)
        wait_for_title(driver, "Morlevan — y start 1: 0")
    # A bad list of values is named, and the editor shows, as without the view.
    open_page(driver, base + "?values=1,2,3&view=effect")
    shown = driver.find_element(By.ID, "message")
    wait_for(driver, "the message", lambda d: shown.is_displayed() and shown.text != "")
    check(driver.find_element(By.ID, "defaults").is_displayed(), "the link to the defaults hides")
    wait_for_title(driver, "Morlevan — x start 1: 0")
    wait_for(driver, "the column", lambda d: not column_black(shown_picture(d)))


def case_pause_and_one_frame_step(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    press_pause(driver)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0 \u2014 paused")
    still = frames(driver)
    time.sleep(0.3)
    check(frames(driver) == still, "paused, frames went on: %d to %d" % (still, frames(driver)))
    # Keys are held back while paused.
    press(driver, Keys.ARROW_RIGHT)
    for n in (1, 2):
        press(driver, ".")
        wait_for(driver, "step %d" % n, lambda d: frames(d) == still + n)
    driver.find_element(By.ID, "step").click()
    wait_for(driver, "the button's step", lambda d: frames(d) == still + 3)
    driver.find_element(By.ID, "pause").click()
    wait_for(driver, "going on", lambda d: frames(d) > still + 10)
    check(driver.title == "Morlevan \u2014 x start 1: 0", "after the pause: %r" % driver.title)


def frames_in_two_seconds(driver):
    count, elapsed_ms = browser.frames_finished_in(driver, 2000)
    return count * 2000 / elapsed_ms


def case_s_cycles_slow_motion_and_the_pcs_timing_slows_with_it(driver, base, downloads):
    open_page(driver, base)
    plain = "Morlevan \u2014 x start 1: 0"
    wait_for_title(driver, plain)
    press(driver, "s")
    wait_for_title(driver, plain + " \u2014 slow motion x1/2")
    notice = driver.find_element(By.ID, "notice").text
    check(notice == "slow motion x1/2", "the notice says %r" % notice)
    time.sleep(0.5)
    at_half = frames_in_two_seconds(driver)
    press(driver, "s")
    wait_for_title(driver, plain + " \u2014 slow motion x1/4")
    time.sleep(0.5)
    at_quarter = frames_in_two_seconds(driver)
    print("frames in 2 s: %.1f at x1/2, %.1f at x1/4" % (at_half, at_quarter))
    check(abs(at_half - 70.09) <= 3, "%.1f frames in 2 s at x1/2, not 70 +- 3" % at_half)
    check(abs(at_quarter - 35.04) <= 3, "%.1f frames in 2 s at x1/4, not 35 +- 3" % at_quarter)
    press(driver, "s")
    wait_for_title(driver, plain)
    check(driver.find_element(By.ID, "notice").text == "speed x1", "no notice of x1")

    # The button does the same; the keyboard's repeat slows with the PC: Right held for 1.5 s
    # at x1/2 is 0.75 s of the PC's time, the step of the press and 3 repeats (at 500, 592,
    # 684 ms), where x1 gives 12.
    driver.find_element(By.ID, "speed").click()
    wait_for_title(driver, plain + " \u2014 slow motion x1/2")
    driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.dispatchEvent(new KeyboardEvent("keydown", {code: "ArrowRight"}));
        setTimeout(() => { window.dispatchEvent(new KeyboardEvent("keyup", {code: "ArrowRight"}));
                           done(); }, 1500);""")
    time.sleep(0.5)
    held = int(driver.title.split(" \u2014 slow")[0].rsplit(": ", 1)[1])
    print("steps while held 1.5 s at x1/2: %d" % held)
    check(3 <= held <= 5, "held 1.5 s at x1/2: %d steps, not 1 + 3 repeats (+-1)" % held)

    # While paused S sets the speed for when it goes on; the frames stand.
    press_pause(driver)
    now = "Morlevan \u2014 x start 1: %d" % held
    wait_for_title(driver, now + " \u2014 paused \u2014 slow motion x1/2")
    still = frames(driver)
    press(driver, "s")
    wait_for_title(driver, now + " \u2014 paused \u2014 slow motion x1/4")
    time.sleep(0.3)
    check(frames(driver) == still, "S ran frames while paused")
    press_pause(driver)
    wait_for_title(driver, now + " \u2014 slow motion x1/4")

    # S ends a typing under way and does nothing else.
    press(driver, "4", "s")
    time.sleep(0.3)
    press(driver, Keys.RETURN)
    time.sleep(0.5)
    check(driver.title == now + " \u2014 slow motion x1/4", "after 4 S Enter: %r" % driver.title)


def case_f2_and_the_button_save_the_values(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    press(driver, Keys.ARROW_RIGHT)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 1")
    press(driver, Keys.F2)
    saved = downloads / "morlevan-values-0001.txt"
    wait_for_file(saved)
    lines = [line for line in saved.read_text().splitlines() if not line.startswith("#")]
    check(lines == ["values: 1,0,0,0,10,10,10,10,1,2,3,4,15"], "saved %r" % lines)
    driver.find_element(By.ID, "save-values").click()
    wait_for_file(downloads / "morlevan-values-0002.txt")


def gif_showings(data):
    """What a reader shows of a GIF: each frame's size, RGB pixels and delay in centiseconds,
    and the colours shown."""
    from PIL import Image  # Debian's python3-pil, for the loop GIF's cases only
    image = Image.open(io.BytesIO(data))
    frames, colours = [], set()
    for index in range(image.n_frames):
        image.seek(index)
        rgb = image.convert("RGB")
        colours.update(colour for _, colour in rgb.getcolors(1 << 20))
        frames.append((rgb.size, rgb.tobytes(), image.info.get("duration", 0) // 10))
    return frames, colours


def page_loop_gif(driver, name):
    """The bytes of the page's last loop GIF, once it is `name`."""
    wait_for(driver, "the loop GIF " + name, lambda d: d.execute_script(
        "return Module.lastLoopGif ? Module.lastLoopGif.name : null") == name, timeout=120)
    encoded = driver.execute_script("""
        const bytes = Module.lastLoopGif.bytes;
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000)
          text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);""")
    return base64.b64decode(encoded)


def check_same_loop(made, values, downloads):
    """The page's loop GIF shows what the desktop command's shows, frame by frame."""
    check(NATIVE is not None and NATIVE.is_file(), "the desktop program is needed: --native")
    desktop = downloads / ("desktop-" + values.replace(",", "_") + ".gif")
    ran = subprocess.run([str(NATIVE), "--headless", "--loop", "--effect-only", "--export-scale",
                          "2", "--gif", str(desktop), "--values", values],
                         capture_output=True, timeout=60)
    check(ran.returncode == 0, "the desktop command failed: %r" % ran.stderr)
    page_frames, page_colours = gif_showings(made)
    desktop_frames, desktop_colours = gif_showings(desktop.read_bytes())
    check(len(page_frames) == len(desktop_frames), "%d frames, the desktop's %d" % (
        len(page_frames), len(desktop_frames)))
    for index, (page, wanted) in enumerate(zip(page_frames, desktop_frames)):
        check(page[0] == wanted[0], "frame %d is %r, the desktop's %r" % (index, page[0], wanted[0]))
        check(page[1] == wanted[1], "frame %d shows other pixels than the desktop's" % index)
        check(page[2] == wanted[2], "frame %d is held %d cs, the desktop's %d cs" % (
            index, page[2], wanted[2]))
    check(page_colours == desktop_colours, "colours %r, the desktop's %r" % (
        sorted(page_colours), sorted(desktop_colours)))


def case_f3_and_the_button_make_the_loop_gif_of_the_values_shown(driver, base, downloads):
    """F3 right behind a typed value (its presses still queued) makes the loop of the value
    typed; the button makes others. Steps of 120 give a period of 3 frames, odd, so the loop
    has two; steps of 90 one of 4, even; steps of 1, 2, 3 and 4 the longest, 360, here of the
    most bobs."""
    open_page(driver, base, "?values=0,0,0,0,10,10,10,10,120,120,120,120,5")
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    chain = ActionChains(driver)
    for key in ("4", "5", Keys.ENTER, Keys.F3):
        chain.key_down(key).key_up(key)
    chain.perform()
    made = page_loop_gif(driver, "morlevan-0001.gif")
    check(made[:6] == b"GIF89a", "the page made no GIF")
    wait_for_file(downloads / "morlevan-0001.gif")
    check((downloads / "morlevan-0001.gif").read_bytes() == made, "the download is another file")
    check_same_loop(made, "45,0,0,0,10,10,10,10,120,120,120,120,5", downloads)

    for values in ("0,0,0,0,10,10,10,10,90,90,90,90,7", "0,0,0,0,10,10,10,10,1,2,3,4,100"):
        open_page(driver, base, "?values=" + values)
        wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
        driver.find_element(By.ID, "loop-gif").click()
        check_same_loop(page_loop_gif(driver, "morlevan-0001.gif"), values, downloads)


# What the page says when it cannot make a loop GIF, by the file it lacks: gone from the
# start, or gone once the page runs (the editor's own files).
LOOP_GIF_FAILURES = [
    ("loop_gif_worker.js", False, "cannot load loop_gif_worker.js, the loop's maker, from "
     "beside this page"),
    ("gifenc.js", False, "cannot load gifenc.js, the GIF encoder, from beside this page"),
    ("morlevan.js", True, "cannot load morlevan.js, the editor, from beside this page"),
    ("morlevan.fnt", True, "cannot load morlevan.fnt, the editor's font, from beside this "
     "page: 404 File not found"),
]


def case_a_loop_gif_that_cannot_be_made_is_named(driver, base, downloads):
    """Each loop GIF that fails says which file it lacks; nothing is downloaded, the editor
    goes on, and F3 tries again."""
    for missing, once_running, reason in LOOP_GIF_FAILURES:
        with tempfile.TemporaryDirectory(prefix="morlevan-page-") as folder:
            shutil.copytree(BUILD, folder, dirs_exist_ok=True)
            if not once_running:
                (pathlib.Path(folder) / missing).unlink()
            with browser.serve(folder, revalidated=once_running) as without:
                open_page(driver, without)
                wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
                if once_running:
                    (pathlib.Path(folder) / missing).unlink()
                notice = driver.find_element(By.ID, "notice")
                for name, ask in (("morlevan-0001.gif", lambda: driver.find_element(
                        By.ID, "loop-gif").click()), ("morlevan-0002.gif",
                                                     lambda: press(driver, Keys.F3))):
                    ask()
                    said = "cannot make the loop GIF %s: %s" % (name, reason)
                    wait_for(driver, "the notice %r" % said, lambda d: notice.text == said,
                             timeout=60)
                    before = frames(driver)
                    time.sleep(0.3)
                    check(frames(driver) > before, "without %s the editor stopped" % missing)
                check(not list(downloads.iterdir()), "without %s the page downloaded %r" % (
                    missing, sorted(p.name for p in downloads.iterdir())))
                check(driver.execute_script("return Module.lastLoopGif === undefined;"),
                      "without %s the page kept a loop GIF" % missing)


def case_a_recording_is_made_and_plays_as_long_as_it_ran(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    ActionChains(driver).key_down(Keys.CONTROL).key_down(Keys.SHIFT).key_down(Keys.F5).pause(
        0.05).key_up(Keys.F5).key_up(Keys.SHIFT).key_up(Keys.CONTROL).perform()
    time.sleep(1.5)
    driver.find_element(By.ID, "record").click()
    wait_for_file(downloads / "morlevan-0001.webm")
    # Played in a video element: its length, once the browser has read the whole file.
    played = driver.execute_async_script("""
        const done = arguments[arguments.length - 1], kept = Module.lastRecording;
        const video = document.createElement("video");
        video.muted = true;
        video.onerror = () => done(["error", video.error && video.error.message]);
        video.onloadedmetadata = () => {
          if (isFinite(video.duration)) return done([video.duration, kept.ms, video.videoWidth, video.videoHeight]);
          video.ondurationchange = () => {
            if (isFinite(video.duration)) done([video.duration, kept.ms, video.videoWidth, video.videoHeight]);
          };
          video.currentTime = 1e6;
        };
        video.src = URL.createObjectURL(kept.blob);""")
    check(played[0] != "error", "the recording does not play: %r" % played)
    seconds, recorded_ms, width, height = played
    print("recording: %.3f s played, %.3f s recorded, %d x %d px" % (
        seconds, recorded_ms / 1000, width, height))
    # The picture's shape on the screen, 4:3, at twice its width.
    check((width, height) == (640, 480), "the recording is %d x %d, not 640 x 480" % (
        width, height))
    # Within two of the display's frames: on a loaded machine the recorder may take
    # the last frame one frame late; a wrong rate would be off by far more.
    check(abs(seconds * 1000 - recorded_ms) <= 2 * 1000 / 60 + 1,
          "the recording plays %.3f s, recorded for %.3f s" % (seconds, recorded_ms / 1000))


def video_frames(path):
    """The frames of a video as FFmpeg decodes them, each as it was captured: (seconds from
    the video's start, a 640 x 480 RGB image)."""
    from PIL import Image  # Debian's python3-pil
    times = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "frame=best_effort_timestamp_time", "-of", "csv=p=0", str(path)],
        capture_output=True, text=True, timeout=120, check=True).stdout.split()
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-fps_mode", "passthrough",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, timeout=120, check=True).stdout
    size = 640 * 480 * 3
    check(len(raw) == size * len(times), "%s: %d bytes of frames for %d times" % (
        path.name, len(raw), len(times)))
    return [(float(t), Image.frombytes("RGB", (640, 480), raw[i * size:(i + 1) * size]))
            for i, t in enumerate(times)]


def desktop_frames(last):
    """The desktop program's frames 1 to `last` of the default values, as PIL images."""
    from PIL import Image
    check(NATIVE is not None and NATIVE.is_file(), "the desktop program is needed: --native")
    with tempfile.TemporaryDirectory(prefix="morlevan-frames-") as folder:
        shutil.copy(BUILD / "morlevan.fnt", folder)
        subprocess.run([str(NATIVE), "--headless", "--frames", str(last), "--dump-frames",
                        "frames"], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                       timeout=120)
        pictures = {}
        for n in range(1, last + 1):
            with Image.open(pathlib.Path(folder) / "frames" / ("%06d.png" % n)) as image:
                pictures[n] = image.convert("RGB")
        return pictures


def pc_frames_per_video_second(path, pictures, first, last):
    """Which of the PC's frames `first` to `last` each of the video's frames shows (the
    closest, as the video is lossy), and the slope of those frames against the video's
    time: the PC frames a second of the video shows."""
    from PIL import Image, ImageChops, ImageStat
    shown = []
    for seconds, image in video_frames(path):
        # The recording draws each picture row on two or three rows of 480, each pixel on two
        # columns: the centre of each is the picture's pixel.
        picture = image.resize((PICTURE_WIDTH, PICTURE_ROWS), Image.NEAREST)
        distance = {n: sum(ImageStat.Stat(ImageChops.difference(picture, pictures[n])).sum)
                    for n in range(first, last + 1)}
        shown.append((seconds, min(distance, key=distance.get)))
    check(len(shown) >= 10, "%s holds only %d frames" % (path.name, len(shown)))
    mean_t = sum(t for t, _ in shown) / len(shown)
    mean_n = sum(n for _, n in shown) / len(shown)
    slope = sum((t - mean_t) * (n - mean_n) for t, n in shown) / sum(
        (t - mean_t) ** 2 for t, _ in shown)
    return slope, shown


def record_for(driver, downloads, seconds, number):
    """A recording of `seconds` by the button; its file, and the PC frames shown at its start
    and at its end."""
    first = driver.execute_script("return Module.shownFrame;")
    driver.find_element(By.ID, "record").click()
    time.sleep(seconds)
    driver.find_element(By.ID, "record").click()
    last = driver.execute_script("return Module.shownFrame;")
    path = downloads / ("morlevan-%04d.webm" % number)
    wait_for_file(path)
    # The download is whole once the page has kept the recording.
    wait_for(driver, "the recording kept", lambda d: d.execute_script(
        "return Module.lastRecording && Module.lastRecording.name;") == path.name)
    time.sleep(0.5)
    return path, first, last


def case_a_recording_shows_what_is_shown_slow_motion_included(driver, base, downloads):
    """The page's WebM goes through the PC's frames in their order (each of its frames taken
    for the closest of the desktop program's) at the pace they were shown: 70 frames a second
    of video at x1, a quarter of that at x1/4."""
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    wait_for(driver, "the first picture", lambda d: d.execute_script(
        "return Module.shownFrame !== undefined;"))
    at_x1 = record_for(driver, downloads, 2, 1)
    press(driver, "s", "s", gap_s=0.3)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0 \u2014 slow motion x1/4")
    at_quarter = record_for(driver, downloads, 3, 2)
    pictures = desktop_frames(at_quarter[2] + 10)
    paces = []
    for (path, first, end), wanted in ((at_x1, 70.09), (at_quarter, 70.09 / 4)):
        # The default values' period is 360 frames: within one every frame is another picture.
        first, end = max(1, first - 10), end + 10
        check(end - first < 360, "%s ran over a period: frames %d to %d" % (path.name, first, end))
        pace, shown = pc_frames_per_video_second(path, pictures, first, end)
        print("%s: %.2f PC frames a second of video (%d video frames, PC frames %d to %d)" % (
            path.name, pace, len(shown), shown[0][1], shown[-1][1]))
        check(abs(pace - wanted) <= wanted * 0.08,
              "%s shows %.2f PC frames a second, not %.2f" % (path.name, pace, wanted))
        # The frames it shows are those the page showed meanwhile, in their order.
        check(all(a[1] <= b[1] for a, b in zip(shown, shown[1:])),
              "%s goes back: %r" % (path.name, [n for _, n in shown]))
        paces.append(pace)
    check(abs(paces[1] * 4 - paces[0]) <= paces[0] * 0.1,
          "at x1/4 the video goes at %.2f frames a second, at x1 %.2f" % tuple(paces[::-1]))


def case_rec_and_its_time_show_beside_the_picture_while_recording(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    rec = driver.find_element(By.ID, "rec")
    check(not rec.is_displayed(), "REC shows before a recording")
    driver.find_element(By.ID, "record").click()
    wait_for(driver, "REC shown", lambda d: rec.is_displayed() and rec.text == "REC 0:00")
    # Over the picture's bottom left corner, and no part of the canvas that is recorded.
    where = driver.execute_script("""
        const r = document.getElementById("rec").getBoundingClientRect(),
              s = document.getElementById("screen").getBoundingClientRect();
        return [r.left - s.left, s.bottom - r.bottom, r.width, s.width,
                document.getElementById("rec").parentElement.id];""")
    check(0 <= where[0] < where[3] / 4 and 0 <= where[1] < 40 and where[2] < where[3] / 3,
          "REC is not in the picture's bottom left corner: %r" % where)
    check(where[4] == "stage", "REC is not beside the canvas: %r" % where)
    wait_for(driver, "two seconds of REC", lambda d: rec.text == "REC 0:02")
    driver.find_element(By.ID, "record").click()
    wait_for_file(downloads / "morlevan-0001.webm")
    wait_for(driver, "REC gone", lambda d: not rec.is_displayed())


def case_only_the_frames_drawn_are_scanned(driver, base, downloads):
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    time.sleep(1)
    counts = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        let animation_frames = 0;
        const tick = () => { animation_frames++; if (going) requestAnimationFrame(tick); };
        let going = true;
        requestAnimationFrame(tick);
        const f0 = Module._morlevan_frames_finished(), s0 = Module._morlevan_frames_scanned();
        setTimeout(() => { going = false;
          done([Module._morlevan_frames_finished() - f0, Module._morlevan_frames_scanned() - s0,
                animation_frames]); }, 2000);""")
    finished, scanned, animation_frames = counts
    print("in 2 s: %d frames finished, %d scanned, %d animation frames" % tuple(counts))
    check(scanned <= animation_frames + 2,
          "%d frames scanned for %d animation frames" % (scanned, animation_frames))
    check(scanned >= min(finished, animation_frames) * 0.8,
          "only %d frames scanned for %d animation frames" % (scanned, animation_frames))


def emulate_phone(driver):
    """A 375 x 667 touch screen, as a phone held upright."""
    browser.set_viewport(driver, 375, 667, ratio=2, mobile=True)
    browser.emulate_touch(driver)


def tap_at(driver, x, y):
    browser.touch_path(driver, [(x, y)])


def centre_of(driver, element):
    return driver.execute_script("""
        const r = arguments[0].getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];""", element)


def case_a_touch_screen_taps_drags_and_has_buttons(driver, base, downloads):
    emulate_phone(driver)
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    width = driver.execute_script(
        "return document.getElementById('screen').getBoundingClientRect().width;")
    check(width >= 340, "the picture is %.0f px wide on a 375 px screen" % width)
    # Held sideways, the picture fills the screen's height.
    browser.set_viewport(driver, 667, 375, ratio=2, mobile=True)
    height = driver.execute_script(
        "return document.getElementById('screen').getBoundingClientRect().height;")
    check(abs(height - 375) <= 1, "the picture is %.0f px high on a 375 px high screen" % height)
    emulate_phone(driver)
    # A tap on the last row selects the number of bobs.
    last = driver.find_elements(By.CSS_SELECTOR, "#names li")[-1]
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", last)
    tap_at(driver, *centre_of(driver, last))
    wait_for_title(driver, "Morlevan \u2014 number of bobs: 15")
    # A drag to the right over the picture raises it, a step for every few pixels.
    screen = driver.find_element(By.ID, "screen")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", screen)
    x, y = centre_of(driver, screen)
    browser.touch_path(driver, [(x + dx, y) for dx in range(-100, 1, 10)])
    wait_for(driver, "the drag to raise the number of bobs",
             lambda d: d.title.startswith("Morlevan \u2014 number of bobs: ") and
             selected_value(d) > 15)
    time.sleep(0.5)
    raised = selected_value(driver)
    check(25 <= raised <= 28, "a drag of 100 px gave %d bobs, not 15 + about 12" % raised)
    # The on-screen buttons: Up, Down, Left, Right, Escape.
    for button, title in [("touch-up", "y speed 2: 4"), ("touch-down", "number of bobs: %d" % raised),
                          ("touch-left", "number of bobs: %d" % (raised - 1)),
                          ("touch-right", "number of bobs: %d" % raised)]:
        element = driver.find_element(By.ID, button)
        check(element.is_displayed(), "no %s button on a touch screen" % button)
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", element)
        tap_at(driver, *centre_of(driver, element))
        wait_for_title(driver, "Morlevan \u2014 " + title)
    escape = driver.find_element(By.ID, "touch-escape")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", escape)
    tap_at(driver, *centre_of(driver, escape))
    wait_for_title(driver, "Morlevan")
    # No double-tap zoom on the controls.
    actions = driver.execute_script("""
        return [...document.querySelectorAll("button, #names li, #screen")].map(
            (e) => getComputedStyle(e).touchAction);""")
    check(all(a in ("manipulation", "none") for a in actions), "touch actions %r" % actions)


def case_escape_in_fullscreen_reaches_the_editor_or_the_page_says_so(driver, base, downloads):
    if browser.is_firefox(driver):
        # Firefox has no Keyboard Lock: the page says what Escape does in fullscreen.
        open_page(driver, base)
        wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
        check(not driver.execute_script(
            "return !!(navigator.keyboard && navigator.keyboard.lock);"),
            "this Firefox has the Keyboard Lock: the case should take it")
        note = driver.find_element(By.ID, "escape-note")
        check(note.is_displayed() and "Escape leaves fullscreen" in note.text,
              "no note on Escape: %r" % note.text)
        return
    browser.add_start_script(driver, """
        if (navigator.keyboard) {
          window.lockedKeys = null;
          navigator.keyboard.lock = (keys) => { window.lockedKeys = keys; return Promise.resolve(); };
        }""")
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    check(not driver.find_element(By.ID, "escape-note").is_displayed(),
          "the note shows though Escape can be locked")
    driver.find_element(By.ID, "fullscreen").click()
    wait_for(driver, "fullscreen", lambda d: fullscreen_element(d) == "stage")
    wait_for(driver, "Escape locked", lambda d: d.execute_script("return window.lockedKeys;") ==
             ["Escape"])
    press(driver, Keys.ESCAPE)
    wait_for_title(driver, "Morlevan")
    # A browser without the Keyboard Lock: the page says what Escape does.
    browser.add_start_script(driver, """
        Object.defineProperty(Navigator.prototype, "keyboard", {get: () => undefined});""")
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    note = driver.find_element(By.ID, "escape-note")
    check(note.is_displayed() and "Escape leaves fullscreen" in note.text,
          "no note on Escape: %r" % note.text)


DEFAULTS = "0,0,0,0,10,10,10,10,1,2,3,4,15"


def gallery():
    """The effects as the site holds them: (name, values) in the order of their file names."""
    effects = []
    for file_name in (BUILD / "presets/index.txt").read_text().split():
        name = re.sub(r"^[0-9]+-", "", file_name[:-len(".txt")]).replace("-", " ")
        text = (BUILD / "presets" / file_name).read_text()
        values = next(line[len("values: "):] for line in text.split("\n")
                      if line.startswith("values: "))
        effects.append((name, values.strip()))
    return effects


def title_of(effect, entry, values):
    """The title with the effect's name (none: empty) and entry `entry` of `values`."""
    names = ["x start 1", "y start 1", "x start 2", "y start 2", "x spacing 1", "y spacing 1",
             "x spacing 2", "y spacing 2", "x speed 1", "y speed 1", "x speed 2", "y speed 2",
             "number of bobs"]
    return "Morlevan \u2014 " + (effect + " \u2014 " if effect else "") + "%s: %s" % (
        names[entry], values.split(",")[entry])


def case_the_list_of_effects_sets_one_as_one_change(driver, base, downloads):
    """A button of the list sets its effect's 13 values as one change: the title names it
    until an edit, the address stays ?values=, the selection stays, one Ctrl+Z takes all 13
    back; PgDn goes on from the effect chosen."""
    effects = gallery()
    check(len(effects) >= 12, "the site has %d effects" % len(effects))
    open_page(driver, base)
    wait_for_title(driver, title_of("", 0, DEFAULTS))
    buttons = driver.find_elements(By.CSS_SELECTOR, "#effects button")
    check([b.text for b in buttons] == [name for name, _ in effects],
          "the list's buttons %r" % [b.text for b in buttons])
    press(driver, Keys.ARROW_DOWN)
    wait_for_title(driver, title_of("", 1, DEFAULTS))
    name, values = effects[1]
    buttons[1].click()
    wait_for_title(driver, title_of(name, 1, values))
    wait_for_values(driver, values)
    notice = driver.find_element(By.ID, "notice")
    check(notice.text == "%s (2 of %d)" % (name, len(effects)), "the notice %r" % notice.text)
    press(driver, Keys.ARROW_RIGHT)
    edited = values.split(",")
    edited[1] = str(int(edited[1]) + 1)
    wait_for_title(driver, title_of("", 1, ",".join(edited)))
    for _ in range(2):
        time.sleep(0.2)
        chord(driver, Keys.CONTROL, "z")
    wait_for_values(driver, DEFAULTS)
    wait_for_title(driver, title_of("", 1, DEFAULTS))
    chord(driver, Keys.CONTROL, "y")
    wait_for_values(driver, values)
    # The keys go on from the effect chosen, wrapping at the ends.
    press(driver, Keys.PAGE_DOWN)
    wait_for_title(driver, title_of(effects[2][0], 1, effects[2][1]))
    wait_for_values(driver, effects[2][1])
    press(driver, Keys.PAGE_UP, Keys.PAGE_UP, Keys.PAGE_UP, gap_s=0.3)
    wait_for_title(driver, title_of(effects[-1][0], 1, effects[-1][1]))
    wait_for_values(driver, effects[-1][1])


def surprise_draws(driver):
    """Two draws: Surprise me, then R; the values after each."""
    draws = []
    driver.find_element(By.ID, "surprise").click()
    wait_for(driver, "the first surprise", lambda d: d.title.startswith(
        "Morlevan \u2014 surprise \u2014 ") and address_values(d) != DEFAULTS)
    time.sleep(0.3)
    draws.append(address_values(driver))
    press(driver, "r")
    wait_for(driver, "the second surprise", lambda d: address_values(d) != draws[0])
    time.sleep(0.3)
    draws.append(address_values(driver))
    return draws


def case_surprise_me_draws_the_seeds_values_as_one_change(driver, base, downloads):
    open_page(driver, base + "?seed=42")
    wait_for_title(driver, title_of("", 0, DEFAULTS))
    draws = surprise_draws(driver)
    for values in draws:
        v = [int(x) for x in values.split(",")]
        check(20 <= v[12] <= 80, "%s: %d bobs" % (values, v[12]))
        check(all(s <= 5 or s >= 355 for s in v[4:8]), "%s: the spacings" % values)
        check(all(s % 2 == 0 and (s <= 8 or s >= 352) for s in v[8:12]), "%s: the speeds" % values)
    check(driver.find_element(By.ID, "notice").text == "surprise", "the notice")
    # One Ctrl+Z takes the second draw back whole.
    chord(driver, Keys.CONTROL, "z")
    wait_for_values(driver, draws[0])
    # The same seed, the same draws; another seed, others.
    open_page(driver, base + "?seed=42")
    wait_for_title(driver, title_of("", 0, DEFAULTS))
    check(surprise_draws(driver) == draws, "?seed=42 drew other values the second time")
    open_page(driver, base + "?seed=43")
    wait_for_title(driver, title_of("", 0, DEFAULTS))
    check(surprise_draws(driver) != draws, "?seed=43 drew the values of ?seed=42")
    # A seed that is no number is refused and named; the editor runs meanwhile.
    open_page(driver, base + "?seed=4x")
    shown = driver.find_element(By.ID, "message")
    wait_for(driver, "the message for ?seed=4x", lambda d: shown.text != "")
    check(shown.text == "?seed=: '4x' is not a whole number from 0 to 18446744073709551615",
          "for ?seed=4x the page says %r" % shown.text)
    wait_for_title(driver, title_of("", 0, DEFAULTS))


def case_without_its_presets_the_page_runs_and_says_its_list_is_empty(driver, base, downloads):
    with tempfile.TemporaryDirectory(prefix="morlevan-page-") as folder:
        for name in SITE_FILES:
            shutil.copy(BUILD / name, folder)
        with browser.serve(folder) as without_presets:
            open_page(driver, without_presets)
            wait_for_title(driver, title_of("", 0, DEFAULTS))
            effects = driver.find_element(By.ID, "effects")
            check(effects.text == "none: the page could not load presets/ beside it",
                  "the list says %r" % effects.text)
            press(driver, Keys.PAGE_DOWN)
            notice = driver.find_element(By.ID, "notice")
            wait_for(driver, "the notice", lambda d: notice.text != "")
            check(notice.text.startswith("no effects to step through"), "notice %r" % notice.text)
            check(driver.find_element(By.ID, "message").text == "", "a message")


# A laptop's 1280 x 800 screen leaves the page 1280 x 657 under the browser's bars.
LAPTOP = (1280, 657)


def shown_values(driver):
    """The 13 values the help shows, as the address writes them."""
    return ",".join(driver.execute_script(
        "return [...document.querySelectorAll('#names .value')].map((e) => e.textContent);"))


def check_posted_loop(driver, downloads, inputs):
    """The download of `inputs`, a person's keys or taps from a first load: the loop GIF of
    the values shown, of an effect of one's own, in at most five inputs."""
    made = page_loop_gif(driver, "morlevan-0001.gif")
    wait_for_file(downloads / "morlevan-0001.gif")
    check((downloads / "morlevan-0001.gif").read_bytes() == made, "the download is another file")
    values = shown_values(driver)
    check(values == address_values(driver), "the help shows %s, the address %s" % (
        values, address_values(driver)))
    check(values != DEFAULTS, "the loop is of the defaults")
    check_same_loop(made, values, downloads)
    print("a loop of %s posted in %d inputs: %s" % (values, len(inputs), ", ".join(inputs)))
    check(len(inputs) <= 5, "%d inputs: %r" % (len(inputs), inputs))


def case_a_loop_of_ones_own_in_five_keys_on_a_laptop(driver, base, downloads):
    """At 1280 x 657, from a first load: an effect of the list, a value changed, the loop GIF,
    each a key a person presses."""
    browser.set_viewport(driver, *LAPTOP)
    open_page(driver, base)
    wait_for_title(driver, title_of("", 0, DEFAULTS))
    inputs = []
    for key, name in ((Keys.PAGE_DOWN, "PgDn"), (Keys.ARROW_RIGHT, "Right"), (Keys.F3, "F3")):
        press(driver, key)
        inputs.append(name)
    check_posted_loop(driver, downloads, inputs)
    effect = gallery()[0]
    edited = effect[1].split(",")
    edited[0] = str(int(edited[0]) + 1)
    check(shown_values(driver) == ",".join(edited), "not %s with x start 1 raised by one: %s" % (
        effect[0], shown_values(driver)))


def case_a_loop_of_ones_own_in_five_taps_on_a_phone(driver, base, downloads):
    """On a 375 x 667 touch screen, from a first load: Surprise me, a value changed, the loop
    GIF, each a tap on the first screen."""
    emulate_phone(driver)
    open_page(driver, base)
    wait_for_title(driver, title_of("", 0, DEFAULTS))
    inputs = []
    height, width = driver.execute_script(
        "return [document.documentElement.clientHeight, document.documentElement.clientWidth];")
    drawn = None
    for button in ("surprise", "touch-right", "loop-gif"):
        if button == "touch-right":
            # The value the surprise drew, once it is set; raised by one below.
            wait_for(driver, "the surprise", lambda d: d.title.startswith(
                "Morlevan \u2014 surprise \u2014 ") and address_values(d) != DEFAULTS)
            drawn = [int(v) for v in address_values(driver).split(",")]
            if drawn[0] == 360:
                button = "touch-left"
        x, y = centre_of(driver, driver.find_element(By.ID, button))
        check(0 <= x < width and 0 <= y < height, "%s is not on the first screen" % button)
        tap_at(driver, x, y)
        inputs.append(button)
        time.sleep(0.3)
    check_posted_loop(driver, downloads, inputs)
    drawn[0] += -1 if drawn[0] == 360 else 1
    check(shown_values(driver) == ",".join(map(str, drawn)),
          "not the surprise with x start 1 changed by one: %s" % shown_values(driver))


def first_screen(driver, one_more):
    """Everything the page shows that can be clicked (buttons, links, the fold of the keys,
    the picture) and where it lies on the page, once a button like the others is put after
    `one_more` (room for one more button); and the viewport's size without its scroll bars."""
    return driver.execute_script("""
        const like = document.getElementById(arguments[0]), more = like.cloneNode(true);
        more.id = "one-more";
        more.textContent = "One more";
        like.after(more);
        const shown = (e) => e.getClientRects().length > 0 &&
            e.checkVisibility({visibilityProperty: true});
        const clickable = "button, a[href], summary, input, select, [role=button], #screen";
        const all = [...document.querySelectorAll(clickable)].filter(shown).map((e) => {
          const r = e.getBoundingClientRect();
          return [e.id || e.tagName.toLowerCase() + " " + e.textContent.trim(),
                  r.top + scrollY, r.bottom + scrollY, r.left + scrollX, r.right + scrollX];
        });
        const view = document.documentElement;
        return [all, view.clientHeight, view.clientWidth];""", one_more)


def outside_the_first_screen(shown, height, width):
    """The entries of `shown` not wholly within the first `width` x `height` pixels."""
    return [entry for entry in shown if entry[1] < -0.5 or entry[3] < -0.5 or
            entry[2] > height + 0.5 or entry[4] > width + 0.5]


def case_every_button_on_a_laptops_first_screen(driver, base, downloads):
    """At 1280 x 657 everything that can be clicked is wholly on the first screen, with room
    for one more button in the bar: the commands, the list of effects, Copy link."""
    browser.set_viewport(driver, *LAPTOP)
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    effects = gallery()
    wait_for(driver, "the list of effects", lambda d: len(
        d.find_elements(By.CSS_SELECTOR, "#effects button")) == len(effects))
    shown, height, width = first_screen(driver, "copy-link")
    ids = [entry[0] for entry in shown]
    # The query finds what matters: the bar's buttons, every effect, the picture.
    for wanted in ("surprise", "loop-gif", "copy-link", "one-more", "screen",
                   "summary Keys") + tuple("button " + name for name, _ in effects):
        check(wanted in ids, "%r is not shown; shown: %r" % (wanted, ids))
    check(len(effects) >= 12, "the site has %d effects" % len(effects))
    outside = outside_the_first_screen(shown, height, width)
    check(not outside, "not wholly on the first %d x %d px: %r" % (width, height, outside))
    # The keys are listed, unfolded, beside the picture.
    check(driver.find_element(By.ID, "keys").is_displayed(), "the list of keys is folded")
    screen, keys = (driver.find_element(By.ID, i).rect for i in ("screen", "keys"))
    check(keys["x"] >= screen["x"] + screen["width"], "the keys are not beside the picture")


def case_a_phones_first_screen_holds_the_picture_the_arrows_and_the_link(driver, base, downloads):
    """On a 375 x 667 touch screen the first screen holds the picture, its arrows, Copy link
    and Loop GIF, with room for one more button; the list of keys is folded away."""
    emulate_phone(driver)
    open_page(driver, base)
    wait_for_title(driver, "Morlevan \u2014 x start 1: 0")
    check(driver.execute_script("return matchMedia('(pointer: coarse)').matches;"),
          "the phone's pointer is not coarse")
    shown, height, width = first_screen(driver, "copy-link")
    wanted = ["screen", "touch-up", "touch-down", "touch-left", "touch-right", "touch-escape",
              "copy-link", "loop-gif", "one-more"]
    ids = [entry[0] for entry in shown]
    check(set(wanted) <= set(ids), "not shown: %r" % sorted(set(wanted) - set(ids)))
    outside = outside_the_first_screen([e for e in shown if e[0] in wanted], height, width)
    check(not outside, "not wholly on the first %d x %d px: %r" % (width, height, outside))
    # Touch has its own help: the list of keys is folded away, and opens on a tap.
    keys = driver.find_element(By.ID, "keys")
    check(not keys.is_displayed(), "the list of keys shows on a touch screen")
    summary = driver.find_element(By.CSS_SELECTOR, "#keys-fold summary")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", summary)
    tap_at(driver, *centre_of(driver, summary))
    wait_for(driver, "the list of keys", lambda d: keys.is_displayed())


# Cases that need a touch screen, which Firefox takes from its profile at its start.
TOUCH_CASES = {"a_touch_screen_taps_drags_and_has_buttons",
               "a_phones_first_screen_holds_the_picture_the_arrows_and_the_link",
               "a_loop_of_ones_own_in_five_taps_on_a_phone"}

CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def page_screenshots(driver, base, folder):
    """The page with 40 bobs on a 1280 x 800 screen (its 1280 x 657 viewport) and on a
    375 x 667 phone, for the README."""
    query = "?values=0,0,90,45,8,12,3,5,2,3,1,1,40"
    browser.set_viewport(driver, *LAPTOP)
    open_page(driver, base + query)
    wait_for_title(driver, "Morlevan — x start 1: 0")
    press(driver, Keys.ARROW_UP)
    time.sleep(2.2)
    driver.save_screenshot(str(folder / "web.png"))
    emulate_phone(driver)
    open_page(driver, base + query)
    wait_for_title(driver, "Morlevan — x start 1: 0")
    press(driver, Keys.ARROW_UP)
    time.sleep(2.2)
    driver.save_screenshot(str(folder / "web-phone.png"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the site folder (build-web/site)")
    parser.add_argument("--case", choices=sorted(CASES), help="the case to run")
    parser.add_argument("--native", help="the desktop program, whose pictures the page's match")
    parser.add_argument("--browser", choices=("chromium", "firefox"), default="chromium",
                        help="the browser to run the case in (Chromium by default)")
    parser.add_argument("--screenshots", help="save the README's screenshots (web.png, "
                        "web-phone.png) in this folder instead")
    args = parser.parse_args()
    folder = pathlib.Path(args.build).resolve()
    global BUILD, NATIVE
    BUILD = folder
    NATIVE = pathlib.Path(args.native).resolve() if args.native else None
    for name in SITE_FILES:
        if not (folder / name).is_file():
            print("page_test: %s is missing in %s" % (name, folder), file=sys.stderr)
            return 2
    with tempfile.TemporaryDirectory(prefix="morlevan-downloads-") as downloads, \
            browser.serve(folder) as base:
        if args.browser == "firefox":
            started = browser.firefox(downloads=downloads, touch=args.case in TOUCH_CASES)
        else:
            started = browser.chromium(downloads=downloads)
        with started as driver:
            try:
                if args.screenshots:
                    page_screenshots(driver, base, pathlib.Path(args.screenshots).resolve())
                    return 0
                if not args.case:
                    parser.error("--case or --screenshots is needed")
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
