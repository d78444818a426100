// The process's standard input, output and error, made sure to be open.
//
// A program started with a closed stream (`2>&-`) would hand that descriptor
// to the first file it opens: warnings would then be written into a GIF being
// recorded, or into the X connection. As careful daemons and shells do, each
// closed one of descriptors 0, 1 and 2 is opened on /dev/null first.
#pragma once

#include <string>

namespace host {

// False, with the stream and the reason in `error`, when a closed stream could
// not be opened on /dev/null; the program must then not open any file.
bool open_closed_standard_streams(std::string& error);

}  // namespace host
