// Stepping through the gallery's effects and drawing surprises: the order, the
// wrapping at both ends, and the name shown until the first edit.
#include "host/aids/gallery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a preset of 13 values in which only the name and the first value vary, so two presets
// with different `first` always compare unequal.
host::Preset preset(const char* name, std::int16_t first) {
  host::Preset p;
  p.name = name;
  p.values = {first, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};
  return p;
}

// The seed 7 matters to the surprise test, which compares against its own draws from the same
// seed.
host::Gallery three() {
  return host::Gallery({preset("ring", 1), preset("wave", 2), preset("knot", 3)}, 7);
}

// Steps one gallery through `steps`, its place carrying over from each to the next. The gallery
// must not be empty: step() then returns null, which is dereferenced here.
std::vector<std::string> names_of_steps(host::Gallery& gallery, const std::vector<int>& steps) {
  std::vector<std::string> names;
  for (int by : steps) names.push_back(gallery.step(by)->name);
  return names;
}

TEST(Gallery, StepsWrapAtBothEndsAndStartAtTheFirstOrTheLast) {
  struct Case {
    std::vector<int> steps;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{+1, +1, +1, +1}, {"ring", "wave", "knot", "ring"}},
      {{-1, -1, -1, -1}, {"knot", "wave", "ring", "knot"}},
      {{+1, -1, -1, +1}, {"ring", "knot", "wave", "knot"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.steps));
    // A new gallery for each case, since the first step depends on none having been taken: +1
    // gives "ring", -1 gives "knot".
    host::Gallery gallery = three();
    EXPECT_EQ(names_of_steps(gallery, c.steps), c.names);
  }
}

TEST(Gallery, AChosenEffectIsNamedUntilTheFirstEditAfterItsValuesArrived) {
  host::Gallery gallery = three();
  EXPECT_EQ(gallery.shown_name(), "");
  // Stands for the values on show before the choice; they differ from wave's only in the first, 0
  // against 2.
  host::ParameterValues shown = preset("", 0).values;
  const host::Preset* wave = gallery.choose(1);
  ASSERT_NE(wave, nullptr);
  // The index counts from 0 but the notice from 1, so choose(1) reads "2 of 3".
  EXPECT_EQ(gallery.notice_of_choice(), "wave (2 of 3)");
  gallery.observe(shown);
  EXPECT_EQ(gallery.shown_name(), "wave") << "named while its values are on their way";
  // Wave's values arrive here; from now on a difference counts as an edit.
  gallery.observe(wave->values);
  EXPECT_EQ(gallery.shown_name(), "wave");
  shown = wave->values;
  // One value going from 10 to 11 is enough.
  ++shown[5];
  gallery.observe(shown);
  EXPECT_EQ(gallery.shown_name(), "") << "an edit ends the name";
  gallery.observe(wave->values);
  EXPECT_EQ(gallery.shown_name(), "") << "and coming back to its values does not bring it back";
  // Index 3 is one past the last of three presets.
  EXPECT_EQ(gallery.choose(3), nullptr);
}

TEST(Gallery, ASurpriseIsTheSeedsNextDrawNamedSurprise) {
  host::Gallery gallery = three();
  host::SurpriseDraws draws(7);
  for (int n = 0; n < 3; ++n) {
    const host::ParameterValues values = gallery.surprise();
    EXPECT_EQ(values, draws.next());
    EXPECT_EQ(gallery.shown_name(), "surprise");
    EXPECT_EQ(gallery.notice_of_choice(), "surprise");
  }
  // A surprise does not move the place in the gallery.
  EXPECT_EQ(gallery.step(+1)->name, "ring");
}

TEST(Gallery, AnEmptyGalleryHasNothingToStepTo) {
  host::Gallery gallery({}, 1);
  EXPECT_EQ(gallery.step(+1), nullptr);
  EXPECT_EQ(gallery.step(-1), nullptr);
  EXPECT_EQ(gallery.shown_name(), "");
}

TEST(TitleWithEffect, PutsTheNameAfterTheProgramsName) {
  // The name goes in before the rest of the title, which is kept.
  EXPECT_EQ(host::title_with_effect("Morlevan \u2014 x start 1: 0", "figure eight"),
            "Morlevan \u2014 figure eight \u2014 x start 1: 0");
  EXPECT_EQ(host::title_with_effect("Morlevan", "wave"), "Morlevan \u2014 wave");
  // An empty name adds no second dash.
  EXPECT_EQ(host::title_with_effect("Morlevan \u2014 x start 1: 0", ""),
            "Morlevan \u2014 x start 1: 0");
}

}  // namespace
