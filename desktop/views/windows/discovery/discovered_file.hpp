#pragma once

// One Markdown file listed in the discovery window: where it is, its
// preview (read only once its row is previewed), size and modification
// time, whether it is ticked for tracking, the method this window tracked
// it by, and whether the path is a symbolic link. A tracked file is not
// ticked again.
// A link is listed greyed and can never be ticked, previewed or tracked:
// tracking it would rewrite whatever file it points at.
//
// And the row's texts: the file name, its folder, the size and the date.

#include <QLocale>
#include <QString>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/models/date.hpp"
#include "desktop/views/windows/discovery/tracking_method.hpp"

namespace mw::views::discovery {

struct DiscoveredFile {
  // A new random UUID for every record made; the list's row identity.
  std::string id;
  std::filesystem::path path;
  std::string preview;
  std::int64_t size = 0;
  models::Date modified_date{};
  // Records are made ticked, links unticked.
  bool is_selected = true;
  std::optional<TrackingMethod> existing_tracking_method;
  bool is_symbolic_link = false;

  // A new record: a fresh id, ticked unless a link, no preview.
  [[nodiscard]] static DiscoveredFile make(std::filesystem::path path, std::int64_t size, models::Date modified_date,
                                           bool is_symbolic_link);

  // Whether its checkbox may be ticked.
  [[nodiscard]] bool can_select() const noexcept { return !is_symbolic_link && !existing_tracking_method; }
  // The last path component.
  [[nodiscard]] std::string file_name() const;
  // The path without its last component ("/" for a file at the root).
  [[nodiscard]] std::string folder_path() const;

  // Every field; two records differing only in `id` or `is_selected` differ.
  friend bool operator==(const DiscoveredFile&, const DiscoveredFile&) = default;
};

// Feeds every field in order, the method as a presence byte and its raw
// value; equal records hash alike.
[[nodiscard]] std::size_t hash_value(const DiscoveredFile& file);

// `size` bytes in SI units, as the locale writes them ("512 bytes",
// "1.5 kB").
[[nodiscard]] QString size_text(std::int64_t size, const QLocale& locale = QLocale());

// The modification date as the row shows it: the locale's abbreviated date
// without a time ("Mar 5, 2024" in American English), in a time zone.
class FileDates {
 public:
  // The user's locale and time zone.
  FileDates();
  // `zone_id` is an Olson name ("Europe/Berlin"); one ICU does not know
  // reads as UTC.
  FileDates(const icu::Locale& locale, std::string_view zone_id);

  // Empty only when the locale has no date format.
  [[nodiscard]] QString format(models::Date date) const;

 private:
  std::shared_ptr<const icu::DateFormat> format_;
};

}  // namespace mw::views::discovery

template <>
struct std::hash<mw::views::discovery::DiscoveredFile> {
  std::size_t operator()(const mw::views::discovery::DiscoveredFile& file) const {
    return mw::views::discovery::hash_value(file);
  }
};
