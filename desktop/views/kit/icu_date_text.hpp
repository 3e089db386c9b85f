#pragma once

// A date as an ICU format writes it, in UTF-8: the one rendering the
// views' date formatters share, and the medium date format they make.

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/models/date.hpp"

namespace mw::kit {

[[nodiscard]] inline std::string icu_date_text(const icu::DateFormat& format, models::Date date) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString text;
  format.format(static_cast<UDate>(milliseconds), text);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

// The locale's medium date ("Mar 5, 2024") in `zone`, which it takes; none
// when ICU has no format for the locale.
[[nodiscard]] inline std::shared_ptr<const icu::DateFormat> icu_medium_date(const icu::Locale& locale,
                                                                            icu::TimeZone* zone) {
  std::unique_ptr<icu::TimeZone> owned_zone(zone);
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
  if (!format) return nullptr;
  if (owned_zone) format->adoptTimeZone(owned_zone.release());
  return format;
}

// The zone of an Olson id; ICU's unknown zone for an id it does not know.
[[nodiscard]] inline icu::TimeZone* icu_zone_named(std::string_view zone_id) {
  return icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(zone_id.data(), static_cast<std::int32_t>(zone_id.size()))));
}

}  // namespace mw::kit
