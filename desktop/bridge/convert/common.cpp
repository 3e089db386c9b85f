#include "desktop/bridge/convert/common.hpp"

#include <fmt/format.h>

#include <limits>

namespace mw::bridge {

std::optional<models::Date> optional_date_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return models::parse_date(*text);
}

std::expected<std::int64_t, models::MarblewickError> signed_count(std::uint64_t count, std::string_view name) {
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected(models::MarblewickError{
        models::MarblewickErrorKind::internal, fmt::format("the core's {} count {} is out of range", name, count)});
  }
  return static_cast<std::int64_t>(count);
}

}  // namespace mw::bridge
