// Typing a number in: digits of the top row, then Enter (or the keypad's),
// set the selected number to what was typed; Escape, or any other key,
// abandons the typing. Shift, Ctrl and Alt on their own are no key. The
// keypad's digits stay the editor's arrows. The front end shows text() while
// active(), and turns a value that is set into arrow presses for the PC
// (host/aids/key_feeder.h: KeyFeeder::set), as the editor's own keys would
// make it. Nothing here knows the window or the page: each front end hands
// over its key downs as PC keys (host/keys/pc_keys.h).
//
//   ValueTyping typing;
//   switch (typing.key(key, ctrl || alt)) {
//     case ValueTyping::Outcome::kPassed: ...the key goes on as usual...
//     case ValueTyping::Outcome::kTaken:  ...the key is the typing's; show typing.text()...
//     case ValueTyping::Outcome::kSet:    ...set the selected number to typing.value()...
//   }
#pragma once

#include <string>

#include "platform/keyboard.h"

namespace host {

class ValueTyping {
 public:
  // The editor's numbers have at most three digits; further digits are not taken.
  static constexpr std::size_t kMaxDigits = 3;

  enum class Outcome {
    kPassed,  // not the typing's: the key does what it does without typing (it may have
              // abandoned a typing under way)
    kTaken,   // a digit taken, or the typing abandoned by Escape: the key goes nowhere else
    kSet,     // Enter ended the typing: value() is the number typed
  };

  // A key going down; `modified`: with Ctrl or Alt held (a command, never a digit).
  Outcome key(pc::PcKey key, bool modified);
  // Abandons a typing under way (the selection moved, the editor closed, a pause).
  void abandon() { text_.clear(); }

  bool active() const { return !text_.empty(); }
  // The digits typed so far.
  const std::string& text() const { return text_; }
  // The number of the last typing that ended with Enter.
  int value() const { return value_; }

 private:
  std::string text_;
  int value_ = 0;
};

}  // namespace host
