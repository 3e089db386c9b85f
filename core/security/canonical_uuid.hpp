#pragma once

// `Uuid`: an id that has been checked. It holds the canonical text of a UUID
// (hyphenated, lower case: "550e8400-e29b-41d4-a716-446655440000") and
// nothing else can be put into one: the only way to make one from a text is
// `security::validate_uuid`, which the boundaries call (an operation on its
// request's ids, the MCP argument check, the row decoder on ids read from
// the database). Code below a boundary takes `Uuid` and checks nothing
// again; two spellings of one id are one `Uuid`.
//
// A default-constructed `Uuid` is the nil UUID, itself canonical, so the
// invariant holds for every value (row records need a default).

#include <compare>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/error/error.hpp"

namespace mw {

class Uuid;

namespace security {
[[nodiscard]] Result<Uuid> validate_uuid(std::string_view text);
}  // namespace security

class Uuid {
 public:
  Uuid() : text_("00000000-0000-0000-0000-000000000000") {}

  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  // Reading the text is always safe; only the way in is guarded.
  operator const std::string&() const noexcept { return text_; }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const noexcept { return text_; }    // NOLINT(google-explicit-constructor)

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend std::strong_ordering operator<=>(const Uuid&, const Uuid&) = default;
  // Against a text as it stands: only a canonical text can be equal.
  friend bool operator==(const Uuid& id, std::string_view text) noexcept { return id.text_ == text; }

 private:
  explicit Uuid(std::string canonical) noexcept : text_(std::move(canonical)) {}
  friend Result<Uuid> security::validate_uuid(std::string_view text);

  std::string text_;
};

}  // namespace mw

template <>
struct std::hash<mw::Uuid> {
  std::size_t operator()(const mw::Uuid& id) const noexcept { return std::hash<std::string>{}(id.text()); }
};

template <>
struct fmt::formatter<mw::Uuid> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const mw::Uuid& id, FormatContext& context) const {
    return fmt::formatter<std::string_view>::format(id.text(), context);
  }
};
