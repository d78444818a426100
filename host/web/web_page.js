// The page around the editor: its text (the help, the selected number, the
// notices and the value being typed), its controls (buttons, the picture's clicks, wheel and drags, the
// touch buttons), the address that follows the values, fullscreen with
// Escape kept for the editor, downloads and the recording, and the presentation of the
// effect alone.
//
// The program (host/web/web_front_end.cpp) calls MorlevanPage's functions;
// the controls call the program's exported functions (Module._morlevan_*),
// which do what the window's keys, clicks and wheel do. The commands' buttons
// are made from the program's table of commands (host/aids/commands.h).
"use strict";

var MorlevanPage = (function () {
  var PICTURE_WIDTH = 320, PICTURE_ROWS = 200;
  // CSS pixels of a horizontal drag over the picture for one step.
  var DRAG_STEP_PX = 8;
  // A press that moved less than this is a tap, not a drag.
  var TAP_SLOP_PX = 6;

  var page = {};  // the canvases, made at the first picture
  // Screenshots asked for before the first picture, saved with it.
  var waitingShots = [];
  // The address's view=effect: the page opens as a presentation of the effect alone, the
  // picture filling the window and nothing else shown, until a click or Escape.
  var presentation = new URLSearchParams(location.search).get("view") === "effect";
  var shown = {selected: -1, values: "", entries: [], paused: false, columnHidden: presentation};
  var effectOnlyCommand = -1;  // the place in the table of the command that hides the column
  var recording = null, recordings = 0;

  function $(id) { return document.getElementById(id); }
  function call(name) {
    var args = Array.prototype.slice.call(arguments, 1);
    var f = window.Module && Module["_morlevan_" + name];
    if (f) f.apply(null, args);
  }

  // --- what the program shows -------------------------------------------------

  function draw(pixels, width, height, frame) {
    if (!page.picture) {
      page.picture = document.createElement("canvas");
      page.picture.width = width;
      page.picture.height = height;
      page.pictureContext = page.picture.getContext("2d");
      page.screen = $("screen");
      page.screenContext = page.screen.getContext("2d", {alpha: false});
      Module.morlevanPage = page;  // for the page's test
    }
    page.pictureContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    page.screenContext.imageSmoothingEnabled = false;
    page.screenContext.drawImage(page.picture, 0, 0, page.screen.width, page.screen.height);
    if (recording) recording.draw();
    Module.shownFrame = frame;
    if (Module.firstPictureMs === undefined) Module.firstPictureMs = performance.now();
    waitingShots.splice(0).forEach(savePicture);
  }

  // The commands' buttons, in the table's order, before the page's own (the link's copy).
  function showButtons(buttons) {
    var place = $("commands");
    place.textContent = "";
    buttons.forEach(function (row) {
      var button = document.createElement("button");
      button.id = row[1];
      button.type = "button";
      button.textContent = row[2];
      button.title = row[3];
      if (row[1] === "step") button.disabled = !shown.paused;
      if (row[1] === "effect-only") {
        effectOnlyCommand = Number(row[0]);
        button.setAttribute("aria-pressed", String(shown.columnHidden));
      }
      watchButton(button, function () { call("command", Number(row[0])); });
      place.appendChild(button);
    });
  }

  // The gallery's effects, one a button: each sets its effect (list `command` of the table);
  // where there are none, why.
  function showEffects(command, names) {
    var place = $("effects");
    place.textContent = "";
    names.forEach(function (name, i) {
      var button = document.createElement("button");
      button.type = "button";
      button.className = "effect";
      button.textContent = name;
      watchButton(button, function () { call("choose", command, i); });
      place.appendChild(button);
    });
    if (names.length === 0) place.textContent = "none: the page could not load presets/ beside it";
  }

  function showHelp(entries, keys, buttons) {
    showButtons(buttons);
    var list = $("names");
    list.textContent = "";
    shown.entries = entries.map(function (entry, i) {
      var item = document.createElement("li");
      var name = document.createElement("span");
      name.className = "name";
      name.textContent = entry[0];
      var value = document.createElement("span");
      value.className = "value";
      var range = document.createElement("span");
      range.className = "range";
      range.textContent = entry[1];
      item.append(name, value, range);
      item.addEventListener("click", function () { call("select", i); });
      list.appendChild(item);
      return {item: item, name: entry[0], range: entry[1], value: value};
    });
    var table = $("keys");
    table.textContent = "";
    keys.forEach(function (line) {
      var key = document.createElement("dt");
      key.textContent = line[0];
      var action = document.createElement("dd");
      action.textContent = line[1];
      table.append(key, action);
    });
  }

  function showEditor(selected, values, closing, paused, title) {
    document.title = title;
    var list = values.split(",");
    shown.entries.forEach(function (entry, i) {
      entry.value.textContent = list[i];
      var marked = i === selected && !closing;
      entry.item.classList.toggle("selected", marked);
      if (marked) entry.item.setAttribute("aria-current", "true");
      else entry.item.removeAttribute("aria-current");
    });
    $("aids").classList.toggle("closing", closing);
    var entry = shown.entries[selected];
    var now = closing ? "editing ended; Escape again closes" :
        entry ? entry.name + ": " + list[selected] + " (" + entry.range + ")" : "";
    if (paused) now += ", paused";
    if ($("selected").textContent !== now) $("selected").textContent = now;
    shown.paused = paused;
    $("pause").textContent = paused ? "Go on" : "Pause";
    $("step").disabled = !paused;
    // The address follows the values, so that it can be shared as it is.
    if (values !== shown.values) {
      shown.values = values;
      followValues(values);
    }
  }

  // The column hidden or shown: the button says so, and the address carries the view.
  function columnHidden(hidden) {
    var changed = hidden !== shown.columnHidden;
    shown.columnHidden = hidden;
    var button = $("effect-only");
    if (button) button.setAttribute("aria-pressed", String(hidden));
    if (changed) {
      notice(hidden ? "column hidden (H shows it)" : "column shown");
      followValues(shown.values);
    }
  }

  // Chromium drops the address's updates past a couple of hundred in ten seconds, and a
  // typed value, a drag or a spun wheel changes the values at every frame: the address is
  // written at once, then at most every ADDRESS_PAUSE_MS, always ending on the latest values.
  var ADDRESS_PAUSE_MS = 100;
  var address = {wanted: "", written: "", timer: 0};
  // The address of `values` (digits and commas only), with the view while the effect shows
  // alone.
  function addressOf(values) {
    return "?values=" + values + (shown.columnHidden ? "&view=effect" : "");
  }
  function writeAddress() {
    address.timer = 0;
    if (address.wanted === address.written) return;
    address.written = address.wanted;
    history.replaceState(null, "", address.wanted);
    address.timer = setTimeout(writeAddress, ADDRESS_PAUSE_MS);
  }
  function followValues(values) {
    address.wanted = addressOf(values);
    if (!address.timer) writeAddress();
  }
  // The address with the latest values now, for a copy of the link.
  function currentAddress() {
    clearTimeout(address.timer);
    writeAddress();
    return location.href;
  }

  // The notice's place shows the value being typed while there is one, else the last notice.
  var told = {notice: "", typing: ""};
  function showNotice() { $("notice").textContent = told.typing || told.notice; }
  function notice(text) { told.notice = text; showNotice(); }
  function typing(text) { told.typing = text; showNotice(); }
  function message(text) { $("message").textContent = text; }
  // Refused start values: the message, and a link to the page without them (the editor
  // runs the defaults meanwhile).
  function refused(text) {
    // The message and its link are the page's: no presentation hides them.
    if (presentation) endPresentation();
    message(text);
    var link = $("defaults");
    link.href = location.pathname;
    link.hidden = false;
  }

  // "values: a,b,..." and a link that starts the page again from them.
  function showValuesLine(list) {
    var line = $("values");
    line.textContent = "values: " + list + " ";
    var again = document.createElement("a");
    again.href = "?values=" + list;  // digits and commas only
    again.textContent = "start again from these values";
    line.appendChild(again);
    line.hidden = false;
  }

  // --- files --------------------------------------------------------------------

  function download(blob, name) {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
  }

  // The picture shown as a PNG download named `name`; before the first picture, the first.
  function savePicture(name) {
    if (!page.picture) {
      waitingShots.push(name);
      return;
    }
    page.picture.toBlob(function (blob) {
      if (!blob) {
        notice("cannot make the screenshot " + name);
        return;
      }
      download(blob, name);
      notice("screenshot saved as " + name);
    }, "image/png");
  }

  function saveText(name, text) {
    download(new Blob([text], {type: "text/plain"}), name);
    notice("values saved as " + name);
  }

  // The loop GIF of `values`, made by a second instance of the program in a worker
  // (loop_gif_worker.js) and downloaded as `name`. Module.lastLoopGif keeps the last one, the
  // milliseconds it took and when it was downloaded, for the page's test and benchmark.
  function makeLoopGif(values, name) {
    var started = performance.now();
    var worker = new Worker("loop_gif_worker.js");
    notice("making the loop GIF " + name);
    worker.onmessage = function (event) {
      worker.terminate();
      if (event.data.error) {
        notice("cannot make the loop GIF " + name + ": " + event.data.error);
        return;
      }
      var bytes = new Uint8Array(event.data.gif);
      var now = performance.now();
      Module.lastLoopGif = {bytes: bytes, ms: now - started, savedAtMs: now, name: name};
      download(new Blob([bytes], {type: "image/gif"}), name);
      notice("loop GIF saved as " + name);
    };
    // An error of the worker's own script has its message; a worker that cannot be loaded
    // has none.
    worker.onerror = function (event) {
      event.preventDefault();
      worker.terminate();
      notice("cannot make the loop GIF " + name + ": " + (event.message ||
             "cannot load loop_gif_worker.js, the loop's maker, from beside this page"));
    };
    worker.postMessage({values: values});
  }

  // "REC 0:03" over the picture's corner while a recording runs: the wall time since it
  // started. It stands beside the picture, never in what is recorded.
  function recordingText(ms) {
    var seconds = Math.max(0, Math.floor(ms / 1000));
    return "REC " + Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0");
  }
  function showRecordingTime(started) {
    var text = recordingText(performance.now() - started);
    if ($("rec").textContent !== text) $("rec").textContent = text;
    $("rec").hidden = false;
  }

  // The recording: the picture in its shape on the screen, 4:3, at twice its width (640 x
  // 480, each row drawn two or three times), onto a canvas of its own, through the browser's
  // MediaRecorder as a WebM video. Module.lastRecording keeps the last one
  // and how long it ran, for the page's test.
  function toggleRecording() {
    if (recording) {
      recording.recorder.stop();
      return;
    }
    if (!window.MediaRecorder) {
      notice("this browser cannot record the canvas");
      return;
    }
    if (!page.picture) {
      notice("nothing to record yet: the editor has drawn no picture");
      return;
    }
    var canvas = document.createElement("canvas");
    canvas.width = 2 * PICTURE_WIDTH;
    canvas.height = canvas.width * 3 / 4;
    var context = canvas.getContext("2d", {alpha: false});
    var kind = MediaRecorder.isTypeSupported("video/webm;codecs=vp8") ?
        "video/webm;codecs=vp8" : "video/webm";
    var recorder = new MediaRecorder(canvas.captureStream(), {mimeType: kind});
    var parts = [], name = Module.UTF8ToString(Module._morlevan_recording_name(++recordings));
    var started = 0;
    recording = {
      recorder: recorder,
      clock: null,
      draw: function () {
        context.imageSmoothingEnabled = false;
        context.drawImage(page.picture, 0, 0, canvas.width, canvas.height);
      }
    };
    recording.draw();
    recorder.ondataavailable = function (event) { if (event.data.size) parts.push(event.data); };
    recorder.onstart = function () {
      started = performance.now();
      showRecordingTime(started);
      if (recording) recording.clock = setInterval(function () { showRecordingTime(started); }, 250);
    };
    recorder.onstop = function () {
      var ms = performance.now() - started;
      if (recording) clearInterval(recording.clock);
      $("rec").hidden = true;
      recording = null;
      $("record").textContent = "Record";
      var blob = new Blob(parts, {type: "video/webm"});
      Module.lastRecording = {blob: blob, ms: ms, name: name};
      download(blob, name);
      notice("recording saved as " + name);
    };
    recorder.start();
    $("record").textContent = "Stop recording";
    notice("recording");
  }

  // --- fullscreen, with Escape for the editor -------------------------------------

  var canLockEscape = !!(navigator.keyboard && navigator.keyboard.lock);

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    $("stage").requestFullscreen().then(function () {
      // Escape then reaches the editor; held, it leaves fullscreen, as the browser says.
      if (canLockEscape) return navigator.keyboard.lock(["Escape"]);
    }).catch(function (error) { notice("fullscreen: " + error.message); });
  }

  document.addEventListener("fullscreenchange", function () {
    if (!document.fullscreenElement && canLockEscape) navigator.keyboard.unlock();
  });

  function toggle(what) {
    if (what === "fullscreen") toggleFullscreen();
    else if (what === "recording") toggleRecording();
    else if (what === "help") $("aids").hidden = !$("aids").hidden;
  }

  // --- the presentation ---------------------------------------------------------------

  document.documentElement.classList.toggle("presentation", presentation);

  // A click or Escape brings back the editor: the page's controls, and the column.
  function endPresentation() {
    presentation = false;
    document.documentElement.classList.remove("presentation");
    if (!shown.columnHidden) return;
    // Before the program runs, it starts with the column shown.
    if (effectOnlyCommand >= 0) call("command", effectOnlyCommand);
    else shown.columnHidden = false;
  }

  // Taken before the program's own listeners (this script runs first), so that the Escape
  // and the click that end the presentation reach neither the editor nor the picture.
  var endingKey = "";
  window.addEventListener("keydown", function (event) {
    if (!presentation || event.code !== "Escape") return;
    event.preventDefault();
    event.stopImmediatePropagation();
    endingKey = event.code;
    endPresentation();
  }, true);
  window.addEventListener("keyup", function (event) {
    if (event.code !== endingKey) return;
    endingKey = "";
    event.preventDefault();
    event.stopImmediatePropagation();
  }, true);
  var endingPointer = null;
  window.addEventListener("pointerdown", function (event) {
    if (!presentation) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    endingPointer = event.pointerId;
  }, true);
  window.addEventListener("pointerup", function (event) {
    if (endingPointer === null || event.pointerId !== endingPointer) return;
    endingPointer = null;
    event.preventDefault();
    event.stopImmediatePropagation();
    endPresentation();
  }, true);

  // --- the picture's clicks, wheel and drags ----------------------------------------

  function pictureAt(event) {
    var box = $("screen").getBoundingClientRect();
    return [Math.floor((event.clientX - box.left) * PICTURE_WIDTH / box.width),
            Math.floor((event.clientY - box.top) * PICTURE_ROWS / box.height)];
  }

  function watchPicture() {
    var screen = $("screen"), press = null;
    screen.addEventListener("pointerdown", function (event) {
      press = {id: event.pointerId, x: event.clientX, counted: 0, moved: false};
      screen.setPointerCapture(event.pointerId);
    });
    screen.addEventListener("pointermove", function (event) {
      if (!press || event.pointerId !== press.id) return;
      var dx = event.clientX - press.x;
      if (Math.abs(dx) >= TAP_SLOP_PX) press.moved = true;
      // A slider: one step for every few pixels across.
      var steps = Math.trunc(dx / DRAG_STEP_PX) - press.counted;
      if (press.moved && steps !== 0) {
        press.counted += steps;
        call("change", steps);
      }
    });
    function end(event) {
      if (!press || event.pointerId !== press.id) return;
      if (!press.moved && event.type === "pointerup") {
        var at = pictureAt(event);
        call("pick", at[0], at[1]);
      }
      press = null;
    }
    screen.addEventListener("pointerup", end);
    screen.addEventListener("pointercancel", end);
    screen.addEventListener("wheel", function (event) {
      event.preventDefault();
      if (event.deltaY !== 0) call("change", event.deltaY < 0 ? 1 : -1);
    }, {passive: false});
  }

  // --- buttons ------------------------------------------------------------------------

  // The page's own buttons; the commands' come with the help (showButtons).
  var BUTTONS = {
    "copy-link": function () {
      var link = currentAddress();
      (navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject())
          .then(function () { notice("link copied: " + link); },
                function () { notice("the link: " + link); });
    },
    "touch-up": function () { call("move_selection", -1); },
    "touch-down": function () { call("move_selection", 1); },
    "touch-left": function () { call("change", -1); },
    "touch-right": function () { call("change", 1); },
    "touch-escape": function () { call("escape"); }
  };

  function watchButton(button, action) {
    button.addEventListener("click", function (event) {
      action();
      // The keys go on reaching the editor, not the button.
      button.blur();
      event.preventDefault();
    });
  }

  function watchButtons() {
    Object.keys(BUTTONS).forEach(function (id) { watchButton($(id), BUTTONS[id]); });
  }

  document.addEventListener("DOMContentLoaded", function () {
    watchPicture();
    watchButtons();
    $("escape-note").hidden = canLockEscape;
    // Touch has its own help (the on-screen keys): the list of keys starts folded away.
    if (window.matchMedia("(pointer: coarse)").matches) $("keys-fold").open = false;
  });

  return {
    draw: draw, showHelp: showHelp, showEffects: showEffects, showEditor: showEditor,
    notice: notice, typing: typing, message: message, refused: refused,
    columnHidden: columnHidden, presenting: function () { return presentation; },
    showValuesLine: showValuesLine, savePicture: savePicture, saveText: saveText,
    makeLoopGif: makeLoopGif, toggle: toggle
  };
})();
