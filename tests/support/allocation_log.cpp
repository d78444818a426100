/*
 * Replaces the global array new and delete: while a Recording is alive, their calls go through
 * record() into a fixed table, which records() copies out.
 */
#include "tests/support/allocation_log.h"

#include <cstdlib>
#include <new>

namespace test_support {

namespace {

constexpr int kMaxRecords = 64;
Record g_records[kMaxRecords];

void record(Event event, void* pointer, std::size_t size) {
  // Once 64 records are held, later events are dropped without a sign.
  if (g_recording && g_record_count < kMaxRecords)
    g_records[g_record_count++] = {event, pointer, size};
}

}  // namespace

bool g_recording = false;
int g_record_count = 0;

Recording::Recording() {
  g_record_count = 0;
  g_recording = true;
}

Recording::~Recording() {
  g_recording = false;
}

std::vector<Record> Recording::records() const {
  return {g_records, g_records + g_record_count};
}

}  // namespace test_support

void* operator new[](std::size_t size) {
  // malloc(0) may return null, which would pass for exhausted memory; the log still gets size 0.
  void* pointer = std::malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) throw std::bad_alloc();
  test_support::record(test_support::Event::kNew, pointer, size);
  return pointer;
}

void operator delete[](void* pointer) noexcept {
  if (pointer == nullptr) return;
  test_support::record(test_support::Event::kDelete, pointer, 0);
  std::free(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept {
  // Forwarding logs a sized delete once, with size 0.
  operator delete[](pointer);
}
