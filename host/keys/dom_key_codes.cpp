#include "host/keys/dom_key_codes.h"

#include <cstdint>

namespace host {

namespace {

constexpr pc::PcKey key(std::uint16_t code) {
  return static_cast<pc::PcKey>(code);
}

// Scan code set 1 make codes; grey keys carry E000h, as PcKey names them.
constexpr DomKeyCode kCodes[] = {
    {"Escape", key(0x01)},
    {"Digit1", key(0x02)},
    {"Digit2", key(0x03)},
    {"Digit3", key(0x04)},
    {"Digit4", key(0x05)},
    {"Digit5", key(0x06)},
    {"Digit6", key(0x07)},
    {"Digit7", key(0x08)},
    {"Digit8", key(0x09)},
    {"Digit9", key(0x0A)},
    {"Digit0", key(0x0B)},
    {"Minus", key(0x0C)},
    {"Equal", key(0x0D)},
    {"Backspace", key(0x0E)},
    {"Tab", key(0x0F)},
    {"KeyQ", key(0x10)},
    {"KeyW", key(0x11)},
    {"KeyE", key(0x12)},
    {"KeyR", key(0x13)},
    {"KeyT", key(0x14)},
    {"KeyY", key(0x15)},
    {"KeyU", key(0x16)},
    {"KeyI", key(0x17)},
    {"KeyO", key(0x18)},
    {"KeyP", key(0x19)},
    {"BracketLeft", key(0x1A)},
    {"BracketRight", key(0x1B)},
    {"Enter", key(0x1C)},
    {"ControlLeft", key(0x1D)},
    {"KeyA", key(0x1E)},
    {"KeyS", key(0x1F)},
    {"KeyD", key(0x20)},
    {"KeyF", key(0x21)},
    {"KeyG", key(0x22)},
    {"KeyH", key(0x23)},
    {"KeyJ", key(0x24)},
    {"KeyK", key(0x25)},
    {"KeyL", key(0x26)},
    {"Semicolon", key(0x27)},
    {"Quote", key(0x28)},
    {"Backquote", key(0x29)},
    {"ShiftLeft", key(0x2A)},
    // On an ISO keyboard the key left of Enter; browsers name it Backslash too.
    {"Backslash", key(0x2B)},
    {"KeyZ", key(0x2C)},
    {"KeyX", key(0x2D)},
    {"KeyC", key(0x2E)},
    {"KeyV", key(0x2F)},
    {"KeyB", key(0x30)},
    {"KeyN", key(0x31)},
    {"KeyM", key(0x32)},
    {"Comma", key(0x33)},
    {"Period", key(0x34)},
    {"Slash", key(0x35)},
    {"ShiftRight", key(0x36)},
    {"NumpadMultiply", key(0x37)},
    {"AltLeft", key(0x38)},
    {"Space", key(0x39)},
    {"CapsLock", key(0x3A)},
    {"F1", key(0x3B)},
    {"F2", key(0x3C)},
    {"F3", key(0x3D)},
    {"F4", key(0x3E)},
    {"F5", key(0x3F)},
    {"F6", key(0x40)},
    {"F7", key(0x41)},
    {"F8", key(0x42)},
    {"F9", key(0x43)},
    {"F10", key(0x44)},
    {"NumLock", key(0x45)},
    {"ScrollLock", key(0x46)},
    {"Numpad7", key(0x47)},
    {"Numpad8", key(0x48)},
    {"Numpad9", key(0x49)},
    {"NumpadSubtract", key(0x4A)},
    {"Numpad4", key(0x4B)},
    {"Numpad5", key(0x4C)},
    {"Numpad6", key(0x4D)},
    {"NumpadAdd", key(0x4E)},
    {"Numpad1", key(0x4F)},
    {"Numpad2", key(0x50)},
    {"Numpad3", key(0x51)},
    {"Numpad0", key(0x52)},
    {"NumpadDecimal", key(0x53)},
    // The extra key of an ISO keyboard, between left Shift and Z.
    {"IntlBackslash", key(0x56)},
    {"F11", key(0x57)},
    {"F12", key(0x58)},
    {"NumpadEnter", key(0xE01C)},
    {"ControlRight", key(0xE01D)},
    {"NumpadDivide", key(0xE035)},
    {"PrintScreen", key(0xE037)},
    {"AltRight", key(0xE038)},
    {"Home", key(0xE047)},
    {"ArrowUp", key(0xE048)},
    {"PageUp", key(0xE049)},
    {"ArrowLeft", key(0xE04B)},
    {"ArrowRight", key(0xE04D)},
    {"End", key(0xE04F)},
    {"ArrowDown", key(0xE050)},
    {"PageDown", key(0xE051)},
    {"Insert", key(0xE052)},
    {"Delete", key(0xE053)},
    {"Pause", key(0xE11D)},
};

}  // namespace

std::span<const DomKeyCode> dom_key_codes() {
  return kCodes;
}

std::optional<pc::PcKey> pc_key_for_dom_code(std::string_view code) {
  for (const DomKeyCode& entry : kCodes)
    if (entry.code == code) return entry.key;
  return std::nullopt;
}

}  // namespace host
