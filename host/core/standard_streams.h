// The process's standard input, output and error, made sure to be open.
//
// A program started with a closed stream (`2>&-`) would hand that descriptor
// to the first file it opens: warnings would then be written into a GIF being
// recorded, or into the X connection. As careful daemons and shells do, each
// closed one of descriptors 0, 1 and 2 is opened on /dev/null first. What is
// written to an output opened so reaches no one, so the program remembers
// that its standard output was closed: what it must deliver there (the help,
// the values line) then counts as not delivered.
#pragma once

#include <string>
#include <string_view>

namespace host {

// False, with the stream and the reason in `error`, when a closed stream could
// not be opened on /dev/null; the program must then not open any file.
bool open_closed_standard_streams(std::string& error);

// Writes `text` on the standard output and flushes it. False, with the reason
// in `error`, when it did not reach a reader: a write failed (a full disk, a
// closed pipe), or the output was closed when the program started, and
// nothing is written.
bool print_on_standard_output(std::string_view text, std::string& error);

}  // namespace host
