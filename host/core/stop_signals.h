// Ctrl+C (SIGINT), SIGTERM and a closed terminal (SIGHUP) end the run through
// the exit sequence: the handler only records the request, and the front end
// passes it on to the machine at its next frame callback. Installed before
// the program creates its first file, so that no signal leaves one behind.
//
// SIGPIPE is ignored: a standard output whose reader has gone is then a write
// that fails and is reported, after the values are kept, instead of a silent
// end that loses them.
#pragma once

namespace host {

void install_stop_signals();
bool stop_signal_received();

}  // namespace host
