/*
 * Hands out the shared key table itself, not a copy.
 */
#include "host/keys/dom_key_codes.h"

namespace host {

std::span<const DomKeyCode> dom_key_codes() {
  return pc_keys();
}

}  // namespace host
