// The names of the files a person saves while editing, the same from the
// window and from the page: a prefix, a number of four digits counted from 1,
// and the kind's suffix, as in morlevan-0001.png.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

struct NumberedName {
  std::string_view prefix;
  std::string_view suffix;
};

// Ctrl+F5: the picture.
inline constexpr NumberedName kScreenshotName{"morlevan-", ".png"};
// F2: the values file.
inline constexpr NumberedName kValuesName{"morlevan-values-", ".txt"};
// The window's recording, a GIF.
inline constexpr NumberedName kGifRecordingName{"morlevan-", ".gif"};
// The page's recording, the browser's WebM video.
inline constexpr NumberedName kVideoRecordingName{"morlevan-", ".webm"};

// The last number of four digits.
inline constexpr int kMaxFileNumber = 9999;

// PREFIX, `number` in four digits (more above kMaxFileNumber) and SUFFIX.
inline std::string numbered_name(std::string_view prefix, int number, std::string_view suffix) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return std::string(prefix) + digits + std::string(suffix);
}
inline std::string numbered_name(const NumberedName& name, int number) {
  return numbered_name(name.prefix, number, name.suffix);
}

}  // namespace host
