// Typing a value and the history of changes, apart from any front end, and the rules that
// tie them to the key feeder for the window and the page alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/aids/edit_aids.h"
#include "host/aids/edit_history.h"
#include "host/aids/key_feeder.h"
#include "host/aids/value_typing.h"
#include "host/keys/pc_keys.h"
#include "platform/interrupt_controller.h"
#include "tests/support/machine_fixture.h"

namespace {

using Outcome = host::ValueTyping::Outcome;

pc::PcKey key(const char* name) {
  return host::pc_key_named(name).value();
}

struct TypingCase {
  std::vector<const char*> keys;  // each down in turn; "ctrl+x": with Ctrl held
  std::vector<Outcome> outcomes;
  std::string text;  // what is shown at the end
  std::optional<int> set;
};

TEST(ValueTyping, DigitsThenEnterSetEscapeOrAnyOtherKeyAbandons) {
  const TypingCase cases[] = {
      {{"3", "0", "0", "enter"},
       {Outcome::kTaken, Outcome::kTaken, Outcome::kTaken, Outcome::kSet},
       "",
       300},
      {{"4", "kpenter"}, {Outcome::kTaken, Outcome::kSet}, "", 4},
      {{"1", "2"}, {Outcome::kTaken, Outcome::kTaken}, "12", std::nullopt},
      {{"1", "2", "3", "4"},
       {Outcome::kTaken, Outcome::kTaken, Outcome::kTaken, Outcome::kTaken},
       "123",
       std::nullopt},
      {{"7", "esc"}, {Outcome::kTaken, Outcome::kTaken}, "", std::nullopt},
      {{"7", "up"}, {Outcome::kTaken, Outcome::kPassed}, "", std::nullopt},
      {{"7", "leftshift", "8"},
       {Outcome::kTaken, Outcome::kPassed, Outcome::kTaken},
       "78",
       std::nullopt},
      {{"enter"}, {Outcome::kPassed}, "", std::nullopt},
      {{"esc"}, {Outcome::kPassed}, "", std::nullopt},
      {{"kp8"}, {Outcome::kPassed}, "", std::nullopt},
      {{"ctrl+5"}, {Outcome::kPassed}, "", std::nullopt},
      {{"5", "ctrl+enter"}, {Outcome::kTaken, Outcome::kPassed}, "", std::nullopt},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    host::ValueTyping typing;
    std::optional<int> set;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      std::string name = c.keys[i];
      const bool ctrl = name.rfind("ctrl+", 0) == 0;
      if (ctrl) name = name.substr(5);
      const Outcome outcome = typing.key(key(name.c_str()), ctrl);
      EXPECT_EQ(outcome, c.outcomes[i]) << name;
      if (outcome == Outcome::kSet) set = typing.value();
    }
    EXPECT_EQ(typing.text(), c.text);
    EXPECT_EQ(typing.active(), !c.text.empty());
    EXPECT_EQ(set, c.set);
  }
}

host::ParameterValues with(int entry, int value) {
  host::ParameterValues v{0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};
  v[static_cast<std::size_t>(entry)] = static_cast<std::int16_t>(value);
  return v;
}

// The editor showing `values` with entry `selected` selected, neither paused nor closing.
host::EditAids::Shown showing(int selected, const host::ParameterValues& values) {
  host::EditAids::Shown shown;
  shown.selected = selected;
  shown.values = values;
  return shown;
}

using Step = host::EditHistory::Step;

// One number's change: the one step that takes it back or does it again.
testing::AssertionResult is_step(const std::vector<Step>& s, int entry, int value) {
  if (s.size() != 1) return testing::AssertionFailure() << s.size() << " steps";
  if (s[0].entry != entry || s[0].value != value)
    return testing::AssertionFailure() << "entry " << s[0].entry << " to " << s[0].value;
  return testing::AssertionSuccess();
}

// One press a frame to 5, as a held key or a typed value makes them: one change.
TEST(EditHistory, StepsOfOneNumberInARowAreOneChangeUndoneAndRedoneWhole) {
  host::EditHistory history;
  std::uint64_t frame = 0;
  history.observe(with(0, 0), frame++);
  for (int v = 1; v <= 5; ++v) history.observe(with(0, v), frame++);
  ASSERT_EQ(history.changes().size(), 1u);
  EXPECT_TRUE(is_step(history.undo(), 0, 0));
  EXPECT_TRUE(history.undo().empty());
  EXPECT_TRUE(is_step(history.redo(), 0, 5));
  EXPECT_TRUE(history.redo().empty());
}

TEST(EditHistory, AnotherNumberOrAPauseOfTheRebuildDelayStartsANewChange) {
  host::EditHistory history;
  host::ParameterValues v = with(0, 0);
  history.observe(v, 0);
  v[0] = 1;
  history.observe(v, 1);
  v[0] = 2;
  history.observe(v, 1 + host::EditHistory::kJoinFrames);  // a new change
  v[5] = 11;                                               // another number: a new change
  history.observe(v, 200);
  v[5] = 12;
  history.observe(v, 201);
  ASSERT_EQ(history.changes().size(), 3u);
  EXPECT_TRUE(is_step(history.undo(), 5, 10));
  EXPECT_TRUE(is_step(history.undo(), 0, 1));
  EXPECT_TRUE(is_step(history.undo(), 0, 0));
}

// The joining window in frames, as written: the editor rebuilds its path 72 frames after a
// change, so steps 71 frames apart are one change and steps 72 apart are two.
TEST(EditHistory, StepsUpTo71FramesApartJoinAndStepsOf72FramesDoNot) {
  host::EditHistory history;
  host::ParameterValues v = with(0, 0);
  history.observe(v, 0);
  const std::pair<std::uint64_t, int> steps[] = {{10, 1}, {81, 2}, {153, 3}};
  for (const auto& [frame, value] : steps) {
    v[0] = static_cast<std::int16_t>(value);
    history.observe(v, frame);
  }
  ASSERT_EQ(history.changes().size(), 2u);
  EXPECT_TRUE(is_step(history.undo(), 0, 2)) << "frame 153 is 72 frames after 81: a change";
  EXPECT_TRUE(is_step(history.undo(), 0, 0)) << "frame 81 is 71 frames after 10: joined";
}

// The presses of an undo are no change; a new change drops what could be redone.
TEST(EditHistory, AnUndosOwnPressesAreFollowedAndANewChangeEndsRedo) {
  host::EditHistory history;
  history.observe(with(0, 0), 0);
  history.observe(with(0, 3), 1);
  ASSERT_TRUE(is_step(history.undo(), 0, 0));
  for (int v = 2; v >= 0; --v) history.follow(with(0, v));
  EXPECT_TRUE(history.changes().empty());
  history.observe(with(0, 0), 10);
  history.observe(with(1, 7), 11);
  EXPECT_TRUE(history.redo().empty()) << "the new change ends what could be redone";
  EXPECT_TRUE(is_step(history.undo(), 1, 0));
}

TEST(EditHistory, ANumberBackWhereItStartedIsNoChange) {
  host::EditHistory history;
  history.observe(with(0, 0), 0);
  history.observe(with(0, 1), 1);
  history.observe(with(0, 0), 2);
  EXPECT_TRUE(history.changes().empty());
  EXPECT_TRUE(history.undo().empty());
}

// A preset's numbers, set one after another by the feeder's presses, are one change: one
// undo takes them all back, one redo does them all again, and the changes by hand before
// and after stay changes of their own.
TEST(EditHistory, TheNumbersOfOneChangeOfManyAreUndoneAndRedoneTogether) {
  host::EditHistory history;
  host::ParameterValues v = with(0, 0);
  std::uint64_t frame = 0;
  history.observe(v, frame++);
  v[2] = 7;  // by hand
  history.observe(v, frame++);
  const host::ParameterValues before_preset = v;
  for (const auto& [entry, value] : {std::pair{0, 1}, {0, 2}, {5, 11}, {12, 14}, {5, 12}}) {
    v[static_cast<std::size_t>(entry)] = static_cast<std::int16_t>(value);
    history.observe(v, frame++, true);
  }
  const host::ParameterValues preset = v;
  v[12] = 13;  // by hand, at once after: a change of its own
  history.observe(v, frame++);

  EXPECT_TRUE(is_step(history.undo(), 12, 14));
  std::vector<Step> steps = history.undo();
  ASSERT_EQ(steps.size(), 3u) << "numbers 0, 5 and 12 in one step";
  host::ParameterValues undone = preset;
  for (const Step& s : steps) undone[static_cast<std::size_t>(s.entry)] = s.value;
  EXPECT_EQ(undone, before_preset);
  EXPECT_TRUE(is_step(history.undo(), 2, 0)) << "the change before is its own";

  EXPECT_TRUE(is_step(history.redo(), 2, 7));
  steps = history.redo();
  ASSERT_EQ(steps.size(), 3u);
  host::ParameterValues redone = before_preset;
  for (const Step& s : steps) redone[static_cast<std::size_t>(s.entry)] = s.value;
  EXPECT_EQ(redone, preset);
  EXPECT_TRUE(is_step(history.redo(), 12, 13));
}

// Two presets in a row, with no frame between them out of one change, are still two changes.
TEST(EditHistory, AChangeOfManyAfterAnUndoOrAFrameByHandStartsANewOne) {
  host::EditHistory history;
  host::ParameterValues v = with(0, 0);
  history.observe(v, 0);
  v[0] = 3;
  v[1] = 4;
  history.observe(v, 1, true);
  history.observe(v, 2);  // the first preset's presses are done
  v[0] = 5;
  v[3] = 6;
  history.observe(v, 3, true);
  EXPECT_EQ(history.undo().size(), 2u);
  EXPECT_EQ(history.undo().size(), 2u);
  EXPECT_TRUE(history.undo().empty());
}

// A typed value becomes the presses that take the selected number there, within its limits.
TEST(KeyFeeder, SetPressesTheArrowsToTheValueWithinItsLimits) {
  struct Case {
    int selected, from, to;
    int rights, lefts;
  };
  for (const Case c : {Case{0, 0, 300, 300, 0}, Case{0, 20, 7, 0, 13}, Case{12, 15, 250, 85, 0},
                       Case{3, 5, 5, 0, 0}}) {
    pc::VirtualClock clock;
    pc::InterruptController pic{clock};
    pc::Keyboard keyboard{clock, pic.line(1)};
    host::KeyFeeder feeder;
    host::KeyFeeder::EditorState now{c.selected, with(c.selected, c.from)};
    feeder.set(c.to);
    feeder.frame_started(keyboard, 0, now);
    // Each press is one arrow; Right raises, Left lowers.
    EXPECT_EQ(feeder.presses_left(), static_cast<std::size_t>(c.rights + c.lefts))
        << c.selected << ": " << c.from << " to " << c.to;
    EXPECT_EQ(keyboard.is_down(pc::PcKey::kRight), c.rights > 0);
    EXPECT_EQ(keyboard.is_down(pc::PcKey::kLeft), c.lefts > 0);
  }
}

// The aids on a PC whose keyboard takes the feeder's presses; what the editor shows is
// handed over at each frame as a front end would.
class EditAidsTest : public test_support::MachineTest {
 protected:
  // The frame's start, the editor showing `shown`.
  void frame(const host::EditAids::Shown& shown) {
    aids_.frame_started(machine().keyboard(), machine().now(), frame_++, shown);
  }
  // Frames with the selection and the selected number changed by each press as the editor
  // does, until the feeder is idle.
  // The number of presses.
  int run_presses(host::EditAids::Shown& shown) {
    int presses = 0;
    for (int n = 0; n < 1000 && !aids_.feeder().idle(); ++n) {
      const std::size_t before = aids_.feeder().presses_left();
      frame(shown);
      // A press went down: a change's first, or the next of the one under way.
      const std::size_t after = aids_.feeder().presses_left();
      if (after == 0 || after == before) continue;
      ++presses;
      const pc::Keyboard& keys = machine().keyboard();
      auto& value = shown.values[static_cast<std::size_t>(shown.selected)];
      if (keys.is_down(pc::PcKey::kRight)) ++value;
      if (keys.is_down(pc::PcKey::kLeft)) --value;
      const int by = keys.is_down(pc::PcKey::kDown) ? 1 : keys.is_down(pc::PcKey::kUp) ? -1 : 0;
      shown.selected = (shown.selected + by + host::kParameterCount) % host::kParameterCount;
    }
    return presses;
  }
  bool type(const char* name, const host::EditAids::Shown& shown) {
    return aids_.typed(key(name), false, shown);
  }

  host::EditAids aids_;
  std::uint64_t frame_ = 0;
};

TEST_F(EditAidsTest, NothingIsTypedWhilePausedOrOnTheClosingScreen) {
  struct Case {
    bool paused, closing;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << "paused " << c.paused << ", closing " << c.closing);
    host::EditAids aids;
    host::EditAids::Shown shown = showing(0, with(0, 0));
    ASSERT_TRUE(aids.typed(key("4"), false, shown));
    shown.paused = c.paused;
    shown.closing = c.closing;
    // The digit is not the typing's, and the typing under way is abandoned.
    EXPECT_FALSE(aids.typed(key("5"), false, shown));
    EXPECT_EQ(aids.typing_notice(), "");
    shown = showing(0, with(0, 0));
    EXPECT_FALSE(aids.typed(key("enter"), false, shown));
    EXPECT_EQ(aids.feeder().waiting(), 0u);
  }
}

TEST_F(EditAidsTest, ATypedValueIsShownWhileTypedThenBecomesPresses) {
  const host::EditAids::Shown shown = showing(12, with(12, 15));
  EXPECT_EQ(aids_.typing_notice(), "");
  ASSERT_TRUE(type("4", shown));
  EXPECT_EQ(aids_.typing_notice(), "set to 4_ (Enter)");
  ASSERT_TRUE(type("5", shown));
  EXPECT_EQ(aids_.typing_notice(), "set to 45_ (Enter)");
  EXPECT_EQ(aids_.feeder().waiting(), 0u) << "nothing set before Enter";
  ASSERT_TRUE(type("enter", shown));
  EXPECT_EQ(aids_.typing_notice(), "");
  EXPECT_TRUE(aids_.feeding());
  frame(shown);
  EXPECT_EQ(aids_.feeder().presses_left(), 30u) << "15 to 45";
}

TEST_F(EditAidsTest, EscapeAbandonsTheTypingAndIsTakenWithoutATypingIsPassed) {
  const host::EditAids::Shown shown = showing(0, with(0, 0));
  ASSERT_TRUE(type("7", shown));
  EXPECT_TRUE(type("esc", shown)) << "the Escape that abandons goes nowhere else";
  EXPECT_EQ(aids_.typing_notice(), "");
  EXPECT_FALSE(type("enter", shown));
  EXPECT_FALSE(type("esc", shown)) << "without a typing, Escape is the editor's";
  EXPECT_EQ(aids_.feeder().waiting(), 0u);
}

// An undo waits behind the change before it, so that it takes that change back whole; on
// the closing screen it does nothing, and the change stays to be undone.
TEST_F(EditAidsTest, UndoWaitsForTheChangeBeforeItAndDoesNothingOnTheClosingScreen) {
  host::EditAids::Shown shown = showing(0, with(0, 0));
  frame(shown);
  shown.values[0] = 5;
  frame(shown);
  aids_.feeder().change(3);
  aids_.undo(shown);
  run_presses(shown);
  EXPECT_EQ(shown.values[0], 0) << "0 to 5 and on to 8 is one change, taken back";

  shown.closing = true;
  aids_.redo(shown);
  EXPECT_EQ(aids_.feeder().waiting(), 0u) << "no redo asked on the closing screen";
  shown.closing = false;
  aids_.redo(shown);
  shown.closing = true;
  frame(shown);
  EXPECT_EQ(aids_.feeder().presses_left(), 0u) << "none taken on the closing screen";
  shown.closing = false;
  aids_.redo(shown);
  run_presses(shown);
  EXPECT_EQ(shown.values[0], 8) << "the change kept to be redone";
}

// The undo's own presses are followed, not taken for a change: redo still has it.
TEST_F(EditAidsTest, AnUndosPressesAreNoChangeSoRedoDoesItAgain) {
  host::EditAids::Shown shown = showing(0, with(0, 0));
  frame(shown);
  shown.values[0] = 5;
  frame(shown);
  aids_.undo(shown);
  ASSERT_EQ(run_presses(shown), 5);
  ASSERT_EQ(shown.values[0], 0);
  aids_.redo(shown);
  EXPECT_EQ(run_presses(shown), 5) << "0 to 5 again";
  EXPECT_EQ(shown.values[0], 5);
  // And the redo's presses are no change either: undo takes back the one change.
  aids_.undo(shown);
  EXPECT_EQ(run_presses(shown), 5);
  EXPECT_EQ(shown.values[0], 0);
}

// A preset through the queue: each number that differs selected and set, the selection back
// where it was, one change that one undo takes back whole and one redo does again.
TEST_F(EditAidsTest, APresetIsPressesThatEndOnTheSelectionAndOneChangeToUndo) {
  host::EditAids::Shown shown = showing(4, with(0, 0));
  frame(shown);
  const host::ParameterValues before = shown.values;
  host::ParameterValues preset = before;
  preset[0] = 3;
  preset[3] = 7;
  preset[4] = 8;
  preset[12] = 20;
  aids_.set_all(preset, shown);
  EXPECT_TRUE(aids_.feeding());
  // Number 4 first, 10 to 8; then on round the column the shorter way: up 5 to number 12,
  // 15 to 20; down 1 to number 0, 0 to 3; down 3 to number 3, 0 to 7; down 1 to number 4.
  EXPECT_EQ(run_presses(shown), 2 + (5 + 5) + (1 + 3) + (3 + 7) + 1);
  EXPECT_EQ(shown.values, preset);
  EXPECT_EQ(shown.selected, 4) << "the selection ends where it was";

  aids_.undo(shown);
  run_presses(shown);
  EXPECT_EQ(shown.values, before) << "one undo takes back every number";
  EXPECT_EQ(shown.selected, 4);
  aids_.undo(shown);
  EXPECT_EQ(run_presses(shown), 0) << "nothing before it to undo";
  aids_.redo(shown);
  run_presses(shown);
  EXPECT_EQ(shown.values, preset) << "one redo sets every number again";
  EXPECT_EQ(shown.selected, 4);
}

// A preset the editor already shows presses nothing: the person's steps after it are the
// person's own change, joined as ever, not a part of the preset's.
TEST_F(EditAidsTest, APresetAlreadyShownLeavesTheNextStepsByHandOneChange) {
  host::EditAids::Shown shown = showing(0, with(0, 0));
  frame(shown);
  aids_.set_all(shown.values, shown);
  frame(shown);
  for (int v = 1; v <= 3; ++v) {
    shown.values[0] = static_cast<std::int16_t>(v);
    frame(shown);
  }
  aids_.undo(shown);
  run_presses(shown);
  EXPECT_EQ(shown.values[0], 0) << "0 to 3 by hand is one change";
}

TEST_F(EditAidsTest, APresetOnTheClosingScreenIsNotQueued) {
  host::EditAids::Shown shown = showing(0, with(0, 0));
  shown.closing = true;
  aids_.set_all(with(0, 5), shown);
  EXPECT_EQ(aids_.feeder().waiting(), 0u);
}

// Undo and redo say what they did, once each, in the words the window and the page show;
// with nothing left to take back or do again, they say so.
TEST_F(EditAidsTest, UndoAndRedoSayWhatTheyDidOnce) {
  host::EditAids::Shown shown = showing(0, with(0, 0));
  frame(shown);
  EXPECT_EQ(aids_.take_replay_notice(), std::nullopt) << "nothing undone yet";
  shown.values[0] = 7;
  frame(shown);
  aids_.undo(shown);
  run_presses(shown);
  ASSERT_EQ(shown.values[0], 0);
  EXPECT_EQ(aids_.take_replay_notice(), "undo: x start 1 7 -> 0");
  EXPECT_EQ(aids_.take_replay_notice(), std::nullopt) << "said once";
  aids_.undo(shown);
  run_presses(shown);
  EXPECT_EQ(aids_.take_replay_notice(), "nothing to undo");
  aids_.redo(shown);
  run_presses(shown);
  ASSERT_EQ(shown.values[0], 7);
  EXPECT_EQ(aids_.take_replay_notice(), "redo: x start 1 0 -> 7");
  aids_.redo(shown);
  run_presses(shown);
  EXPECT_EQ(aids_.take_replay_notice(), "nothing to redo");
}

// A preset's change of many numbers is said by their count, undone and redone.
TEST_F(EditAidsTest, UndoOfAPresetSaysHowManyValuesItTookBack) {
  host::EditAids::Shown shown = showing(0, with(0, 0));
  frame(shown);
  host::ParameterValues preset = shown.values;
  preset[0] = 3;
  preset[5] = 20;
  preset[12] = 30;
  aids_.set_all(preset, shown);
  run_presses(shown);
  ASSERT_EQ(shown.values, preset);
  aids_.undo(shown);
  run_presses(shown);
  EXPECT_EQ(aids_.take_replay_notice(), "undo: 3 values");
  aids_.redo(shown);
  run_presses(shown);
  EXPECT_EQ(aids_.take_replay_notice(), "redo: 3 values");
}

TEST(EditAidsWords, NameTheNumberAndItsValuesBeforeAndAfterOrCountMany) {
  using Replay = host::KeyFeeder::Replay;
  using Changes = std::vector<host::EditHistory::Change>;
  const Changes bobs{{12, 15, 60}};
  EXPECT_EQ(host::EditAids::replay_words(Replay::kUndo, bobs), "undo: number of bobs 60 -> 15");
  EXPECT_EQ(host::EditAids::replay_words(Replay::kRedo, bobs), "redo: number of bobs 15 -> 60");
  EXPECT_EQ(host::EditAids::replay_words(Replay::kUndo, Changes{{4, 360, 0}}),
            "undo: x spacing 1 0 -> 360");
  const Changes preset{{0, 0, 3}, {3, 0, 7, true}, {12, 15, 20, true}};
  EXPECT_EQ(host::EditAids::replay_words(Replay::kUndo, preset), "undo: 3 values");
  EXPECT_EQ(host::EditAids::replay_words(Replay::kRedo, preset), "redo: 3 values");
}

}  // namespace
