// The one call of the host's run control that the library makes, kept out of
// its door (platform/pc.h) because a DOS PC has nothing like it.
//
// The host can ask the program to end (window closed, Ctrl+C), which ends it
// through its exit sequence with the code of a normal end. A fatal error that
// is ending the program with its own code holds such requests first, so that
// one arriving during the error's last wait cannot turn the failure into a
// normal end.
#pragma once

void hold_stop_requests();
