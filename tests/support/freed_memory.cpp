/*
 * Replaces the global operator new and delete so that a block freed while a watch is alive on the
 * thread is searched for the watch's needle just before it goes back to malloc. The constructor
 * and destructor set and restore a thread-local pointer, which release() reads to find the watch.
 * Blocks come from malloc, so release() can ask malloc for their size.
 */
#include "tests/support/freed_memory.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace mw::test {
namespace {

// The thread that frees a block decides which watch sees it, not the one that allocated it.
thread_local FreedMemoryWatch* current_watch = nullptr;

}  // namespace

FreedMemoryWatch::FreedMemoryWatch(std::string needle) : needle_(std::move(needle)), previous_(current_watch) {
  EXPECT_EQ(previous_, nullptr) << "one watch per thread at a time";
  current_watch = this;
}

FreedMemoryWatch::~FreedMemoryWatch() { current_watch = previous_; }

void FreedMemoryWatch::inspect(const void* block, std::size_t size) noexcept {
  // An empty needle would match every block.
  if (needle_.empty() || size < needle_.size()) return;
  if (::memmem(block, size, needle_.data(), needle_.size()) != nullptr) ++hits_;
}

}  // namespace mw::test

namespace {

void* allocate(std::size_t size) {
  for (;;) {
    // malloc(0) may return null, which would pass for exhaustion here.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  if (mw::test::FreedMemoryWatch* watch = mw::test::current_watch) {
    // The watch's own needle is freed after it has stopped watching.
    mw::test::current_watch = nullptr;
    // The usable size can exceed the size requested, so trailing slack is searched too.
    watch->inspect(block, ::malloc_usable_size(block));
    mw::test::current_watch = watch;
  }
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    // Also turns an exception thrown by the new-handler into null.
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
