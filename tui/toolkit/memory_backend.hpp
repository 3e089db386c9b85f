#pragma once

// A back end in memory: a size the test sets and every write kept apart,
// so a test sees what each pass wrote and how many writes it took.

#include <string>
#include <string_view>
#include <vector>

#include "tui/toolkit/backend.hpp"

namespace mw::tui {

class MemoryBackend final : public Backend {
 public:
  explicit MemoryBackend(Size size) : size_(size) {}

  Result<Size> size() override { return size_; }
  Result<void> write(std::string_view bytes) override {
    writes_.emplace_back(bytes);
    return {};
  }

  void set_size(Size size) { size_ = size; }
  // Every write so far, oldest first.
  const std::vector<std::string>& writes() const { return writes_; }
  void clear_writes() { writes_.clear(); }

 private:
  Size size_;
  std::vector<std::string> writes_;
};

}  // namespace mw::tui
