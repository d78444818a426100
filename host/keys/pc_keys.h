// The keys of a 102-key PC keyboard, once: each physical key with its scan
// code set 1 make code (as pc::PcKey names it), the name the key script and
// --list-keys give it, the browser's `code` for that position and its USB HID
// usage (keyboard page), which SDL's scan codes are. key_names, the web page's
// key codes, the window's keys and its own commands all read this table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/keyboard.h"

namespace host {

struct PcKeyEntry {
  pc::PcKey key;
  // The key script's name: lower case, one a key.
  std::string_view name;
  // A browser KeyboardEvent's `code` ("ArrowUp", "KeyQ", "Numpad8"): the
  // position on a US keyboard whatever the layout.
  std::string_view code;
  // The USB HID usage of the position (page 07h), as SDL_Scancode numbers it.
  std::uint16_t usb;
};

// Every key, in the order of its make code (the grey keys after the others).
std::span<const PcKeyEntry> pc_keys();

// The entry of a key, by each of its names; nothing for what the PC keyboard has not.
const PcKeyEntry* pc_key_entry(pc::PcKey key);
std::optional<pc::PcKey> pc_key_named(std::string_view name);
std::optional<pc::PcKey> pc_key_for_dom_code(std::string_view code);
// A USB usage, or an SDL scan code. The ISO key left of Enter is the
// backslash's position, also under its own usage (Non-US #, 32h).
std::optional<pc::PcKey> pc_key_for_usb(std::uint32_t usage);

// The keys the window's own commands use, named once here.
namespace keys {
constexpr pc::PcKey kEnter = pc::PcKey::kEnter;
constexpr pc::PcKey kF1 = pc::make_key(0x3B);
constexpr pc::PcKey kF2 = pc::make_key(0x3C);
constexpr pc::PcKey kF3 = pc::make_key(0x3D);
constexpr pc::PcKey kF5 = pc::make_key(0x3F);
constexpr pc::PcKey kF11 = pc::make_key(0x57);
constexpr pc::PcKey kPeriod = pc::make_key(0x34);
constexpr pc::PcKey kS = pc::make_key(0x1F);
constexpr pc::PcKey kPause = pc::PcKey::kPause;
constexpr pc::PcKey kLeft = pc::PcKey::kLeft;
constexpr pc::PcKey kRight = pc::PcKey::kRight;
constexpr pc::PcKey kEscape = pc::PcKey::kEscape;
constexpr pc::PcKey kKeypadEnter = pc::make_key(0x1C, true);
constexpr pc::PcKey kH = pc::make_key(0x23);
constexpr pc::PcKey kY = pc::make_key(0x15);
constexpr pc::PcKey kZ = pc::make_key(0x2C);
constexpr pc::PcKey kR = pc::make_key(0x13);
constexpr pc::PcKey kPageUp = pc::make_key(0x49, true);
constexpr pc::PcKey kPageDown = pc::make_key(0x51, true);
// The digit of a key of the top row, 1 to 9 then 0 (make codes 02h to 0Bh), or -1.
constexpr int digit_of(pc::PcKey key) {
  const auto code = static_cast<std::uint16_t>(key);
  return code >= 0x02 && code <= 0x0B ? (code - 0x01) % 10 : -1;
}
// Whether the key is Shift, Ctrl or Alt: a modifier, no key of its own.
constexpr bool is_modifier(pc::PcKey key) {
  const auto code = static_cast<std::uint16_t>(key) & 0xFF;
  return code == 0x2A || code == 0x36 || code == 0x1D || code == 0x38;
}
}  // namespace keys

}  // namespace host
