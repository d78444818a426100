// Outside text in messages: whatever could act on a terminal or reorder a
// line is escaped, every other character is kept, and a name is never cut.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host/core/shown_text.h"

namespace {

using host::ShownCharacters;

// One row drives four checks. The same text is shown in both character sets, and each result is
// then fed back in.
struct ShownCase {
  const char* what;
  // A std::string rather than a C string, because the NUL case must carry its length: its 4 bytes
  // are 'a', 0x00, 'b' and 0x1F, and a C string would end after 'a'.
  std::string text;
  std::string shown;        // on a terminal or a page
  std::string shown_ascii;  // in the window's font
};

TEST(ShownText, EscapesControlsInvalidBytesAndBidirectionalControlsOnly) {
  // Some literals are split after a hex escape because \x takes in as many hex digits as follow:
  // unsplit, "\x9B" and "31m" would be read as one escape, \x9B31.
  const ShownCase cases[] = {
      {"plain ASCII", "out/frames-1.png", "out/frames-1.png", "out/frames-1.png"},
      {"a backslash and quotes", "a\\b 'c' \"d\"", "a\\b 'c' \"d\"", "a\\b 'c' \"d\""},
      {"an escape sequence that sets the title", "x\x1B]0;owned\x07y", "x\\x1B]0;owned\\x07y",
       "x\\x1B]0;owned\\x07y"},
      {"a colour sequence", "\x1B[31mred", "\\x1B[31mred", "\\x1B[31mred"},
      {"C0 with names", "a\tb\nc\rd", "a\\tb\\nc\\rd", "a\\tb\\nc\\rd"},
      {"C0 NUL and US", std::string("a\0b\x1F", 4), "a\\x00b\\x1F", "a\\x00b\\x1F"},
      {"DEL", "a\x7F", "a\\x7F", "a\\x7F"},
      {"C1 as raw bytes",
       "a\x9B"
       "31m\x85",
       "a\\x9B31m\\x85", "a\\x9B31m\\x85"},
      {"C1 encoded as UTF-8",
       "a\xC2\x9B"
       "31m\xC2\x80\xC2\x9F",
       "a\\u009B31m\\u0080\\u009F", "a\\u009B31m\\u0080\\u009F"},
      {"the last character before C1 and the first after", "\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9",
       "\\u00A0\\u00A9"},
      {"accented letters", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\\u00E9t\\u00E9"},
      {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", "\\u65E5\\u672C"},
      {"a character beyond the BMP", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\\U0001F600"},
      {"Arabic-Indic digits", "\xD9\xA1\xD9\xA2", "\xD9\xA1\xD9\xA2", "\\u0661\\u0662"},
      {"right-to-left override", "abc\xE2\x80\xAEgpj.exe", "abc\\u202Egpj.exe",
       "abc\\u202Egpj.exe"},
      {"every bidirectional control",
       "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
       "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
       "\\u061C\\u200E\\u200F\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069",
       "\\u061C\\u200E\\u200F\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069"},
      {"the neighbours of the bidirectional controls",
       "\xD8\x9B\xE2\x80\x8D\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
       "\xD8\x9B\xE2\x80\x8D\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
       "\\u061B\\u200D\\u2029\\u202F\\u2065\\u206A"},
      {"a lone continuation byte", "a\x80z", "a\\x80z", "a\\x80z"},
      {"a byte that begins nothing", "\xFF\xFE", "\\xFF\\xFE", "\\xFF\\xFE"},
      {"a sequence cut by the end", "ab\xE6\x97", "ab\\xE6\\x97", "ab\\xE6\\x97"},
      {"a sequence cut by ASCII", "\xE6\x97z", "\\xE6\\x97z", "\\xE6\\x97z"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},
      {"an overlong escape in three bytes", "\xE0\x80\x9B", "\\xE0\\x80\\x9B", "\\xE0\\x80\\x9B"},
      {"an overlong in four bytes", "\xF0\x82\x82\xAC", "\\xF0\\x82\\x82\\xAC",
       "\\xF0\\x82\\x82\\xAC"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\\U0010FFFF"},
      {"empty", "", "", ""},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(host::shown_text(c.text), c.shown) << c.what;
    EXPECT_EQ(host::shown_text(c.text, ShownCharacters::kAscii), c.shown_ascii) << c.what;
    // What is shown holds nothing to escape: shown again, it stays as it is.
    EXPECT_EQ(host::shown_text(c.shown), c.shown) << c.what;
    // This holds because a backslash is itself left alone. Were it doubled, \x1B would grow with
    // each pass.
    EXPECT_EQ(host::shown_text(c.shown_ascii, ShownCharacters::kAscii), c.shown_ascii) << c.what;
  }
}

// The folder is 320 bytes long, far past the 24 characters at which quoted_text cuts, and must
// come back unchanged. The 100 escape bytes must come back as 400 characters, so the growth from
// escaping brings no cut either.
TEST(ShownText, ANameIsShownWhole) {
  const std::string folder = "/home/someone/" + std::string(300, 'd') + "/\xC3\xA9t\xC3\xA9";
  EXPECT_EQ(host::shown_text(folder), folder);
  const std::string escaped = std::string(100, '\x1B');
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "\\x1B";
  EXPECT_EQ(host::shown_text(escaped), expected);
}

// A text ends where its view ends, even inside a character of the buffer
// it is a view of.
TEST(ShownText, ReadsNothingPastTheEndOfItsView) {
  // Five bytes: 'a', 'b' and the three of one character, E6 97 A5. The views below end inside that
  // character.
  const std::string buffer = "ab\xE6\x97\xA5";
  // The view ends after 97, but A5 still follows it in memory. A decoder that looked past the end
  // would find the character complete and return it unescaped.
  EXPECT_EQ(host::shown_text(std::string_view(buffer).substr(0, 4)), "ab\\xE6\\x97");
  EXPECT_EQ(host::quoted_text(std::string_view(buffer).substr(0, 3)), "ab\\xE6");
}

// Needed for pieces of more than one byte, since std::string(count, char) repeats a single char.
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct QuotedCase {
  const char* what;
  std::string text;
  std::string quoted;
};

// The limit of 24 counts characters of the source, before escaping: 30 escape bytes give 24
// escapes, 96 characters on screen, and the note still says 30. Text of exactly 24 gets no note.
TEST(QuotedText, AValueIsCutAfterItsFirstCharactersWhichAreShownAsANameIs) {
  const std::string arabic_one = "\xD9\xA1";
  // The two-byte rows tell characters from bytes: 24 of them are 48 bytes and stay whole, which a
  // limit in bytes would cut after the twelfth.
  const QuotedCase cases[] = {
      {"short", "12\r", "12\\r"},
      {"exactly the limit", std::string(24, 'a'), std::string(24, 'a')},
      {"one past the limit", std::string(25, 'a'), std::string(24, 'a') + "... (25 characters)"},
      {"long", std::string(5000, '7'), std::string(24, '7') + "... (5000 characters)"},
      {"non-ASCII digits kept", "\xD9\xA1\xD9\xA2x\x1B", "\xD9\xA1\xD9\xA2x\\x1B"},
      // Characters, not bytes: a cut never splits one, and the count is of characters.
      {"non-ASCII digits cut", repeated(arabic_one, 30),
       repeated(arabic_one, 24) + "... (30 characters)"},
      {"exactly the limit of two-byte characters", repeated(arabic_one, 24),
       repeated(arabic_one, 24)},
      {"escapes cut", std::string(30, '\x1B'), repeated("\\x1B", 24) + "... (30 characters)"},
  };
  for (const QuotedCase& c : cases) EXPECT_EQ(host::quoted_text(c.text), c.quoted) << c.what;
}

}  // namespace
