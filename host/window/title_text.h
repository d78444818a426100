// The window's title for X clients that read it as Latin-1 (WM_NAME of type
// STRING): the title's own text where Latin-1 has its characters, a dash for
// a dash, and '?' for the rest. Clients that read UTF-8 get the title itself.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `utf8` in Latin-1: U+0000 to U+00FF as themselves, the en and em dash as '-', any other
// character, and any byte that is not part of well-formed UTF-8, as '?'.
std::string latin1_title(std::string_view utf8);

}  // namespace host
