// Names of the physical keys of a 102-key PC keyboard, as the key script and
// --list-keys spell them: lower case, one name per key (host/keys/pc_keys.h).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "host/keys/pc_keys.h"

namespace host {

// An entry of the key table, read for its `name` and `key`.
using KeyName = PcKeyEntry;

// Every key, in the order of its make code (the grey keys after the others).
std::span<const KeyName> key_names();
std::optional<pc::PcKey> key_from_name(std::string_view name);
// The key's name, or an empty view for a key not on the keyboard.
std::string_view key_name(pc::PcKey key);

}  // namespace host
