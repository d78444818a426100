// The one table of the PC's keys: every front end finds each key under its own
// name for it (the key script's name, the browser's code, the USB usage that
// SDL's scan codes are) and the window's own commands are keys of the table.
#include "host/keys/pc_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/aids/commands.h"
#include "host/keys/key_names.h"

namespace {

TEST(PcKeys, EveryFrontEndFindsEachKeyUnderItsOwnNameForIt) {
  std::set<pc::PcKey> keys;
  std::set<std::string_view> names, codes;
  std::set<std::uint16_t> usages;
  for (const host::PcKeyEntry& entry : host::pc_keys()) {
    const std::string what(entry.name);
    EXPECT_TRUE(keys.insert(entry.key).second) << what << ": its key twice";
    EXPECT_TRUE(names.insert(entry.name).second) << what << " twice";
    EXPECT_TRUE(codes.insert(entry.code).second) << what << ": its browser code twice";
    EXPECT_TRUE(usages.insert(entry.usb).second) << what << ": its USB usage twice";
    // The key script and --list-keys.
    EXPECT_EQ(host::key_from_name(entry.name), entry.key) << what;
    EXPECT_EQ(host::key_name(entry.key), entry.name) << what;
    // The web page.
    EXPECT_EQ(host::pc_key_for_dom_code(entry.code), entry.key) << what;
    // The window.
    EXPECT_EQ(host::pc_key_for_usb(entry.usb), entry.key) << what;
  }
  EXPECT_EQ(keys.size(), 102u);
  EXPECT_EQ(host::key_names().size(), host::pc_keys().size());
}

struct UsageCase {
  const char* name;
  std::uint32_t usage;  // the USB HID keyboard page's
};

TEST(PcKeys, UsbUsagesAreThoseOfTheKeyboardPage) {
  const UsageCase cases[] = {
      {"a", 0x04},
      {"z", 0x1D},
      {"1", 0x1E},
      {"0", 0x27},
      {"enter", 0x28},
      {"esc", 0x29},
      {"backslash", 0x31},
      {"f1", 0x3A},
      {"f12", 0x45},
      {"printscreen", 0x46},
      {"pause", 0x48},
      {"right", 0x4F},
      {"up", 0x52},
      {"numlock", 0x53},
      {"kpenter", 0x58},
      {"kp0", 0x62},
      {"intlbackslash", 0x64},
      {"leftctrl", 0xE0},
      {"leftshift", 0xE1},
      {"rightalt", 0xE6},
      // The ISO key left of Enter has a usage of its own: it is the backslash's position.
      {"backslash", 0x32},
  };
  for (const UsageCase& c : cases)
    EXPECT_EQ(host::pc_key_for_usb(c.usage), host::pc_key_named(c.name)) << c.name;
  // Keys the PC keyboard has not: the left GUI key, F13, the application key.
  for (std::uint32_t usage : {0xE3u, 0x68u, 0x65u, 0u, 0x1FFu})
    EXPECT_FALSE(host::pc_key_for_usb(usage)) << std::hex << usage;
}

// A row of keys, by name, and the codes its first key has: each next key has the next one.
struct KeyRow {
  std::vector<std::string> names;
  std::uint16_t first;
};

std::vector<std::string> names_of(std::string_view keys) {
  std::vector<std::string> names;
  for (char c : keys) names.emplace_back(1, c);
  return names;
}

const host::PcKeyEntry* entry_named(const std::string& name) {
  std::optional<pc::PcKey> key = host::pc_key_named(name);
  return key ? host::pc_key_entry(*key) : nullptr;
}

std::vector<std::string> function_keys(int first, int last) {
  std::vector<std::string> names;
  for (int n = first; n <= last; ++n) names.push_back("f" + std::to_string(n));
  return names;
}

// The table checked against the standard, not against itself: two keys' codes swapped
// would still make a table that agrees with itself.
TEST(PcKeys, EachRowHasTheMakeCodesOfScanCodeSetOne) {
  const KeyRow rows[] = {
      {names_of("qwertyuiop"), 0x10}, {names_of("asdfghjkl"), 0x1E}, {names_of("zxcvbnm"), 0x2C},
      {names_of("1234567890"), 0x02}, {function_keys(1, 10), 0x3B},  {function_keys(11, 12), 0x57},
  };
  for (const KeyRow& row : rows)
    for (std::size_t i = 0; i < row.names.size(); ++i) {
      const host::PcKeyEntry* entry = entry_named(row.names[i]);
      ASSERT_NE(entry, nullptr) << row.names[i];
      EXPECT_EQ(static_cast<std::uint16_t>(entry->key), row.first + i) << row.names[i];
    }
}

TEST(PcKeys, EachRowHasTheUsagesOfTheUsbKeyboardPage) {
  const KeyRow rows[] = {
      {names_of("abcdefghijklmnopqrstuvwxyz"), 0x04},
      {names_of("1234567890"), 0x1E},
      {function_keys(1, 12), 0x3A},
  };
  for (const KeyRow& row : rows)
    for (std::size_t i = 0; i < row.names.size(); ++i) {
      const host::PcKeyEntry* entry = entry_named(row.names[i]);
      ASSERT_NE(entry, nullptr) << row.names[i];
      EXPECT_EQ(entry->usb, row.first + i) << row.names[i];
    }
}

TEST(PcKeys, LettersDigitsAndFunctionKeysHaveTheBrowsersCodesOfTheirNames) {
  std::vector<std::pair<std::string, std::string>> cases;  // the key's name, its code
  for (char c = 'a'; c <= 'z'; ++c)
    cases.emplace_back(std::string(1, c), std::string("Key") + static_cast<char>(c - 'a' + 'A'));
  for (char c = '0'; c <= '9'; ++c) cases.emplace_back(std::string(1, c), std::string("Digit") + c);
  for (int n = 1; n <= 12; ++n)
    cases.emplace_back("f" + std::to_string(n), "F" + std::to_string(n));
  for (const auto& [name, code] : cases) {
    const host::PcKeyEntry* entry = entry_named(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->code, code) << name;
  }
}

TEST(PcKeys, TheWindowsOwnKeysAreKeysOfTheTable) {
  const std::pair<pc::PcKey, const char*> cases[] = {
      {host::keys::kEnter, "enter"}, {host::keys::kF1, "f1"},     {host::keys::kF2, "f2"},
      {host::keys::kF5, "f5"},       {host::keys::kF11, "f11"},   {host::keys::kPeriod, "period"},
      {host::keys::kPause, "pause"}, {host::keys::kLeft, "left"}, {host::keys::kRight, "right"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(host::key_name(key), name);
}

TEST(PcKeys, AltEnterAndCtrlF5AreDecidedOnceForTheWindowAndThePage) {
  const host::KeyModifiers none{}, ctrl{true, false, false}, alt{false, true, false},
      ctrl_alt{true, true, false}, ctrl_shift{true, false, true};
  const std::pair<host::KeyModifiers, const char*> presses[] = {
      {alt, "enter"},  {ctrl, "f5"}, {ctrl_alt, "f5"}, {ctrl_shift, "f5"},
      {none, "enter"}, {none, "f5"}, {alt, "kpenter"}, {ctrl, "f6"}};
  for (const auto& [mods, name] : presses) {
    pc::PcKey key = *host::pc_key_named(name);
    const host::KeyOutcome running = host::key_outcome(key, mods, false);
    const bool kept = running.kind == host::KeyOutcome::Kind::kCommand;
    EXPECT_EQ(kept, (std::string(name) == "enter" && mods.alt) ||
                        (std::string(name) == "f5" && mods.ctrl))
        << name;
    // The window keeps them whether paused or not, as the page does.
    if (kept) {
      EXPECT_EQ(host::key_outcome(key, mods, true).command, running.command) << name;
    }
  }
}

}  // namespace
