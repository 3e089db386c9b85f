#pragma once

// A FileManagerReveal for tests of callers: it records every path it is
// given and answers success, or the failure text set for it. Not
// thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/file_manager.hpp"

namespace mw::test {

class FakeFileManagerReveal final : public platform::FileManagerReveal {
 public:
  std::vector<std::filesystem::path> revealed;
  std::optional<std::string> failure;  // answered by every call while set

  [[nodiscard]] Result<void> reveal(const std::filesystem::path& file) override {
    revealed.push_back(file);
    if (failure) return std::unexpected(Error::io(*failure));
    return {};
  }
};

}  // namespace mw::test
