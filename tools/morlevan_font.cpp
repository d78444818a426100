// morlevan-font: the font tool. Turns a glyph sheet into a font file and back,
// and renders a font on the editor's built-in palette as a PNG.
//
//   morlevan-font build SHEET FONT     sheet -> font file (the library's writer)
//   morlevan-font sheet FONT SHEET     font file (the library's reader) -> sheet
//   morlevan-font preview FONT PNG     every glyph, and a few lines of text
//
// The font file is read and written by the library's own font object, which
// reaches its files through the emulated PC's DOS. The library never sees a
// name the user gave: it works on a fixed DOS name in a scratch folder of the
// tool's own, the drive of a machine made for it, and the tool moves the bytes
// between that file and the user's on the host, names taken as given
// (tools/tool_files.h). A font read is checked on the host first, since the
// library's reader takes a damaged file without a word. Outputs are written
// under a temporary name beside their destination and renamed into place once
// complete (host/core/atomic_file.h), so a failed run never leaves a half-written
// file. A failed write inside the library ends the program through exit();
// the temporary file and the scratch folder are removed on that path too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MORLEVAN/BUILTIN.h"
#include "host/core/atomic_file.h"
#include "host/core/exit_codes.h"
#include "host/core/font_check.h"
#include "host/core/shown_text.h"
#include "host/core/standard_streams.h"
#include "host/export/png_writer.h"
#include "lib/FONT.h"
#include "platform/machine.h"
#include "tools/font_sheet.h"
#include "tools/tool_files.h"

#ifndef MORLEVAN_VERSION
#define MORLEVAN_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;
using font_sheet::FontData;

// The one name the library reads and writes, in the tool's scratch folder.
constexpr const char* kDosFontName = "FONT.FNT";
// The largest sheet the tool prints is about 12.4 MB: 95 glyphs of 255 rows of
// 255 pixels as two hex digits each. 16 MiB takes that with CR LF line ends
// and comments.
constexpr std::size_t kMaxSheetBytes = std::size_t{16} << 20;

// The sheet's glyphs are the library font's, one for one.
static_assert(font_sheet::kFirstChar == FIRST_CHAR && font_sheet::kNumberOfChars == NUMBER_OF_CHARS,
              "the sheet and the font file hold the same characters");

constexpr const char* kUsage =
    "usage: morlevan-font build SHEET FONT\n"
    "       morlevan-font sheet FONT SHEET\n"
    "       morlevan-font preview FONT PNG\n"
    "       morlevan-font --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "  build SHEET FONT    make the font file FONT from the glyph sheet SHEET\n"
    "  sheet FONT SHEET    write the glyph sheet of the font file FONT\n"
    "  preview FONT PNG    draw every glyph of FONT and a few lines of text\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "An output is written beside its name and renamed into place, so it holds\n"
    "its old contents or the complete new ones; the tool then names it by its\n"
    "full path on the standard output. Exit codes: 0 done, 1 failed\n"
    "(a bad sheet or font, a file that cannot be read or written), 2 a command\n"
    "line that is refused.\n";

int usage_error(const std::string& message) {
  std::cerr << "morlevan-font: " << host::shown_text(message) << "\n" << kUsage;
  return host::kExitUsage;
}

int fail(const std::string& message) {
  std::cerr << "morlevan-font: " << host::shown_text(message) << "\n";
  return host::kExitFailure;
}

// Says on the standard output what was written, by its full path; a line
// that does not reach it fails the run, though the file stays written.
int wrote(const std::string& path) {
  const std::string shown = host::shown_text(fs::absolute(path).string());
  const std::string line = "morlevan-font: wrote " + shown + "\n";
  std::string error;
  if (host::print_on_standard_output(line, error)) return 0;
  return fail("wrote " + shown + ", but cannot say so on the standard output: " + error);
}

// Prints `text`, `what` it is, on the standard output: 0, or 1 with a message.
int print(const std::string& text, const char* what) {
  std::string error;
  if (host::print_on_standard_output(text, error)) return 0;
  return fail(std::string("cannot write ") + what + " to the standard output: " + error);
}

// A machine whose DOS drive is `folder`, current for the library.
class FileMachine {
 public:
  explicit FileMachine(const std::string& folder) : machine_(folder) { machine_.make_current(); }

 private:
  pc::Machine machine_;
};

FontData font_data_of(const font& Font) {
  FontData data;
  data.height = Font.bFont_Height;
  for (int k = 0; k < font_sheet::kNumberOfChars; ++k) {
    data.widths[k] = Font.lpFont_Width[k];
    const std::size_t size = static_cast<std::size_t>(data.widths[k]) * data.height;
    data.glyphs[k].assign(Font.lpFont_Data[k], Font.lpFont_Data[k] + size);
  }
  return data;
}

// Gives the font object the tables and glyphs of `data`, allocated as
// font::load allocates them, so that its destructor frees them.
void fill_font(font& Font, const FontData& data) {
  Font.bFont_Height = data.height;
  Font.lpFont_Width = new BYTE[font_sheet::kNumberOfChars];
  Font.lpFont_Data = new BYTE*[font_sheet::kNumberOfChars];
  for (int k = 0; k < font_sheet::kNumberOfChars; ++k) {
    Font.lpFont_Width[k] = data.widths[k];
    const std::vector<std::uint8_t>& glyph = data.glyphs[k];
    Font.lpFont_Data[k] = new BYTE[glyph.size()];
    std::copy(glyph.begin(), glyph.end(), Font.lpFont_Data[k]);
  }
}

// Reads the font file `path` with the library's reader, from a copy in a
// scratch folder beside `output`, once the host has found it whole.
bool load_font(const std::string& path, const std::string& output, FontData& data,
               std::string& error) {
  std::string bytes;
  if (!tool_files::read_input(path, "FONT file", font_check::kMaxFileBytes, bytes, error))
    return false;
  if (std::string fault; !font_check::check(bytes, fault)) {
    error = path + " is a damaged font file: " + fault;
    return false;
  }
  std::unique_ptr<tool_files::ScratchFolder> scratch =
      tool_files::ScratchFolder::create(output, error);
  if (!scratch) return false;
  if (!host::write_file_atomically(scratch->path() + "/" + kDosFontName, bytes.data(), bytes.size(),
                                   error)) {
    return false;
  }
  FileMachine machine(scratch->path());
  font Font(kDosFontName);
  Font.load();
  data = font_data_of(Font);
  return true;
}

// The bytes of `data` as the library's writer makes them, written in a
// scratch folder beside `output`.
bool save_font(const FontData& data, const std::string& output, std::string& bytes,
               std::string& error) {
  std::unique_ptr<tool_files::ScratchFolder> scratch =
      tool_files::ScratchFolder::create(output, error);
  if (!scratch) return false;
  {
    FileMachine machine(scratch->path());
    font Font(kDosFontName);
    fill_font(Font, data);
    Font.save();
  }
  return tool_files::read_input(scratch->path() + "/" + kDosFontName, "FONT file",
                                font_check::kMaxFileBytes, bytes, error);
}

int build(const std::string& sheet_path, const std::string& font_path) {
  std::string text, error;
  if (!tool_files::read_input(sheet_path, "sheet file", kMaxSheetBytes, text, error)) {
    return fail(error);
  }
  std::optional<FontData> parsed = font_sheet::parse(text, sheet_path, error);
  if (!parsed) return fail(error);
  std::unique_ptr<host::AtomicFile> output = host::AtomicFile::create(font_path, error);
  if (!output) return fail(error);
  std::string bytes;
  if (!save_font(*parsed, font_path, bytes, error)) return fail(error);
  if (!output->write(bytes.data(), bytes.size(), error) || !output->commit(error)) {
    return fail(error);
  }
  return wrote(font_path);
}

int sheet(const std::string& font_path, const std::string& sheet_path) {
  FontData data;
  std::string error;
  std::unique_ptr<host::AtomicFile> output = host::AtomicFile::create(sheet_path, error);
  if (!output) return fail(error);
  if (!load_font(font_path, sheet_path, data, error)) return fail(error);
  const std::string text = font_sheet::print(data);
  if (!output->write(text.data(), text.size(), error) || !output->commit(error)) {
    return fail(error);
  }
  return wrote(sheet_path);
}

// ---------------------------------------------------------------------------
// The preview: the 95 glyphs in rows of 16, each cell's colour-0 pixels in a
// dark grey so that the widths show, and below them lines of text on black as
// the editor shows them. Colours come from the built-in palette.

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3, 0) {}

  void put(int x, int y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    unsigned char* pixel = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    pixel[0] = static_cast<unsigned char>(colour >> 16);
    pixel[1] = static_cast<unsigned char>(colour >> 8);
    pixel[2] = static_cast<unsigned char>(colour);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<unsigned char>& rgb() const { return rgb_; }

 private:
  int width_, height_;
  std::vector<unsigned char> rgb_;
};

constexpr std::uint32_t kCellBackground = 0x202020;
constexpr int kCharsPerRow = 16;
constexpr int kGap = 2;     // font pixels between cells and between rows
constexpr int kMargin = 4;  // font pixels around everything
const char* const kSampleLines[] = {
    "Morlevan v1.1",
    "The quick brown fox jumps over the lazy dog.",
    "#000 010 360 - 0123456789 (!?) [A-Z] {a-z} @$%&*+/<=>\\^_`|~'\";:,.",
};

std::uint32_t palette_rgb(std::uint8_t colour) {
  const palette_index& entry = lpPalette[colour];
  return static_cast<std::uint32_t>(pc::dac_to_8bit(entry.r)) << 16 |
         static_cast<std::uint32_t>(pc::dac_to_8bit(entry.g)) << 8 | pc::dac_to_8bit(entry.b);
}

int text_width(const FontData& data, const char* text) {
  int width = 0;
  for (const char* c = text; *c != 0; ++c) width += data.widths[*c - font_sheet::kFirstChar];
  return width;
}

void draw_glyph(Canvas& canvas, const FontData& data, int index, int x, int y, int scale,
                bool show_cell) {
  const int width = data.widths[index];
  for (int row = 0; row < data.height; ++row) {
    for (int column = 0; column < width; ++column) {
      const std::uint8_t colour =
          data.glyphs[index][static_cast<std::size_t>(row) * width + column];
      if (colour == 0 && !show_cell) continue;
      const std::uint32_t rgb = colour == 0 ? kCellBackground : palette_rgb(colour);
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          canvas.put((x + column) * scale + dx, (y + row) * scale + dy, rgb);
        }
      }
    }
  }
}

int preview(const std::string& font_path, const std::string& png_path) {
  FontData data;
  std::string error;
  if (!load_font(font_path, png_path, data, error)) return fail(error);

  const int height = data.height;
  const int scale = height <= 16 ? 4 : height <= 64 ? 2 : 1;
  const bool samples = height <= 32;
  const int table_rows = (font_sheet::kNumberOfChars + kCharsPerRow - 1) / kCharsPerRow;

  int content_width = 0;
  for (int row = 0; row < table_rows; ++row) {
    int width = 0;
    for (int k = row * kCharsPerRow;
         k < std::min((row + 1) * kCharsPerRow, font_sheet::kNumberOfChars); ++k) {
      width += data.widths[k] + kGap;
    }
    content_width = std::max(content_width, width - kGap);
  }
  int content_height = table_rows * (height + kGap);
  if (samples) {
    content_height += kGap;
    for (const char* line : kSampleLines) {
      content_width = std::max(content_width, text_width(data, line));
      content_height += height + kGap;
    }
  }
  Canvas canvas((content_width + 2 * kMargin) * scale, (content_height + 2 * kMargin) * scale);

  int y = kMargin;
  for (int row = 0; row < table_rows; ++row) {
    int x = kMargin;
    for (int k = row * kCharsPerRow;
         k < std::min((row + 1) * kCharsPerRow, font_sheet::kNumberOfChars); ++k) {
      draw_glyph(canvas, data, k, x, y, scale, true);
      x += data.widths[k] + kGap;
    }
    y += height + kGap;
  }
  if (samples) {
    y += kGap;
    for (const char* line : kSampleLines) {
      int x = kMargin;
      for (const char* c = line; *c != 0; ++c) {
        const int index = *c - font_sheet::kFirstChar;
        draw_glyph(canvas, data, index, x, y, scale, false);
        x += data.widths[index];
      }
      y += height + kGap;
    }
  }

  if (!host::write_png_rgb(png_path, canvas.width(), canvas.height(), canvas.rgb(), error)) {
    return fail(error);
  }
  return wrote(png_path);
}

int run(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--help")
    return print(std::string(kUsage) + kHelp, "the help");
  if (args.size() == 1 && args[0] == "--version")
    return print("morlevan-font " MORLEVAN_VERSION "\n", "the version");
  if (args.empty()) return usage_error("no command given");
  const std::string& command = args[0];
  int (*action)(const std::string&, const std::string&) = nullptr;
  if (command == "build") action = build;
  if (command == "sheet") action = sheet;
  if (command == "preview") action = preview;
  if (action == nullptr) return usage_error("'" + command + "' is not a command");
  if (args.size() != 3) return usage_error(command + " takes two file names");
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].empty()) {
      std::cerr << "morlevan-font: " << host::shown_text(command) << ": '' is not a file name\n";
      return host::kExitUsage;
    }
  }
  return action(args[1], args[2]);
}

}  // namespace

int main(int argc, char** argv) {
  // No file the tool writes may take a closed standard stream's descriptor.
  if (std::string error; !host::open_closed_standard_streams(error)) {
    std::cerr << "morlevan-font: " << host::shown_text(error) << "\n";
    return host::kExitUsage;
  }
  // Whatever the host's file functions throw ends the run with one message;
  // leaving main unwinds the outputs and scratch folders, so nothing is left.
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const fs::filesystem_error& error) {
    std::cerr << "morlevan-font: " << host::shown_text(error.what()) << "\n";
    return host::kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "morlevan-font: " << host::shown_text(error.what()) << "\n";
    return host::kExitFailure;
  }
}
