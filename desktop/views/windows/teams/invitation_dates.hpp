#pragma once

// The date an invitation expires on: the locale's medium date alone
// ("Mar 5, 2024" in American English), in the user's time zone unless one
// is given.

#include <memory>
#include <string>
#include <string_view>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include "desktop/models/date.hpp"

namespace mw::views::teams {

class InvitationDates {
 public:
  // The user's locale and time zone.
  InvitationDates();
  // `zone_id` is an Olson name ("Europe/Berlin"); one ICU does not know
  // reads as UTC.
  InvitationDates(const icu::Locale& locale, std::string_view zone_id);

  // UTF-8; empty only when the locale has no date format at all.
  [[nodiscard]] std::string format(models::Date date) const;

 private:
  explicit InvitationDates(std::shared_ptr<const icu::DateFormat> format) : format_(std::move(format)) {}

  std::shared_ptr<const icu::DateFormat> format_;
};

}  // namespace mw::views::teams
