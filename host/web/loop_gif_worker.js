// The page's loop GIF, made off the page's thread: a second instance of the
// page's program (morlevan.js) runs the editor from the values posted,
// without a window and as fast as it can, and hands each image of one loop
// here (host/web/web_loop_gif.h); gifenc (gifenc.js, beside this file)
// encodes them. Posts back {gif: ArrayBuffer} (transferred), or {error: text}.
"use strict";

// gifenc.js is a CommonJS module: it fills module.exports. Without it every loop is refused
// with that reason.
var module = {exports: {}};
var exports = module.exports;
var GIFEncoder = null;
try {
  importScripts("gifenc.js");
  GIFEncoder = module.exports.GIFEncoder;
} catch (error) {
  // Each loop asked for is refused below.
}

var MorlevanLoop = null;

self.onmessage = function (event) {
  var values = String(event.data.values);
  if (!GIFEncoder) {
    self.postMessage({error: "cannot load gifenc.js, the GIF encoder, from beside this page"});
    return;
  }
  var gif = GIFEncoder();
  var ended = false;

  function fail(text) {
    if (ended) return;
    ended = true;
    self.postMessage({error: text});
  }

  MorlevanLoop = {
    // `palette`: 256 colours 0x00RRGGBB, or null when it is the image before's.
    image: function (numbers, width, height, palette, delayCs) {
      var options = {delay: delayCs * 10};  // gifenc writes round(delay / 10) centiseconds
      if (palette) {
        var colours = [];
        for (var i = 0; i < 256; ++i)
          colours.push([palette[i] >>> 16 & 255, palette[i] >>> 8 & 255, palette[i] & 255]);
        options.palette = colours;
      }
      gif.writeFrame(numbers.slice(), width, height, options);
    },
    done: function () {
      if (ended) return;
      ended = true;
      gif.finish();
      var bytes = gif.bytes();
      self.postMessage({gif: bytes.buffer}, [bytes.buffer]);
    },
    failed: fail
  };

  self.Module = {
    arguments: [values, "--loop-gif"],
    print: function () {},
    printErr: function () {},
    // The run ends after the loop's last frame; an end before it fails.
    onExit: function (code) {
      fail("the loop's run ended before its last frame (exit code " + code + ")");
    },
    onAbort: function (what) { fail("the loop's run stopped: " + what); },
    locateFile: function (path) { return path; },
    preRun: [function () {
      // The editor's font, as the page loads it.
      Module.addRunDependency("morlevan.fnt");
      fetch("morlevan.fnt").then(function (response) {
        if (!response.ok) throw new Error(response.status + " " + response.statusText);
        return response.arrayBuffer();
      }).then(function (bytes) {
        Module.FS_createDataFile("/", "morlevan.fnt", new Uint8Array(bytes), true, true, true);
        Module.removeRunDependency("morlevan.fnt");
      }).catch(function (error) {
        fail("cannot load morlevan.fnt, the editor's font, from beside this page: " +
             error.message);
      });
    }]
  };
  try {
    importScripts("morlevan.js");
  } catch (error) {
    fail("cannot load morlevan.js, the editor, from beside this page");
  }
};
