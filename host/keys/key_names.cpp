/*
 * Answers name look-ups from the shared key table, so both directions agree on each key's one
 * name.
 */
#include "host/keys/key_names.h"

namespace host {

std::span<const KeyName> key_names() {
  return pc_keys();
}

std::optional<pc::PcKey> key_from_name(std::string_view name) {
  return pc_key_named(name);
}

std::string_view key_name(pc::PcKey key) {
  const PcKeyEntry* entry = pc_key_entry(key);
  return entry ? entry->name : std::string_view{};
}

}  // namespace host
