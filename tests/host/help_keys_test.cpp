// The table of commands is what every front end reads: the help's key list
// (F1 in the window, the list beside the page's picture) names every key that
// does something: the commands' keys as the table binds them, the keys that
// type a value, and the editor's own keys; every key it names does something;
// each command's line names its own keys; --help lists the same lines; and
// each action asks its front end for what the command says.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/aids/commands.h"
#include "host/aids/help_text.h"
#include "host/aids/value_typing.h"
#include "host/keys/pc_keys.h"
#include "host/run/options.h"

namespace {

using host::KeyModifiers;
using host::KeyOutcome;
using pc::PcKey;

// The keys the editor itself acts on, whatever front end: Escape and the
// arrows, the separate ones and those of the numeric keypad.
constexpr PcKey kEditorKeys[] = {
    PcKey::kEscape,  PcKey::kUp,      PcKey::kDown,    PcKey::kLeft,    PcKey::kRight,
    PcKey::kKeypad8, PcKey::kKeypad2, PcKey::kKeypad4, PcKey::kKeypad6,
};

// A key with modifiers, as the help names it.
struct Chord {
  std::vector<PcKey> keys;  // the keys of that label ("Enter": the main one and the keypad's)
  KeyModifiers mods;
  std::string words;  // as the help writes it, for the messages
};

// Whether every modifier of `a` is held in `b`.
bool within(KeyModifiers a, KeyModifiers b) {
  return (!a.ctrl || b.ctrl) && (!a.alt || b.alt) && (!a.shift || b.shift);
}

PcKey named(const std::string& name) {
  const std::optional<PcKey> key = host::pc_key_named(name);
  EXPECT_TRUE(key.has_value()) << "no key is named " << name;
  return key.value_or(PcKey::kEscape);
}

// The keys a word of the help stands for; empty for a word that is no key
// (the mouse's "click" and "wheel"). A word it cannot read fails the test.
std::vector<PcKey> keys_of_word(const std::string& word) {
  if (word == "click" || word == "wheel") return {};
  if (word == "0-9") {
    std::vector<PcKey> digits;
    for (char d = '0'; d <= '9'; ++d) digits.push_back(named(std::string(1, d)));
    return digits;
  }
  if (word == "Enter") return {named("enter"), named("kpenter")};
  if (word == "Escape") return {named("esc")};
  if (word == ".") return {named("period")};
  if (word == "PgDn") return {named("pagedown")};
  if (word == "PgUp") return {named("pageup")};
  if (word.starts_with("keypad ")) {
    std::vector<PcKey> keypad;
    std::istringstream digits(word.substr(7));
    for (std::string digit; digits >> digit;) keypad.push_back(named("kp" + digit));
    return keypad;
  }
  std::string lower;
  for (char c : word) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::optional<PcKey> key = host::pc_key_named(lower);
  EXPECT_TRUE(key.has_value()) << "the help names \"" << word << "\", which is no key";
  return key ? std::vector<PcKey>{*key} : std::vector<PcKey>{};
}

// The parts of `text` between the separators ", " and " or ".
std::vector<std::string> items_of(std::string_view text) {
  std::vector<std::string> items;
  std::string rest(text);
  for (;;) {
    const std::size_t comma = rest.find(", "), or_word = rest.find(" or ");
    const std::size_t at = std::min(comma, or_word);
    items.push_back(rest.substr(0, at));
    if (at == std::string::npos) return items;
    rest = rest.substr(at + (at == comma ? 2 : 4));
  }
}

// The chords a cell of keys names. "Ctrl+Alt/Shift+F5" is Ctrl+Alt+F5 and
// Ctrl+Shift+F5; an item without modifiers after one with them has the same
// ("Shift+Left, Right").
std::vector<Chord> chords_of(std::string_view cell) {
  std::vector<Chord> chords;
  std::vector<KeyModifiers> last_mods{{}};
  for (const std::string& item : items_of(cell)) {
    std::vector<std::string> parts;
    std::istringstream plus(item);
    for (std::string part; std::getline(plus, part, '+');) parts.push_back(part);
    const std::vector<PcKey> keys = keys_of_word(parts.back());
    if (keys.empty()) continue;
    std::vector<KeyModifiers> mods{{}};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::vector<KeyModifiers> more;
      std::istringstream alternatives(parts[i]);
      for (std::string name; std::getline(alternatives, name, '/');)
        for (KeyModifiers m : mods) {
          if (name == "Ctrl")
            m.ctrl = true;
          else if (name == "Alt")
            m.alt = true;
          else if (name == "Shift")
            m.shift = true;
          else
            ADD_FAILURE() << "the help names \"" << name << "\" as a modifier in " << cell;
          more.push_back(m);
        }
      mods = more;
    }
    if (parts.size() == 1) mods = last_mods;
    last_mods = mods;
    for (KeyModifiers m : mods) chords.push_back({keys, m, item});
  }
  return chords;
}

struct HelpWords {
  const char* where;
  std::string_view (*keys_of)(const host::KeyLine&);
  // A key the help need not name: the page leaves F11 to the browser's fullscreen.
  bool (*left_out)(PcKey, KeyModifiers);
};

void PrintTo(const HelpWords& words, std::ostream* out) {
  *out << words.where;
}

std::vector<Chord> chords_in(const HelpWords& words) {
  std::vector<Chord> chords;
  for (const host::KeyLine& line : host::key_lines())
    for (Chord& chord : chords_of(words.keys_of(line))) chords.push_back(std::move(chord));
  return chords;
}

bool names_key(const Chord& chord, PcKey key) {
  return std::find(chord.keys.begin(), chord.keys.end(), key) != chord.keys.end();
}

bool is_editor_key(PcKey key) {
  return std::find(std::begin(kEditorKeys), std::end(kEditorKeys), key) != std::end(kEditorKeys);
}

bool acts(const KeyOutcome& outcome) {
  return outcome.kind == KeyOutcome::Kind::kCommand;
}

bool same(const KeyOutcome& a, const KeyOutcome& b) {
  return a.kind == b.kind && a.command == b.command && a.amount == b.amount;
}

// What a typing makes of `key`, at its start and with a digit typed.
bool starts_typing(PcKey key) {
  host::ValueTyping typing;
  return typing.key(key, false) == host::ValueTyping::Outcome::kTaken;
}
bool ends_typing(PcKey key) {
  host::ValueTyping typing;
  typing.key(named("1"), false);
  return typing.key(key, false) != host::ValueTyping::Outcome::kPassed;
}

std::string spelled(PcKey key, KeyModifiers mods, bool paused) {
  return std::string(mods.ctrl ? "Ctrl+" : "") + (mods.alt ? "Alt+" : "") +
         (mods.shift ? "Shift+" : "") + std::string(host::pc_key_entry(key)->name) +
         (paused ? ", paused" : "");
}

class HelpKeys : public ::testing::TestWithParam<HelpWords> {};

TEST_P(HelpKeys, NameEveryKeyThatDoesSomething) {
  const std::vector<Chord> chords = chords_in(GetParam());
  ASSERT_FALSE(chords.empty());
  for (const host::PcKeyEntry& entry : host::pc_keys()) {
    const PcKey key = entry.key;
    for (int m = 0; m < 8; ++m) {
      const KeyModifiers mods{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0};
      if (GetParam().left_out(key, mods)) continue;
      for (bool paused : {false, true}) {
        // A command is named on its key with no more modifiers than are held
        // ("F1" for Ctrl+F1 too), where those give the same command.
        const KeyOutcome outcome = host::key_outcome(key, mods, paused);
        if (!acts(outcome)) continue;
        bool named_here = false;
        for (const Chord& c : chords)
          named_here |= names_key(c, key) && within(c.mods, mods) &&
                        same(host::key_outcome(key, c.mods, paused), outcome);
        EXPECT_TRUE(named_here) << GetParam().where << " does not name "
                                << spelled(key, mods, paused);
      }
    }
    // The editor's keys and the typing's, on their own.
    if (is_editor_key(key) || starts_typing(key) || ends_typing(key)) {
      bool named_here = false;
      for (const Chord& c : chords) named_here |= names_key(c, key) && c.mods == KeyModifiers{};
      EXPECT_TRUE(named_here) << GetParam().where << " does not name " << entry.name;
    }
  }
}

TEST_P(HelpKeys, NameNoKeyThatDoesNothing) {
  for (const Chord& chord : chords_in(GetParam())) {
    bool does = false;
    for (PcKey key : chord.keys) {
      const bool bare = chord.mods == KeyModifiers{};
      does |= acts(host::key_outcome(key, chord.mods, false)) ||
              acts(host::key_outcome(key, chord.mods, true)) ||
              (bare && (is_editor_key(key) || starts_typing(key) || ends_typing(key)));
    }
    EXPECT_TRUE(does) << GetParam().where << " names " << chord.words << ", which does nothing";
  }
}

// Each command's own line names the keys the table binds it to, and no other
// command's: the words and the keys of an entry cannot drift apart.
TEST_P(HelpKeys, EachCommandsLineNamesItsOwnKeys) {
  for (const host::Command& command : host::commands()) {
    const std::string_view words = GetParam().keys_of(command.help);
    const std::vector<Chord> chords = chords_of(words);
    const bool paused = command.time == host::CommandTime::kPaused;
    // A label may stand for more keys than one ("Enter": the keypad's too), of which one is bound.
    for (const Chord& chord : chords) {
      bool bound = false;
      for (PcKey key : chord.keys)
        bound |= host::key_outcome(key, chord.mods, paused).command == &command;
      EXPECT_TRUE(bound) << GetParam().where << ": \"" << chord.words << "\" on the line of "
                         << command.name << " is none of its keys";
    }
    for (const host::KeyBinding& binding : command.keys) {
      bool named_here = false;
      for (const Chord& chord : chords)
        named_here |= names_key(chord, binding.key) && binding.matches(binding.key, chord.mods);
      EXPECT_TRUE(named_here || GetParam().left_out(binding.key, {}))
          << GetParam().where << ": the line of " << command.name << " (" << words
          << ") does not name its key " << host::pc_key_entry(binding.key)->name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    FrontEnds, HelpKeys,
    ::testing::Values(HelpWords{"the window's F1", [](const host::KeyLine& l) { return l.keys; },
                                [](PcKey, KeyModifiers) { return false; }},
                      HelpWords{"the page's key list",
                                [](const host::KeyLine& l) { return l.keys_on_page(); },
                                [](PcKey key, KeyModifiers) { return key == host::keys::kF11; }}),
    [](const ::testing::TestParamInfo<HelpWords>& param_info) {
      return std::string(param_info.index == 0 ? "Window" : "Page");
    });

// The parsing above reads what the help means: a few cells and their chords.
TEST(HelpKeys, CellsReadAsTheirChords) {
  const std::vector<Chord> ten = chords_of("Shift+Left, Right");
  ASSERT_EQ(ten.size(), 2u);
  EXPECT_TRUE(names_key(ten[1], PcKey::kRight) && ten[1].mods.shift);
  const std::vector<Chord> record = chords_of("Ctrl+Alt/Shift+F5");
  ASSERT_EQ(record.size(), 2u);
  EXPECT_TRUE(record[0].mods.ctrl && record[0].mods.alt && !record[0].mods.shift);
  EXPECT_TRUE(record[1].mods.ctrl && record[1].mods.shift && !record[1].mods.alt);
  const std::vector<Chord> pause = chords_of("Pause, Alt+Pause");
  ASSERT_EQ(pause.size(), 2u);
  EXPECT_FALSE(pause[0].mods.alt);
  EXPECT_TRUE(pause[1].mods.alt);
  const std::vector<Chord> keypad = chords_of("keypad 8 2 4 6");
  ASSERT_EQ(keypad.size(), 1u);
  EXPECT_EQ(keypad[0].keys, (std::vector<PcKey>{PcKey::kKeypad8, PcKey::kKeypad2, PcKey::kKeypad4,
                                                PcKey::kKeypad6}));
  EXPECT_TRUE(chords_of("click, wheel").empty());
}

// --help's key section is the help's list: every line, keys then what they do.
TEST(HelpKeys, TheUsageListsEveryLineOfTheHelp) {
  std::vector<std::string> usage;
  std::istringstream text(host::usage_text());
  for (std::string line; std::getline(text, line);) usage.push_back(line);
  for (const host::KeyLine& line : host::key_lines()) {
    bool listed = false;
    for (const std::string& u : usage) {
      const std::string keys = "  " + std::string(line.keys) + "  ";
      if (!u.starts_with(keys) || !u.ends_with(line.action)) continue;
      const std::string between =
          u.substr(keys.size(), u.size() - keys.size() - line.action.size());
      listed |= between.find_first_not_of(' ') == std::string::npos;
    }
    EXPECT_TRUE(listed) << "--help does not list \"" << line.keys << "\" (" << line.action << ")";
  }
}

// What an action asks of its front end, as a front end's services see it.
class RecordedServices final : public host::CommandServices {
 public:
  explicit RecordedServices(bool closing) { view_.closing = closing; }
  std::string asked;

  void toggle_fullscreen() override { asked += "fullscreen "; }
  void save_screenshot() override { asked += "screenshot "; }
  void save_values() override { asked += "values "; }
  void save_loop_gif() override { asked += "loop "; }
  void toggle_recording() override { asked += "recording "; }
  void toggle_help() override { asked += "help "; }
  void toggle_pause() override { asked += "pause "; }
  void step() override { asked += "step "; }
  void feed_change(int steps) override { asked += "change " + std::to_string(steps) + " "; }
  void undo() override { asked += "undo "; }
  void redo() override { asked += "redo "; }
  void toggle_column() override { asked += "column "; }
  void step_effect(int by) override { asked += "effect " + std::to_string(by) + " "; }
  void choose_effect(std::size_t index) override {
    asked += "effect #" + std::to_string(index) + " ";
  }
  void surprise() override { asked += "surprise "; }
  void cycle_speed() override { asked += "speed "; }
  const host::EditorView& editor() const override { return view_; }

 private:
  host::EditorView view_;
};

struct ActionCase {
  const char* key;
  KeyModifiers mods;
  bool paused, closing;
  // What the key's command asks for; empty: no command, or nothing asked.
  const char* asked;
};

TEST(Commands, EachKeysActionAsksItsFrontEndForItsService) {
  const KeyModifiers none{}, ctrl{true, false, false}, alt{false, true, false},
      shift{false, false, true}, ctrl_alt{true, true, false}, ctrl_shift{true, false, true};
  const ActionCase cases[] = {
      {"enter", alt, false, false, "fullscreen "},
      {"f5", ctrl, false, false, "screenshot "},
      {"f5", ctrl_alt, true, false, "recording "},
      {"f5", ctrl_shift, false, false, "recording "},
      {"f1", none, true, false, "help "},
      {"f2", none, false, false, "values "},
      {"f3", none, false, false, "loop "},
      {"f3", none, true, false, "loop "},
      {"pause", alt, false, false, "pause "},
      {"period", none, true, false, "step "},
      {"f11", none, true, false, "step "},
      {"right", shift, false, false, "change 10 "},
      {"left", shift, false, false, "change -10 "},
      // On the closing screen no number changes any more.
      {"right", shift, false, true, ""},
      {"z", ctrl, false, false, "undo "},
      {"z", ctrl_shift, false, false, "redo "},
      {"y", ctrl, false, false, "redo "},
      {"h", none, true, false, "column "},
      // The closing screen has no column to hide.
      {"h", none, false, true, ""},
      {"pagedown", none, false, false, "effect 1 "},
      {"pageup", shift, false, false, "effect -1 "},
      {"r", none, false, false, "surprise "},
      {"r", shift, false, false, "surprise "},
      // The gallery sets numbers: nothing on the closing screen.
      {"pagedown", none, false, true, ""},
      {"r", none, false, true, ""},
      // Slow motion also while paused, for when it goes on; the closing screen runs no effect.
      {"s", none, false, false, "speed "},
      {"s", shift, true, false, "speed "},
      {"s", none, false, true, ""},
  };
  for (const ActionCase& c : cases) {
    RecordedServices services(c.closing);
    const KeyOutcome outcome = host::key_outcome(named(c.key), c.mods, c.paused);
    ASSERT_TRUE(acts(outcome)) << c.key;
    outcome.command->run(services, outcome.amount);
    EXPECT_EQ(services.asked, c.asked) << c.key;
  }
}

// A key that ended the typing of a value: the letters only end it (a slip among the digits);
// every other command's key ends it and does what it does.
TEST(Commands, ALetterThatEndsATypingOnlyEndsIt) {
  const KeyModifiers none{}, shift{false, false, true};
  const ActionCase cases[] = {
      {"h", none, false, false, ""},       {"r", none, false, false, ""},
      {"r", shift, false, false, ""},      {"s", none, false, false, ""},
      {"s", none, true, false, ""},        {"pagedown", none, false, false, "effect 1 "},
      {"f3", none, false, false, "loop "}, {"f2", none, false, false, "values "},
  };
  for (const ActionCase& c : cases) {
    RecordedServices services(c.closing);
    const KeyOutcome outcome = host::key_outcome(named(c.key), c.mods, c.paused, true);
    if (acts(outcome)) outcome.command->run(services, outcome.amount);
    EXPECT_EQ(services.asked, c.asked) << c.key;
    // Taken from the PC all the same: the letter goes nowhere.
    EXPECT_NE(outcome.kind, KeyOutcome::Kind::kPassed) << c.key;
  }
}

// The gallery's keys are presses for the PC: held back while paused, and no command with
// Ctrl or Alt.
TEST(Commands, TheGallerysKeysAreHeldWhilePausedAndFreeOfCtrlAndAlt) {
  const KeyModifiers ctrl{true, false, false}, alt{false, true, false};
  for (const char* key : {"pagedown", "pageup", "r"}) {
    EXPECT_EQ(host::key_outcome(named(key), {}, true).kind, KeyOutcome::Kind::kHeld) << key;
    EXPECT_EQ(host::key_outcome(named(key), ctrl, false).command, nullptr) << key;
    EXPECT_EQ(host::key_outcome(named(key), alt, false).command, nullptr) << key;
  }
}

// The page's list of effects: one command has it, and each of its buttons chooses the effect
// at its place, except on the closing screen.
TEST(Commands, TheListOfEffectsChoosesAnEffectByItsPlace) {
  const host::Command* with_list = nullptr;
  for (const host::Command& command : host::commands())
    if (command.choose) {
      EXPECT_EQ(with_list, nullptr) << "a second list: " << command.name;
      with_list = &command;
    }
  ASSERT_NE(with_list, nullptr);
  RecordedServices services(false), closing(true);
  with_list->choose(services, 4);
  with_list->choose(closing, 4);
  EXPECT_EQ(services.asked, "effect #4 ");
  EXPECT_EQ(closing.asked, "");
}

// A page button does what its command's first key does; the page finds a command by its name.
TEST(Commands, AButtonDoesWhatItsFirstKeyDoes) {
  std::vector<std::string_view> names;
  for (const host::Command& command : host::commands()) {
    EXPECT_EQ(std::count(names.begin(), names.end(), command.name), 0) << command.name;
    names.push_back(command.name);
    EXPECT_EQ(host::command_named(command.name), &command);
    ASSERT_FALSE(command.keys.empty()) << command.name;
    if (command.button.empty()) continue;
    RecordedServices by_button(false), by_key(false);
    command.run_by_button(by_button);
    command.run(by_key, command.keys.front().amount);
    EXPECT_FALSE(by_button.asked.empty()) << command.name;
    EXPECT_EQ(by_button.asked, by_key.asked) << command.name;
  }
  EXPECT_EQ(host::command_named("no such command"), nullptr);
}

}  // namespace
