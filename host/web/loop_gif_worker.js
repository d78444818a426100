// The page's loop GIF, made off the page's thread: a second instance of the
// page's program (morlevan.js) runs the editor from the values posted,
// without a window and as fast as it can, and hands each image of one loop
// here (host/web/web_loop_gif.h); gifenc (gifenc.js, beside this file)
// encodes them. Posts back {gif: ArrayBuffer} (transferred), or {error: text}.
"use strict";

// gifenc.js is a CommonJS module: it fills module.exports.
var module = {exports: {}};
var exports = module.exports;
importScripts("gifenc.js");
var GIFEncoder = module.exports.GIFEncoder;

var MorlevanLoop = null;

self.onmessage = function (event) {
  var values = String(event.data.values);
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
        fail("cannot load morlevan.fnt, the editor's font: " + error.message);
      });
    }]
  };
  try {
    importScripts("morlevan.js");
  } catch (error) {
    fail("cannot load morlevan.js: " + error.message);
  }
};
