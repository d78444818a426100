// The tweaked mode and its pages: the mode setup, page flipping by start
// address, scrolling, clearing, and page numbers and offsets that stay inside
// the page table and the 64 KB window.
#include <gtest/gtest.h>

#include "lib/VGA.h"
#include "tests/support/machine_fixture.h"

namespace {

using pc::PortAccess;

// The tests call the page functions and then look at the result from two sides: the library's own
// variables and the registers and planes of the emulated VGA. Where the order of port accesses
// matters, a log is attached around the call alone. The log is a local vector, so it must be
// detached before it goes out of scope.
class VideoPagesTest : public test_support::MachineTest {
 protected:
  // Every plane byte of every offset, as colours.
  bool all_video_memory_is(BYTE bColor) {
    for (int plane = 0; plane < 4; ++plane) {
      for (int offset = 0; offset < 65536; ++offset) {
        if (vga().plane_byte(plane, static_cast<WORD>(offset)) != bColor) return false;
      }
    }
    return true;
  }
};

TEST_F(VideoPagesTest, GraphicsModeStartsBlackOnPageZero) {
  // Memory and palette are dirtied first, since a fresh machine could pass the checks for black
  // without any clearing. The planes take turns because 97 mod 4 is 1.
  for (int offset = 0; offset < 65536; offset += 97) vga().set_plane_byte(offset & 3, offset, 0x5A);
  outportb(0x3C8, 0);
  // 768 writes are 256 colours of three components; the DAC moves on by itself after each, so the
  // index is set once.
  for (int i = 0; i < 768; ++i) outportb(0x3C9, 33);
  bRestore_Page = 2;
  set_graphics_mode();
  EXPECT_TRUE(all_video_memory_is(0));
  for (int colour = 0; colour < 256; ++colour) {
    for (int component = 0; component < 3; ++component) {
      ASSERT_EQ(vga().dac(colour, component), 0) << colour;
    }
  }
  EXPECT_EQ(bDisplay_Page, 0);
  EXPECT_EQ(bWrite_Page, 0);
  // The restore page keeps its number through the mode change, while the display and write pages
  // go back to 0.
  EXPECT_EQ(bRestore_Page, 2);
  EXPECT_EQ(wVideo_Offset, 0);
  EXPECT_EQ(wBytes_Per_Line, 80);
  EXPECT_EQ(xMax, 319);
  EXPECT_EQ(yMax, 199);
  EXPECT_FALSE(blPixel_Mask);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Video_Pages[i].wOffset, 0x4000 * i);
    EXPECT_EQ(Video_Pages[i].wBytes_Per_Line, 80);
  }
}

TEST_F(VideoPagesTest, ModeSetupLeavesTheUnchainedRegisterState) {
  set_graphics_mode();
  EXPECT_EQ(vga().sequencer(4) & 0x0C, 0x04);  // chain-4 off, odd/even disable on
  EXPECT_EQ(vga().graphics(5) & 0x10, 0x00);
  EXPECT_EQ(vga().graphics(6) & 0x02, 0x00);
  EXPECT_EQ(vga().crtc(0x14) & 0x40, 0x00);
  EXPECT_EQ(vga().crtc(0x17) & 0x40, 0x40);
  // The register counts in units of two bytes here: 28h = 40, which makes 80 bytes per line.
  EXPECT_EQ(vga().crtc(0x13), 0x28) << "the BIOS line pitch stays";
  EXPECT_EQ(vga().sequencer(2), 0x0F);
  EXPECT_EQ(vga().graphics(8), 0xFF);
  EXPECT_EQ(vga().attribute(0x10), 0x61);
  EXPECT_EQ(vga().attribute(0x13), 0x00);
  EXPECT_EQ(vga().attribute_index() & 0x20, 0x20) << "display on again";
  EXPECT_EQ(vga().start_address(), 0);
  EXPECT_TRUE(machine().interrupts_enabled());
  // Pixel x of line y lies in plane x mod 4 at byte y * 80 + x div 4.
  video_write(static_cast<WORD>(3 * 80 + 7 / 4), 0);  // keep latches tidy
  // A word written to an index port carries the index in its low byte and the data in its high
  // byte: index 2, mask 8. Pixel (7, 3) needs plane 3 because 7 mod 4 = 3, and byte 3 * 80 + 1 =
  // 241.
  outport(0x3C4, 0x0802);                             // plane 3
  video_write(static_cast<WORD>(3 * 80 + 1), 9);      // pixel (7, 3)
  // All planes are enabled again, so that the single-plane mask does not outlast this write.
  outport(0x3C4, 0x0F02);
  EXPECT_EQ(vga().page_pixel(0, 7, 3), 9);
}

// init_tweaked_mode is called directly, so the log holds its accesses and nothing from the rest of
// set_graphics_mode. The expected total is 769 + 15 + 12 = 796, and it is asserted first because
// the checks below index into the log.
TEST_F(VideoPagesTest, ModeSetupWritesItsRegistersInOrder) {
  std::vector<PortAccess> log;
  machine().set_port_log(&log);
  init_tweaked_mode();
  machine().set_port_log(nullptr);
  // After the 769 DAC writes: the five read-modify-writes, the map mask, then
  // the attribute and start address writes.
  ASSERT_EQ(log.size(), 769u + 15u + 12u);
  EXPECT_EQ(log[0], (PortAccess{0x3C8, 0, true}));
  for (int i = 1; i <= 768; ++i) ASSERT_EQ(log[i], (PortAccess{0x3C9, 0, true})) << i;
  const std::vector<std::pair<WORD, BYTE>> index_order = {
      {0x3C4, 0x04}, {0x3CE, 0x05}, {0x3CE, 0x06}, {0x3D4, 0x14}, {0x3D4, 0x17}};
  // Each register takes three entries: the index write, a read of the old value, and the write to
  // the data port just above the index port. Five of them move the position from 769 to 784.
  std::size_t at = 769;
  for (auto [port, index] : index_order) {
    EXPECT_EQ(log[at], (PortAccess{port, index, true}));
    EXPECT_FALSE(log[at + 1].write);
    EXPECT_EQ(log[at + 2].port, port + 1);
    EXPECT_TRUE(log[at + 2].write);
    at += 3;
  }
  // The two status reads depend on timing, so their values are taken from the log itself and only
  // port and direction are really compared. Reading 3DAh makes the next write to 3C0h count as an
  // index. Index 10h lacks bit 20h, which blanks the display; 33h is index 13h with that bit set,
  // which turns it on again.
  const std::vector<PortAccess> tail = {{0x3C4, 0x02, true},
                                        {0x3C5, 0x0F, true},
                                        {0x3DA, log[at + 2].value, false},
                                        {0x3C0, 0x10, true},
                                        {0x3C0, 0x61, true},
                                        {0x3D4, 0x0C, true},
                                        {0x3D5, 0x00, true},
                                        {0x3D4, 0x0D, true},
                                        {0x3D5, 0x00, true},
                                        {0x3DA, log[at + 9].value, false},
                                        {0x3C0, 0x33, true},
                                        {0x3C0, 0x00, true}};
  ASSERT_EQ(log.size(), at + tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(log[at + i], tail[i]) << i;
}

// Start address 4000h is sent as high byte 40h and low byte 00h. Comparing the whole log also
// proves that the flip writes no line pitch and waits on no port.
TEST_F(VideoPagesTest, PagesFlipByStartAddressOnly) {
  set_graphics_mode();
  std::vector<PortAccess> log;
  machine().set_port_log(&log);
  set_display_page(1);
  machine().set_port_log(nullptr);
  const std::vector<PortAccess> expected = {
      {0x3D4, 0x0C, true}, {0x3D5, 0x40, true}, {0x3D4, 0x0D, true}, {0x3D5, 0x00, true}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(bDisplay_Page, 1);
  EXPECT_EQ(wVideo_Offset, 0) << "the write page does not follow";
  set_write_page(3);
  EXPECT_EQ(wVideo_Offset, 0xC000);
  EXPECT_EQ(bWrite_Page, 3);
}

// Each display scroll counts from the page's origin, so two scrolls by 5 still give 5 * 80 = 400.
// Write scrolls add up to 800 until set_write_page reloads the origin. Scrolling up from offset 0
// wraps: 65536 - 80 = 65456.
TEST_F(VideoPagesTest, ScrollingDisplayIsAbsoluteAndWriteIsCumulative) {
  set_graphics_mode();
  set_display_page(1);
  scroll_display_page(5);
  scroll_display_page(5);
  EXPECT_EQ(vga().start_address(), 0x4000 + 5 * 80);
  set_write_page(1);
  scroll_write_page(5);
  scroll_write_page(5);
  EXPECT_EQ(wVideo_Offset, 0x4000 + 800);
  set_write_page(1);
  EXPECT_EQ(wVideo_Offset, 0x4000);
  set_write_page(0);
  scroll_write_page(-1);
  EXPECT_EQ(wVideo_Offset, 65456);
  set_restore_page(2);
  scroll_restore_page(3);
  scroll_restore_page(-1);
  EXPECT_EQ(wRestore_Offset, 0x8000 + 160);
  EXPECT_EQ(bRestore_Page, 2);
}

TEST_F(VideoPagesTest, WidePageSetsTheLinePitchWhichNarrowPagesKeep) {
  set_graphics_mode();
  // Each entry gives the last column, the last line, the bytes per line and the offset. Page 1 is
  // 160 bytes wide, which the pitch register holds as 80.
  const video_page Pages[4] = {{319, 199, 80, 0x0000},
                               {639, 99, 160, 0x4000},
                               {319, 199, 80, 0x8000},
                               {319, 199, 80, 0xC000}};
  set_video_pages(Pages);
  set_display_page(1);
  EXPECT_EQ(vga().crtc(0x13), 80);
  set_display_page(0);
  EXPECT_EQ(vga().crtc(0x13), 80) << "pitch stays at 160 bytes";
}

// A new table takes effect only when a page is selected. Until then the write offset stays at the
// old 4000h; selecting page 1 again loads 2000h.
TEST_F(VideoPagesTest, SetVideoPagesAloneChangesNothingShown) {
  set_graphics_mode();
  set_write_page(1);
  const video_page Pages[4] = {
      {1, 1, 2, 0x1000}, {1, 1, 2, 0x2000}, {1, 1, 2, 0x3000}, {1, 1, 2, 0x5000}};
  std::vector<PortAccess> log;
  machine().set_port_log(&log);
  set_video_pages(Pages);
  machine().set_port_log(nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(wVideo_Offset, 0x4000);
  EXPECT_EQ(wBytes_Per_Line, 80);
  EXPECT_EQ(Video_Pages[3].wOffset, 0x5000);
  set_write_page(1);
  EXPECT_EQ(wVideo_Offset, 0x2000);
}

// The limits are those of 80 x 25 text, and the write offset returns to 0 although the write page
// number stays 2. The next graphics mode resets the display and write pages but again leaves the
// restore page at 3.
TEST_F(VideoPagesTest, TextModeKeepsThePageTableAndNumbers) {
  set_graphics_mode();
  set_display_page(1);
  set_write_page(2);
  set_restore_page(3);
  set_text_mode();
  EXPECT_EQ(vga().mode(), 0x03);
  EXPECT_EQ(xMax, 79);
  EXPECT_EQ(yMax, 24);
  EXPECT_EQ(wVideo_Offset, 0);
  EXPECT_EQ(bDisplay_Page, 1);
  EXPECT_EQ(bWrite_Page, 2);
  EXPECT_EQ(bRestore_Page, 3);
  EXPECT_EQ(Video_Pages[2].wOffset, 0x8000);
  set_graphics_mode();
  EXPECT_EQ(bDisplay_Page, 0);
  EXPECT_EQ(bWrite_Page, 0);
  EXPECT_EQ(bRestore_Page, 3);
}

TEST_F(VideoPagesTest, ClearScreenFillsTheWritePageOnly) {
  set_graphics_mode();
  set_write_page(1);
  clear_screen(7);
  for (int offset = 0; offset < 65536; ++offset) {
    // A page takes 80 * 200 = 16,000 bytes in each plane. That is 384 short of the next page's
    // origin, and this gap must stay 0 as well.
    BYTE expected = offset >= 0x4000 && offset < 0x4000 + 16000 ? 7 : 0;
    for (int plane = 0; plane < 4; ++plane) {
      ASSERT_EQ(vga().plane_byte(plane, static_cast<WORD>(offset)), expected) << offset;
    }
  }
}

TEST_F(VideoPagesTest, ClearScreenOfAnOddSizedPageLeavesItsLastByte) {
  set_graphics_mode();
  const video_page Pages[4] = {
      {11, 2, 3, 0x0100}, {319, 199, 80, 0x4000}, {319, 199, 80, 0x8000}, {319, 199, 80, 0xC000}};
  set_video_pages(Pages);
  set_write_page(0);
  clear_screen(5);  // 3 x 3 = 9 bytes: four words
  // The range takes in one byte before the page and two after the last filled one, so both 0108h,
  // the odd ninth byte, and 0109h must still be 0.
  for (int offset = 0x00FF; offset <= 0x0109; ++offset) {
    BYTE expected = offset >= 0x0100 && offset < 0x0108 ? 5 : 0;
    EXPECT_EQ(vga().plane_byte(0, static_cast<WORD>(offset)), expected) << offset;
  }
}

// The count is (bytes per line x lines) modulo 65,536, then halved: a page
// whose size passes 64 KB fills only what the wrapped count says.
TEST_F(VideoPagesTest, ClearScreenCountIsThePageSizeModulo65536Halved) {
  // bytes_filled counts the bytes in each plane, starting at wOffset.
  struct Case {
    WORD wBytes_Per_Line, yMax, wOffset;
    int bytes_filled;
  };
  const Case cases[] = {
      {80, 819, 0x0100, 64},      // 65,600 bytes: 64 after the wrap, 32 words
      {257, 255, 0x2000, 256},    // 65,792 bytes: 256
      {256, 255, 0x0000, 0},      // exactly 65,536: nothing
      {65535, 65535, 0x0000, 0},  // 65535 x 65536 wraps to 0
      {65535, 0, 0x0000, 65534},  // one line of 65,535 bytes: 32,767 words
      {65535, 2, 0x0000, 65532},  // 196,605 bytes wrap to 65,533: 32,766 words
  };
  set_graphics_mode();
  for (const Case& c : cases) {
    // The addition is done in int, so yMax = 65535 is reported as 65,536 lines and not as 0.
    SCOPED_TRACE(testing::Message() << c.wBytes_Per_Line << " bytes x " << c.yMax + 1 << " lines");
    // Without this, the fill of one case would still be there in the next and look like an
    // overrun.
    for (int offset = 0; offset < 65536; ++offset)
      for (int plane = 0; plane < 4; ++plane)
        vga().set_plane_byte(plane, static_cast<WORD>(offset), 0);
    const video_page Pages[4] = {{319, c.yMax, c.wBytes_Per_Line, c.wOffset},
                                 {319, 199, 80, 0x4000},
                                 {319, 199, 80, 0x8000},
                                 {319, 199, 80, 0xC000}};
    set_video_pages(Pages);
    set_write_page(0);
    clear_screen(9);
    for (int offset = 0; offset < 65536; ++offset) {
      // The cast lets one comparison test both ends: an offset below the start wraps to a large
      // number, as 00FFh - 0100h gives 65535. With bytes_filled at 0, no offset is inside.
      const bool inside = static_cast<WORD>(offset - c.wOffset) < c.bytes_filled;
      for (int plane = 0; plane < 4; ++plane) {
        const BYTE value = vga().plane_byte(plane, static_cast<WORD>(offset));
        ASSERT_EQ(value, inside ? 9 : 0) << "offset " << offset << " plane " << plane;
      }
    }
  }
}

// Only the low two bits of the number count: 6 selects page 2, 255 page 3 and 4 page 0.
TEST_F(VideoPagesTest, PageNumbersAboveThreeStayInsideTheTable) {
  set_graphics_mode();
  set_write_page(6);  // taken as page 2
  EXPECT_EQ(wVideo_Offset, 0x8000);
  set_display_page(255);
  EXPECT_EQ(vga().start_address(), 0xC000);
  set_restore_page(4);
  EXPECT_EQ(wRestore_Offset, 0x0000);
}

TEST_F(VideoPagesTest, ClearScreenPastTheWindowWrapsInsideVideoMemory) {
  set_graphics_mode();
  scroll_write_page(-1);  // origin at 65456: the fill runs past 65535
  clear_screen(3);
  // 16,000 bytes from 65456 wrap around to offset 15,920.
  for (int offset = 0; offset < 65536; ++offset) {
    // The first 80 bytes fill 65456 to 65535 and the other 15,920 start again at offset 0.
    bool inside = offset >= 65456 || offset < 16000 - 80;
    ASSERT_EQ(vga().plane_byte(1, static_cast<WORD>(offset)), inside ? 3 : 0) << offset;
  }
}

// Colour 4 is set to full red and green, 63 being the highest DAC level, which the picture shows
// as FFFF00h. Page 0 is still black from the mode setup, so flipping back must give 0.
TEST_F(VideoPagesTest, ShownPageReachesThePicture) {
  set_graphics_mode();
  outportb(0x3C8, 4);
  for (BYTE c : {63, 63, 0}) outportb(0x3C9, c);
  set_write_page(1);
  clear_screen(4);
  set_display_page(1);
  // The picture is checked only after another frame has finished, because a new start address
  // shows no sooner than the next frame drawn with it. Pixel (319, 199) is the last of the page,
  // so a fill or display that stops early is noticed.
  machine().run_until_frame_finished(machine().frames_finished() + 1);
  EXPECT_EQ(vga().picture().at(319, 199), 0xFFFF00u);
  set_display_page(0);
  machine().run_until_frame_finished(machine().frames_finished() + 1);
  EXPECT_EQ(vga().picture().at(319, 199), 0u);
}

}  // namespace
