/*
 * Converts optional date texts and the core's unsigned counts for the models, refusing a count
 * that signed 64 bits cannot hold.
 */
#include "desktop/bridge/convert/common.hpp"

#include <fmt/format.h>

#include <expected>
#include <limits>

namespace mw::bridge {

std::optional<models::Date> optional_date_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return models::parse_date(*text);
}

namespace {

std::expected<std::int64_t, models::MarblewickError> count_in_model_width(std::uint64_t count, std::string_view name) {
  // Compared as unsigned, before the cast: 9223372036854775807 passes, one more is refused.
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected(models::MarblewickError{
        models::MarblewickErrorKind::internal, fmt::format("the core's {} count {} is out of range", name, count)});
  }
  return static_cast<std::int64_t>(count);
}

}  // namespace

std::optional<models::MarblewickError> store_counts(std::initializer_list<CountInto> counts) {
  for (const auto& count : counts) {
    auto stored = count_in_model_width(count.value, count.name);
    // Stops at the first refusal: if the second of three fails, the first is already stored and
    // the third untouched.
    if (!stored) return std::move(stored.error());
    *count.into = *stored;
  }
  return std::nullopt;
}

}  // namespace mw::bridge
