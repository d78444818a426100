// Names of the physical keys of a 102-key PC keyboard, as the key script and
// --list-keys spell them: lower case, one name per key.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/keyboard.h"

namespace host {

struct KeyName {
  std::string_view name;
  pc::PcKey key;
};

// Every key, in the order of its make code (the grey keys after the others).
std::span<const KeyName> key_names();
std::optional<pc::PcKey> key_from_name(std::string_view name);
// The key's name, or an empty view for a key not on the keyboard.
std::string_view key_name(pc::PcKey key);

}  // namespace host
