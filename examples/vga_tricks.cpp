// The program `vga-tricks`: three things a demo coder does with a VGA, on the
// demo library and the emulated PC that the editor runs on: a split screen
// with a scroller below it, raster bars from DAC writes while the frame is
// shown, and a block copied between pages through the latches. The scene is
// described in examples/vga_tricks.h. Escape ends it.
//
//   vga-tricks --headless [--frames N] [--dump-frames DIR]
//
// It needs the editor's font, morlevan.fnt, in the current folder.
#include "examples/vga_tricks.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/control/run_control.h"
#include "host/core/exit_codes.h"
#include "host/core/shown_text.h"
#include "host/core/standard_streams.h"
#include "host/core/stop_signals.h"
#include "host/run/dump_folder.h"
#include "host/run/headless_front_end.h"
#include "host/run/run.h"
#include "host/run/run_folders.h"
#include "lib/FONT.h"
#include "lib/STD.h"
#include "lib/VGA.h"

using namespace vga_tricks;

namespace {

// ---------------------------------------------------------------------------
// The program, as it would run on DOS.

// Registers this program programs beyond the library's names.
constexpr BYTE kOverflow = 0x07;
constexpr BYTE kMaximumScanLine = 0x09;
constexpr BYTE kLineCompare = 0x18;
constexpr BYTE kWriteMode1 = 0x01;
constexpr BYTE kDisplayInactive = 0x01;  // input status 1, bit 0

const char kMessage[] =
    "THE SCREEN SPLITS AT LINE 320 AND STARTS AGAIN AT ADDRESS 0    *    "
    "THE BARS ARE ONE COLOUR CHANGED WHILE THE BEAM RUNS    *    "
    "THE BLOCK IS COPIED FROM A HIDDEN PAGE THROUGH THE LATCHES    *    ";

font Font("morlevan.fnt");

BYTE read_register(WORD wIndex_Port, BYTE bIndex) {
  outportb(wIndex_Port, bIndex);
  return inportb(static_cast<WORD>(wIndex_Port + 1));
}

void set_colour(BYTE bColour, const Rgb& c) {
  outportb(DAC_WRITE_INDEX, bColour);
  outportb(DAC_DATA, static_cast<BYTE>(c.red));
  outportb(DAC_DATA, static_cast<BYTE>(c.green));
  outportb(DAC_DATA, static_cast<BYTE>(c.blue));
}

// Write mode 0 or 1; the rest of the graphics mode register as the tweaked mode set it.
void set_write_mode(BYTE bMode) {
  const BYTE bValue = read_register(GRAPHICS_INDEX, GRAPHICS_MODE);
  WRITE_REGISTER(GRAPHICS_INDEX, GRAPHICS_MODE, static_cast<BYTE>((bValue & 0xFC) | bMode));
}

// Line compare, ten bits over three registers: the lines after it show address 0.
void set_line_compare(WORD wLine) {
  WRITE_REGISTER(CRTC_INDEX, kLineCompare, static_cast<BYTE>(wLine));
  const BYTE bOverflow = read_register(CRTC_INDEX, kOverflow);
  WRITE_REGISTER(CRTC_INDEX, kOverflow,
                 static_cast<BYTE>((bOverflow & ~0x10) | (wLine >> 4 & 0x10)));
  const BYTE bMaximum = read_register(CRTC_INDEX, kMaximumScanLine);
  WRITE_REGISTER(CRTC_INDEX, kMaximumScanLine,
                 static_cast<BYTE>((bMaximum & ~0x40) | (wLine >> 3 & 0x40)));
}

void fill_rows(WORD wPage, int yFirst, int yEnd, BYTE bColour) {
  WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, ALL_PLANES);
  for (int y = yFirst; y < yEnd; ++y) {
    for (int b = 0; b < kBytesPerLine; ++b) {
      video_write(static_cast<WORD>(wPage + y * kBytesPerLine + b), bColour);
    }
  }
}

void load_colours() {
  for (int i = 0; i < 256; ++i) set_colour(static_cast<BYTE>(i), colour(i));
}

// The message drawn once with the library's font on a page of its own,
// kTextBytesPerLine bytes wide, from which the scroller takes one byte column
// a frame; returns its width in bytes.
WORD draw_message() {
  video_page Pages[4];
  for (int i = 0; i < 4; ++i) Pages[i] = Standard_Video_Pages[i];
  Pages[3] = {static_cast<WORD>(4 * kTextBytesPerLine - 1), 7, kTextBytesPerLine, kTextBuffer};
  set_video_pages(Pages);
  set_write_page(3);
  blPixel_Mask = 0;
  Font.write(0, 0, kMessage);
  const WORD wBytes = static_cast<WORD>((Font.string_width(kMessage) + 3) / 4);
  set_video_pages(Standard_Video_Pages);
  return wBytes < kTextBytesPerLine ? wBytes : static_cast<WORD>(kTextBytesPerLine);
}

void draw_scene() {
  // The block, on a page that is never shown, one plane at a time.
  for (int plane = 0; plane < 4; ++plane) {
    WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, static_cast<BYTE>(1 << plane));
    for (int y = 0; y < kBlockHeight; ++y) {
      for (int x = plane; x < kBlockWidth; x += 4) {
        video_write(static_cast<WORD>(kBlockSource + y * kBytesPerLine + x / 4),
                    block_colour(x, y));
      }
    }
  }
  // The top page: its title; under the split, rows that must never show.
  set_write_page(1);
  blPixel_Mask = 1;
  Font.write_centered(160, 2, "SPLIT SCREEN  RASTER BARS  WRITE MODE 1");
  fill_rows(kTopPage, kSplitRow, 200, kHiddenColour);
  // The strip below the split: the ruler on its first row.
  fill_rows(kStripOffset, 0, 1, kRulerColour);
}

// The strip's text rows one byte to the left, and the message's next byte
// column in at the right, each byte a copy of four planes through the latches.
void scroll_text(WORD wColumn) {
  for (int r = 0; r < kTextRows; ++r) {
    const WORD wRow = static_cast<WORD>(kStripOffset + (kTextRow + r) * kBytesPerLine);
    for (int b = 0; b < kBytesPerLine - 1; ++b) {
      video_read(static_cast<WORD>(wRow + b + 1));
      video_write(static_cast<WORD>(wRow + b), 0);
    }
    video_read(static_cast<WORD>(kTextBuffer + (r / 2) * kTextBytesPerLine + wColumn));
    video_write(static_cast<WORD>(wRow + kBytesPerLine - 1), 0);
  }
}

// The block from its hidden page to column xBlock of the top page.
void copy_block(int xBlock) {
  for (int y = 0; y < kBlockHeight; ++y) {
    const WORD wFrom = static_cast<WORD>(kBlockSource + y * kBytesPerLine);
    const WORD wTo = static_cast<WORD>(kTopPage + (kBlockY + y) * kBytesPerLine + xBlock / 4);
    for (int b = 0; b < kBlockWidth / 4; ++b) {
      video_read(static_cast<WORD>(wFrom + b));
      video_write(static_cast<WORD>(wTo + b), 0);
    }
  }
}

void erase_block(int xBlock) {
  WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, ALL_PLANES);
  for (int y = 0; y < kBlockHeight; ++y) {
    const WORD wTo = static_cast<WORD>(kTopPage + (kBlockY + y) * kBytesPerLine + xBlock / 4);
    for (int b = 0; b < kBlockWidth / 4; ++b) video_write(static_cast<WORD>(wTo + b), kBackground);
  }
}

void wait_for_blanking() {
  while (!(inportb(INPUT_STATUS_1) & kDisplayInactive)) {
  }
}

void wait_for_display() {
  while (inportb(INPUT_STATUS_1) & kDisplayInactive) {
  }
}

// Called below the picture (after the retrace has begun): from the start of
// the next frame's first line, colour 0 changed in the blanking of the line
// before each change's line, as the status register shows it; a colour set
// there shows from the next line on.
void raster_bars() {
  static constexpr std::array<BarChange, kBarChanges> kChanges = bar_changes();
  disable();
  wait_for_display();
  int iLine = 0;  // the line being shown
  for (const BarChange& Change : kChanges) {
    while (iLine + 1 < Change.line) {
      wait_for_blanking();
      wait_for_display();
      ++iLine;
    }
    wait_for_blanking();
    set_colour(kBackground, Change.colour);
    wait_for_display();
    ++iLine;
  }
  enable();
}

void vga_tricks_main() {
  set_graphics_mode();
  load_colours();
  Font.load();
  const WORD wMessage_Bytes = draw_message();
  draw_scene();
  set_display_page(1);
  set_line_compare(kSplitLine - 1);

  WORD wColumn = 0;
  int xBlock = 0;
  int iStep = kBlockStep;
  while (!escape_pressed()) {
    wait_for_retrace(1);
    erase_block(xBlock);
    if (xBlock + iStep < 0 || xBlock + iStep > 320 - kBlockWidth) iStep = -iStep;
    xBlock += iStep;
    set_write_mode(kWriteMode1);
    WRITE_REGISTER(SEQUENCER_INDEX, MAP_MASK, ALL_PLANES);
    copy_block(xBlock);
    scroll_text(wColumn);
    set_write_mode(0);
    wColumn = static_cast<WORD>((wColumn + 1) % wMessage_Bytes);
    raster_bars();
  }
  set_text_mode();
}

// ---------------------------------------------------------------------------
// The host: the command line, the machine and the front end.

struct Options {
  bool headless = false;
  std::optional<std::uint64_t> last_frame;
  std::string dump_dir;
};

const char kUsage[] =
    "usage: vga-tricks --headless [--frames N] [--dump-frames DIR]\n"
    "  --headless         run without a window, as fast as the machine goes\n"
    "  --frames N         end after frame N; without it, the run goes on until\n"
    "                     interrupted (Ctrl+C)\n"
    "  --dump-frames DIR  write every frame to DIR/NNNNNN.png; DIR is created if\n"
    "                     needed and must not hold frames already\n"
    "Needs morlevan.fnt in the current folder.\n";

bool parse_number(const std::string& text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && rest == end && !text.empty();
}

// Fills `options`; false with the reason a command line is refused in `error`.
bool parse(const std::vector<std::string>& args, Options& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    std::uint64_t number = 0;
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--frames") {
      if (!value(text) || !parse_number(text, number)) {
        error = "--frames needs a frame number";
        return false;
      }
      options.last_frame = number;
    } else if (arg == "--dump-frames") {
      if (!value(options.dump_dir) || options.dump_dir.empty()) {
        error = "--dump-frames needs a folder";
        return false;
      }
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  return true;
}

// Built before, and destroyed after, the program's own global objects.
__attribute__((init_priority(101))) host::Run g_run;
host::RunControl* g_control = nullptr;

// The frame dumps finished: 1 if one could not be written.
int end_code() {
  return g_control->finish(0);
}

// A run that cannot start for a reason outside the command line's syntax.
int cannot_start(const std::string& why) {
  std::fprintf(stderr, "vga-tricks: %s\n", host::shown_text(why).c_str());
  return host::kExitUsage;
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "vga-tricks: %s\n%s", host::shown_text(why).c_str(), kUsage);
  return host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // As the editor does: no file takes a closed standard stream, no signal leaves one half made.
  if (std::string error; !host::open_closed_standard_streams(error)) {
    std::fprintf(stderr, "vga-tricks: %s\n", host::shown_text(error).c_str());
    return host::kExitUsage;
  }
  host::install_stop_signals();
  Options options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (std::string error; !parse(args, options, error)) return refuse(error);

  // The window is the editor's module; this program shows its pictures as frame dumps.
  if (!options.headless) return refuse("runs headless only: give --headless");
  // Its DOS drive, where it reads the editor's font, is the program's data folder.
  std::string error;
  std::optional<std::filesystem::path> drive = host::drive_folder("", error);
  if (!drive) return cannot_start(error);
  host::RunControl::Settings control;
  control.last_frame = options.last_frame;
  control.dump_dir = options.dump_dir;
  // The dump folder is claimed as the editor claims it: new or without frames, one run's.
  if (!options.dump_dir.empty()) {
    std::unique_ptr<host::DumpFolder> folder = host::DumpFolder::claim(options.dump_dir, error);
    if (!folder) return cannot_start(error);
    g_run.keep(std::move(folder));
  }
  g_control = &g_run.keep(std::make_unique<host::RunControl>(std::move(control)));
  if (!options.last_frame)
    std::fprintf(stderr, "vga-tricks: no --frames: it runs until interrupted (Ctrl+C)\n");
  g_run.set_front_end(std::make_unique<host::HeadlessFrontEnd>(*g_control));
  g_run.build_machine(*drive);
  // A frame dump that could not be written ends the run as a failure.
  g_run.start(vga_tricks_main, end_code);
}
