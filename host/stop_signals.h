// Ctrl+C (SIGINT) and SIGTERM end the run through the exit sequence: the
// handler only records the request, and the front end passes it on to the
// machine at its next frame callback.
#pragma once

namespace host {

void install_stop_signals();
bool stop_signal_received();

}  // namespace host
