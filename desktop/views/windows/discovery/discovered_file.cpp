/*
 * Makes the records for found files and turns their fields into the texts a row shows. make()
 * fills a record from values its caller has already read, and nothing here touches the disk. Sizes
 * follow a Qt locale, while dates go through an ICU format that FileDates builds once and reuses.
 */
#include "desktop/views/windows/discovery/discovered_file.hpp"

#include <cstdint>
#include <utility>

#include "core/security/uuid.hpp"
#include "desktop/models/hashing.hpp"
#include "desktop/views/kit/icu_date_text.hpp"

namespace mw::views::discovery {

DiscoveredFile DiscoveredFile::make(std::filesystem::path path, std::int64_t size, models::Date modified_date,
                                    bool is_symbolic_link) {
  // The preview and the tracking method keep their empty defaults, so the initial tick agrees with
  // can_select().
  return DiscoveredFile{.id = security::generate_uuid_v4(),
                        .path = std::move(path),
                        .size = size,
                        .modified_date = modified_date,
                        .is_selected = !is_symbolic_link,
                        .is_symbolic_link = is_symbolic_link};
}

std::string DiscoveredFile::file_name() const { return path.filename().string(); }

std::string DiscoveredFile::folder_path() const {
  const std::filesystem::path folder = path.parent_path();
  // "/notes.md" has the parent "/", but a bare "notes.md" has an empty one, which is shown as "/"
  // too.
  return folder.empty() ? std::string("/") : folder.string();
}

// The tick and the preview count as well, so ticking a row changes its hash; use id to recognise a
// row over time.
std::size_t hash_value(const DiscoveredFile& file) {
  models::FieldHasher hasher;
  hasher.feed(file.id);
  hasher.feed(file.path.string());
  hasher.feed(file.preview);
  hasher.feed(file.size);
  hasher.feed(file.modified_date);
  hasher.feed(static_cast<std::uint8_t>(file.is_selected));
  hasher.feed(static_cast<std::uint8_t>(file.existing_tracking_method.has_value()));
  if (file.existing_tracking_method) hasher.feed(std::string(raw_value(*file.existing_tracking_method)));
  hasher.feed(static_cast<std::uint8_t>(file.is_symbolic_link));
  return hasher.value();
}

QString size_text(std::int64_t size, const QLocale& locale) {
  // Qt words every count below a kilobyte as "bytes", one included.
  if (size == 1) return locale.toString(1) + QStringLiteral(" byte");
  // Units step by 1000 with one decimal at most: 1,234,567 gives "1.2 MB" in American English.
  return locale.formattedDataSize(static_cast<qint64>(size), 1, QLocale::DataSizeSIFormat);
}

// Locale and zone are taken at construction; a later change of either needs a new object.
FileDates::FileDates() : format_(kit::icu_medium_date(icu::Locale::getDefault(), icu::TimeZone::createDefault())) {}

FileDates::FileDates(const icu::Locale& locale, std::string_view zone_id)
    : format_(kit::icu_medium_date(locale, kit::icu_zone_named(zone_id))) {}

QString FileDates::format(models::Date date) const {
  if (!format_) return {};
  return QString::fromStdString(kit::icu_date_text(*format_, date));
}

}  // namespace mw::views::discovery
