// morlevan-font: the font tool. Turns a glyph sheet into a font file and back,
// and renders a font on the editor's built-in palette as a PNG.
//
//   morlevan-font build SHEET FONT     sheet -> font file (the library's writer)
//   morlevan-font sheet FONT SHEET     font file (the library's reader) -> sheet
//   morlevan-font preview FONT PNG     every glyph, and a few lines of text
//
// The font file is read and written by the library's own font object, which
// reaches its files through the emulated PC's DOS; the tool builds a machine
// whose current directory is the font file's folder and hands the library the
// bare file name. Outputs are written under a temporary name beside their
// destination and renamed into place once complete (host/atomic_file.h), so a
// failed run never leaves a half-written file. A failed write inside the
// library ends the program through exit(); the temporary file is removed on
// that path too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "MORLEVAN/BUILTIN.h"
#include "host/atomic_file.h"
#include "host/png_writer.h"
#include "lib/FONT.h"
#include "platform/machine.h"
#include "tools/font_sheet.h"

namespace {

namespace fs = std::filesystem;
using font_sheet::FontData;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The font object keeps at most this many characters of its file name.
constexpr std::size_t kMaxDosName = MAX_FILENAME;

// The sheet's glyphs are the library font's, one for one.
static_assert(font_sheet::kFirstChar == FIRST_CHAR && font_sheet::kNumberOfChars == NUMBER_OF_CHARS,
              "the sheet and the font file hold the same characters");

void print_usage() {
  std::cerr << "usage: morlevan-font build SHEET FONT\n"
               "       morlevan-font sheet FONT SHEET\n"
               "       morlevan-font preview FONT PNG\n";
}

int fail(const std::string& message) {
  std::cerr << "morlevan-font: " << message << "\n";
  return kExitFailure;
}

// A machine whose DOS current directory is `directory`, current for the library.
class FileMachine {
 public:
  explicit FileMachine(const fs::path& directory) : machine_(directory) { machine_.make_current(); }

 private:
  pc::Machine machine_;
};

// The folder and the bare name of a font file, checked against what the
// library's font object can take.
bool split_font_path(const fs::path& path, fs::path& folder, std::string& name,
                     std::string& error) {
  const fs::path absolute = fs::absolute(path);
  folder = absolute.parent_path();
  name = absolute.filename().string();
  if (name.empty()) {
    error = path.string() + ": not a file name";
    return false;
  }
  if (name.size() > kMaxDosName) {
    error = path.string() + ": the file name is longer than 64 characters";
    return false;
  }
  if (!fs::is_directory(folder)) {
    error = folder.string() + ": no such folder";
    return false;
  }
  return true;
}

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

// Reads a font file with the library's reader. A file that cannot be opened
// ends the program with the library's message.
bool load_font(const fs::path& path, FontData& data, std::string& error) {
  fs::path folder;
  std::string name;
  if (!split_font_path(path, folder, name, error)) return false;
  FileMachine machine(folder);
  font Font(name.c_str());
  Font.load();
  data = font_data_of(Font);
  return true;
}

bool read_text(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int build(const fs::path& sheet_path, const fs::path& font_path) {
  std::string text;
  if (!read_text(sheet_path, text)) return fail(sheet_path.string() + ": cannot read the sheet");
  font_sheet::ParseResult parsed = font_sheet::parse(text);
  if (const auto* error = std::get_if<font_sheet::ParseError>(&parsed)) {
    return fail(sheet_path.string() + ":" + std::to_string(error->line) + ": " + error->message);
  }
  const FontData& data = std::get<FontData>(parsed);

  fs::path folder;
  std::string name, error;
  if (!split_font_path(font_path, folder, name, error)) return fail(error);
  std::unique_ptr<host::AtomicFile> output =
      host::AtomicFile::create(fs::absolute(font_path).string(), error);
  if (!output) return fail(error);
  {
    // The library writes the temporary file by its bare name, in its folder.
    const fs::path temporary = output->temporary_path();
    FileMachine machine(temporary.parent_path());
    font Font(temporary.filename().string().c_str());
    fill_font(Font, data);
    Font.save();
  }
  if (!output->commit(error)) return fail(error);
  return 0;
}

int sheet(const fs::path& font_path, const fs::path& sheet_path) {
  FontData data;
  std::string error;
  if (!load_font(font_path, data, error)) return fail(error);
  if (!fs::is_directory(fs::absolute(sheet_path).parent_path())) {
    return fail(sheet_path.string() + ": no such folder");
  }
  const std::string text = font_sheet::print(data);
  if (!host::write_file_atomically(sheet_path.string(), text.data(), text.size(), error))
    return fail(error);
  return 0;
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

int preview(const fs::path& font_path, const fs::path& png_path) {
  FontData data;
  std::string error;
  if (!load_font(font_path, data, error)) return fail(error);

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

  if (!fs::is_directory(fs::absolute(png_path).parent_path())) {
    return fail(png_path.string() + ": no such folder");
  }
  if (!host::write_png_rgb(png_path.string(), canvas.width(), canvas.height(), canvas.rgb(),
                           &error))
    return fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    print_usage();
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "build") return build(argv[2], argv[3]);
  if (command == "sheet") return sheet(argv[2], argv[3]);
  if (command == "preview") return preview(argv[2], argv[3]);
  print_usage();
  return kExitUsage;
}
