#pragma once

// A watch over the memory this thread gives back, for tests that a secret
// leaves no copy behind: while a FreedMemoryWatch lives, every block freed
// through operator delete on its thread is searched for the watched text
// before it is released.
//
//   test::FreedMemoryWatch watch(secret);
//   { ... code that reads, copies and drops the secret ... }
//   EXPECT_EQ(watch.hits(), 0u);
//
// Linking this file replaces the program's global operator new and delete
// (with malloc and free, as the default ones do). Blocks freed on other
// threads, memory that never passes through operator delete (malloc'ed
// blocks, stack buffers) and blocks from aligned new are not watched. One
// watch per thread at a time.

#include <cstddef>
#include <string>

namespace mw::test {

class FreedMemoryWatch {
 public:
  explicit FreedMemoryWatch(std::string needle);
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;
  ~FreedMemoryWatch();

  // How many freed blocks held the text so far.
  std::size_t hits() const noexcept { return hits_; }

  // For the replaced operator delete: searches the block about to be freed.
  void inspect(const void* block, std::size_t size) noexcept;

 private:
  std::string needle_;
  std::size_t hits_ = 0;
  FreedMemoryWatch* previous_ = nullptr;
};

}  // namespace mw::test
