/*
 * Passes the library's hold on stop requests to the current machine.
 */
#include "platform/stop_hold.h"

#include "platform/machine.h"

void hold_stop_requests() {
  pc::Machine::current().hold_stop_requests();
}
