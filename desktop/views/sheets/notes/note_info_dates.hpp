#pragma once

// The dates of the note details sheet, the version history and the
// conflicts: the locale's medium date and short time ("Mar 5, 2024,
// 10:20 AM" in American English), in the user's time zone unless one is
// given.

#include <memory>
#include <string>
#include <string_view>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include "desktop/models/date.hpp"

namespace mw::views::sheets {

class NoteInfoDates {
 public:
  // The medium date, or the numeric short one ("3/5/24, 10:20 AM"), both
  // with the short time.
  enum class DateStyle { medium, numeric };

  // The user's locale and time zone.
  explicit NoteInfoDates(DateStyle style = DateStyle::medium);
  // `zone_id` is an Olson name ("Europe/Berlin"); one ICU does not know
  // reads as UTC.
  NoteInfoDates(const icu::Locale& locale, std::string_view zone_id, DateStyle style = DateStyle::medium);

  // UTF-8; empty only when the locale has no date format at all.
  [[nodiscard]] std::string format(models::Date date) const;

 private:
  explicit NoteInfoDates(std::shared_ptr<const icu::DateFormat> format) : format_(std::move(format)) {}

  std::shared_ptr<const icu::DateFormat> format_;
};

}  // namespace mw::views::sheets
