#pragma once

// A UrlOpener for tests of callers: it records every URL it is given and
// answers success, or Io with the failure text set for it. Not thread-safe.

#include <optional>
#include <string>
#include <vector>

#include "core/platform/url_opener.hpp"

namespace mw::test {

class FakeUrlOpener final : public platform::UrlOpener {
 public:
  std::vector<std::string> opened;
  std::optional<std::string> failure;  // answered by every call while set

  [[nodiscard]] Result<void> open_url(std::string_view url) override {
    opened.emplace_back(url);
    if (failure) return std::unexpected(Error::io(*failure));
    return {};
  }
};

}  // namespace mw::test
