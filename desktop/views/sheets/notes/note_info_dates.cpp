#include "desktop/views/sheets/notes/note_info_dates.hpp"

#include <chrono>
#include <utility>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace mw::views::sheets {
namespace {

std::shared_ptr<const icu::DateFormat> medium_date_short_time(const icu::Locale& locale, icu::TimeZone* zone) {
  std::unique_ptr<icu::TimeZone> owned_zone(zone);
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
  if (!format) return nullptr;
  if (owned_zone) format->adoptTimeZone(owned_zone.release());
  return format;
}

}  // namespace

NoteInfoDates::NoteInfoDates()
    : NoteInfoDates(medium_date_short_time(icu::Locale::getDefault(), icu::TimeZone::createDefault())) {}

NoteInfoDates::NoteInfoDates(const icu::Locale& locale, std::string_view zone_id)
    : NoteInfoDates(
          medium_date_short_time(locale, icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                             zone_id.data(), static_cast<std::int32_t>(zone_id.size())))))) {}

std::string NoteInfoDates::format(models::Date date) const {
  if (!format_) return {};
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString text;
  format_->format(static_cast<UDate>(milliseconds), text);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

}  // namespace mw::views::sheets
