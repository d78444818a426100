// A log of array allocations and frees (operator new[] and delete[]), kept
// while a Recording is alive. Linking it replaces the global array forms, so
// only tests that use it pull it in.
#pragma once

#include <cstddef>
#include <vector>

namespace test_support {

enum class Event { kNew, kDelete };

struct Record {
  Event event;
  void* pointer;
  std::size_t size;
};

extern bool g_recording;
extern int g_record_count;

struct Recording {
  Recording();
  ~Recording();
  std::vector<Record> records() const;
};

}  // namespace test_support
