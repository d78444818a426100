// A limit on the global allocation operator, for tests of the program's
// behaviour when memory runs out.
//
// The program replaces the global operator new and delete with versions that
// take their memory from malloc and, once a limit is set, count the bytes they
// hand out. A request that would take the count above the limit fails as an
// exhausted heap does: operator new calls the registered new-handler and tries
// again, and throws std::bad_alloc when there is none. No limit is set until a
// test sets one.
#pragma once

#include <cstddef>

namespace host {

// From now on, at most `bytes` more bytes may be allocated with operator new.
void set_allocation_limit(std::size_t bytes);
// Lifts the limit.
void clear_allocation_limit();
// Bytes handed out since the limit was last set (0 while none is set).
std::size_t bytes_allocated_since_limit();

}  // namespace host
