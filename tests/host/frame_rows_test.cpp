// The window's picture taken row by row from scanned frames: after every take
// it is the frame's picture, and only the rows and columns that changed were
// converted and are marked.
#include "host/export/frame_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vga/scanned_frame.h"
#include "tests/support/scanned_scene.h"

namespace {

using pc::ScannedFrame;
using test_support::Scene;

class FrameRowsTest : public ::testing::Test {
 protected:
  const ScannedFrame& scan(const Scene& scene) { return frames_.scan(scene); }

  // Takes the scene and checks the window's picture against the frame's own RGB picture.
  void take_and_check(const Scene& scene, const std::string& what) {
    const ScannedFrame& frame = scan(scene);
    rows_.take(frame);
    const pc::Picture& picture = frame.rgb();
    // A failed ASSERT returns from this helper only, at the first wrong pixel; the calling test
    // runs on.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(rows_.pixels()[static_cast<std::size_t>(y) * 320 + x], picture.at(x, y))
            << what << ": pixel " << x << "," << y;
  }

  // Lists the rows in ascending order, so the expected lists must be ascending too.
  std::vector<int> changed_rows() const {
    std::vector<int> rows;
    for (int y = 0; y < 200; ++y)
      if (rows_.changed_rows()[y]) rows.push_back(y);
    return rows;
  }

  test_support::ScannedFrames frames_;
  // Built without a mode, it keeps RGB pixels; the last test sets one that keeps indices beside
  // it.
  host::FrameRows rows_;
};

std::vector<int> all_rows() {
  std::vector<int> rows(200);
  for (int y = 0; y < 200; ++y) rows[static_cast<std::size_t>(y)] = y;
  return rows;
}

TEST_F(FrameRowsTest, TheFirstFrameIsTakenWholeAndTheSameFrameAgainChangesNothing) {
  Scene scene;
  take_and_check(scene, "first frame");
  EXPECT_EQ(changed_rows(), all_rows());
  EXPECT_EQ(rows_.pixels_converted(), 200u * 320u);
  take_and_check(scene, "the same again");
  EXPECT_TRUE(changed_rows().empty());
  // The end column is one past the last changed one, so equal ends mean an empty range.
  EXPECT_EQ(rows_.first_changed_column(), rows_.end_changed_column());
  EXPECT_EQ(rows_.pixels_converted(), 200u * 320u) << "nothing converted again";
}

// Each change after a first frame of the plain scene: the rows it marks, the columns that
// hold every change, and the pixels it converts.
struct ChangeCase {
  const char* what;
  std::function<void(Scene&)> change;
  std::vector<int> rows;
  // One range for the whole frame, the end exclusive: it spans the changes of all marked rows
  // together.
  int first_column, end_column;
  // Counted for the second take alone.
  std::uint64_t converted;
};

// Each case runs on a fixture of its own, so no change carries over into the next case.
class FrameRowsChange : public FrameRowsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FrameRowsChange, MarksAndConvertsOnlyWhatChanged) {
  const ChangeCase& c = GetParam();
  Scene scene;
  take_and_check(scene, "first frame");
  // The first take has already counted 64000 pixels, which must be subtracted.
  const std::uint64_t before = rows_.pixels_converted();
  c.change(scene);
  take_and_check(scene, c.what);
  EXPECT_EQ(changed_rows(), c.rows) << c.what;
  EXPECT_EQ(rows_.first_changed_column(), c.first_column) << c.what;
  EXPECT_EQ(rows_.end_changed_column(), c.end_column) << c.what;
  EXPECT_EQ(rows_.pixels_converted() - before, c.converted) << c.what;
}

std::vector<int> rows_from(int first) {
  std::vector<int> rows;
  for (int y = first; y < 200; ++y) rows.push_back(y);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FrameRowsChange,
    ::testing::Values(
        ChangeCase{"a bob on two rows",
                   [](Scene& s) {
                     for (int y : {57, 58})
                       s.set_row(y, [](std::uint8_t* row) { std::fill(row + 100, row + 111, 9); });
                   },
                   {57, 58},
                   100,
                   111,
                   22},
        ChangeCase{"one pixel at each edge of a row",
                   [](Scene& s) {
                     // Flipping a bit makes the index differ whatever the scene held there. The
                     // two changes stretch the common range to 0..320, yet only 2 pixels are
                     // converted, not two full rows.
                     s.set_row(0, [](std::uint8_t* row) { row[0] ^= 1; });
                     s.set_row(199, [](std::uint8_t* row) { row[319] ^= 1; });
                   },
                   {0, 199},
                   0,
                   320,
                   2},
        ChangeCase{"the colours of the whole frame", [](Scene& s) { s.palettes[0][5] = 0x123456; },
                   all_rows(), 0, 320, 200u * 320u},
        ChangeCase{"the colours from line 200 on, the same indices",
                   [](Scene& s) {
                     s.palettes.push_back(s.palettes[0]);
                     s.palettes[1][200] = 0xABCDEF;
                     std::fill(s.palette_of_line.begin() + 200, s.palette_of_line.end(), 1);
                   },
                   rows_from(100), 0, 320, 100u * 320u},
        ChangeCase{"an equal copy of the colours from line 200 on",
                   [](Scene& s) {
                     // The palette's number changes but its colours do not, so nothing may be
                     // marked.
                     s.palettes.push_back(s.palettes[0]);
                     std::fill(s.palette_of_line.begin() + 200, s.palette_of_line.end(), 1);
                   },
                   {},
                   0,
                   0,
                   0},
        ChangeCase{"a row blanked and one narrower",
                   [](Scene& s) {
                     s.widths[20] = s.widths[21] = 0;
                     s.widths[40] = s.widths[41] = 100;
                   },
                   {10, 20},
                   0,
                   320,
                   100}));

TEST_F(FrameRowsTest, AfterAWholePictureTheNextFrameIsTakenWhole) {
  Scene scene;
  take_and_check(scene, "first frame");
  pc::Picture black;
  rows_.take(black);
  EXPECT_EQ(changed_rows(), all_rows()) << "every row of the scene differs from black";
  for (std::uint32_t p : rows_.pixels()) ASSERT_EQ(p, 0u);
  take_and_check(scene, "the scene after the black picture");
  // The scene equals the one taken before the black picture, so full marks show that the earlier
  // scene no longer counts as the basis.
  EXPECT_EQ(changed_rows(), all_rows());
}

// Kept as colour numbers only, the rows are the frame's indices, their changes are marked as
// the RGB rows' are, and nothing is turned into RGB; one palette is told only when every row
// shows all 320 pixels in one palette.
TEST_F(FrameRowsTest, KeptAsNumbersTheRowsAreTheIndicesAndNothingIsConverted) {
  struct Step {
    const char* what;
    std::function<void(Scene&)> change;
    bool one_palette;
  };
  // The steps build on one another in a single scene, so their order matters: a later step undoes
  // the narrow row and the second palette.
  const std::vector<Step> steps = {
      {"first frame", [](Scene&) {}, true},
      {"a bob",
       [](Scene& s) { s.set_row(70, [](std::uint8_t* r) { std::fill(r + 9, r + 30, 4); }); }, true},
      {"a narrower row", [](Scene& s) { s.widths[20] = s.widths[21] = 100; }, false},
      {"all rows again", [](Scene& s) { s.widths[20] = s.widths[21] = 320; }, true},
      {"a second palette from a row on",
       [](Scene& s) {
         s.palettes.push_back(s.palettes[0]);
         s.palettes[1][3] = 0x123456;
         std::fill(s.palette_of_line.begin() + 300, s.palette_of_line.end(), 1);
       },
       false},
      {"every colour changed",
       [](Scene& s) {
         // Dropping the second palette requires pointing every line back at palette 0.
         s.palettes.resize(1);
         std::fill(s.palette_of_line.begin(), s.palette_of_line.end(), 0);
         // Flipping the blue byte changes every entry while the indices stay the same.
         for (std::uint32_t& c : s.palettes[0]) c ^= 0x0000FF;
       },
       true},
  };
  host::FrameRows numbers(host::FrameRows::Keeps::kIndicesOnly);
  Scene scene;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(scene);
    take_and_check(scene, step.what);
    const ScannedFrame& frame = scan(scene);  // the same scene, in the other frame
    numbers.take(frame);
    EXPECT_EQ(numbers.one_palette(), step.one_palette);
    for (int y = 0; y < 200; ++y) {
      const ScannedFrame::LineView view = frame.line_view(2 * y);
      EXPECT_EQ(numbers.changed_rows()[y], rows_.changed_rows()[y]) << "row " << y;
      // Only the shown width is compared: 100 pixels for row 10 while it is narrow.
      EXPECT_TRUE(std::equal(view.indices, view.indices + view.width,
                             &numbers.indices()[static_cast<std::size_t>(y) * 320]))
          << "row " << y;
    }
    EXPECT_EQ(numbers.first_changed_column(), rows_.first_changed_column());
    EXPECT_EQ(numbers.end_changed_column(), rows_.end_changed_column());
    // The palette is compared only when one holds for the whole frame; in those steps every line
    // uses palette 0.
    if (step.one_palette) {
      EXPECT_EQ(numbers.palette(), scene.palettes[0]);
    }
  }
  EXPECT_EQ(numbers.pixels_converted(), 0u);
}

}  // namespace
