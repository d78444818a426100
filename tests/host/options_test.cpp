// The command line and the key script: what is accepted, what is refused and
// how the refusal names the bad part.
#include "host/run/options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/control/key_script.h"
#include "host/core/parameters.h"
#include "host/keys/key_names.h"

namespace {

using host::ScriptedKey;
using pc::PcKey;

// A script and the exact events it must give. The vectors are compared element by element, so
// order counts as much as content. An event reads as frame, key, and true for a press or false for
// a release.
struct ScriptCase {
  const char* script;
  std::vector<ScriptedKey> events;
};

// An entry with only a frame and a key is a tap, pressed at its frame and released two frames
// later: 10:esc gives a press at 10 and a release at 12. Adding :down or :up gives that one event
// alone. A script of nothing but blanks is accepted and has no events. In "3:kp8 1:right" the tap
// of right ends at frame 3, where kp8 is pressed; the press comes first because kp8 stands earlier
// in the script.
TEST(KeyScript, ReadsEveryEntryForm) {
  const ScriptCase cases[] = {
      {"", {}},
      {"  \n\t ", {}},
      {"10:esc", {{10, PcKey::kEscape, true}, {12, PcKey::kEscape, false}}},
      {"5:up:down 9:up:up", {{5, PcKey::kUp, true}, {9, PcKey::kUp, false}}},
      // Ordered by frame; within a frame in the order of the script.
      {"3:kp8 1:right",
       {{1, PcKey::kRight, true},
        {3, PcKey::kKeypad8, true},
        {3, PcKey::kRight, false},
        {5, PcKey::kKeypad8, false}}},
      {"0:pause:down\n0:a:down", {{0, PcKey::kPause, true}, {0, pc::make_key(0x1E), true}}},
      {"7:printscreen:down", {{7, PcKey::kPrintScreen, true}}},
  };
  for (const ScriptCase& c : cases) {
    std::string error;
    std::optional<host::KeyScript> script = host::parse_key_script(c.script, error);
    // The events are read through the optional, so a refused script must end the test here.
    ASSERT_TRUE(script) << c.script << ": " << error;
    EXPECT_EQ(script->events, c.events) << c.script;
  }
}

// In "10:right 11:right" the first tap would end at 12. The press at 11 puts a release just before
// itself, the release at 12 goes, and the second tap ends at 13. Writing the two entries the other
// way round gives the same events, so overlaps are settled in frame order and not in script order.
// A key held by :down is released in the same way, though no tap is pending.
TEST(KeyScript, APressOfAKeyStillDownReleasesItFirst) {
  // A tap holds its key for two frames; a press within them releases the key
  // (break, then make), and the earlier tap's release is dropped.
  const ScriptCase cases[] = {
      {"10:right 11:right",
       {{10, PcKey::kRight, true},
        {11, PcKey::kRight, false},
        {11, PcKey::kRight, true},
        {13, PcKey::kRight, false}}},
      {"11:right 10:right",
       {{10, PcKey::kRight, true},
        {11, PcKey::kRight, false},
        {11, PcKey::kRight, true},
        {13, PcKey::kRight, false}}},
      {"10:right 10:right",
       {{10, PcKey::kRight, true},
        {10, PcKey::kRight, false},
        {10, PcKey::kRight, true},
        {12, PcKey::kRight, false}}},
      {"10:right:down 11:right",
       {{10, PcKey::kRight, true},
        {11, PcKey::kRight, false},
        {11, PcKey::kRight, true},
        {13, PcKey::kRight, false}}},
      {"5:esc:down 6:esc:down 9:esc:up",
       {{5, PcKey::kEscape, true},
        {6, PcKey::kEscape, false},
        {6, PcKey::kEscape, true},
        {9, PcKey::kEscape, false}}},
      // Released by hand before the tap would: the tap's own release is dropped.
      {"10:right 11:right:up", {{10, PcKey::kRight, true}, {11, PcKey::kRight, false}}},
      // Two frames apart, or other keys: nothing to release first.
      {"10:right 12:right",
       {{10, PcKey::kRight, true},
        {12, PcKey::kRight, false},
        {12, PcKey::kRight, true},
        {14, PcKey::kRight, false}}},
      {"10:esc 11:up",
       {{10, PcKey::kEscape, true},
        {11, PcKey::kUp, true},
        {12, PcKey::kEscape, false},
        {13, PcKey::kUp, false}}},
  };
  for (const ScriptCase& c : cases) {
    std::string error;
    std::optional<host::KeyScript> script = host::parse_key_script(c.script, error);
    ASSERT_TRUE(script) << c.script << ": " << error;
    EXPECT_EQ(script->events, c.events) << c.script;
  }
}

// Entries stay in the order of the script, unlike events, which are sorted by frame: here frame 12
// stays ahead of frame 3. The text leaves out the blanks, tabs and newlines between entries.
TEST(KeyScript, KeepsEachEntryAsWrittenWithItsFrame) {
  std::string error;
  std::optional<host::KeyScript> script =
      host::parse_key_script(" 12:up\t3:esc:down\n40:kp6:up ", error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->entries.size(), 3u);
  EXPECT_EQ(script->entries[0].text, "12:up");
  EXPECT_EQ(script->entries[0].frame, 12u);
  EXPECT_EQ(script->entries[1].text, "3:esc:down");
  EXPECT_EQ(script->entries[1].frame, 3u);
  EXPECT_EQ(script->entries[2].text, "40:kp6:up");
  EXPECT_EQ(script->entries[2].frame, 40u);
  // One bad entry refuses the whole script, even after a good one.
  EXPECT_FALSE(host::parse_key_script("1:up 2:nokey", error));
}

// The last two entries try the frame's upper end. The first has 20 digits and does not fit 64
// bits. The second is the largest unsigned 64-bit number, where a tap's release two frames later
// would run past the range.
TEST(KeyScript, RefusesABadEntryNamingIt) {
  const char* const bad[] = {"10",
                             "10:",
                             ":esc",
                             "x:esc",
                             "-1:esc",
                             "1e3:esc",
                             "10:escape",
                             "10:Esc",
                             "10:esc:hold",
                             "10:esc:down:up",
                             "99999999999999999999:esc",
                             "18446744073709551615:esc"};
  for (const char* entry : bad) {
    // The bad entry stands between two good ones, so the message has to pick it out. In 2:down the
    // word is the name of a key, not an action, because it comes straight after the frame.
    std::string script = std::string("1:up ") + entry + " 2:down";
    std::string error;
    EXPECT_FALSE(host::parse_key_script(script, error)) << entry;
    // The quotes are part of the search, so a message quoting a longer entry, such as '10:esc',
    // cannot pass for one naming '10'.
    EXPECT_NE(error.find(std::string("'") + entry + "'"), std::string::npos)
        << entry << " -> " << error;
  }
}

// Two sets catch repeats, since insert reports false for a name or key already seen. The lookups
// must also agree in both directions, so a name leads to its key and that key back to the same
// name.
TEST(KeyNames, EveryKeyOfA102KeyKeyboardHasOneLowerCaseName) {
  std::set<std::string_view> names;
  std::set<PcKey> keys;
  for (const host::KeyName& k : host::key_names()) {
    for (char c : k.name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << k.name;
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    EXPECT_TRUE(keys.insert(k.key).second) << k.name;
    EXPECT_EQ(host::key_from_name(k.name), k.key);
    EXPECT_EQ(host::key_name(k.key), k.name);
  }
  // A set counts distinct names only, so a repeated name cannot make up for a missing key.
  EXPECT_EQ(names.size(), 102u);
  // The editor's keys and the scan codes the keyboard sends for them.
  EXPECT_EQ(host::key_from_name("esc"), PcKey::kEscape);
  EXPECT_EQ(host::key_from_name("up"), PcKey::kUp);
  EXPECT_EQ(host::key_from_name("down"), PcKey::kDown);
  EXPECT_EQ(host::key_from_name("left"), PcKey::kLeft);
  EXPECT_EQ(host::key_from_name("right"), PcKey::kRight);
  EXPECT_EQ(host::key_from_name("kp8"), PcKey::kKeypad8);
  EXPECT_EQ(host::key_from_name("kp2"), PcKey::kKeypad2);
  EXPECT_EQ(host::key_from_name("kp4"), PcKey::kKeypad4);
  EXPECT_EQ(host::key_from_name("kp6"), PcKey::kKeypad6);
  EXPECT_EQ(host::key_from_name("enter"), PcKey::kEnter);
  EXPECT_EQ(host::key_from_name("space"), PcKey::kSpace);
  EXPECT_EQ(host::key_from_name("pause"), PcKey::kPause);
  EXPECT_EQ(host::key_from_name("f12"), pc::make_key(0x58));
  EXPECT_EQ(host::key_from_name("z"), pc::make_key(0x2C));
  // On the keyboard's top row 0 comes after 9, and its scan code does too, so the code cannot be
  // worked out from the digit's value.
  EXPECT_EQ(host::key_from_name("0"), pc::make_key(0x0B));
}

// The command line as read, or the reason it was refused.
struct Parsed {
  // Left as constructed when the command line is refused, so a test should look at error before
  // trusting these.
  host::Options options;
  std::vector<std::string> notices;
  std::string error;  // empty when the command line was accepted
};

// A refusal that comes without a message is given one here. An empty error therefore means the
// command line was accepted, and the tests can rely on that alone.
Parsed parse(std::vector<std::string> args) {
  Parsed p;
  if (std::optional<host::ParsedOptions> parsed = host::parse_options(args, p.error)) {
    p.options = parsed->options;
    p.notices = parsed->notices;
  } else if (p.error.empty()) {
    p.error = "refused without a reason";
  }
  return p;
}

// Values are given both as the next argument and after an equals sign, and both forms must read
// alike.
TEST(Options, ReadsEachOption) {
  Parsed p = parse({"--headless", "--frames", "700", "--keys", "1:up 2:esc", "--dump-frames", "out",
                    "--gif=run.gif", "--values", "1,2,3,4,5,6,7,8,9,10,11,12,13", "--scale", "4",
                    "--fullscreen", "--no-aspect", "--drive", "fonts", "--output-dir=shots",
                    "--effect-only"});
  ASSERT_EQ(p.error, "");
  const host::Options& o = p.options;
  EXPECT_EQ(o.action, host::Action::kRun);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.last_frame, 700u);
  // Two taps make four events, a press and a release for each, so this counts events and not
  // script entries.
  EXPECT_EQ(o.keys.size(), 4u);
  EXPECT_EQ(o.dump_dir, "out");
  EXPECT_EQ(o.gif_path, "run.gif");
  // The values are read through the optional below, so they must be there.
  ASSERT_TRUE(o.values.has_value());
  EXPECT_EQ((*o.values)[0], 1);
  EXPECT_EQ((*o.values)[12], 13);
  EXPECT_EQ(o.scale, 4);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_FALSE(o.keep_aspect);
  EXPECT_EQ(o.drive_dir, "fonts");
  EXPECT_EQ(o.output_dir, "shots");
  EXPECT_TRUE(o.effect_only);

  host::Options defaults = parse({}).options;
  EXPECT_FALSE(defaults.headless);
  // No last frame is kept apart from frame 0, which --frames also accepts.
  EXPECT_FALSE(defaults.last_frame.has_value());
  EXPECT_FALSE(defaults.values.has_value());
  EXPECT_TRUE(defaults.keep_aspect);
  EXPECT_EQ(defaults.drive_dir, "");
  EXPECT_EQ(defaults.output_dir, "");
  EXPECT_FALSE(defaults.effect_only);
  // The window shows the effect alone too, with or without outputs.
  EXPECT_EQ(parse({"--effect-only"}).error, "");
  // Help, version and the key list come back as accepted options with another action, not as
  // errors.
  EXPECT_EQ(parse({"--help"}).options.action, host::Action::kHelp);
  EXPECT_EQ(parse({"-h"}).options.action, host::Action::kHelp);
  EXPECT_EQ(parse({"--version"}).options.action, host::Action::kVersion);
  EXPECT_EQ(parse({"--list-keys"}).options.action, host::Action::kListKeys);
}

struct NoticeCase {
  std::vector<std::string> args;
  const char* notice;  // the one warning, or none
};

// An entry is late when its frame is the last frame or beyond it. With --frames 20 the entries at
// 20 and 21 are late and 19:up is not, although its release falls on 21. With --frames 0 even
// frame 0 is late. The order of --frames and --keys makes no difference, and a request for help
// brings no warning.
TEST(Options, WarnsOnceOfKeysTooLateForTheLastFrame) {
  const NoticeCase cases[] = {
      {{"--frames", "20", "--keys", "19:up 20:down 21:up:up 5:esc"},
       "warning: 2 --keys entries, the first '20:down', are too late for the last frame (20)"},
      {{"--keys", "1000:up", "--frames", "999"},
       "warning: --keys entry '1000:up' is too late for the last frame (999)"},
      {{"--frames", "0", "--keys", "0:esc"},
       "warning: --keys entry '0:esc' is too late for the last frame (0)"},
      {{"--frames", "20", "--keys", "19:up"}, nullptr},
      {{"--keys", "1000:up"}, nullptr},  // no last frame
      {{"--help", "--frames", "1", "--keys", "5:up"}, nullptr},
  };
  for (const NoticeCase& c : cases) {
    Parsed p = parse(c.args);
    // Late keys are a warning only; the command line is still accepted.
    ASSERT_EQ(p.error, "");
    if (c.notice == nullptr) {
      EXPECT_TRUE(p.notices.empty()) << c.args[1];
      continue;
    }
    ASSERT_EQ(p.notices.size(), 1u) << c.args[1];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The warning may go on after the expected text, but not onto a second line.
    EXPECT_EQ(p.notices[0].rfind(c.notice, 0), 0u) << p.notices[0];
    EXPECT_EQ(p.notices[0].find('\n'), std::string::npos) << p.notices[0];
  }
}

// The frames run from 0 to 99999 and the last frame is 5, so 5 to 99999 are late, which is 99995
// entries. Each tap after the first also falls within the two-frame hold of the one before it, so
// the release-first rule is worked at the same scale.
TEST(Options, AHundredThousandLateEntriesAreOneWarning) {
  std::string script;
  for (int frame = 0; frame < 100000; ++frame) script += std::to_string(frame) + ":up ";
  Parsed p = parse({"--frames", "5", "--keys", script});
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.notices.size(), 1u);
  EXPECT_EQ(p.notices[0].rfind("warning: 99995 --keys entries, the first '5:up',", 0), 0u)
      << p.notices[0];
}

// Arguments that must be refused, also used by the test of where the values come from.
struct RefusedCase {
  std::vector<std::string> args;
  const char* named;  // what the message must mention
};

// Values are numbered from 1 in the messages, so the number of bobs is value 13. An empty place
// between commas counts as a value and is refused under its own number. Blanks may follow a comma
// but not stand before one, nor at either end of the list. The label in front must be "values:" in
// lower case with its colon.
TEST(Options, RefusesNamingTheProblem) {
  // The same list stands twice where one message must hold two things, the value's name and its
  // range. Control characters and U+202E must be quoted in escaped form, so that the message shows
  // what was typed, while the D9 characters are repeated as they came.
  const RefusedCase cases[] = {
      {{"--frame", "3"}, "--frame"},
      {{"--frames"}, "--frames"},
      {{"--frames", "-1"}, "-1"},
      {{"--frames", "ten"}, "'ten' is not a frame number"},
      {{"--frames", "18446744073709551616"}, "is too large (at most 18446744073709551615)"},
      {{"--keys", "18446744073709551615:up"}, "the frame is too large (at most"},
      {{"--keys", "1x:up"}, "the frame is not a number"},
      {{"--keep-values", "--no-config"}, "--keep-values"},
      {{"--scale", "0"}, "0"},
      {{"--scale", "17"}, "17"},
      {{"--keys", "5:nokey"}, "5:nokey"},
      {{"--headless=1"}, "--headless"},
      {{"--effect-only=yes", "--gif", "a.gif"}, "option '--effect-only' takes no value"},
      {{"--headless", "--effect-only", "--frames", "9"}, "makes neither"},
      {{"--dump-frames"}, "--dump-frames"},
      {{"--gif"}, "--gif"},
      {{"--drive"}, "--drive needs a folder"},
      {{"--drive="}, "--drive needs a folder"},
      {{"--output-dir"}, "--output-dir needs a folder"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,101"}, "number of bobs"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,101"}, "1 to 100"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,0"}, "value 13"},
      {{"--values", "361,0,0,0,10,10,10,10,1,2,3,4,15"}, "0 to 360"},
      {{"--values", "0,0,0,0,10,-1,10,10,1,2,3,4,15"}, "value 6 (y spacing 1)"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,x,15"}, "value 12"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,,15"}, "value 12"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4"}, "13"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,15,1"}, "13"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,99999999999999999999"}, "value 13"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,15 "}, "value 13"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,15\r"}, "value 13 (number of bobs) is '15\\r'"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,1\x01"}, "is '1\\x01'"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,\xD9\xA1\xD9\xA2"}, "is '\xD9\xA1\xD9\xA2'"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,1\xE2\x80\xAE"}, "is '1\\u202E'"},
      {{"--values", "0 ,0,0,0,10,10,10,10,1,2,3,4,15"}, "value 1 (x start 1) is '0 '"},
      {{"--values", " 0,0,0,0,10,10,10,10,1,2,3,4,15"}, "value 1"},
      {{"--values", "values 0,0,0,0,10,10,10,10,1,2,3,4,15"}, "value 1"},
      {{"--values", "Values: 0,0,0,0,10,10,10,10,1,2,3,4,15"}, "value 1"},
      {{"--values", "values: 0,0,0,0,10,10,10,10,1,2,3,4,0"}, "value 13"},
      {{"--values", "values: 0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4"}, "13"},
      {{"--values", "values:"}, "13"},
  };
  for (const RefusedCase& c : cases) {
    Parsed p = parse(c.args);
    // An accepted command line leaves the error empty, and the expected text is not found there
    // either, so wrongly accepting a case fails too.
    EXPECT_NE(p.error.find(c.named), std::string::npos)
        << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << " -> '" << p.error << "'";
  }
}

// The lines of the help's list of options that name one ("  --frames N  ..."), each as its
// name and the word after it, empty for none.
std::vector<std::pair<std::string, std::string>> options_listed(const std::string& help) {
  std::vector<std::pair<std::string, std::string>> listed;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    // Keeps only lines with two blanks and then two dashes; headings and further lines of a
    // description are passed over.
    if (!line.starts_with("  --")) continue;
    std::istringstream words(line);
    std::string name, value;
    words >> name;
    // The value's word stands one blank after the name; the option's words stand further off.
    if (line.compare(2 + name.size(), 2, "  ") != 0) words >> value;
    listed.emplace_back(name, value);
  }
  return listed;
}

// The help lists the options the parser reads, in order, and no other: each with the word for
// its value exactly where the parser takes one, and refuses a value where it takes none.
TEST(Options, TheHelpListsEveryOptionTheParserReadsAndNoOther) {
  const std::vector<host::OptionName> names = host::option_names();
  const auto listed = options_listed(host::usage_text());
  // Without a lower bound, two empty lists would agree and the loop would check nothing.
  ASSERT_GE(names.size(), 20u);
  // The loop indexes both lists by the same number, so their lengths must match first.
  ASSERT_EQ(listed.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name(names[i].name), value(names[i].value);
    EXPECT_EQ(listed[i].first, name);
    EXPECT_EQ(listed[i].second, value) << name;
    if (value.empty()) {
      EXPECT_EQ(parse({name + "=1"}).error, "option '" + name + "' takes no value");
    } else {
      // The name is the last argument here, so there is nothing after it to take as its value.
      EXPECT_EQ(parse({name}).error.rfind(name + " needs ", 0), 0u) << parse({name}).error;
    }
  }
}

// The numbers sit on the limits: 0 and 360 for starts and speeds, 1 and 100 for the number of
// bobs. The second parse goes into the same array, where the last value was 100, so reading 1
// shows that it was overwritten.
TEST(Values, RoundTripThroughTheValuesLine) {
  host::ParameterValues values{};
  std::string error;
  const char* text = "360,0,1,359,10,20,30,40,0,360,3,4,100";
  ASSERT_TRUE(host::parse_values(text, values, error)) << error;
  EXPECT_EQ(host::format_values(values.data()), text);
  ASSERT_TRUE(host::parse_values("0,0,0,0,0,0,0,0,0,0,0,0,1", values, error)) << error;
  EXPECT_EQ(values[12], 1);
}

// All the forms must print back as the same bare list, without the label or any blanks.
TEST(Values, TakeThePrintedLineAndBlanksAfterCommas) {
  const char* const forms[] = {
      "5,6,7,8,9,10,11,12,13,14,15,16,17",
      "values: 5,6,7,8,9,10,11,12,13,14,15,16,17",
      "values:5,6,7,8,9,10,11,12,13,14,15,16,17",
      "values:  \t5,6,7,8,9,10,11,12,13,14,15,16,17",
      "5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17",
      "values: 5,\t6,  7,8,9,10,11,12,13,14,15,16, 17",
  };
  for (const char* form : forms) {
    // Fresh for each form, so that numbers left by the one before cannot pass for a successful
    // read.
    host::ParameterValues values{};
    std::string error;
    ASSERT_TRUE(host::parse_values(form, values, error)) << form << ": " << error;
    EXPECT_EQ(host::format_values(values.data()), "5,6,7,8,9,10,11,12,13,14,15,16,17") << form;
  }
}

// The parameter is chosen by an index from 0, unlike the messages of parse_values, which count
// from 1: index 12 here is value 13 there.
TEST(Title, NamesTheSelectedParameterAndItsValue) {
  std::int16_t values[13] = {0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};
  EXPECT_EQ(host::title_for(8, values), "Morlevan \u2014 x speed 1: 1");
  EXPECT_EQ(host::title_for(12, values), "Morlevan \u2014 number of bobs: 15");
  EXPECT_EQ(host::title_for(0, values), "Morlevan \u2014 x start 1: 0");
}

TEST(Options, ReadsWhereTheValuesComeFromAndGo) {
  host::Options o = parse({"--load", "in.txt", "--save=out.txt"}).options;
  EXPECT_EQ(o.load_path, "in.txt");
  EXPECT_EQ(o.save_path, "out.txt");
  EXPECT_FALSE(o.resume);
  // An unset scale is kept apart from a chosen one, so the options themselves show whether --scale
  // was given.
  EXPECT_FALSE(o.scale.has_value());
  o = parse({"--resume", "--save", "out.txt", "--scale", "2"}).options;
  EXPECT_TRUE(o.resume);
  EXPECT_EQ(o.scale, 2);
  EXPECT_TRUE(parse({"--no-config"}).options.no_config);
  EXPECT_FALSE(parse({}).options.no_config);

  // --values, --load and --resume each say where the values come from, so any two of them are
  // refused together. --save only says where they go and combines with --load or --resume. An
  // empty value after the equals sign counts as a missing one.
  const RefusedCase cases[] = {
      {{"--load"}, "--load needs a values file"},
      {{"--load="}, "--load needs a values file"},
      {{"--save"}, "--save needs a file name"},
      {{"--resume=yes"}, "'--resume' takes no value"},
      {{"--no-config=1"}, "'--no-config' takes no value"},
      {{"--load", "a", "--values", "0,0,0,0,10,10,10,10,1,2,3,4,15"}, "--values and --load"},
      {{"--resume", "--load", "a"}, "--resume and --load"},
      {{"--values", "0,0,0,0,10,10,10,10,1,2,3,4,15", "--resume"}, "--resume and --values"},
      {{"--no-config", "--resume"}, "--resume reads the values that --no-config"},
  };
  for (const RefusedCase& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_NE(p.error.find(c.named), std::string::npos) << c.args[0] << " -> '" << p.error << "'";
  }
}

}  // namespace
