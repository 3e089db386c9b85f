/*
 * Builds one ICU format when the object is constructed and reuses it for every date. Both public
 * constructors go through the same builder and differ only in where the locale and zone come from;
 * copies of the object share the format.
 */
#include "desktop/views/sheets/notes/note_info_dates.hpp"

#include <chrono>
#include <utility>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "desktop/views/kit/icu_date_text.hpp"

namespace mw::views::sheets {
namespace note_info_dates {

std::shared_ptr<const icu::DateFormat> date_with_short_time(const icu::Locale& locale, icu::TimeZone* zone,
                                                            NoteInfoDates::DateStyle style) {
  // Takes ownership at once, so the zone is freed even when no format can be made and the function
  // returns early.
  std::unique_ptr<icu::TimeZone> owned_zone(zone);
  const auto date_style =
      style == NoteInfoDates::DateStyle::numeric ? icu::DateFormat::kShort : icu::DateFormat::kMedium;
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(date_style, icu::DateFormat::kShort, locale));
  if (!format) return nullptr;
  // The format becomes the zone's owner, hence the release; with a null zone it keeps the default
  // zone it was created with.
  if (owned_zone) format->adoptTimeZone(owned_zone.release());
  return format;
}

}  // namespace note_info_dates

using note_info_dates::date_with_short_time;

NoteInfoDates::NoteInfoDates(DateStyle style)
    : NoteInfoDates(date_with_short_time(icu::Locale::getDefault(), icu::TimeZone::createDefault(), style)) {}

// The length is passed along because a string view need not end in a null character.
NoteInfoDates::NoteInfoDates(const icu::Locale& locale, std::string_view zone_id, DateStyle style)
    : NoteInfoDates(date_with_short_time(locale,
                                         icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                             zone_id.data(), static_cast<std::int32_t>(zone_id.size())))),
                                         style)) {}

std::string NoteInfoDates::format(models::Date date) const {
  if (!format_) return {};
  return kit::icu_date_text(*format_, date);
}

}  // namespace mw::views::sheets
