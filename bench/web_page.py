#!/usr/bin/python3
"""Figures of the web page, served from 127.0.0.1 to a headless Chromium.

  - sizes of morlevan.js and morlevan.wasm, as they are and gzipped, and of
    the page's own script (web_page.js);
  - time from the start of the page's load (performance.now() 0) to the first
    picture drawn on the canvas, and to the first picture with the bobs in it,
    for a first load with a fresh profile and for loads from the cache;
  - frames the emulated display runs in two seconds of real time;
  - time from the Enter of a typed 360 (x start 1, from 0: 360 presses of
    the editor's, one a frame) to the title showing 360, median of three;
  - time from the click of "Loop GIF" to the download of the loop GIF, made
    in a worker, at the longest loop (a period of 360 frames) of 100 bobs,
    median of three, and the GIF's size.

    /usr/bin/python3 bench/web_page.py build-web/site
"""
import gzip
import pathlib
import statistics
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "web"))
import browser  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

RELOADS = 5
TYPINGS = 3

# The real time of the Enter that ends a typing, and of the first animation frame whose title
# shows x start 1 at 360.
WATCH_FOR_360 = """
  addEventListener("keydown", (event) => {
    if (event.code === "Enter") window.enterMs = performance.now();
  }, true);
  const look = () => {
    if (window.enterMs !== undefined && document.title.endsWith("x start 1: 360")) {
      window.shown360Ms = performance.now();
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
"""

# Watches the canvas from the page's start: the time of the first frame in
# which it shows a blue pixel of the ball (blue above 100, red and green equal).
WATCH_FOR_BOBS = """
  addEventListener("DOMContentLoaded", () => {
    const look = () => {
      const screen = document.getElementById("screen");
      if (window.Module && Module.firstPictureMs !== undefined) {
        const data = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
        for (let i = 0; i < data.length; i += 4)
          if (data[i + 2] > 100 && data[i] === data[i + 1] && data[i] < data[i + 2]) {
            window.firstBobsMs = performance.now();
            return;
          }
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
"""


def sizes(folder):
    total = total_gzipped = 0
    for name in ("morlevan.js", "morlevan.wasm"):
        data = (folder / name).read_bytes()
        gzipped = len(gzip.compress(data, 9))
        total += len(data)
        total_gzipped += gzipped
        print("%-14s %7d bytes, %6d gzipped" % (name, len(data), gzipped))
    print("%-14s %7d bytes (%.0f KB), %6d gzipped (%.0f KB)" % (
        "together", total, total / 1024, total_gzipped, total_gzipped / 1024))
    own = (folder / "web_page.js").stat().st_size
    print("%-14s %7d bytes (%.0f KB), the page's own script" % ("web_page.js", own, own / 1024))


def load(driver, url):
    driver.get(url)
    deadline = time.time() + 20
    while time.time() < deadline:
        first, bobs = driver.execute_script(
            "return [window.Module && Module.firstPictureMs, window.firstBobsMs];")
        if first is not None and bobs is not None:
            return first, bobs
        time.sleep(0.05)
    raise SystemExit("web_page: no picture within 20 s")


def open_editor(driver, url, values):
    """The page opened on `values`, once the editor runs; the time then plus 20 s."""
    driver.get(url + "?values=" + values)
    deadline = time.time() + 20
    while not driver.title.endswith("x start 1: 0"):
        if time.time() > deadline:
            raise SystemExit("web_page: the editor did not start within 20 s")
        time.sleep(0.05)
    return deadline


def typed_value_ms(driver, url):
    deadline = open_editor(driver, url, "0,0,0,0,10,10,10,10,1,2,3,4,15")
    driver.execute_script(WATCH_FOR_360)
    chain = ActionChains(driver)
    for key in ("3", "6", "0", Keys.RETURN):
        chain.key_down(key).pause(0.04).key_up(key).pause(0.08)
    chain.perform()
    while driver.execute_script("return window.shown360Ms;") is None:
        if time.time() > deadline + 30:
            raise SystemExit("web_page: the title never showed 360")
        time.sleep(0.01)
    return driver.execute_script("return window.shown360Ms - window.enterMs;")


def loop_gif_ms(driver, url):
    open_editor(driver, url, "0,0,0,0,10,10,10,10,1,2,3,4,100")
    driver.execute_script("""
      const button = document.getElementById("loop-gif");
      button.addEventListener("click", () => { window.loopClickMs = performance.now(); }, true);
      button.click();""")
    deadline = time.time() + 240
    while driver.execute_script("return window.Module.lastLoopGif === undefined;"):
        if time.time() > deadline:
            raise SystemExit("web_page: no loop GIF within 240 s")
        time.sleep(0.05)
    return driver.execute_script(
        "return [Module.lastLoopGif.savedAtMs - window.loopClickMs, Module.lastLoopGif.bytes.length];")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: web_page.py SITE_FOLDER (build-web/site)")
    folder = pathlib.Path(sys.argv[1]).resolve()
    sizes(folder)
    with browser.serve(folder) as url, browser.chromium() as driver:
        browser.add_start_script(driver, WATCH_FOR_BOBS)
        first, bobs = load(driver, url)
        print("first load:      first picture %6.1f ms, first bobs %6.1f ms" % (first, bobs))
        warm = [load(driver, url) for _ in range(RELOADS)]
        print("from the cache:  first picture %6.1f ms, first bobs %6.1f ms (median of %d)" % (
            statistics.median(w[0] for w in warm), statistics.median(w[1] for w in warm),
            RELOADS))
        time.sleep(1)
        count, elapsed_ms = browser.frames_finished_in(driver, 2000)
        print("frames in 2 s:   %.1f (70.086 Hz: 140.2)" % (count * 2000 / elapsed_ms))
        typed = [typed_value_ms(driver, url) for _ in range(TYPINGS)]
        print("typed 360:       %.1f ms from Enter to the title (median of %d; 360 paced frames: "
              "5136 ms)" % (statistics.median(typed), TYPINGS))
        loops = [loop_gif_ms(driver, url) for _ in range(TYPINGS)]
        print("loop GIF:        %.1f ms from the click to the download (median of %d; 360 frames, "
              "100 bobs, %d bytes)" % (statistics.median(l[0] for l in loops), TYPINGS,
                                       loops[0][1]))


if __name__ == "__main__":
    main()
