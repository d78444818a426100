/*
 * Collects digits key by key and tells the caller whether each key is used up, passed on or ends
 * the number.
 */
#include "host/aids/value_typing.h"

#include "host/keys/pc_keys.h"

namespace host {

ValueTyping::Outcome ValueTyping::key(pc::PcKey key, bool modified) {
  if (keys::is_modifier(key)) return Outcome::kPassed;
  const int digit = modified ? -1 : keys::digit_of(key);
  if (digit >= 0) {
    if (text_.size() < kMaxDigits) text_ += static_cast<char>('0' + digit);
    return Outcome::kTaken;
  }
  if (!active()) return Outcome::kPassed;
  if (!modified && (key == keys::kEnter || key == keys::kKeypadEnter)) {
    // active() and the cap on digits leave one to three of them here, so stoi cannot throw.
    value_ = std::stoi(text_);
    text_.clear();
    return Outcome::kSet;
  }
  const bool escape = key == keys::kEscape;
  abandon();
  return escape ? Outcome::kTaken : Outcome::kPassed;
}

}  // namespace host
