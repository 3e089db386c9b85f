/*
 * Writes dates as medium-length text through one ICU formatter, made for the default locale and
 * time zone or for given ones.
 */
#include "desktop/views/windows/teams/invitation_dates.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include "desktop/views/kit/icu_date_text.hpp"

namespace mw::views::teams {
InvitationDates::InvitationDates()
    : InvitationDates(kit::icu_medium_date(icu::Locale::getDefault(), icu::TimeZone::createDefault())) {}

InvitationDates::InvitationDates(const icu::Locale& locale, std::string_view zone_id)
    : InvitationDates(kit::icu_medium_date(locale, kit::icu_zone_named(zone_id))) {}

std::string InvitationDates::format(models::Date date) const {
  // Without a formatter the text is empty, and null is not dereferenced.
  if (!format_) return {};
  return kit::icu_date_text(*format_, date);
}

}  // namespace mw::views::teams
