// The replaced global allocation operators. The plain, array and nothrow forms
// of operator new come here, so a limit set by a test applies to all of them
// (the over-aligned forms, which nothing in the program uses, keep the
// library's own); deletion returns the memory to malloc. The counters are atomic, so threads that a
// test framework may run allocate safely.
#include "host/run/allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace host {

namespace {

constinit std::atomic<bool> limit_set{false};
constinit std::atomic<std::size_t> limit_bytes{0};
constinit std::atomic<std::size_t> allocated_bytes{0};

// Takes `size` bytes from what the limit leaves, or returns false if they do not fit.
bool reserve(std::size_t size) {
  if (!limit_set.load(std::memory_order_relaxed)) return true;
  std::size_t used = allocated_bytes.load(std::memory_order_relaxed);
  const std::size_t limit = limit_bytes.load(std::memory_order_relaxed);
  do {
    if (size > limit || used > limit - size) return false;
  } while (!allocated_bytes.compare_exchange_weak(used, used + size, std::memory_order_relaxed));
  return true;
}

void* try_allocate(std::size_t size) {
  if (size == 0) size = 1;  // every successful new returns a distinct pointer
  if (!reserve(size)) return nullptr;
  return std::malloc(size);
}

// The standard's loop: on failure call the new-handler and try again; without
// a handler the allocation throws.
void* allocate(std::size_t size) {
  for (;;) {
    if (void* memory = try_allocate(size)) return memory;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_nothrow(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void set_allocation_limit(std::size_t bytes) {
  allocated_bytes.store(0, std::memory_order_relaxed);
  limit_bytes.store(bytes, std::memory_order_relaxed);
  limit_set.store(true, std::memory_order_relaxed);
}

void clear_allocation_limit() {
  limit_set.store(false, std::memory_order_relaxed);
  allocated_bytes.store(0, std::memory_order_relaxed);
}

std::size_t bytes_allocated_since_limit() {
  return allocated_bytes.load(std::memory_order_relaxed);
}

}  // namespace host

void* operator new(std::size_t size) {
  return host::allocate(size);
}
void* operator new[](std::size_t size) {
  return host::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return host::allocate_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return host::allocate_nothrow(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
