#include "host/keys/key_names.h"

#include <array>

namespace host {

namespace {

constexpr pc::PcKey code(std::uint8_t make_code) {
  return pc::make_key(make_code);
}
constexpr pc::PcKey grey(std::uint8_t make_code) {
  return pc::make_key(make_code, true);
}

// Scan code set 1 make codes. The grey keys (second Enter, right Ctrl and Alt,
// the separate cursor block, keypad divide, Print Screen) send E0h first;
// Pause sends its own E1h sequence.
constexpr std::array kKeys = {
    KeyName{"esc", code(0x01)},
    KeyName{"1", code(0x02)},
    KeyName{"2", code(0x03)},
    KeyName{"3", code(0x04)},
    KeyName{"4", code(0x05)},
    KeyName{"5", code(0x06)},
    KeyName{"6", code(0x07)},
    KeyName{"7", code(0x08)},
    KeyName{"8", code(0x09)},
    KeyName{"9", code(0x0A)},
    KeyName{"0", code(0x0B)},
    KeyName{"minus", code(0x0C)},
    KeyName{"equals", code(0x0D)},
    KeyName{"backspace", code(0x0E)},
    KeyName{"tab", code(0x0F)},
    KeyName{"q", code(0x10)},
    KeyName{"w", code(0x11)},
    KeyName{"e", code(0x12)},
    KeyName{"r", code(0x13)},
    KeyName{"t", code(0x14)},
    KeyName{"y", code(0x15)},
    KeyName{"u", code(0x16)},
    KeyName{"i", code(0x17)},
    KeyName{"o", code(0x18)},
    KeyName{"p", code(0x19)},
    KeyName{"leftbracket", code(0x1A)},
    KeyName{"rightbracket", code(0x1B)},
    KeyName{"enter", code(0x1C)},
    KeyName{"leftctrl", code(0x1D)},
    KeyName{"a", code(0x1E)},
    KeyName{"s", code(0x1F)},
    KeyName{"d", code(0x20)},
    KeyName{"f", code(0x21)},
    KeyName{"g", code(0x22)},
    KeyName{"h", code(0x23)},
    KeyName{"j", code(0x24)},
    KeyName{"k", code(0x25)},
    KeyName{"l", code(0x26)},
    KeyName{"semicolon", code(0x27)},
    KeyName{"apostrophe", code(0x28)},
    KeyName{"grave", code(0x29)},
    KeyName{"leftshift", code(0x2A)},
    KeyName{"backslash", code(0x2B)},
    KeyName{"z", code(0x2C)},
    KeyName{"x", code(0x2D)},
    KeyName{"c", code(0x2E)},
    KeyName{"v", code(0x2F)},
    KeyName{"b", code(0x30)},
    KeyName{"n", code(0x31)},
    KeyName{"m", code(0x32)},
    KeyName{"comma", code(0x33)},
    KeyName{"period", code(0x34)},
    KeyName{"slash", code(0x35)},
    KeyName{"rightshift", code(0x36)},
    KeyName{"kpmultiply", code(0x37)},
    KeyName{"leftalt", code(0x38)},
    KeyName{"space", code(0x39)},
    KeyName{"capslock", code(0x3A)},
    KeyName{"f1", code(0x3B)},
    KeyName{"f2", code(0x3C)},
    KeyName{"f3", code(0x3D)},
    KeyName{"f4", code(0x3E)},
    KeyName{"f5", code(0x3F)},
    KeyName{"f6", code(0x40)},
    KeyName{"f7", code(0x41)},
    KeyName{"f8", code(0x42)},
    KeyName{"f9", code(0x43)},
    KeyName{"f10", code(0x44)},
    KeyName{"numlock", code(0x45)},
    KeyName{"scrolllock", code(0x46)},
    KeyName{"kp7", code(0x47)},
    KeyName{"kp8", code(0x48)},
    KeyName{"kp9", code(0x49)},
    KeyName{"kpminus", code(0x4A)},
    KeyName{"kp4", code(0x4B)},
    KeyName{"kp5", code(0x4C)},
    KeyName{"kp6", code(0x4D)},
    KeyName{"kpplus", code(0x4E)},
    KeyName{"kp1", code(0x4F)},
    KeyName{"kp2", code(0x50)},
    KeyName{"kp3", code(0x51)},
    KeyName{"kp0", code(0x52)},
    KeyName{"kpperiod", code(0x53)},
    KeyName{"intlbackslash", code(0x56)},  // the 102nd key, beside the left Shift
    KeyName{"f11", code(0x57)},
    KeyName{"f12", code(0x58)},
    KeyName{"kpenter", grey(0x1C)},
    KeyName{"rightctrl", grey(0x1D)},
    KeyName{"kpdivide", grey(0x35)},
    KeyName{"printscreen", grey(0x37)},
    KeyName{"rightalt", grey(0x38)},
    KeyName{"home", grey(0x47)},
    KeyName{"up", grey(0x48)},
    KeyName{"pageup", grey(0x49)},
    KeyName{"left", grey(0x4B)},
    KeyName{"right", grey(0x4D)},
    KeyName{"end", grey(0x4F)},
    KeyName{"down", grey(0x50)},
    KeyName{"pagedown", grey(0x51)},
    KeyName{"insert", grey(0x52)},
    KeyName{"delete", grey(0x53)},
    KeyName{"pause", pc::PcKey::kPause},
};
static_assert(kKeys.size() == 102, "a 102-key keyboard");

}  // namespace

std::span<const KeyName> key_names() {
  return kKeys;
}

std::optional<pc::PcKey> key_from_name(std::string_view name) {
  for (const KeyName& k : kKeys)
    if (k.name == name) return k.key;
  return std::nullopt;
}

std::string_view key_name(pc::PcKey key) {
  for (const KeyName& k : kKeys)
    if (k.key == key) return k.name;
  return {};
}

}  // namespace host
