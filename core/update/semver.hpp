#pragma once

// Semantic Versioning 2.0.0 texts, read strictly, and their order.
//
// A version is three dot-separated numbers without leading zeros, then an
// optional "-" pre-release and an optional "+" build part, each a list of
// dot-separated identifiers of ASCII letters, digits and hyphens. Nothing
// else is accepted: no leading "v", no white space, no missing part.
//
// The order is the standard precedence (numbers numerically, then a
// pre-release below the same version without one, identifier by identifier),
// with one addition: versions that differ only in build metadata are not
// equal. Their build parts are compared last, by the same identifier rules,
// and no build part sorts below any.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

namespace mw::update {

class SemVer {
 public:
  // The version `text` spells, or InvalidVersion with a text that says what
  // is wrong with it ("unexpected character 'v' at position 0", "leading
  // zero in minor version", ...).
  [[nodiscard]] static Result<SemVer> parse(std::string_view text);

  [[nodiscard]] std::uint64_t major() const noexcept { return major_; }
  [[nodiscard]] std::uint64_t minor() const noexcept { return minor_; }
  [[nodiscard]] std::uint64_t patch() const noexcept { return patch_; }
  [[nodiscard]] const std::vector<std::string>& pre_release() const noexcept { return pre_release_; }
  [[nodiscard]] const std::vector<std::string>& build() const noexcept { return build_; }

  [[nodiscard]] std::strong_ordering operator<=>(const SemVer& other) const noexcept;
  [[nodiscard]] bool operator==(const SemVer& other) const noexcept { return (*this <=> other) == 0; }

 private:
  SemVer() = default;

  std::uint64_t major_ = 0;
  std::uint64_t minor_ = 0;
  std::uint64_t patch_ = 0;
  std::vector<std::string> pre_release_;
  std::vector<std::string> build_;
};

}  // namespace mw::update
