/*
 * Turns a text sheet into a FontData and back. parse() hands the text to a Parser, whose run loop
 * takes one line at a time, skips blank lines and comments, and passes the rest to a handler
 * chosen by the first word or, while a glyph block is open, to the row reader. The handlers share
 * the parser's fields as a small state machine: height comes first, then a legend or hex mode,
 * then the glyphs, and the first fault stops the run. print() goes the other way: it collects the
 * colours in use, gives them symbols or falls back to hex, and writes the blocks in code order.
 * FontData holds colour numbers but no symbols or comments, so a hand-written sheet's own are
 * replaced by print()'s choices.
 */
#include "tools/font_sheet.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "host/core/shown_text.h"

namespace font_sheet {

namespace {

// Colour 0 always has this symbol; the others get the symbols of kAlphabet in
// the order of their colour numbers. Every printable character but the space,
// the bar (which encloses rows) and the dot is in it, 92 in all.
constexpr char kNoPixelSymbol = '.';
// The order decides which symbol print() hands out, so changing it changes the text of printed
// sheets; parse() takes its symbols from the legend instead. '#' can be a symbol because a row
// starts with a bar and a legend line with "colour", so neither is taken for a comment.
constexpr std::string_view kAlphabet =
    "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0"
    "!\"#$%&'()*+,-/:;<=>?@[\\]^_`{}~";
constexpr char kRowBar = '|';
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Each line must start with '#', or parse() would reject print()'s own output.
constexpr std::string_view kHeader =
    "# Morlevan font sheet: the glyphs of codes 32 to 126, one block each.\n"
    "# \"height N\" is the height of every glyph. Each \"colour S N\" line makes the\n"
    "# symbol S stand for colour number N (0 is no pixel); a sheet with\n"
    "# \"pixels hex\" instead writes each pixel as two hex digits. A block is\n"
    "# \"glyph 'C' width W\" and then one line per row: W pixels between bars.\n"
    "# Lines starting with '#' are comments.\n";

bool is_symbol(char c) {
  return c > ' ' && c <= '~' && c != kRowBar;
}

// Dropping '\r' as well lets sheets with CRLF line ends parse. Text of blanks alone gives an empty
// view, which run() skips.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The words are views into `text`, so they last no longer than the text does. Runs of blanks count
// as one separator.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto start = text.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    auto end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    pos = end;
  }
  return words;
}

// A decimal number of 0 to `max`, digits only.
std::optional<int> parse_number(std::string_view text, int max) {
  // At most three digits keeps the value at 999 or below, so the sum cannot overflow. Leading
  // zeros pass: "007" is 7.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Takes both cases, though print() writes capitals; -1 marks a character that is no hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string quoted(char c) {
  return std::string("'") + c + "'";
}

std::string glyph_name(int index) {
  return "glyph " + quoted(static_cast<char>(kFirstChar + index));
}

// What is wrong with a sheet, and on which line (from 1).
struct Fault {
  int line = 0;
  std::string message;
};

// Good for one run, since run() uses up the position and fills the font in place. It keeps a view
// of the text, which must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  const Fault& fault() const { return error_; }

  // The font, or none with the fault in fault().
  std::optional<FontData> run() {
    while (next_line()) {
      const std::string_view line = trim(line_);
      // This comes before the check for an open block, so blank lines and comments may also stand
      // between the rows of a glyph.
      if (line.empty() || line.front() == '#') continue;
      if (!handle(line)) return std::nullopt;
    }
    // Checked first, so that a sheet cut off in a block is reported by that glyph: with height 8
    // and three rows read, the message says "3 of 8 rows".
    if (current_ >= 0) {
      return fail(line_number_, "the sheet ends inside " + glyph_name(current_) + ": " +
                                    std::to_string(rows_done_) + " of " +
                                    std::to_string(font_.height) + " rows");
    }
    if (!have_height_) return fail(line_number_, "the sheet has no \"height\" line");
    for (int k = 0; k < kNumberOfChars; ++k) {
      if (!seen_[k]) return fail(line_number_, "the sheet ends without " + glyph_name(k));
    }
    return font_;
  }

 private:
  bool next_line() {
    if (pos_ >= text_.size()) return false;
    auto end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(pos_, end - pos_);
    // Steps over the newline. A final newline leaves the position at the end of the text and so
    // adds no empty last line; without one, the position lands one past the end, which the test
    // above also accepts.
    pos_ = end + 1;
    ++line_number_;
    return true;
  }

  // Returns false so that a handler can record its fault and stop in one statement.
  bool fail_here(std::string message) {
    error_ = Fault{line_number_, std::move(message)};
    return false;
  }
  // Errors found at the end name the sheet's last line.
  std::nullopt_t fail(int line, std::string message) {
    error_ = Fault{std::max(line, 1), std::move(message)};
    return std::nullopt;
  }

  bool handle(std::string_view line) {
    // An open block claims the line whatever its first word, so a "glyph" line that comes too
    // early is reported as a missing row.
    if (current_ >= 0) return row(line);
    const auto words = split_words(line);
    // There is at least one word, because run() passes on trimmed lines that are not empty.
    const std::string_view keyword = words.front();
    if (keyword == "height") return height(words);
    if (keyword == "colour") return colour(words);
    if (keyword == "pixels") return pixels(words);
    // Gets the whole line rather than the words, because splitting at blanks would tear apart the
    // name of the space glyph, ' '.
    if (keyword == "glyph") return glyph(line);
    if (line.front() == kRowBar) return fail_here("a row outside any glyph block");
    return fail_here("unknown line \"" + host::quoted_text(line) + "\"");
  }

  bool height(const std::vector<std::string_view>& words) {
    if (have_height_) return fail_here("a second \"height\" line");
    if (words.size() != 2) return fail_here("expected \"height N\"");
    const auto value = parse_number(words[1], 255);
    if (!value) return fail_here("the height must be a number from 0 to 255");
    font_.height = static_cast<std::uint8_t>(*value);
    have_height_ = true;
    return true;
  }

  bool colour(const std::vector<std::string_view>& words) {
    if (!have_height_) return fail_here("\"height\" must come before the legend");
    // Rows are turned into colour numbers as they are read, so the legend has to be complete
    // before the first of them.
    if (glyphs_started_) return fail_here("the legend must come before the first glyph");
    if (hex_) return fail_here("a sheet with \"pixels hex\" has no legend");
    if (words.size() != 3 || words[1].size() != 1) {
      return fail_here("expected \"colour S N\" with a one-character symbol S");
    }
    const char symbol = words[1].front();
    if (!is_symbol(symbol)) {
      return fail_here("a symbol is a printable character other than the bar");
    }
    const auto value = parse_number(words[2], 255);
    if (!value) return fail_here("the colour must be a number from 0 to 255");
    // This test and the next keep symbols and colours one to one. No symbol is built in: even the
    // dot for colour 0 needs its legend line.
    if (symbols_.count(symbol)) return fail_here("symbol " + quoted(symbol) + " is declared twice");
    if (colours_.count(*value)) {
      return fail_here("colour " + std::to_string(*value) + " already has a symbol");
    }
    symbols_[symbol] = static_cast<std::uint8_t>(*value);
    colours_.insert(*value);
    return true;
  }

  bool pixels(const std::vector<std::string_view>& words) {
    if (!have_height_) return fail_here("\"height\" must come before \"pixels hex\"");
    if (glyphs_started_) return fail_here("\"pixels hex\" must come before the first glyph");
    if (words.size() != 2 || words[1] != "hex") return fail_here("expected \"pixels hex\"");
    if (!symbols_.empty()) return fail_here("a sheet with a legend cannot use \"pixels hex\"");
    hex_ = true;
    return true;
  }

  // glyph 'C' width W
  bool glyph(std::string_view line) {
    if (!have_height_) return fail_here("\"height\" must come before the first glyph");
    constexpr std::string_view kUsage = "expected \"glyph 'C' width W\"";
    std::string_view rest = trim(line.substr(5));
    if (line.size() < 6 || (line[5] != ' ' && line[5] != '\t'))
      return fail_here(std::string(kUsage));
    // The quotes are found by position, not by searching, so the apostrophe's own glyph, written
    // ''', reads correctly.
    if (rest.size() < 3 || rest[0] != '\'' || rest[2] != '\'')
      return fail_here(std::string(kUsage));
    const char c = rest[1];
    // Bytes above 127 fail here whether char is signed (negative, below 32) or unsigned (above
    // 126).
    if (c < kFirstChar || c >= kFirstChar + kNumberOfChars) {
      return fail_here("the character must be printable ASCII, codes 32 to 126");
    }
    const auto words = split_words(rest.substr(3));
    // The blank after the closing quote is tested separately because the split would not notice
    // that it is absent, as in 'A'width 6.
    if (rest.size() < 4 || (rest[3] != ' ' && rest[3] != '\t') || words.size() != 2 ||
        words[0] != "width") {
      return fail_here(std::string(kUsage));
    }
    const auto width = parse_number(words[1], 255);
    if (!width) return fail_here("the width must be a number from 0 to 255");
    const int index = c - kFirstChar;
    if (seen_[index]) return fail_here(glyph_name(index) + " appears twice");
    seen_[index] = true;
    glyphs_started_ = true;
    font_.widths[index] = static_cast<std::uint8_t>(*width);
    font_.glyphs[index].clear();
    font_.glyphs[index].reserve(static_cast<std::size_t>(*width) * font_.height);
    current_ = index;
    rows_done_ = 0;
    // With height 0 no row follows, so the block closes at once. Left open, it would take the next
    // "glyph" line for a row.
    if (font_.height == 0) current_ = -1;
    return true;
  }

  bool row(std::string_view line) {
    const int width = font_.widths[current_];
    // The length test keeps a lone bar from counting as both the opening and the closing one. A
    // glyph of width 0 still needs its rows, each written "||".
    if (line.size() < 2 || line.front() != kRowBar || line.back() != kRowBar) {
      return fail_here(glyph_name(current_) + " needs " + std::to_string(font_.height) +
                       " rows between bars, row " + std::to_string(rows_done_ + 1) + " is missing");
    }
    const std::string_view pixels = line.substr(1, line.size() - 2);
    const std::size_t per_pixel = hex_ ? 2 : 1;
    // The exact length also ensures that the hex branch below finds its digits in pairs: width 6
    // asks for 12 characters in hex mode and 6 with a legend.
    if (pixels.size() != per_pixel * width) {
      return fail_here("row " + std::to_string(rows_done_ + 1) + " of " + glyph_name(current_) +
                       " has " + std::to_string(pixels.size()) +
                       " characters between the bars, its width asks for " +
                       std::to_string(per_pixel * width));
    }
    std::vector<std::uint8_t>& data = font_.glyphs[current_];
    for (std::size_t i = 0; i < pixels.size(); i += per_pixel) {
      if (hex_) {
        const int high = hex_value(pixels[i]), low = hex_value(pixels[i + 1]);
        if (high < 0 || low < 0) {
          return fail_here("\"" + host::quoted_text(pixels.substr(i, 2)) + "\" is not a hex pixel");
        }
        // "1F" gives 1 * 16 + 15 = 31; two digits reach at most 255, so the cast loses nothing.
        data.push_back(static_cast<std::uint8_t>(high * 16 + low));
      } else {
        const auto found = symbols_.find(pixels[i]);
        if (found == symbols_.end()) {
          return fail_here("symbol '" + host::quoted_text(pixels.substr(i, 1)) +
                           "' is not in the legend");
        }
        data.push_back(found->second);
      }
    }
    // The last row closes the block, and the next line is again read by its first word.
    if (++rows_done_ == font_.height) current_ = -1;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view line_;
  int line_number_ = 0;
  Fault error_;

  FontData font_;
  bool have_height_ = false;
  bool hex_ = false;
  bool glyphs_started_ = false;
  std::map<char, std::uint8_t> symbols_;
  // The colour numbers already in symbols_, kept so that a colour given a second symbol is found.
  std::set<int> colours_;
  // Set when a glyph's header is read; it catches repeated glyphs and, at the end, absent ones.
  std::array<bool, kNumberOfChars> seen_{};
  int current_ = -1;  // the glyph whose rows are being read, or -1
  int rows_done_ = 0;
};

}  // namespace

// `error` is written on failure and left as it was on success.
std::optional<FontData> parse(std::string_view text, const std::string& name, std::string& error) {
  Parser parser(text);
  std::optional<FontData> font = parser.run();
  if (!font)
    error = name + ":" + std::to_string(parser.fault().line) + ": " + parser.fault().message;
  return font;
}

std::string print(const FontData& font) {
  // An ordered set, so symbols go out by rising colour number and the same font prints the same
  // text. Colour 0 stays out because the dot is reserved for it.
  std::set<int> used;
  for (const auto& glyph : font.glyphs) {
    for (std::uint8_t colour : glyph) {
      if (colour != 0) used.insert(colour);
    }
  }
  // 92 colours besides 0 still fit the alphabet; with 93 the whole sheet goes to hex.
  const bool hex = used.size() > kAlphabet.size();
  std::array<char, 256> symbol_of{};
  symbol_of[0] = kNoPixelSymbol;
  if (!hex) {
    std::size_t next_symbol = 0;
    // With colours 16 and 40 in use, 16 gets '1' and 40 gets '2'.
    for (int colour : used) symbol_of[colour] = kAlphabet[next_symbol++];
  }

  std::string out(kHeader);
  out += "height " + std::to_string(font.height) + "\n";
  if (hex) {
    out += "pixels hex\n";
  } else {
    out += "colour ";
    out += kNoPixelSymbol;
    out += " 0\n";
    for (int colour : used) {
      out += "colour ";
      out += symbol_of[colour];
      out += " " + std::to_string(colour) + "\n";
    }
  }
  for (int k = 0; k < kNumberOfChars; ++k) {
    const int width = font.widths[k];
    out += "\nglyph " + quoted(static_cast<char>(kFirstChar + k)) + " width " +
           std::to_string(width) + "\n";
    const std::vector<std::uint8_t>& data = font.glyphs[k];
    for (int row = 0; row < font.height; ++row) {
      out += kRowBar;
      for (int column = 0; column < width; ++column) {
        // Relies on the glyph holding width * height bytes, as parse() ensures. At width 6, row 2,
        // column 3 is byte 2 * 6 + 3 = 15.
        const std::uint8_t colour = data[static_cast<std::size_t>(row) * width + column];
        if (hex) {
          // High digit first, as row() reads them: 31 becomes "1F".
          out += kHexDigits[colour >> 4];
          out += kHexDigits[colour & 15];
        } else {
          out += symbol_of[colour];
        }
      }
      out += kRowBar;
      out += '\n';
    }
  }
  return out;
}

}  // namespace font_sheet
