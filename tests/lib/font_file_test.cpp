// The font file: the writer's packing byte for byte, the reader on every
// packet form and across its 64000-byte blocks, round trips, damaged files,
// reads that fail, and the errors that end the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lib/FONT.h"
#include "platform/dos/dos.h"
#include "platform/pc.h"
#include "tests/support/font_image.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kChars = 95;
constexpr std::size_t kHeaderSize = 96;
constexpr std::size_t kBlockSize = 64000;

using test_support::FontImage;
using test_support::image_of;
using test_support::install;

Bytes header(std::uint8_t height, const std::array<std::uint8_t, kChars>& widths) {
  Bytes bytes{height};
  bytes.insert(bytes.end(), widths.begin(), widths.end());
  return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A font with one glyph (code 33, '!') of the given size; all others are empty.
FontImage one_glyph(std::uint8_t height, std::uint8_t width, Bytes data) {
  FontImage image;
  image.height = height;
  image.widths[1] = width;
  image.glyphs[1] = std::move(data);
  return image;
}

// Glyph bytes drawn from a few colours, in runs of random length, so that
// both literal and repeat packets of every length occur.
Bytes runs_of_random_length(std::size_t size, std::mt19937& rng) {
  Bytes data;
  while (data.size() < size) {
    const std::uint8_t colour = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
    std::size_t run = rng() % 3 == 0 ? 1 + rng() % 300 : 1;
    run = std::min(run, size - data.size());
    data.insert(data.end(), run, colour);
  }
  return data;
}

FontImage random_font(std::mt19937& rng, std::uint8_t height, int max_width) {
  FontImage image;
  image.height = height;
  for (int k = 0; k < kChars; ++k) {
    image.widths[k] = static_cast<std::uint8_t>(rng() % 7 == 0 ? 0 : rng() % (max_width + 1));
    image.glyphs[k] = runs_of_random_length(image.size(k), rng);
  }
  return image;
}

class FontFileTest : public test_support::MachineTest {
 protected:
  fs::path path(const std::string& name) const { return dir() / name; }
  // Loads `name` while its reads fail from byte `fail_at` on.
  FontImage load_failing_from(const std::string& name, off_t fail_at);

  void write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  Bytes read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  FontImage load(const std::string& name) {
    font Font(name.c_str());
    Font.load();
    return image_of(Font);
  }
  FontImage load_bytes(const Bytes& bytes) {
    write("in.fnt", bytes);
    return load("in.fnt");
  }
  Bytes save(const FontImage& image) {
    font Font("out.fnt");
    install(Font, image);
    Font.save();
    return read("out.fnt");
  }
};

// ---------------------------------------------------------------------------
// The writer.

TEST_F(FontFileTest, AFontOfOnePixelGlyphsOfColourZeroIs286Bytes) {
  FontImage image;
  image.height = 1;
  image.widths.fill(1);
  for (auto& glyph : image.glyphs) glyph = {0};
  Bytes expected(96, 0x01);
  for (int k = 0; k < kChars; ++k) expected.insert(expected.end(), {0x00, 0x00});
  const Bytes file = save(image);
  ASSERT_EQ(file.size(), 286u);
  EXPECT_EQ(file, expected);
}

Bytes distinct(std::size_t n) {
  Bytes data;
  for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return data;
}
Bytes slice(const Bytes& data, std::size_t first, std::size_t count) {
  return Bytes(data.begin() + static_cast<long>(first),
               data.begin() + static_cast<long>(first + count));
}

TEST_F(FontFileTest, PackingExamples) {
  struct Case {
    const char* what;
    std::uint8_t height, width;
    Bytes data;
    Bytes packets;
  };
  const Bytes d130 = distinct(130);
  const Bytes d129 = distinct(129);
  const Case cases[] = {
      {"8x8 of colour 0", 8, 8, Bytes(64, 0), {0xC1, 0x00}},
      {"a pair stays in the literal", 1, 4, {1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
      {"three equal bytes end a literal", 1, 6, {1, 2, 2, 2, 2, 3}, {0x00, 1, 0xFD, 2, 0x00, 3}},
      {"200 equal bytes", 1, 200, Bytes(200, 7), {0x81, 7, 0xB9, 7}},
      {"130 different bytes", 1, 130, d130,
       Bytes{0x7F} + slice(d130, 0, 128) + Bytes{0x01} + slice(d130, 128, 2)},
      {"129 different bytes", 1, 129, d129,
       Bytes{0x7F} + slice(d129, 0, 128) + Bytes{0x00, d129[128]}},
      {"2 equal bytes", 1, 2, {9, 9}, {0x01, 9, 9}},
      {"3 equal bytes", 1, 3, {9, 9, 9}, {0xFE, 9}},
      {"a literal, then a run to the end", 1, 5, {1, 2, 3, 3, 3}, {0x01, 1, 2, 0xFE, 3}},
      {"129 equal bytes", 1, 129, Bytes(129, 4), {0x81, 4, 0x00, 4}},
      {"130 equal bytes", 1, 130, Bytes(130, 4), {0x81, 4, 0x01, 4, 4}},
      {"a run, then two different", 1, 6, {5, 5, 5, 5, 1, 2}, {0xFD, 5, 0x01, 1, 2}},
  };
  for (const Case& c : cases) {
    const FontImage image = one_glyph(c.height, c.width, c.data);
    const Bytes file = save(image);
    EXPECT_EQ(file, header(image.height, image.widths) + c.packets) << c.what;
    EXPECT_EQ(load("out.fnt"), image) << c.what;
  }
}

TEST_F(FontFileTest, AGlyphOfWidthZeroHasNoPackets) {
  FontImage image;
  image.height = 5;
  image.widths[0] = 0;
  image.widths[1] = 1;
  image.glyphs[1] = {3, 3, 3, 3, 3};
  EXPECT_EQ(save(image), header(5, image.widths) + (Bytes{0xFC, 3}));
}

TEST_F(FontFileTest, AnEmptyFontSavesAsNinetyFiveEmptyGlyphs) {
  font Font("empty.fnt");
  Font.save();
  EXPECT_EQ(read("empty.fnt"), Bytes(96, 0));
}

TEST_F(FontFileTest, SaveThenLoadGivesBackTheSameFontForManySizes) {
  std::mt19937 rng(5);
  struct Size {
    std::uint8_t height;
    int max_width;
  };
  // Glyphs up to 255 x 255 pass the writer's 16000-byte buffer and the
  // reader's 64000-byte block many times over.
  const Size sizes[] = {{0, 255}, {1, 255}, {8, 12}, {16, 40}, {100, 255}, {255, 255}};
  for (const Size& s : sizes) {
    const FontImage image = random_font(rng, s.height, s.max_width);
    const Bytes file = save(image);
    EXPECT_EQ(load("out.fnt"), image) << "height " << int(s.height);
    // A glyph packs into at most its size plus one byte per started 128.
    std::size_t bound = kHeaderSize;
    for (int k = 0; k < kChars; ++k) bound += image.size(k) + (image.size(k) + 127) / 128;
    EXPECT_LE(file.size(), bound) << "height " << int(s.height);
  }
}

TEST_F(FontFileTest, SaveAfterAGlyphTwiceAsLargeAsTheBufferRoomStillFits) {
  // A small glyph nearly fills the buffer's test margin, then glyphs of 65025
  // incompressible bytes follow: the writer makes room before each packet.
  std::mt19937 rng(11);
  FontImage image;
  image.height = 255;
  for (int k = 0; k < kChars; ++k) {
    image.widths[k] = static_cast<std::uint8_t>(k % 3 == 0 ? 31 : 255);
    image.glyphs[k].resize(image.size(k));
    for (auto& b : image.glyphs[k]) b = static_cast<std::uint8_t>(rng());
  }
  save(image);
  EXPECT_EQ(load("out.fnt"), image);
}

// ---------------------------------------------------------------------------
// The reader on hand-made files.

TEST_F(FontFileTest, TheReaderTakesEveryPacketForm) {
  std::array<std::uint8_t, kChars> widths{};
  widths[0] = 14;  // ' '
  widths[1] = 0;   // '!' has no bytes and takes none
  widths[2] = 3;   // '"'
  widths[94] = 2;  // '~', the last
  // Glyph ' ': literal 3, repeat 2, repeat 4, literal 1, repeat 4 = 14 bytes.
  const Bytes glyph0_packets = {0x80, 0x02, 0xA1, 0xA2, 0xA3, 0x80, 0xFF, 0x07,
                                0xFD, 0x08, 0x80, 0x00, 0x09, 0xFD, 0x0A};
  const Bytes glyph0 = {0xA1, 0xA2, 0xA3, 7, 7, 8, 8, 8, 8, 9, 10, 10, 10, 10};
  const Bytes glyph2_packets = {0x80, 0x80, 0x02, 0x31, 0x32, 0x33};
  const Bytes glyph94_packets = {0x01, 0x41, 0x42};
  const Bytes trailing = {0x80, 0x05, 0xEE, 0x81};  // after the last packet: ignored

  const FontImage image =
      load_bytes(header(1, widths) + glyph0_packets + glyph2_packets + glyph94_packets + trailing);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.widths, widths);
  EXPECT_EQ(image.glyphs[0], glyph0);
  EXPECT_TRUE(image.glyphs[1].empty());
  EXPECT_EQ(image.glyphs[2], (Bytes{0x31, 0x32, 0x33}));
  EXPECT_EQ(image.glyphs[94], (Bytes{0x41, 0x42}));
}

TEST_F(FontFileTest, AFullRepeatOf128ThenALiteral) {
  const Bytes d128 = distinct(128);
  const FontImage image = load_bytes(header(1, one_glyph(1, 255, {}).widths) + Bytes{0x81, 0x66} +
                                     Bytes{0x7E} + slice(d128, 0, 127));
  Bytes expected(128, 0x66);
  expected.insert(expected.end(), d128.begin(), d128.begin() + 127);
  EXPECT_EQ(image.glyphs[1], expected);
}

TEST_F(FontFileTest, ALiteralEndingExactlyAtTheEndOfTheFile) {
  std::array<std::uint8_t, kChars> widths{};
  widths[94] = 3;
  const FontImage image = load_bytes(header(2, widths) + Bytes{0xFE, 0x01, 0x02, 0x11, 0x12, 0x13});
  EXPECT_EQ(image.glyphs[94], (Bytes{1, 1, 1, 0x11, 0x12, 0x13}));
}

// Packets for one glyph, built so that a chosen packet lands at a chosen
// offset of the packed data.
struct PacketBuilder {
  Bytes packets;
  Bytes data;
  std::mt19937 rng{3};

  void literal(std::size_t n) {
    packets.push_back(static_cast<std::uint8_t>(n - 1));
    for (std::size_t i = 0; i < n; ++i) {
      const auto b = static_cast<std::uint8_t>(rng());
      packets.push_back(b);
      data.push_back(b);
    }
  }
  void repeat(std::size_t n, std::uint8_t b) {
    packets.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(n)));
    packets.push_back(b);
    data.insert(data.end(), n, b);
  }
  void no_operation() { packets.push_back(0x80); }
  // Fills with literals (and a no-operation for a gap of one) up to `offset`.
  void pad_to(std::size_t offset) {
    while (offset - packets.size() > 129) literal(128);
    const std::size_t gap = offset - packets.size();
    if (gap >= 2) literal(gap - 1);
    if (gap == 1) no_operation();
  }
  void fill_to(std::size_t size) {
    while (data.size() < size) literal(std::min<std::size_t>(128, size - data.size()));
  }
};

TEST_F(FontFileTest, PacketsAcrossTheBlockBoundary) {
  struct Case {
    const char* what;
    void (*place)(PacketBuilder&);
  };
  const Case cases[] = {
      {"a literal run straddles the end of the block",
       [](PacketBuilder& b) {
         b.pad_to(63950);
         b.literal(100);
       }},
      {"a repeat's control byte is the block's last byte, its data the next block's first",
       [](PacketBuilder& b) {
         b.pad_to(kBlockSize - 1);
         b.repeat(5, 0xAB);
       }},
      {"a literal's control byte is the block's last byte",
       [](PacketBuilder& b) {
         b.pad_to(kBlockSize - 1);
         b.literal(50);
       }},
      {"a literal ends exactly at the end of the block",
       [](PacketBuilder& b) {
         b.pad_to(kBlockSize - 41);
         b.literal(40);
         b.repeat(3, 0x44);
       }},
      {"a literal of 128 whose last byte starts the next block",
       [](PacketBuilder& b) {
         b.pad_to(kBlockSize - 128);
         b.literal(128);
       }},
      {"a no-operation is the block's last byte",
       [](PacketBuilder& b) {
         b.pad_to(kBlockSize - 1);
         b.no_operation();
         b.repeat(7, 0x01);
       }},
      {"a repeat ends exactly at the end of the block",
       [](PacketBuilder& b) {
         b.pad_to(kBlockSize - 2);
         b.repeat(9, 0x11);
       }},
  };
  for (const Case& c : cases) {
    PacketBuilder glyph0;
    c.place(glyph0);
    glyph0.fill_to(255 * 255);
    ASSERT_EQ(glyph0.data.size(), 255u * 255u) << c.what;
    ASSERT_GT(glyph0.packets.size(), kBlockSize) << c.what;
    // The next glyph (255 bytes) ends with a literal at the end of the file.
    PacketBuilder glyph1;
    glyph1.repeat(128, 0x5A);
    glyph1.literal(127);

    std::array<std::uint8_t, kChars> widths{};
    widths[0] = 255;
    widths[1] = 1;
    const FontImage image = load_bytes(header(255, widths) + glyph0.packets + glyph1.packets);
    EXPECT_EQ(image.glyphs[0], glyph0.data) << c.what;
    EXPECT_EQ(image.glyphs[1], glyph1.data) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Damaged files: the reader takes only bytes it has read, writes only inside
// the glyphs, and leaves 0 wherever the file did not say otherwise.

TEST_F(FontFileTest, DamagedFiles) {
  std::array<std::uint8_t, kChars> widths{};
  widths[0] = 4;
  widths[1] = 2;
  struct Case {
    const char* what;
    Bytes packets;
    Bytes glyph0, glyph1;
  };
  const Case cases[] = {
      {"a literal passes the end of its glyph",
       {0x01, 1, 2, 0x05, 3, 4, 5, 6, 7, 8, 0x01, 9, 9},
       {1, 2, 0, 0},
       {0, 0}},
      {"a repeat passes the end of its glyph", {0xFC, 9, 0x01, 9, 9}, {0, 0, 0, 0}, {0, 0}},
      {"the stream ends after a literal", {0x01, 1, 2}, {1, 2, 0, 0}, {0, 0}},
      {"the stream ends inside a literal", {0x03, 1, 2}, {1, 2, 0, 0}, {0, 0}},
      {"the stream ends after a repeat's control byte", {0xFE}, {0, 0, 0, 0}, {0, 0}},
      {"the stream ends in the second glyph", {0xFD, 6, 0x01, 7}, {6, 6, 6, 6}, {7, 0}},
      {"only no-operations", {0x80, 0x80, 0x80}, {0, 0, 0, 0}, {0, 0}},
      {"no packed data at all", {}, {0, 0, 0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const FontImage image = load_bytes(header(1, widths) + c.packets);
    EXPECT_EQ(image.widths, widths) << c.what;
    EXPECT_EQ(image.glyphs[0], c.glyph0) << c.what;
    EXPECT_EQ(image.glyphs[1], c.glyph1) << c.what;
  }
}

// Reads that fail, as from a failing disk: what a failed read would have
// brought counts as missing, and nothing is taken from a buffer it did not fill.

// A file that fails under the reader from a given position on: a fast timer
// interrupt watches the file's position and closes its DOS handle the moment
// that many bytes have been read, so that every later call on it fails.
fs::path g_failing_file;
off_t g_fail_at = 0;
bool g_failing_file_closed = false;

int host_fd_of(const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    if (fs::read_symlink(entry.path(), error) == file) return std::stoi(entry.path().filename());
  }
  return -1;
}

void close_the_file_at_its_failing_position() {
  if (!g_failing_file_closed) {
    const int fd = host_fd_of(g_failing_file);
    if (fd >= 0 && ::lseek(fd, 0, SEEK_CUR) == g_fail_at) {
      REGS Regs;
      Regs.ax = 0x3E00;  // close
      Regs.bx = pc::Dos::kFirstFileHandle;
      int86(0x21, &Regs, &Regs);
      g_failing_file_closed = true;
    }
  }
  outportb(0x20, 0x20);
}

FontImage FontFileTest::load_failing_from(const std::string& name, off_t fail_at) {
  g_failing_file = fs::canonical(path(name));
  g_fail_at = fail_at;
  g_failing_file_closed = false;
  // Timer ticks every 2 counts (1.7 us): at least every second DOS call.
  machine().set_vector(0x08, far_address(close_the_file_at_its_failing_position));
  outportb(0x43, 0x34);
  outportb(0x40, 2);
  outportb(0x40, 0);
  FontImage image = load(name);
  outportb(0x43, 0x34);
  outportb(0x40, 0);
  outportb(0x40, 0);
  machine().set_vector(0x08, pc::Machine::kBiosTimerHandler);
  return image;
}

// /proc/self/mem opens for reading and writing, but a read at its offset 0
// (an address never mapped) fails: for this load the DOS drive is /proc/self.
TEST_F(FontFileTest, AFileWhoseEveryReadFailsLoadsAsAnEmptyFont) {
  pc::Machine proc_drive("/proc/self");
  proc_drive.make_current();
  const FontImage image = load("mem");
  machine().make_current();
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(image.widths, (std::array<std::uint8_t, kChars>{}));
  for (int k = 0; k < kChars; ++k) EXPECT_TRUE(image.glyphs[k].empty()) << k;
}

TEST_F(FontFileTest, AReadThatFailsAfterTheHeaderLeavesEveryGlyphZero) {
  // Glyph 0 is large, so that bytes taken beyond those read would fill much of it.
  std::array<std::uint8_t, kChars> widths{};
  widths[0] = 255;
  widths[1] = 2;
  PacketBuilder glyph0;
  glyph0.fill_to(255 * 255);
  const Bytes packets = glyph0.packets + Bytes{0xFF, 7};
  write("fails.fnt", header(255, widths) + packets);
  const FontImage image = load_failing_from("fails.fnt", kHeaderSize);

  ASSERT_TRUE(g_failing_file_closed) << "the file never failed after its header";
  EXPECT_EQ(image.height, 255);
  EXPECT_EQ(image.widths, widths);
  EXPECT_EQ(image.glyphs[0], Bytes(255 * 255, 0));
  EXPECT_EQ(image.glyphs[1], Bytes(2 * 255, 0));
}

TEST_F(FontFileTest, ShortHeadersCountMissingFieldsAsZero) {
  for (std::size_t length : {0u, 1u, 2u, 50u, 95u}) {
    Bytes file = {3};
    for (std::size_t i = 1; i < length; ++i) file.push_back(static_cast<std::uint8_t>(i));
    file.resize(length);
    const FontImage image = load_bytes(file);
    EXPECT_EQ(image.height, length >= 1 ? 3 : 0) << length;
    for (int k = 0; k < kChars; ++k) {
      const std::size_t offset = 1 + static_cast<std::size_t>(k);
      EXPECT_EQ(image.widths[k], offset < length ? file[offset] : 0) << length << " " << k;
      EXPECT_EQ(image.glyphs[k], Bytes(image.size(k), 0)) << length << " " << k;
    }
  }
}

// The packets of a well-formed file: where each ends in the file and how many
// glyph bytes (all glyphs in code order) are known once it has been read.
struct PacketEnd {
  std::size_t file_offset;
  std::size_t data_end;
};
std::vector<PacketEnd> packet_ends(const Bytes& file, const FontImage& image) {
  std::vector<PacketEnd> ends;
  std::size_t pos = kHeaderSize, data = 0;
  for (int k = 0; k < kChars; ++k) {
    std::size_t filled = 0;
    while (filled < image.size(k)) {
      const std::uint8_t control = file[pos];
      const std::size_t n = control < 0x80 ? control + 1u : 257u - control;
      pos += control < 0x80 ? n + 1 : 2;
      filled += n;
      ends.push_back({pos, data + filled});
    }
    data += filled;
  }
  return ends;
}

Bytes all_glyph_bytes(const FontImage& image) {
  Bytes bytes;
  for (const Bytes& glyph : image.glyphs) bytes.insert(bytes.end(), glyph.begin(), glyph.end());
  return bytes;
}

TEST_F(FontFileTest, EveryTruncationOfAValidFileLoads) {
  std::mt19937 rng(17);
  const FontImage original = random_font(rng, 8, 10);
  const Bytes file = save(original);
  const Bytes original_bytes = all_glyph_bytes(original);
  const std::vector<PacketEnd> ends = packet_ends(file, original);
  ASSERT_EQ(ends.back().file_offset, file.size());

  for (std::size_t length = kHeaderSize; length < file.size(); ++length) {
    const FontImage image =
        load_bytes(Bytes(file.begin(), file.begin() + static_cast<long>(length)));
    ASSERT_EQ(image.widths, original.widths) << length;
    // Every packet read whole is in place; a literal cut short may have
    // given its first bytes; everything after is 0.
    std::size_t known = 0;
    for (const PacketEnd& end : ends) {
      if (end.file_offset <= length) known = end.data_end;
    }
    const Bytes bytes = all_glyph_bytes(image);
    ASSERT_EQ(bytes.size(), original_bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i < known) {
        ASSERT_EQ(bytes[i], original_bytes[i]) << "length " << length << ", byte " << i;
      } else if (i < known + 128) {
        ASSERT_TRUE(bytes[i] == 0 || bytes[i] == original_bytes[i]) << length << " " << i;
      } else {
        ASSERT_EQ(bytes[i], 0) << "length " << length << ", byte " << i;
      }
    }
  }
}

TEST_F(FontFileTest, RandomBytesLoadWithTheirHeader) {
  std::mt19937 rng(23);
  for (int round = 0; round < 300; ++round) {
    Bytes file(rng() % 2000);
    for (auto& b : file) b = static_cast<std::uint8_t>(rng());
    // Mostly small glyphs, so that the packed data is often long enough.
    if (!file.empty() && round % 4 != 0) file[0] = static_cast<std::uint8_t>(file[0] % 9);
    const FontImage image = load_bytes(file);
    EXPECT_EQ(image.height, file.empty() ? 0 : file[0]);
    for (int k = 0; k < kChars; ++k) {
      const std::size_t offset = 1 + static_cast<std::size_t>(k);
      ASSERT_EQ(image.widths[k], offset < file.size() ? file[offset] : 0);
    }
  }
}

TEST_F(FontFileTest, TheFuzzCorpusLoads) {
  const fs::path corpus = fs::path(MORLEVAN_SOURCE_DIR) / "fuzz" / "corpus" / "font_load";
  ASSERT_TRUE(fs::is_directory(corpus));
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const FontImage image = load_bytes(file);
    EXPECT_EQ(image.height, file.empty() ? 0 : file[0]) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 5);
}

TEST_F(FontFileTest, ASecondLoadReplacesTheFirstFont) {
  std::mt19937 rng(29);
  const FontImage first = random_font(rng, 4, 6);
  const FontImage second = random_font(rng, 7, 9);
  {
    font Writer("a.fnt");
    install(Writer, first);
    Writer.save();
  }
  {
    font Writer("b.fnt");
    install(Writer, second);
    Writer.save();
  }
  font Font("a.fnt");
  Font.load();
  ASSERT_EQ(image_of(Font), first);
  std::snprintf(Font.szFilename, sizeof Font.szFilename, "b.fnt");
  Font.load();
  EXPECT_EQ(image_of(Font), second);
}

TEST_F(FontFileTest, TheFileNameKeepsAtMost64Characters) {
  const std::string name(100, 'n');
  font Font(name.c_str());
  EXPECT_EQ(std::string(Font.szFilename), name.substr(0, 64));
  EXPECT_EQ(Font.lpFont_Data, nullptr);
  EXPECT_EQ(Font.lpFont_Width, nullptr);
  install(Font, one_glyph(1, 1, {5}));
  Font.save();
  EXPECT_TRUE(fs::exists(path(name.substr(0, 64))));
}

// ---------------------------------------------------------------------------
// Errors that end the program: its message goes to the standard output,
// which the death tests send to the standard error they match.

void to_stderr() {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

using FontFileDeathTest = FontFileTest;

TEST_F(FontFileDeathTest, AMissingFileEndsTheProgram) {
  font Font("missing.fnt");
  EXPECT_EXIT(
      {
        to_stderr();
        Font.load();
      },
      ::testing::ExitedWithCode(1), "Unable to open FONT file");
}

TEST_F(FontFileDeathTest, AReadOnlyFileCannotBeOpenedAndEndsTheProgram) {
  write("locked.fnt", Bytes(96, 0));
  fs::permissions(path("locked.fnt"), fs::perms::owner_read | fs::perms::group_read);
  font Font("locked.fnt");
  EXPECT_EXIT(
      {
        to_stderr();
        Font.load();
      },
      ::testing::ExitedWithCode(1), "Unable to open FONT file");
}

TEST_F(FontFileDeathTest, AFileThatCannotBeCreatedEndsTheProgram) {
  font Font("no-such-folder/out.fnt");
  install(Font, one_glyph(1, 1, {5}));
  EXPECT_EXIT(
      {
        to_stderr();
        Font.save();
      },
      ::testing::ExitedWithCode(1), "Unable to create FONT file");
}

TEST_F(FontFileDeathTest, AFailedWriteEndsTheProgram) {
  // Files may grow to 512 bytes only: creating succeeds, writing the font's
  // 1,096 and more bytes fails (the file size signal ignored, the write
  // reports the error). The message, far below the limit, still goes out.
  Bytes data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 251);
  font Font("big.fnt");
  install(Font, one_glyph(4, 250, data));
  EXPECT_EXIT(
      {
        to_stderr();
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 512;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Font.save();
      },
      ::testing::ExitedWithCode(1), "Unable to write FONT file");
}

}  // namespace
