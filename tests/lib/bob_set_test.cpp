// The bob set: its build, its position history over frames on two alternating
// pages, the rebuild sequence, and the ownership of its arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "lib/SINBOBS.h"
#include "lib/STD.h"
#include "lib/VGA.h"
#include "tests/support/allocation_log.h"
#include "tests/support/ball.h"
#include "tests/support/machine_fixture.h"

namespace {

using test_support::Event;
using test_support::g_record_count;
using test_support::g_recording;
using test_support::Record;
using test_support::Recording;

// ---------------------------------------------------------------------------
// The ball image and a model of the two pages.

using test_support::kBall;
using test_support::kBallHeight;
using test_support::kBallWidth;

// The fields stand in the order of init's arguments, so a braced list reads like a call to it.
// Start, Disp and Inc are angles in degrees: the first bob's phase, the step from one bob to the
// next and the step from one frame to the next. Each axis adds two such waves, numbered 1 and 2.
struct Params {
  WORD xStart1, yStart1, xStart2, yStart2;
  WORD xDisp1, yDisp1, xDisp2, yDisp2;
  WORD xInc1, yInc1, xInc2, yInc2;
  WORD wNumber_Of_Bobs;
};
constexpr Params kEditor = {0, 0, 0, 0, 10, 10, 10, 10, 1, 2, 3, 4, 15};
// Index 0 is x and index 1 is y. expected_position reads these constants, so a set compared with
// it has to be constructed with the same four numbers, 155, 95, 50 and 45.
constexpr WORD kOrigin[2] = {155, 95};
constexpr WORD kSwing[2] = {50, 45};

void init(sinus_bobs_2d& bobs, const Params& p) {
  bobs.init(p.xStart1, p.yStart1, p.xStart2, p.yStart2, p.xDisp1, p.yDisp1, p.xDisp2, p.yDisp2,
            p.xInc1, p.yInc1, p.xInc2, p.yInc2, p.wNumber_Of_Bobs);
}

// Where bob i is in frame f, from the plain formula of the path.
bob_2d expected_position(const Params& p, int i, int frame) {
  // The phases are summed as int and reduced modulo 360 to index the sine table, so the model has
  // no 16-bit wrap; parameters must keep the set's own phases below 65,536 for the two to agree.
  auto coordinate = [&](int origin, int swing, int s1, int d1, int n1, int s2, int d2, int n2) {
    const int a1 = (s1 + d1 * i + n1 * frame) % 360;
    const int a2 = (s2 + d2 * i + n2 * frame) % 360;
    const double sum = iSin_Table[a1] + iSin_Table[a2];
    // A table value of 16384 stands for 1.0. The floor rounds negative sums down, where a plain
    // cast would round towards zero: an offset of -0.5 becomes -1, not 0.
    return static_cast<WORD>(origin + static_cast<int>(std::floor(swing * sum / 16384.0)));
  };
  return {
      coordinate(kOrigin[0], kSwing[0], p.xStart1, p.xDisp1, p.xInc1, p.xStart2, p.xDisp2, p.xInc2),
      coordinate(kOrigin[1], kSwing[1], p.yStart1, p.yDisp1, p.yInc1, p.yStart2, p.yDisp2,
                 p.yInc2)};
}

// 320 x 200 colours of one page.
using Page = std::vector<BYTE>;

class BobSetTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    set_graphics_mode();
    image_ = test_support::ball_bob_image();
    // Marks outside the area the bobs can reach (columns 52 to 267, rows 5 to 192)
    // on both pages, as the parameter column is on the editor's screen.
    background_ = Page(320 * 200, 0);
    // The marks run from 16 to 215 and are never 0, so an erase or draw that strays outside the
    // bobs' area shows up as a difference. Inside the area the background is colour 0.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (x < 52 || x > 267 || y < 5 || y > 192)
          background_[y * 320 + x] = static_cast<BYTE>(16 + (x * 3 + y) % 200);
    // Four neighbouring pixels share one address, one in each plane, and a row takes 80 addresses:
    // pixel (5, 2) is at offset 2 * 80 + 1 = 161 in plane 1.
    for (WORD page : {WORD{0x0000}, WORD{0x4000}})
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
          vga().set_plane_byte(x & 3, static_cast<WORD>(page + y * 80 + (x >> 2)),
                               background_[y * 320 + x]);
  }

  Page read_page(WORD offset) {
    Page page(320 * 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) page[y * 320 + x] = vga().page_pixel(offset, x, y);
    return page;
  }
  // Bobs are laid down in index order, so where two overlap the higher index wins, and draw must
  // keep that order to match. Colour 0 in the ball leaves what lies beneath.
  Page with_bobs(const Params& p, int frame) {
    Page page = background_;
    for (int i = 0; i < p.wNumber_Of_Bobs; ++i) {
      const bob_2d at = expected_position(p, i, frame);
      for (int r = 0; r < kBallHeight; ++r)
        for (int c = 0; c < kBallWidth; ++c)
          if (kBall[r][c] != 0) page[(at.y + r) * 320 + at.x + c] = kBall[r][c];
    }
    return page;
  }
  // Both pages must have the same length, as only the size of the first bounds the loop. A failed
  // check prints one count instead of 64,000 pixels.
  static int differences(const Page& got, const Page& want) {
    int count = 0;
    for (std::size_t i = 0; i < got.size(); ++i) count += got[i] != want[i];
    return count;
  }
  // SetUp writes only the pages at 0000h and 4000h, so the upper half of each plane must still be
  // 0. A failing ASSERT leaves this helper only; the calling test carries on.
  void expect_pages_untouched_beyond_0_and_1() {
    for (int offset = 0x8000; offset < 0x10000; ++offset)
      for (int plane = 0; plane < 4; ++plane)
        ASSERT_EQ(vga().plane_byte(plane, static_cast<WORD>(offset)), 0) << offset;
  }

  // A set keeps the pointer passed to assign_bitmap, so this vector must not be resized or
  // destroyed while a set may still draw from it.
  std::vector<BYTE> image_;
  Page background_;
};

TEST_F(BobSetTest, ConstructorStoresItsArgumentsAndAllocatesNothing) {
  // Recording starts before the constructor and is read after the inner scope closes, so the
  // destructor's work is covered too.
  Recording recording;
  {
    sinus_bobs_2d bobs(155, 95, 50, 45);
    EXPECT_FALSE(bobs.blBobs_Created);
    EXPECT_EQ(bobs.xOrigin, 155);
    EXPECT_EQ(bobs.yOrigin, 95);
    EXPECT_EQ(bobs.xSwing, 50);
    EXPECT_EQ(bobs.ySwing, 45);
    bobs.assign_bitmap(image_.data());
    EXPECT_EQ(bobs.wBitmap_Width, 3);
    EXPECT_EQ(bobs.wBitmap_Height, 9);
    EXPECT_EQ(bobs.lpBitmap, image_.data());
    bobs.destroy();
  }
  EXPECT_TRUE(recording.records().empty()) << "never built: nothing allocated or freed";
}

TEST_F(BobSetTest, InitBuildsThreeSeparateCopiesOfTheStartPositions) {
  sinus_bobs_2d bobs(155, 95, 50, 45);
  init(bobs, kEditor);
  ASSERT_TRUE(bobs.blBobs_Created);
  EXPECT_EQ(bobs.wNumber_Of_Bobs, 15);
  EXPECT_NE(bobs.lpBobs_2d, bobs.lpOld_Bobs_2d[0]);
  EXPECT_NE(bobs.lpBobs_2d, bobs.lpOld_Bobs_2d[1]);
  EXPECT_NE(bobs.lpOld_Bobs_2d[0], bobs.lpOld_Bobs_2d[1]);
  // The history is filled from the start because the first two frames erase from it before
  // anything was drawn on their pages.
  for (int i = 0; i < 15; ++i) {
    const bob_2d want = expected_position(kEditor, i, 0);
    for (const bob_2d* array : {bobs.lpBobs_2d, bobs.lpOld_Bobs_2d[0], bobs.lpOld_Bobs_2d[1]}) {
      EXPECT_EQ(array[i].x, want.x) << i;
      EXPECT_EQ(array[i].y, want.y) << i;
    }
  }
  EXPECT_EQ(bobs.lpBobs_2d[0].x, 155);
  EXPECT_EQ(bobs.lpBobs_2d[0].y, 95);
  // Worked by hand, apart from the model: bob 1 has both phases at 10 degrees, with sine 0.1736. x
  // is 155 + floor(50 * 0.3473) = 155 + 17, and y is 95 + floor(45 * 0.3473) = 95 + 15.
  EXPECT_EQ(bobs.lpBobs_2d[1].x, 172);
  EXPECT_EQ(bobs.lpBobs_2d[1].y, 110);
}

// More than 8191 records go to the history in pieces; every piece must come
// from its own part of the start positions.
TEST_F(BobSetTest, InitCopiesALargeSetInPiecesEachFromItsOwnPart) {
  // Spacings small enough that no phase product passes 16 bits.
  const Params many = {0, 0, 90, 45, 1, 2, 3, 1, 1, 2, 3, 4, 8191 * 2 + 500};
  sinus_bobs_2d bobs(155, 95, 50, 45);
  init(bobs, many);
  // The 16,882 bobs make two full pieces of 8,191 and a last one of 500. The largest start phase
  // is 90 + 3 * 16,881 = 50,733, which still fits in 16 bits.
  for (int i = 0; i < many.wNumber_Of_Bobs; ++i) {
    const bob_2d want = expected_position(many, i, 0);
    ASSERT_EQ(bobs.lpBobs_2d[i].x, want.x) << i;
    ASSERT_EQ(bobs.lpBobs_2d[i].y, want.y) << i;
    for (const bob_2d* array : {bobs.lpOld_Bobs_2d[0], bobs.lpOld_Bobs_2d[1]}) {
      ASSERT_EQ(array[i].x, want.x) << "bob " << i;
      ASSERT_EQ(array[i].y, want.y) << "bob " << i;
    }
  }
}

TEST_F(BobSetTest, TransferRotatesTheThreeArraysWithoutCopying) {
  sinus_bobs_2d bobs(155, 95, 50, 45);
  init(bobs, kEditor);
  bob_2d* const a = bobs.lpBobs_2d;
  bob_2d* const b = bobs.lpOld_Bobs_2d[0];
  bob_2d* const c = bobs.lpOld_Bobs_2d[1];
  // The current array becomes entry 0, entry 0 becomes entry 1, and entry 1 comes back as the
  // current array. That one holds old positions until move fills it again.
  bobs.transfer();
  EXPECT_EQ(bobs.lpBobs_2d, c);
  EXPECT_EQ(bobs.lpOld_Bobs_2d[0], a);
  EXPECT_EQ(bobs.lpOld_Bobs_2d[1], b);
  bobs.transfer();
  EXPECT_EQ(bobs.lpBobs_2d, b);
  EXPECT_EQ(bobs.lpOld_Bobs_2d[0], c);
  EXPECT_EQ(bobs.lpOld_Bobs_2d[1], a);
  bobs.transfer();
  EXPECT_EQ(bobs.lpBobs_2d, a);
  EXPECT_EQ(bobs.lpOld_Bobs_2d[0], b);
  EXPECT_EQ(bobs.lpOld_Bobs_2d[1], c);
}

// Runs frames as the editor does: page 0 shown and page 1 written first, then
// alternating. Each page must lose exactly the bobs drawn on it two frames
// before and then show exactly the frame's bobs; nothing else changes.
TEST_F(BobSetTest, EachPageIsCleanedOfTheBobsDrawnOnItTwoFramesBefore) {
  sinus_bobs_2d bobs(155, 95, 50, 45);
  bobs.assign_bitmap(image_.data());
  init(bobs, kEditor);
  BYTE write_page = 1;
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE(frame);
    set_write_page(write_page);
    const WORD offset = write_page == 0 ? 0x0000 : 0x4000;
    const WORD other = write_page == 0 ? 0x4000 : 0x0000;
    const Page other_before = read_page(other);

    // Each transfer pushes a drawn frame one entry further back, so after two of them it is entry
    // 1, just when its page is written again: frame 0 goes to page 1 and is erased there in frame
    // 2. In frames 0 and 1 the entry still holds init's copy of the start positions.
    bobs.erase(1);
    EXPECT_EQ(differences(read_page(offset), background_), 0) << "bobs left after the erase";
    bobs.draw();
    EXPECT_EQ(differences(read_page(offset), with_bobs(kEditor, frame)), 0);
    EXPECT_EQ(vga().sequencer(2), 0x0F);
    EXPECT_EQ(vga().graphics(4), 0);
    // transfer has to come after draw and before move. If move ran first, it would overwrite the
    // positions just drawn, and the history would later erase the wrong places.
    bobs.transfer();
    bobs.move();

    EXPECT_EQ(differences(read_page(other), other_before), 0) << "the other page changed";
    expect_pages_untouched_beyond_0_and_1();
    set_display_page(write_page);
    write_page ^= 1;
  }
}

TEST_F(BobSetTest, FirstFrameDrawsBob0At155And95AndBob1At172And110) {
  sinus_bobs_2d bobs(155, 95, 50, 45);
  bobs.assign_bitmap(image_.data());
  init(bobs, kEditor);
  set_write_page(1);
  bobs.erase(1);
  bobs.draw();
  // The ball's brightest pixel is row 3, column 5; its leftmost is row 3, column 0.
  EXPECT_EQ(vga().page_pixel(0x4000, 155 + 5, 95 + 3), 15);
  EXPECT_EQ(vga().page_pixel(0x4000, 155 + 0, 95 + 3), 2);
  EXPECT_EQ(vga().page_pixel(0x4000, 172 + 5, 110 + 3), 15);
  EXPECT_EQ(vga().page_pixel(0x4000, 172 + 0, 110 + 3), 2);
}

TEST_F(BobSetTest, RebuildSequenceLeavesBothPagesFreeOfBobs) {
  sinus_bobs_2d bobs(155, 95, 50, 45);
  bobs.assign_bitmap(image_.data());
  init(bobs, kEditor);
  BYTE write_page = 1;
  // On return write_page already names the next page to write, so the frame just drawn is on the
  // other one.
  auto frame = [&] {
    set_write_page(write_page);
    bobs.erase(1);
    bobs.draw();
    bobs.transfer();
    bobs.move();
    set_display_page(write_page);
    write_page ^= 1;
  };
  // Seven frames end with frame 6 shown on page 1 and frame 5 on page 0, the next page to write.
  for (int i = 0; i < 7; ++i) frame();

  // The rebuild frame: erase this page, flip, wait one retrace, erase the new write page.
  set_write_page(write_page);
  bobs.erase(1);
  set_display_page(write_page);
  write_page ^= 1;
  set_write_page(write_page);
  machine().run_until_frame_finished(machine().frames_finished());
  // No transfer has run since frame 6, so its positions are still in entry 0; entry 1 belongs to
  // the page erased above.
  bobs.erase(0);
  const Params rebuilt = {90, 45, 180, 270, 7, 11, 13, 17, 5, 6, 7, 8, 40};
  // init replaces the history, so both erases must come before it or the old positions would be
  // lost.
  init(bobs, rebuilt);

  EXPECT_EQ(differences(read_page(0x0000), background_), 0);
  EXPECT_EQ(differences(read_page(0x4000), background_), 0);
  for (int i = 0; i < 40; ++i) {
    const bob_2d want = expected_position(rebuilt, i, 0);
    for (const bob_2d* array : {bobs.lpBobs_2d, bobs.lpOld_Bobs_2d[0], bobs.lpOld_Bobs_2d[1]}) {
      EXPECT_EQ(array[i].x, want.x) << i;
      EXPECT_EQ(array[i].y, want.y) << i;
    }
  }
  // The new set draws at its start phases next.
  frame();
  EXPECT_EQ(differences(read_page(write_page == 0 ? 0x4000 : 0x0000), with_bobs(rebuilt, 0)), 0);
}

TEST_F(BobSetTest, InitTwiceFreesTheFirstBuildBeforeAllocatingTheSecond) {
  sinus_bobs_2d bobs(155, 95, 50, 45);
  init(bobs, kEditor);
  // The addresses are saved before the second init frees them, in the order in which the frees are
  // expected.
  void* const first[4] = {bobs.lpAngle_2d, bobs.lpBobs_2d, bobs.lpOld_Bobs_2d[0],
                          bobs.lpOld_Bobs_2d[1]};
  std::vector<Record> records;
  {
    Recording recording;
    // All thirteen values differ, so two swapped arguments would be caught by the field checks
    // below.
    init(bobs, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20});
    records = recording.records();
  }
  ASSERT_EQ(records.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].event, Event::kDelete) << i;
    EXPECT_EQ(records[i].pointer, first[i]) << i;
  }
  const std::size_t sizes[4] = {20 * sizeof(angle_2d), 20 * sizeof(bob_2d), 20 * sizeof(bob_2d),
                                20 * sizeof(bob_2d)};
  void* const second[4] = {bobs.lpAngle_2d, bobs.lpBobs_2d, bobs.lpOld_Bobs_2d[0],
                           bobs.lpOld_Bobs_2d[1]};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(records[4 + i].event, Event::kNew) << i;
    EXPECT_EQ(records[4 + i].size, sizes[i]) << i;
    EXPECT_EQ(records[4 + i].pointer, second[i]) << i;
  }
  EXPECT_EQ(bobs.xStart1, 1);
  EXPECT_EQ(bobs.yStart1, 2);
  EXPECT_EQ(bobs.xStart2, 3);
  EXPECT_EQ(bobs.yStart2, 4);
  EXPECT_EQ(bobs.xDisp1, 5);
  EXPECT_EQ(bobs.yDisp1, 6);
  EXPECT_EQ(bobs.xDisp2, 7);
  EXPECT_EQ(bobs.yDisp2, 8);
  EXPECT_EQ(bobs.xInc1, 9);
  EXPECT_EQ(bobs.yInc1, 10);
  EXPECT_EQ(bobs.xInc2, 11);
  EXPECT_EQ(bobs.yInc2, 12);
  EXPECT_EQ(bobs.wNumber_Of_Bobs, 20);
}

TEST_F(BobSetTest, DestroyTwiceFreesOnceAndTheDestructorFreesABuiltSet) {
  std::vector<Record> records;
  void* arrays[4];
  {
    sinus_bobs_2d bobs(155, 95, 50, 45);
    init(bobs, kEditor);
    arrays[0] = bobs.lpAngle_2d;
    arrays[1] = bobs.lpBobs_2d;
    arrays[2] = bobs.lpOld_Bobs_2d[0];
    arrays[3] = bobs.lpOld_Bobs_2d[1];
    // Recording starts after init, so only frees are counted: four in all, though destroy runs
    // twice.
    Recording recording;
    bobs.destroy();
    bobs.destroy();
    records = recording.records();
  }
  ASSERT_EQ(records.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].event, Event::kDelete);
    EXPECT_EQ(records[i].pointer, arrays[i]);
  }

  {
    Recording recording;
    {
      // The inner scope ends while recording is on, so the eight records are init's four
      // allocations and the destructor's four frees.
      sinus_bobs_2d bobs(155, 95, 50, 45);
      init(bobs, kEditor);
    }
    records = recording.records();
  }
  ASSERT_EQ(records.size(), 8u);
  int deletes = 0;
  for (const Record& r : records) deletes += r.event == Event::kDelete;
  EXPECT_EQ(deletes, 4);
}

TEST_F(BobSetTest, EraseOfAnEntryBeyondTheHistoryDoesNothing) {
  sinus_bobs_2d bobs(155, 95, 50, 45);
  bobs.assign_bitmap(image_.data());
  init(bobs, kEditor);
  set_write_page(1);
  bobs.draw();
  const Page drawn = read_page(0x4000);
  // Without a transfer, entries 0 and 1 both still equal the positions just drawn. If index 2 were
  // taken for either of them, the bobs would vanish and the comparison would fail.
  bobs.erase(2);
  EXPECT_EQ(differences(read_page(0x4000), drawn), 0);
}

}  // namespace
