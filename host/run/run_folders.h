// The host folders a run works with, checked before it starts: the DOS drive
// (the program's data folder, or --drive's) and the folder the window's
// numbered files go to (the folder the program was started in, or
// --output-dir's). The process never changes its current folder, so every
// other relative path (--gif, --save, --load, --dump-frames) is relative to
// the folder it was started in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// The DOS drive: `given` (--drive), which must be a folder the program can
// read, or the program's data folder when it is empty. None, with a message
// naming the folder, otherwise.
std::optional<std::filesystem::path> drive_folder(const std::string& given, std::string& error);

// The window's numbered files' folder, as an absolute path: `given`
// (--output-dir), which must be a folder the program can write into, or the
// current folder when it is empty. None, with a message naming the folder,
// otherwise.
std::optional<std::filesystem::path> output_folder(const std::string& given, std::string& error);

}  // namespace host
