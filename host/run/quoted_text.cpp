/*
 * Escapes at most the first kMaxQuoted bytes one by one, so the result can be longer than that
 * limit.
 */
#include "host/run/quoted_text.h"

#include <cstdio>

namespace host {

namespace {

void append_shown(std::string& out, char c) {
  switch (c) {
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    // Doubled, so that a backslash in the text can't be taken for the start of an escape.
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // Without the cast, a negative char would print more than two hex digits.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) {
    out += c;
    return;
  }
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  out += escaped;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kMaxQuoted)) append_shown(out, c);
  if (text.size() > kMaxQuoted) out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

}  // namespace host
