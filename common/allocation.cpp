#include "common/allocation.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

#include "common/streams.hpp"

// Replacements for every global allocation function. A refused throwing
// allocation is not turned into std::bad_alloc: unwinding would run code that
// allocates again and would hide the cause, so the process reports the size
// and aborts, the way a fatal failure that no thread can recover from should.

namespace common::detail {

void keep_allocation_functions() noexcept {}

}  // namespace common::detail

namespace {

[[noreturn]] void report_allocation_failure(std::size_t size) noexcept {
  // Built on the stack and written straight to the sink: nothing on this path
  // may allocate.
  char text[80];
  // Exact interface text, kept as it is: callers match it byte for byte.
  constexpr std::string_view head = "memory allocation of ";
  constexpr std::string_view tail = " bytes failed\n";
  char* cursor = text + head.copy(text, head.size());
  cursor = std::to_chars(cursor, text + sizeof text - tail.size(), size).ptr;
  cursor += tail.copy(cursor, tail.size());
  common::standard_sink(common::StreamId::error)
      .write(std::string_view(text, static_cast<std::size_t>(cursor - text)));
  std::abort();
}

void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    // Honour a new-handler, which may free memory and ask for a retry.
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) report_allocation_failure(size);
    handler();
  }
}

// Over-aligned blocks come from malloc too, with room to move the start up to
// the alignment and to keep malloc's own pointer just below it for release.
void* allocate_aligned_or_null(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  const std::size_t extra = alignment + sizeof(void*);
  if (size > SIZE_MAX - extra) return nullptr;
  void* raw = std::malloc(size + extra);
  if (raw == nullptr) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  const std::uintptr_t aligned = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  for (;;) {
    if (void* block = allocate_aligned_or_null(size, static_cast<std::size_t>(alignment))) {
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) report_allocation_failure(size);
    handler();
  }
}

void release_aligned(void* block) noexcept {
  if (block != nullptr) std::free(reinterpret_cast<void**>(block)[-1]);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}

// The nothrow forms keep their contract of answering nullptr: their callers
// (the standard library's temporary buffers, for one) ask for less and go on.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned_or_null(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

void operator delete(void* block, std::align_val_t) noexcept { release_aligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release_aligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(block);
}
