// Typing a value and the history of changes, apart from any front end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/aids/edit_history.h"
#include "host/aids/value_typing.h"
#include "host/keys/pc_keys.h"
#include "host/aids/key_feeder.h"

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

using Step = host::EditHistory::Step;

testing::AssertionResult is_step(const std::optional<Step>& s, int entry, int value) {
  if (!s) return testing::AssertionFailure() << "no step";
  if (s->entry != entry || s->value != value)
    return testing::AssertionFailure() << "entry " << s->entry << " to " << s->value;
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
  EXPECT_FALSE(history.undo());
  EXPECT_TRUE(is_step(history.redo(), 0, 5));
  EXPECT_FALSE(history.redo());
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
  EXPECT_FALSE(history.redo()) << "the new change ends what could be redone";
  EXPECT_TRUE(is_step(history.undo(), 1, 0));
}

TEST(EditHistory, ANumberBackWhereItStartedIsNoChange) {
  host::EditHistory history;
  history.observe(with(0, 0), 0);
  history.observe(with(0, 1), 1);
  history.observe(with(0, 0), 2);
  EXPECT_TRUE(history.changes().empty());
  EXPECT_FALSE(history.undo());
}

// A typed value becomes the presses that take the selected number there, within its limits.
TEST(KeyFeeder, SetPressesTheArrowsToTheValueWithinItsLimits) {
  struct Case {
    int selected, from, to;
    int rights, lefts;
  };
  for (const Case c : {Case{0, 0, 300, 300, 0}, Case{0, 20, 7, 0, 13}, Case{12, 15, 250, 85, 0},
                       Case{3, 5, 5, 0, 0}}) {
    host::KeyFeeder feeder;
    host::KeyFeeder::EditorState now{c.selected, with(c.selected, c.from)};
    feeder.set(c.to, now);
    // Each queued press is one arrow; Right raises, Left lowers.
    EXPECT_EQ(feeder.queued(), static_cast<std::size_t>(c.rights + c.lefts))
        << c.selected << ": " << c.from << " to " << c.to;
  }
}

}  // namespace
