// The browser's physical key names: every key of the PC keyboard is reached
// by exactly one, grey keys and keypad keys stay apart, and what the PC has
// not is left out.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "host/keys/key_names.h"
#include "host/keys/pc_keys.h"

namespace {

using host::pc_key_for_dom_code;

TEST(DomKeyCodes, EveryKeyOfThePcKeyboardHasExactlyOneCode) {
  std::map<pc::PcKey, int> codes_per_key;
  std::set<std::string_view> codes;
  for (const host::PcKeyEntry& entry : host::pc_keys()) {
    ++codes_per_key[entry.key];
    EXPECT_TRUE(codes.insert(entry.code).second) << entry.code << " twice";
    EXPECT_FALSE(host::key_name(entry.key).empty()) << entry.code << " is no PC key";
  }
  for (const host::KeyName& k : host::key_names()) EXPECT_EQ(codes_per_key[k.key], 1) << k.name;
  EXPECT_EQ(codes_per_key.size(), host::key_names().size());
}

struct CodeCase {
  const char* code;
  const char* key;  // the key script's name of the PC key
};

TEST(DomKeyCodes, PositionsMapToTheirPcKeys) {
  const CodeCase cases[] = {
      {"ArrowUp", "up"},
      {"ArrowDown", "down"},
      {"ArrowLeft", "left"},
      {"ArrowRight", "right"},
      {"Numpad8", "kp8"},
      {"Numpad2", "kp2"},
      {"Numpad4", "kp4"},
      {"Numpad6", "kp6"},
      {"Escape", "esc"},
      {"Enter", "enter"},
      {"NumpadEnter", "kpenter"},
      {"ControlLeft", "leftctrl"},
      {"ControlRight", "rightctrl"},
      {"KeyQ", "q"},
      {"KeyA", "a"},
      {"Digit0", "0"},
      {"Pause", "pause"},
      {"PrintScreen", "printscreen"},
      {"IntlBackslash", "intlbackslash"},
      {"F12", "f12"},
  };
  for (const CodeCase& c : cases) {
    std::optional<pc::PcKey> expected = host::key_from_name(c.key);
    ASSERT_TRUE(expected) << "no key named " << c.key;
    EXPECT_EQ(pc_key_for_dom_code(c.code), expected) << c.code;
  }
}

TEST(DomKeyCodes, KeysThePcHasNotAndOtherNamesAreLeftOut) {
  for (const char* code : {"MetaLeft", "OSLeft", "ContextMenu", "NumpadEqual", "AudioVolumeUp",
                           "arrowup", "ArrowUp ", "", "Unidentified"})
    EXPECT_FALSE(pc_key_for_dom_code(code)) << '"' << code << '"';
}

}  // namespace
