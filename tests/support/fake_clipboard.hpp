#pragma once

// A Clipboard for tests of callers: it keeps every text it is given, the
// last one being the clipboard's content, and answers success or Io with
// the failure text set for it. Not thread-safe.

#include <optional>
#include <string>
#include <vector>

#include "core/platform/clipboard.hpp"

namespace mw::test {

class FakeClipboard final : public platform::Clipboard {
 public:
  std::vector<std::string> copied;
  std::optional<std::string> failure;  // answered by every call while set

  [[nodiscard]] Result<void> copy_text(std::string_view text) override {
    if (failure) return std::unexpected(Error::io(*failure));
    copied.emplace_back(text);
    return {};
  }
};

}  // namespace mw::test
