// Block copy and fill, byte swapping, and the DOS file wrappers over the
// machine's DOS, with -1 on every failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <string>

#include "lib/STDX.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

// The memory helpers are checked on local arrays, the file wrappers on real files in the fixture's
// directory. The two host-side methods reach the same files without DOS, so a test can prepare or
// inspect contents independently of the wrappers it checks. Each file test works through the
// handle that an open or create returned, and contents are compared from the host side only after
// that handle is closed or the call has failed.
class FilePrimitivesTest : public test_support::MachineTest {
 protected:
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before a
  // test opens it through DOS.
  void write_host_file(const std::string& name, const std::string& content) {
    std::ofstream(dir() / name, std::ios::binary) << content;
  }
  std::string read_host_file(const std::string& name) {
    return test_support::read_file(dir() / name);
  }
};

TEST(CopyBytes, CopiesExactlyCountBytesInRisingOrder) {
  for (int16_t iCount : {0, 1, 7, 8}) {
    std::array<BYTE, 12> source{}, dest{};
    for (int i = 0; i < 12; ++i) source[i] = static_cast<BYTE>(i + 1);
    // 0xEE is none of the source values 1 to 12, so a byte written beyond the count shows up.
    dest.fill(0xEE);
    copy_bytes(dest.data(), source.data(), iCount);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(dest[i], i < iCount ? i + 1 : 0xEE) << "count " << iCount << " byte " << i;
    }
  }
}

TEST(CopyBytes, OverlapWithDestinationBelowSourceShiftsDown) {
  std::array<BYTE, 11> buffer{};
  for (int i = 0; i < 11; ++i) buffer[i] = static_cast<BYTE>(i);
  // Rising order reads each byte before it is overwritten. Copying from the top would first put 10
  // into byte 9, then carry that 10 down through the whole buffer.
  copy_bytes(buffer.data(), buffer.data() + 1, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], i + 1);
  EXPECT_EQ(buffer[10], 10);
}

TEST(CopyBytes, NegativeCountCopiesDownwardFromTheHighEnd) {
  std::array<BYTE, 8> source{}, dest{};
  for (int i = 0; i < 8; ++i) source[i] = static_cast<BYTE>(0x10 + i);
  dest.fill(0xEE);
  copy_bytes(dest.data() + 5, source.data() + 5, -3);  // bytes 3, 4, 5
  const std::array<BYTE, 8> expected = {0xEE, 0xEE, 0xEE, 0x13, 0x14, 0x15, 0xEE, 0xEE};
  EXPECT_EQ(dest, expected);
}

TEST(FillBytes, FillsExactlyCountBytes) {
  for (WORD wCount : {0, 3, 4}) {
    std::array<BYTE, 6> buffer;
    buffer.fill(0xEE);
    fill_bytes(buffer.data(), 0x41, wCount);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer[i], i < wCount ? 0x41 : 0xEE) << wCount;
  }
}

TEST(SwapBytes, ReversesByteOrder) {
  EXPECT_EQ(swap_word(0x1234), 0x3412);
  EXPECT_EQ(swap_dword(0x12345678), 0x78563412u);
  // With the top bit set, a signed right shift would drag ones into the result and spoil the upper
  // bytes.
  EXPECT_EQ(swap_dword(0xFF000001), 0x010000FFu);
}

TEST_F(FilePrimitivesTest, CreateWriteReadRoundTrip) {
  int16_t iHandle = create_file("DATA.BIN");
  ASSERT_NE(iHandle, -1);
  EXPECT_EQ(write_file(iHandle, "hello", 5), 5);
  // The write left the position at 5; without this seek the read below would find the end of the
  // file.
  EXPECT_EQ(seek_file(iHandle, 0, 0), 0u);
  // Five bytes are read into eight zeroed ones, so byte 5 still ends the string for the
  // comparison.
  char szBuffer[8] = {};
  EXPECT_EQ(read_file(iHandle, szBuffer, 8), 5) << "short count at the end of the file";
  EXPECT_STREQ(szBuffer, "hello");
  EXPECT_EQ(read_file(iHandle, szBuffer, 8), 0) << "read at the end returns 0";
  EXPECT_EQ(close_file(iHandle), 0);
  EXPECT_EQ(read_host_file("DATA.BIN"), "hello");
}

TEST_F(FilePrimitivesTest, NamesAreRelativeToTheDosCurrentDirectoryAndTakeBackslashes) {
  std::filesystem::create_directory(dir() / "SUB");
  write_host_file("SUB/A.TXT", "abc");
  int16_t iHandle = open_file("SUB\\A.TXT");
  ASSERT_NE(iHandle, -1);
  EXPECT_EQ(file_size(iHandle), 3u);
  close_file(iHandle);
}

TEST_F(FilePrimitivesTest, OpenFailsOnMissingAndReadOnlyFiles) {
  EXPECT_EQ(open_file("MISSING.FNT"), -1);
  write_host_file("LOCKED.FNT", "x");
  std::filesystem::permissions(dir() / "LOCKED.FNT", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read);
  EXPECT_EQ(open_file("LOCKED.FNT"), -1) << "also when the tests run as root";
  EXPECT_EQ(create_file("LOCKED.FNT"), -1);
  // The refused create must not have cut the file first.
  EXPECT_EQ(read_host_file("LOCKED.FNT"), "x");
}

TEST_F(FilePrimitivesTest, CreateOnAnExistingFileCutsItToZero) {
  write_host_file("OLD.DAT", "previous content");
  int16_t iHandle = create_file("OLD.DAT");
  ASSERT_NE(iHandle, -1);
  EXPECT_EQ(file_size(iHandle), 0u);
  close_file(iHandle);
  EXPECT_EQ(read_host_file("OLD.DAT"), "");
}

TEST_F(FilePrimitivesTest, SeekAndEndOfFile) {
  write_host_file("TEN.DAT", "0123456789");
  int16_t iHandle = open_file("TEN.DAT");
  ASSERT_NE(iHandle, -1);
  EXPECT_EQ(seek_file(iHandle, 0, 2), 10u) << "from the end: the length";
  // Offset 0 from origin 1, the current position, reports the position without moving it.
  EXPECT_EQ(seek_file(iHandle, 0, 1), 10u) << "and the position moved there";
  EXPECT_EQ(end_of_file(iHandle), 1);
  // Position 9 is before the last of ten bytes, so one byte is still left to read.
  seek_file(iHandle, 9, 0);
  EXPECT_EQ(end_of_file(iHandle), 0);
  // A seek beyond the end succeeds, and 15 in a file of 10 bytes also counts as the end.
  seek_file(iHandle, 15, 0);
  EXPECT_EQ(end_of_file(iHandle), 1);
  EXPECT_EQ(seek_file(iHandle, 0, 1), 15u) << "end_of_file puts the position back";
  EXPECT_EQ(seek_file(iHandle, -3, 1), 12u);
  // The position is 12 here, so the target would be -8.
  EXPECT_EQ(seek_file(iHandle, -20, 1), 0xFFFFFFFFu) << "before the start fails";
  EXPECT_EQ(seek_file(iHandle, 0, 3), 0xFFFFFFFFu) << "unknown origin fails";
  close_file(iHandle);
}

TEST_F(FilePrimitivesTest, FileSizeLeavesThePositionWhereItWas) {
  write_host_file("EMPTY.DAT", "");
  int16_t iHandle = open_file("EMPTY.DAT");
  EXPECT_EQ(file_size(iHandle), 0u);
  EXPECT_EQ(seek_file(iHandle, 0, 1), 0u);
  close_file(iHandle);

  write_host_file("SIX.DAT", "abcdef");
  iHandle = open_file("SIX.DAT");
  // Reading 'c' afterwards shows that the position is still 2, neither rewound to 0 nor left at 6.
  seek_file(iHandle, 2, 0);
  EXPECT_EQ(file_size(iHandle), 6u);
  char c = 0;
  EXPECT_EQ(read_file(iHandle, &c, 1), 1);
  EXPECT_EQ(c, 'c');
  close_file(iHandle);
}

TEST_F(FilePrimitivesTest, WriteOfZeroBytesSetsTheLengthToThePosition) {
  write_host_file("CUT.DAT", "0123456789");
  int16_t iHandle = open_file("CUT.DAT");
  seek_file(iHandle, 4, 0);
  // DOS treats a write of zero bytes as a cut at the current position, here 4. No data is taken,
  // so the buffer may be null.
  EXPECT_EQ(write_file(iHandle, nullptr, 0), 0);
  close_file(iHandle);
  EXPECT_EQ(read_host_file("CUT.DAT"), "0123");
}

TEST_F(FilePrimitivesTest, BadHandlesFailWithMinusOne) {
  // Nothing is open in this test, so 5 and 7 fail although they lie above the standard devices.
  for (int16_t iHandle : {int16_t{-1}, int16_t{5}, int16_t{7}, int16_t{20}, int16_t{300}}) {
    char c;
    EXPECT_EQ(close_file(iHandle), -1) << iHandle;
    // The 16-bit count is unsigned, so -1 arrives as 0xFFFF; the 32-bit results below give
    // 0xFFFFFFFF.
    EXPECT_EQ(read_file(iHandle, &c, 1), 0xFFFF) << iHandle;
    EXPECT_EQ(write_file(iHandle, &c, 1), 0xFFFF) << iHandle;
    EXPECT_EQ(seek_file(iHandle, 0, 0), 0xFFFFFFFFu) << iHandle;
    EXPECT_EQ(file_size(iHandle), 0xFFFFFFFFu) << iHandle;
    EXPECT_EQ(end_of_file(iHandle), -1) << iHandle;
  }
}

TEST_F(FilePrimitivesTest, ClosedHandleIsInvalidAndReused) {
  write_host_file("A.DAT", "a");
  int16_t iFirst = open_file("A.DAT");
  ASSERT_GE(iFirst, 5) << "handles 0 to 4 are the standard devices";
  EXPECT_EQ(close_file(iFirst), 0);
  EXPECT_EQ(close_file(iFirst), -1);
  // DOS hands out the lowest free handle, so the number just released comes back.
  EXPECT_EQ(open_file("A.DAT"), iFirst);
}

TEST_F(FilePrimitivesTest, RunningOutOfHandlesFailsCleanly) {
  write_host_file("A.DAT", "a");
  int iOpened = 0;
  while (open_file("A.DAT") != -1) ++iOpened;
  // Each open of the same file takes a handle of its own, and none is closed, so the count is the
  // whole range left above the standard devices.
  EXPECT_EQ(iOpened, pc::Dos::kMaxHandles - pc::Dos::kFirstFileHandle);
}

}  // namespace
