#pragma once

// The date in the restore question: the locale's numeric short date and
// short time ("3/5/24, 10:20 AM" in American English), in the user's time
// zone unless one is given.

#include <string_view>

#include <unicode/locid.h>

#include "desktop/views/sheets/notes/note_info_dates.hpp"

namespace mw::views::history {

class RestoreDates : public sheets::NoteInfoDates {
 public:
  RestoreDates() : NoteInfoDates(DateStyle::numeric) {}
  RestoreDates(const icu::Locale& locale, std::string_view zone_id)
      : NoteInfoDates(locale, zone_id, DateStyle::numeric) {}
};

}  // namespace mw::views::history
