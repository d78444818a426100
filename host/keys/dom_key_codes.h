// The PC key at each physical key position as a browser names it: the `code`
// of a KeyboardEvent ("ArrowUp", "KeyQ", "Numpad8"), which names the position
// on a US keyboard whatever the layout, so the arrows are the arrows
// everywhere. The codes are those of the key table (host/keys/pc_keys.h);
// pc_key_for_dom_code(code) is declared there.
#pragma once

#include <span>

#include "host/keys/pc_keys.h"

namespace host {

// An entry of the key table, read for its `code` and `key`.
using DomKeyCode = PcKeyEntry;

// Every position the PC keyboard has, one entry each, in the order of the make codes.
std::span<const DomKeyCode> dom_key_codes();

}  // namespace host
