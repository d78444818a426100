// The palette object, its DAC transfers and the fade-out, checked through the
// machine's DAC, its port accesses and the retrace clock.
#include "lib/PALETTE.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "lib/STD.h"
#include "tests/support/machine_fixture.h"

namespace {

// While set, the nothrow form of new[], with which a palette allocates its
// table, fails as it does when memory has run out.
bool g_nothrow_allocations_fail = false;

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_nothrow_allocations_fail) return nullptr;
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;

// A table in which every component differs from its neighbours: colour i is
// (i mod 64, (3i + 1) mod 64, (7i + 2) mod 64).
std::array<palette_index, 256> distinct_table() {
  std::array<palette_index, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = {static_cast<BYTE>(i % 64), static_cast<BYTE>((3 * i + 1) % 64),
                static_cast<BYTE>((7 * i + 2) % 64)};
  }
  return table;
}

bool same(const palette_index& a, const palette_index& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

class PaletteTest : public test_support::MachineTest {
 protected:
  // Sets DAC colour `colour` through the ports, as a program would.
  void set_dac(int colour, palette_index value) {
    outportb(kDacWriteIndex, static_cast<BYTE>(colour));
    outportb(kDacData, value.r);
    outportb(kDacData, value.g);
    outportb(kDacData, value.b);
  }
  palette_index dac(int colour) {
    return {vga().dac(colour, 0), vga().dac(colour, 1), vga().dac(colour, 2)};
  }
  // Fills the object's table with one colour, so untouched entries show.
  void fill(palette& Palette, palette_index value) {
    for (int i = 0; i < 256; ++i) Palette.set_palette_index(static_cast<BYTE>(i), value);
  }
};

TEST_F(PaletteTest, SaveAfterAssignSendsTheWholeTableInDacOrder) {
  const auto table = distinct_table();
  palette Palette;
  Palette.assign(table.data());

  std::vector<pc::PortAccess> log;
  machine().set_port_log(&log);
  Palette.save_palette(0, 255);
  machine().set_port_log(nullptr);

  ASSERT_EQ(log.size(), 1u + 768u);
  EXPECT_EQ(log[0], (pc::PortAccess{kDacWriteIndex, 0, true}));
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(log[1 + 3 * i], (pc::PortAccess{kDacData, table[i].r, true})) << "colour " << i;
    EXPECT_EQ(log[2 + 3 * i], (pc::PortAccess{kDacData, table[i].g, true})) << "colour " << i;
    EXPECT_EQ(log[3 + 3 * i], (pc::PortAccess{kDacData, table[i].b, true})) << "colour " << i;
    EXPECT_TRUE(same(dac(i), table[i])) << "colour " << i;
  }
  EXPECT_TRUE(machine().interrupts_enabled());
}

TEST_F(PaletteTest, AssignCopiesTheTableRatherThanKeepingIt) {
  auto table = distinct_table();
  palette Palette;
  Palette.assign(table.data());
  table[9] = {1, 1, 1};
  EXPECT_NE(Palette.lpPalette, table.data());
  EXPECT_TRUE(same(Palette.get_palette_index(9), distinct_table()[9]));
}

TEST_F(PaletteTest, LoadOfOneColourReadsThreeBytesIntoThatEntryOnly) {
  set_dac(4, {1, 2, 3});
  set_dac(5, {40, 41, 42});
  set_dac(6, {7, 8, 9});
  palette Palette;
  fill(Palette, {63, 0, 63});

  std::vector<pc::PortAccess> log;
  machine().set_port_log(&log);
  Palette.load_palette(5, 5);
  machine().set_port_log(nullptr);

  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], (pc::PortAccess{kDacReadIndex, 5, true}));
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(log[i].port, kDacData);
    EXPECT_FALSE(log[i].write);
  }
  EXPECT_TRUE(same(Palette.get_palette_index(5), {40, 41, 42}));
  for (int i : {0, 4, 6, 255}) {
    EXPECT_TRUE(same(Palette.get_palette_index(static_cast<BYTE>(i)), {63, 0, 63})) << i;
  }
}

TEST_F(PaletteTest, LoadAndSaveOfARangeIncludeBothEnds) {
  const auto table = distinct_table();
  palette Source;
  Source.assign(table.data());
  Source.save_palette(0, 255);

  palette Palette;
  fill(Palette, {0, 0, 0});
  Palette.load_palette(250, 255);
  for (int i = 0; i < 256; ++i) {
    const palette_index expected = i >= 250 ? table[i] : palette_index{0, 0, 0};
    EXPECT_TRUE(same(Palette.get_palette_index(static_cast<BYTE>(i)), expected)) << i;
  }

  fill(Palette, {5, 6, 7});
  Palette.save_palette(10, 12);
  for (int i = 0; i < 256; ++i) {
    const palette_index expected = i >= 10 && i <= 12 ? palette_index{5, 6, 7} : table[i];
    EXPECT_TRUE(same(dac(i), expected)) << i;
  }
}

TEST_F(PaletteTest, ATransferHoldsOffInterruptsUntilItsLastByte) {
  // A timer tick falls due in the middle of a 768-byte save; its handler
  // counts how many DAC data bytes had been written when it ran.
  static std::vector<pc::PortAccess>* s_log;
  static std::size_t s_bytes_at_tick;
  static bool s_ticked;
  std::vector<pc::PortAccess> log;
  s_log = &log;
  s_ticked = false;
  machine().set_vector(0x08, far_address([] {
                         if (!s_ticked) {
                           s_ticked = true;
                           s_bytes_at_tick = 0;
                           for (const auto& access : *s_log)
                             s_bytes_at_tick += access.port == kDacData;
                         }
                         outportb(0x20, 0x20);
                       }));
  const pc::Picoseconds tick = machine().timer().next_tick();
  machine().run_until(tick - 100 * pc::kPicosecondsPerMicrosecond);
  ASSERT_FALSE(s_ticked);

  const auto table = distinct_table();
  palette Palette;
  Palette.assign(table.data());
  machine().set_port_log(&log);
  Palette.save_palette(0, 255);
  machine().set_port_log(nullptr);

  ASSERT_TRUE(s_ticked);
  EXPECT_EQ(s_bytes_at_tick, 768u);
  EXPECT_GT(machine().now(), tick);
}

// A first colour above the last transfers nothing, for the members and for
// the free functions that take the numbers as words.
TEST_F(PaletteTest, AFirstColourAboveTheLastTransfersNothing) {
  set_dac(10, {11, 12, 13});
  set_dac(9, {21, 22, 23});
  palette Palette;
  fill(Palette, {1, 2, 3});

  std::vector<pc::PortAccess> log;
  machine().set_port_log(&log);
  Palette.load_palette(10, 9);
  Palette.save_palette(10, 9);
  load_palette(300, 255, Palette.lpPalette);
  save_palette(256, 1000, Palette.lpPalette);
  machine().set_port_log(nullptr);

  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(same(Palette.get_palette_index(10), {1, 2, 3}));
  EXPECT_TRUE(same(Palette.get_palette_index(9), {1, 2, 3}));
  EXPECT_TRUE(same(dac(10), {11, 12, 13}));
  EXPECT_TRUE(same(dac(9), {21, 22, 23}));
}

TEST_F(PaletteTest, ALastColourBeyond255StopsAtTheEndOfTheTable) {
  palette Palette;
  fill(Palette, {9, 9, 9});
  std::vector<pc::PortAccess> log;
  machine().set_port_log(&log);
  save_palette(254, 400, Palette.lpPalette);
  machine().set_port_log(nullptr);
  EXPECT_EQ(log.size(), 1u + 6u);
  EXPECT_TRUE(same(dac(255), {9, 9, 9}));
}

TEST_F(PaletteTest, ClearPaletteStopsBeforeItsEnd) {
  struct Case {
    BYTE bBegin, bEnd;
    int first_set, last_set;  // entries set, both included; first > last: none
  };
  const Case cases[] = {{0, 255, 0, 254}, {10, 10, 1, 0}, {10, 9, 1, 0}, {3, 7, 3, 6}};
  for (const Case& c : cases) {
    palette Palette;
    fill(Palette, {1, 1, 1});
    Palette.clear_palette(c.bBegin, c.bEnd, {30, 31, 32});
    for (int i = 0; i < 256; ++i) {
      const bool set = i >= c.first_set && i <= c.last_set;
      EXPECT_TRUE(same(Palette.get_palette_index(static_cast<BYTE>(i)),
                       set ? palette_index{30, 31, 32} : palette_index{1, 1, 1}))
          << "clear_palette(" << int(c.bBegin) << ", " << int(c.bEnd) << "), entry " << i;
    }
  }
}

TEST_F(PaletteTest, EntryOperations) {
  const auto table = distinct_table();
  palette Palette;
  Palette.assign(table.data());

  Palette.copy_palette_index(7, 7);
  Palette.swap_palette_index(7, 7);
  EXPECT_TRUE(same(Palette.get_palette_index(7), table[7]));

  Palette.swap_palette_index(1, 200);
  EXPECT_TRUE(same(Palette.get_palette_index(1), table[200]));
  EXPECT_TRUE(same(Palette.get_palette_index(200), table[1]));

  Palette.copy_palette_index(3, 4);
  EXPECT_TRUE(same(Palette.get_palette_index(3), table[4]));
  EXPECT_TRUE(same(Palette.get_palette_index(4), table[4]));

  Palette.set_palette_index(255, {63, 62, 61});
  EXPECT_TRUE(same(Palette.get_palette_index(255), {63, 62, 61}));
  EXPECT_TRUE(same(Palette.get_palette_index(254), table[254]));
}

// A palette whose table could not be allocated has none: every member then
// does nothing, touches no port, and reads black.
TEST_F(PaletteTest, WithoutItsTableEveryOperationDoesNothing) {
  const auto table = distinct_table();
  for (int i = 0; i < 256; ++i) set_dac(i, table[i]);
  std::vector<pc::PortAccess> log;
  {
    g_nothrow_allocations_fail = true;
    palette Palette;
    g_nothrow_allocations_fail = false;
    ASSERT_EQ(Palette.lpPalette, nullptr);
    machine().set_port_log(&log);
    Palette.assign(table.data());
    Palette.load_palette(0, 255);
    Palette.save_palette(0, 255);
    Palette.set_palette_index(3, {1, 2, 3});
    Palette.copy_palette_index(4, 3);
    Palette.swap_palette_index(4, 5);
    Palette.clear_palette(0, 255, {9, 9, 9});
    EXPECT_TRUE(same(Palette.get_palette_index(3), {0, 0, 0}));
  }
  machine().set_port_log(nullptr);
  EXPECT_TRUE(log.empty());
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(same(dac(i), table[i])) << i;
}

// ---------------------------------------------------------------------------
// The fade-out, paced by the retrace timer.

class FadeOutTest : public PaletteTest {
 protected:
  void SetUp() override { enable_retrace_timer(); }
  void TearDown() override { disable_retrace_timer(); }

  // Runs fade_out(bDelay), recording the ports; returns the retraces it took.
  WORD fade(BYTE bDelay) {
    machine().set_port_log(&log_);
    reset_retrace_clock();
    fade_out(bDelay);
    WORD wRetraces = get_retrace_clock();
    machine().set_port_log(nullptr);
    return wRetraces;
  }
  // The DAC writes of each pass: the 768 data bytes after each index write.
  std::vector<std::vector<BYTE>> passes() const {
    std::vector<std::vector<BYTE>> result;
    for (std::size_t i = 0; i < log_.size(); ++i) {
      if (log_[i] == pc::PortAccess{kDacWriteIndex, 0, true}) {
        result.emplace_back();
      } else if (log_[i].port == kDacData && log_[i].write && !result.empty()) {
        result.back().push_back(log_[i].value);
      }
    }
    return result;
  }

  std::vector<pc::PortAccess> log_;
};

TEST_F(FadeOutTest, ABrightestComponentOf63TakesSixtyFourPaced) {
  palette Palette;
  fill(Palette, {0, 0, 0});
  Palette.set_palette_index(0, {10, 0, 63});
  Palette.set_palette_index(77, {20, 30, 40});
  Palette.save_palette(0, 255);

  const WORD wRetraces = fade(2);
  const auto written = passes();
  ASSERT_EQ(written.size(), 64u);
  for (const auto& pass : written) ASSERT_EQ(pass.size(), 768u);
  // After 10 passes (10, 0, 63) is (0, 0, 53); (20, 30, 40) is (10, 20, 30).
  EXPECT_EQ(written[9][0], 0);
  EXPECT_EQ(written[9][1], 0);
  EXPECT_EQ(written[9][2], 53);
  EXPECT_EQ(written[9][3 * 77], 10);
  EXPECT_EQ(written[9][3 * 77 + 1], 20);
  EXPECT_EQ(written[9][3 * 77 + 2], 30);
  // The 63rd pass reaches black, the 64th finds nothing left and writes it again.
  EXPECT_EQ(written[62], std::vector<BYTE>(768, 0));
  EXPECT_EQ(written[63], std::vector<BYTE>(768, 0));
  EXPECT_EQ(written[61][2], 1);
  // One retrace before reading the DAC, then bDelay before each pass.
  EXPECT_EQ(wRetraces, 1 + 64 * 2);
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(same(dac(i), {0, 0, 0})) << i;
}

TEST_F(FadeOutTest, ABlackDacTakesOnePass) {
  palette Palette;
  fill(Palette, {0, 0, 0});
  Palette.save_palette(0, 255);
  const WORD wRetraces = fade(3);
  const auto written = passes();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], std::vector<BYTE>(768, 0));
  EXPECT_EQ(wRetraces, 1 + 3);
}

// Without memory for its table the fade leaves the DAC as it is and returns
// at once, rather than fading colours it could not read.
TEST_F(FadeOutTest, WithoutMemoryForItsTableTheFadeChangesNothing) {
  const auto table = distinct_table();
  for (int i = 0; i < 256; ++i) set_dac(i, table[i]);
  g_nothrow_allocations_fail = true;
  const WORD wRetraces = fade(1);
  g_nothrow_allocations_fail = false;
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(wRetraces, 0);
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(same(dac(i), table[i])) << i;
}

TEST_F(FadeOutTest, TheNumberOfPassesIsTheBrightestComponentPlusOne) {
  for (BYTE bBrightest : {1, 5, 37}) {
    palette Palette;
    fill(Palette, {0, 0, 0});
    Palette.set_palette_index(255, {0, bBrightest, 0});
    Palette.set_palette_index(128, {static_cast<BYTE>(bBrightest / 2), 0, 0});
    Palette.save_palette(0, 255);
    log_.clear();
    const WORD wRetraces = fade(1);
    EXPECT_EQ(passes().size(), bBrightest + 1u) << int(bBrightest);
    EXPECT_EQ(wRetraces, 1 + (bBrightest + 1)) << int(bBrightest);
  }
}

}  // namespace
