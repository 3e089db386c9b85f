#include "desktop/views/windows/teams/invitation_dates.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "desktop/views/kit/icu_date_text.hpp"

namespace mw::views::teams {
namespace invitation_dates {

std::shared_ptr<const icu::DateFormat> medium_date(const icu::Locale& locale, icu::TimeZone* zone) {
  std::unique_ptr<icu::TimeZone> owned_zone(zone);
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
  if (!format) return nullptr;
  if (owned_zone) format->adoptTimeZone(owned_zone.release());
  return format;
}

icu::TimeZone* zone_named(std::string_view zone_id) {
  return icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(zone_id.data(), static_cast<std::int32_t>(zone_id.size()))));
}

}  // namespace invitation_dates

InvitationDates::InvitationDates()
    : InvitationDates(invitation_dates::medium_date(icu::Locale::getDefault(), icu::TimeZone::createDefault())) {}

InvitationDates::InvitationDates(const icu::Locale& locale, std::string_view zone_id)
    : InvitationDates(invitation_dates::medium_date(locale, invitation_dates::zone_named(zone_id))) {}

std::string InvitationDates::format(models::Date date) const {
  if (!format_) return {};
  return kit::icu_date_text(*format_, date);
}

}  // namespace mw::views::teams
