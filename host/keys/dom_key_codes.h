// The PC key at each physical key position as a browser names it: the `code`
// of a KeyboardEvent ("ArrowUp", "KeyQ", "Numpad8"), which names the position
// on a US keyboard whatever the layout, so the arrows are the arrows everywhere.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/keyboard.h"

namespace host {

struct DomKeyCode {
  std::string_view code;
  pc::PcKey key;
};

// Every position the PC keyboard has, one entry each, in the order of the make codes.
std::span<const DomKeyCode> dom_key_codes();

// The key of a 102-key PC keyboard at that position, or nothing for a key the
// PC keyboard has not (Meta, ContextMenu, media keys).
std::optional<pc::PcKey> pc_key_for_dom_code(std::string_view code);

}  // namespace host
