#pragma once

// A date as an ICU format writes it, in UTF-8: the one rendering the
// views' date formatters share.

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <string>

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

}  // namespace mw::kit
