// Frame capture: a picture as a 320x200 RGB PNG file.
//
// Every file is written beside its destination and renamed into place once
// complete (host/atomic_file.h): a failed write leaves nothing behind and an
// existing file as it was.
#pragma once

#include <string>
#include <vector>

#include "platform/vga.h"

namespace host {

// The 320x200 picture as RGB bytes, row by row.
std::vector<unsigned char> picture_rgb24(const pc::Picture& picture);
// Writes the picture to `path`; false on failure, with the reason, naming the
// file, in `*error` if given.
bool write_png(const std::string& path, const pc::Picture& picture, std::string* error = nullptr);
// Writes any RGB image (width x height x 3 bytes) as a PNG.
bool write_png_rgb(const std::string& path, int width, int height,
                   const std::vector<unsigned char>& rgb, std::string* error = nullptr);

}  // namespace host
