/*
 * Holds the one table that ties a key's make code, script name, browser code and USB usage
 * together, and searches it by each of them. The look-ups walk the rows from the top and take the
 * first match, so a value repeated in a column would hide the later row. The table is constant and
 * built at compile time, which lets the static_assert compare it with pc::PcKey's constants and
 * lets callers keep pointers into it.
 */
#include "host/keys/pc_keys.h"

#include <array>
#include <string_view>

namespace host {

namespace {

// The prefix byte stays in the upper half of the code, which keeps keys with the same make code
// apart: 0x48 is keypad 8, 0xE048 the up arrow.
constexpr pc::PcKey key(std::uint16_t code) {
  return static_cast<pc::PcKey>(code);
}

// Scan code set 1 make codes, the script's names, the browser's codes and the USB usages.
constexpr std::array<PcKeyEntry, 102> kKeys = {{
    {key(0x01), "esc", "Escape", 0x29},
    {key(0x02), "1", "Digit1", 0x1E},
    {key(0x03), "2", "Digit2", 0x1F},
    {key(0x04), "3", "Digit3", 0x20},
    {key(0x05), "4", "Digit4", 0x21},
    {key(0x06), "5", "Digit5", 0x22},
    {key(0x07), "6", "Digit6", 0x23},
    {key(0x08), "7", "Digit7", 0x24},
    {key(0x09), "8", "Digit8", 0x25},
    {key(0x0A), "9", "Digit9", 0x26},
    {key(0x0B), "0", "Digit0", 0x27},
    {key(0x0C), "minus", "Minus", 0x2D},
    {key(0x0D), "equals", "Equal", 0x2E},
    {key(0x0E), "backspace", "Backspace", 0x2A},
    {key(0x0F), "tab", "Tab", 0x2B},
    {key(0x10), "q", "KeyQ", 0x14},
    {key(0x11), "w", "KeyW", 0x1A},
    {key(0x12), "e", "KeyE", 0x08},
    {key(0x13), "r", "KeyR", 0x15},
    {key(0x14), "t", "KeyT", 0x17},
    {key(0x15), "y", "KeyY", 0x1C},
    {key(0x16), "u", "KeyU", 0x18},
    {key(0x17), "i", "KeyI", 0x0C},
    {key(0x18), "o", "KeyO", 0x12},
    {key(0x19), "p", "KeyP", 0x13},
    {key(0x1A), "leftbracket", "BracketLeft", 0x2F},
    {key(0x1B), "rightbracket", "BracketRight", 0x30},
    {key(0x1C), "enter", "Enter", 0x28},
    {key(0x1D), "leftctrl", "ControlLeft", 0xE0},
    {key(0x1E), "a", "KeyA", 0x04},
    {key(0x1F), "s", "KeyS", 0x16},
    {key(0x20), "d", "KeyD", 0x07},
    {key(0x21), "f", "KeyF", 0x09},
    {key(0x22), "g", "KeyG", 0x0A},
    {key(0x23), "h", "KeyH", 0x0B},
    {key(0x24), "j", "KeyJ", 0x0D},
    {key(0x25), "k", "KeyK", 0x0E},
    {key(0x26), "l", "KeyL", 0x0F},
    {key(0x27), "semicolon", "Semicolon", 0x33},
    {key(0x28), "apostrophe", "Quote", 0x34},
    {key(0x29), "grave", "Backquote", 0x35},
    {key(0x2A), "leftshift", "ShiftLeft", 0xE1},
    // On an ISO keyboard the key left of Enter; browsers name it Backslash too.
    {key(0x2B), "backslash", "Backslash", 0x31},
    {key(0x2C), "z", "KeyZ", 0x1D},
    {key(0x2D), "x", "KeyX", 0x1B},
    {key(0x2E), "c", "KeyC", 0x06},
    {key(0x2F), "v", "KeyV", 0x19},
    {key(0x30), "b", "KeyB", 0x05},
    {key(0x31), "n", "KeyN", 0x11},
    {key(0x32), "m", "KeyM", 0x10},
    {key(0x33), "comma", "Comma", 0x36},
    {key(0x34), "period", "Period", 0x37},
    {key(0x35), "slash", "Slash", 0x38},
    {key(0x36), "rightshift", "ShiftRight", 0xE5},
    {key(0x37), "kpmultiply", "NumpadMultiply", 0x55},
    {key(0x38), "leftalt", "AltLeft", 0xE2},
    {key(0x39), "space", "Space", 0x2C},
    {key(0x3A), "capslock", "CapsLock", 0x39},
    {key(0x3B), "f1", "F1", 0x3A},
    {key(0x3C), "f2", "F2", 0x3B},
    {key(0x3D), "f3", "F3", 0x3C},
    {key(0x3E), "f4", "F4", 0x3D},
    {key(0x3F), "f5", "F5", 0x3E},
    {key(0x40), "f6", "F6", 0x3F},
    {key(0x41), "f7", "F7", 0x40},
    {key(0x42), "f8", "F8", 0x41},
    {key(0x43), "f9", "F9", 0x42},
    {key(0x44), "f10", "F10", 0x43},
    {key(0x45), "numlock", "NumLock", 0x53},
    {key(0x46), "scrolllock", "ScrollLock", 0x47},
    {key(0x47), "kp7", "Numpad7", 0x5F},
    {key(0x48), "kp8", "Numpad8", 0x60},
    {key(0x49), "kp9", "Numpad9", 0x61},
    {key(0x4A), "kpminus", "NumpadSubtract", 0x56},
    {key(0x4B), "kp4", "Numpad4", 0x5C},
    {key(0x4C), "kp5", "Numpad5", 0x5D},
    {key(0x4D), "kp6", "Numpad6", 0x5E},
    {key(0x4E), "kpplus", "NumpadAdd", 0x57},
    {key(0x4F), "kp1", "Numpad1", 0x59},
    {key(0x50), "kp2", "Numpad2", 0x5A},
    {key(0x51), "kp3", "Numpad3", 0x5B},
    {key(0x52), "kp0", "Numpad0", 0x62},
    {key(0x53), "kpperiod", "NumpadDecimal", 0x63},
    // The 102nd key, between the left Shift and Z.
    {key(0x56), "intlbackslash", "IntlBackslash", 0x64},
    {key(0x57), "f11", "F11", 0x44},
    {key(0x58), "f12", "F12", 0x45},
    // Grey keys: E0h before the make code; Pause its own E1h sequence.
    {key(0xE01C), "kpenter", "NumpadEnter", 0x58},
    {key(0xE01D), "rightctrl", "ControlRight", 0xE4},
    {key(0xE035), "kpdivide", "NumpadDivide", 0x54},
    {key(0xE037), "printscreen", "PrintScreen", 0x46},
    {key(0xE038), "rightalt", "AltRight", 0xE6},
    {key(0xE047), "home", "Home", 0x4A},
    {key(0xE048), "up", "ArrowUp", 0x52},
    {key(0xE049), "pageup", "PageUp", 0x4B},
    {key(0xE04B), "left", "ArrowLeft", 0x50},
    {key(0xE04D), "right", "ArrowRight", 0x4F},
    {key(0xE04F), "end", "End", 0x4D},
    {key(0xE050), "down", "ArrowDown", 0x51},
    {key(0xE051), "pagedown", "PageDown", 0x4E},
    {key(0xE052), "insert", "Insert", 0x49},
    {key(0xE053), "delete", "Delete", 0x4C},
    {key(0xE11D), "pause", "Pause", 0x48},
}};

// The keys that the keyboard device and the host name (pc::PcKey's constants)
// are the table's keys: the two are checked against each other here, so the
// make codes cannot part.
constexpr pc::PcKey key_named(std::string_view name) {
  for (const PcKeyEntry& entry : kKeys)
    if (entry.name == name) return entry.key;
  // No row has key 0, so a name missing from the table fails the comparison below instead of
  // passing unnoticed.
  return key(0);
}
// A make code changed on one side only stops the build here. Pairs such as "kp8" and "up" differ
// only in the prefix byte, so both are compared. A constant that is not listed is not checked.
static_assert(
    key_named("esc") == pc::PcKey::kEscape && key_named("enter") == pc::PcKey::kEnter &&
        key_named("leftctrl") == pc::PcKey::kLeftCtrl && key_named("space") == pc::PcKey::kSpace &&
        key_named("kp8") == pc::PcKey::kKeypad8 && key_named("kp4") == pc::PcKey::kKeypad4 &&
        key_named("kp6") == pc::PcKey::kKeypad6 && key_named("kp2") == pc::PcKey::kKeypad2 &&
        key_named("rightctrl") == pc::PcKey::kRightCtrl && key_named("up") == pc::PcKey::kUp &&
        key_named("left") == pc::PcKey::kLeft && key_named("right") == pc::PcKey::kRight &&
        key_named("down") == pc::PcKey::kDown &&
        key_named("printscreen") == pc::PcKey::kPrintScreen &&
        key_named("pause") == pc::PcKey::kPause,
    "the named keys are the table's");

// The USB usage of an ISO keyboard's key left of Enter, where a US keyboard has its backslash.
constexpr std::uint32_t kNonUsHash = 0x32;
// Has to equal the usage in the table's "backslash" row, or the ISO key would find no entry.
constexpr std::uint32_t kBackslash = 0x31;

}  // namespace

std::span<const PcKeyEntry> pc_keys() {
  // The view stays valid for the whole run. The array's length is written out as 102: a row too
  // many does not compile, but a row too few leaves a blank entry at the end, which would be
  // listed and would match an empty name, key 0 and usage 0.
  return kKeys;
}

// The pointer leads into the constant table, so it may be kept and must not be freed. A code
// without a row, such as 0x54, gives null, which callers have to test before they read the entry.
const PcKeyEntry* pc_key_entry(pc::PcKey k) {
  for (const PcKeyEntry& entry : kKeys)
    if (entry.key == k) return &entry;
  return nullptr;
}

// The match is exact, case included: "up" is found, "Up" and "" are not.
std::optional<pc::PcKey> pc_key_named(std::string_view name) {
  for (const PcKeyEntry& entry : kKeys)
    if (entry.name == name) return entry.key;
  return std::nullopt;
}

// The code tells the position, not the letter printed on the key: the key marked Y on a German
// keyboard reports "KeyZ" and so gives make code 0x2C.
std::optional<pc::PcKey> pc_key_for_dom_code(std::string_view code) {
  for (const PcKeyEntry& entry : kKeys)
    if (entry.code == code) return entry.key;
  return std::nullopt;
}

// The usage is compared at its full 32 bits, so 0x10004 finds nothing and is not taken for 0x04,
// the A key. Keys outside the table, such as the GUI keys at 0xE3 and 0xE7, give nullopt.
std::optional<pc::PcKey> pc_key_for_usb(std::uint32_t usage) {
  // No row has usage 0x32, so it is changed to 0x31 before the search and ends at make code 0x2B.
  if (usage == kNonUsHash) usage = kBackslash;
  for (const PcKeyEntry& entry : kKeys)
    if (entry.usb == usage) return entry.key;
  return std::nullopt;
}

}  // namespace host
