// make-gallery: one picture of the gallery's effects, a build tool (not
// installed).
//
//   make-gallery PROGRAM PRESETS SHEET GALLERY
//
// Runs PROGRAM (the editor) headless from the values of each effect of the folder PRESETS,
// in their order, and keeps frame kFrame of each: the effect alone (the
// columns right of the editor's column of numbers), its rows shown 1.2 times
// as the VGA monitor shows them, with the effect's name under it, drawn with
// the glyphs of the font sheet SHEET (the editor's font) in the editor's
// palette, as its column shows them. The cells go in rows of kColumns into the PNG GALLERY, written
// beside its name and renamed into place. Exit codes: 0 done, 1 failed (a
// damaged effect, a run or a frame that fails, a picture that cannot be
// written), 2 a command line that is refused.
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MORLEVAN/BUILTIN.h"
#include "host/core/exit_codes.h"
#include "host/core/presets.h"
#include "host/core/shown_text.h"
#include "host/export/png_writer.h"
#include "platform/vga/scanned_frame.h"
#include "tools/font_sheet.h"
#include "tools/tool_files.h"

namespace {

// A frame well after the chain is built, when every effect has spread out.
constexpr int kFrame = 240;
constexpr int kColumns = 4;
// The part of the frame a cell shows: the bobs keep within columns 55 to 265
// and are at most 16 pixels wide; the column of numbers is left of it.
constexpr int kLeft = 48, kWidth = 240, kRows = 200;
// Shown rows a cell has: 200 rows at 4:3.
constexpr int kShownRows = 240;
// The name's glyphs are drawn at twice their size, on a band this high.
constexpr int kTextScale = 2, kBandRows = 28;
constexpr int kGap = 8;
constexpr unsigned char kGapGrey = 0x30;
constexpr std::size_t kMaxSheetBytes = 1 << 20;

struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> indices;  // a colour number a pixel
  std::vector<png_color> palette;
};

// A frame dump as --dump-frames writes it: 8-bit colour numbers and a palette.
std::optional<Frame> read_frame(const std::string& path, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory reading " + path;
    return std::nullopt;
  }
  Frame frame;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not a PNG file that can be read";
    return std::nullopt;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8 || !png_get_PLTE(png, info, &colours, &count)) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not a frame of 8-bit colour numbers with a palette";
    return std::nullopt;
  }
  frame.width = static_cast<int>(png_get_image_width(png, info));
  frame.height = static_cast<int>(png_get_image_height(png, info));
  frame.palette.assign(colours, colours + count);
  frame.palette.resize(256, png_color{0, 0, 0});
  frame.indices.resize(static_cast<std::size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y)
    rows.push_back(frame.indices.data() + static_cast<std::size_t>(y) * frame.width);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return frame;
}

// The frame kFrame of a run of `preset`'s values, dumped into `folder`.
std::optional<Frame> effect_frame(const std::string& program, const host::Preset& preset,
                                  const std::filesystem::path& folder, std::string& error) {
  const std::string frame = std::to_string(kFrame);
  std::vector<std::string> args = {program,
                                   "--headless",
                                   "--no-config",
                                   "--values",
                                   host::format_values(preset.values.data()),
                                   "--frames",
                                   frame,
                                   "--from",
                                   frame,
                                   "--dump-frames",
                                   folder.string()};
  const std::string log = folder.string() + ".log";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(log.c_str(), "w", stderr))
      _exit(127);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::string said;
    tool_files::read_input(log, "log", 4096, said, error);
    error = program + " failed for the effect '" + preset.name + "'" +
            (said.empty() ? "" : ": " + said);
    while (!error.empty() && error.back() == '\n') error.pop_back();
    return std::nullopt;
  }
  char file[16];
  std::snprintf(file, sizeof file, "%06d.png", kFrame);
  std::optional<Frame> read = read_frame((folder / file).string(), error);
  if (read && (read->width < kLeft + kWidth || read->height < kRows)) {
    error = (folder / file).string() + ": smaller than the editor's 320x200";
    return std::nullopt;
  }
  return read;
}

// Colour number `c` of the editor's palette.
png_color editor_colour(std::uint8_t c) {
  const palette_index& dac = lpPalette[c];
  return {pc::dac_to_8bit(dac.r), pc::dac_to_8bit(dac.g), pc::dac_to_8bit(dac.b)};
}

struct Gallery {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  void set(int x, int y, const png_color& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    p[0] = c.red, p[1] = c.green, p[2] = c.blue;
  }
};

// The effect at (x, y) of the gallery, its name centred on the band under it.
void draw_cell(Gallery& g, int x, int y, const Frame& frame, const std::string& name,
               const font_sheet::FontData& font) {
  for (int row = 0; row < kShownRows + kBandRows; ++row)
    for (int col = 0; col < kWidth; ++col) g.set(x + col, y + row, frame.palette[0]);
  for (int row = 0; row < kShownRows; ++row) {
    const int source = row * kRows / kShownRows;
    for (int col = 0; col < kWidth; ++col)
      g.set(x + col, y + row,
            frame.palette[frame.indices[static_cast<std::size_t>(source) * frame.width + kLeft +
                                        col]]);
  }
  auto glyph = [&](char c) { return static_cast<std::size_t>(c - font_sheet::kFirstChar); };
  int text_width = 0;
  for (char c : name) text_width += font.widths[glyph(c)] * kTextScale;
  int pen = x + (kWidth - text_width) / 2;
  const int top = y + kShownRows + (kBandRows - font.height * kTextScale) / 2;
  for (char c : name) {
    const std::size_t k = glyph(c);
    for (int gy = 0; gy < font.height; ++gy)
      for (int gx = 0; gx < font.widths[k]; ++gx)
        if (const std::uint8_t colour = font.glyphs[k][gy * font.widths[k] + gx]; colour != 0)
          for (int s = 0; s < kTextScale * kTextScale; ++s)
            g.set(pen + gx * kTextScale + s % kTextScale, top + gy * kTextScale + s / kTextScale,
                  editor_colour(colour));
    pen += font.widths[k] * kTextScale;
  }
}

int fail(const std::string& why) {
  std::cerr << "make-gallery: " << host::shown_text(why) << "\n";
  return host::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: make-gallery PROGRAM PRESETS SHEET GALLERY\n";
    return host::kExitUsage;
  }
  const std::string program = argv[1], presets = argv[2], sheet_path = argv[3], out = argv[4];
  std::string error, sheet;
  std::optional<host::PresetList> list = host::read_presets(presets, error);
  if (!list) return fail(error);
  if (!list->problems.empty()) return fail(list->problems.front().message);
  if (list->presets.empty()) return fail("no effects in " + presets);
  if (!tool_files::read_input(sheet_path, "sheet file", kMaxSheetBytes, sheet, error))
    return fail(error);
  std::optional<font_sheet::FontData> font = font_sheet::parse(sheet, sheet_path, error);
  if (!font) return fail(error);
  for (const host::Preset& p : list->presets)
    for (char c : p.name)
      if (c < font_sheet::kFirstChar || c >= font_sheet::kFirstChar + font_sheet::kNumberOfChars)
        return fail("the name '" + p.name + "' has a character the font lacks");
  std::unique_ptr<tool_files::ScratchFolder> scratch =
      tool_files::ScratchFolder::create(out, error);
  if (!scratch) return fail(error);

  const int count = static_cast<int>(list->presets.size());
  const int rows = (count + kColumns - 1) / kColumns;
  const int cell_width = kWidth + kGap, cell_height = kShownRows + kBandRows + kGap;
  Gallery g{kColumns * cell_width + kGap, rows * cell_height + kGap, {}};
  g.rgb.assign(static_cast<std::size_t>(g.width) * g.height * 3, kGapGrey);
  for (int i = 0; i < count; ++i) {
    const host::Preset& preset = list->presets[static_cast<std::size_t>(i)];
    std::optional<Frame> frame = effect_frame(
        program, preset, std::filesystem::path(scratch->path()) / std::to_string(i), error);
    if (!frame) return fail(error);
    draw_cell(g, kGap + i % kColumns * cell_width, kGap + i / kColumns * cell_height, *frame,
              preset.name, *font);
  }
  host::PngWriter writer;
  if (!writer.write_rgb(out, g.width, g.height, g.rgb, error)) return fail(error);
  std::cout << "make-gallery: " << count << " effects in " << out << "\n";
  return 0;
}
