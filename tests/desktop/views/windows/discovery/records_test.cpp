// The tracking methods with their texts, the discovered file record's
// equality and hashing, and the texts a row shows.

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <QLocale>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/views/windows/discovery/discovered_file.hpp"
#include "desktop/views/windows/discovery/tracking_method.hpp"

namespace mw::views::discovery {
namespace {

// Pins the fixed texts and raw values of the tracking methods, then the behaviour of the record
// that stands for one file in the list. The method tests compare tables of literals with the
// functions' results, in both directions for raw values. The record tests start from one constant
// record and change a copy, so a difference in equality or hash can be traced to a single field.
// Formatting is checked with an explicit locale and time zone, which keeps the results independent
// of the machine's settings.
TEST(TrackingMethods, EachMethodHasItsRawValueTextsAndKind) {
  struct Row {
    TrackingMethod method;
    std::string raw, name, badge, icon, description;
    bool path_based;
  };
  const std::vector<Row> rows = {
      {TrackingMethod::frontmatter, "frontmatter", "Frontmatter Injection", "[i]", "text.badge.plus",
       "Injects a UUID in YAML frontmatter. Survives renames and moves.", false},
      {TrackingMethod::htmlComment, "html_comment", "HTML Comment", "[h]", "chevron.left.forwardslash.chevron.right",
       "Adds an invisible HTML comment with UUID. Ideal for README files.", false},
      {TrackingMethod::userToml, "user_toml", "User TOML", "[t]", "person.crop.circle",
       "Adds file path to ~/.marblewick/marblewick.toml. Path-based tracking.", true},
      {TrackingMethod::projectToml, "project_toml", "Project TOML", "[p]", "folder.badge.gearshape",
       "Adds file path to project's marblewick.toml. Path-based tracking.", true},
  };
  // The loop indexes all_tracking_methods by row number, so a difference in length must stop the
  // test before an element past the end is read.
  ASSERT_EQ(all_tracking_methods.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(all_tracking_methods[i], row.method) << "the sheet lists the methods in this order";
    EXPECT_EQ(raw_value(row.method), row.raw);
    EXPECT_EQ(display_name(row.method), row.name);
    EXPECT_EQ(badge(row.method), row.badge);
    EXPECT_EQ(icon(row.method), row.icon);
    EXPECT_EQ(description(row.method), row.description);
    EXPECT_EQ(is_path_based(row.method), row.path_based);
    EXPECT_EQ(tracking_hint(row.method),
              row.path_based ? "Path-based (loses tracking if moved)" : "Survives renames/moves");
    // The way back from raw text to method must agree with raw_value, or a value written out could
    // not be read in again.
    EXPECT_EQ(tracking_method_from_raw(row.raw), row.method);
  }
}

TEST(TrackingMethods, OnlyTheExactRawValueNamesAMethod) {
  // Neither case nor surrounding spaces are forgiven. "htmlComment" is the enumerator's spelling,
  // not its raw value "html_comment", and "user-toml" has a hyphen where the raw value has an
  // underscore.
  for (const std::string text :
       {"HTML_COMMENT", "htmlComment", "", " frontmatter", "frontmatter ", "Frontmatter", "user-toml"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(tracking_method_from_raw(text), std::nullopt);
  }
}

TEST(TrackingMethods, TheQuestionNamesOneFileOrCountsThem) {
  // Only a count of exactly 1 takes the singular; 0 takes the plural. The number is written
  // without grouping, so 1234 gets no comma.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "How should Marblewick track these 0 files?"},
      {1, "How should Marblewick track this file?"},
      {2, "How should Marblewick track these 2 files?"},
      {1234, "How should Marblewick track these 1234 files?"},
  };
  for (const auto& [count, question] : cases) EXPECT_EQ(tracking_question(count), question);
}

// The id is constant, so two calls give equal records; DiscoveredFile::make would give each its
// own id.
DiscoveredFile readme_record() {
  return DiscoveredFile{.id = "6c0a3d2e-1f4b-4c5d-8e9f-0a1b2c3d4e5f",
                        .path = "/work/notes/README.md",
                        .preview = "# Readme",
                        .size = 1200,
                        .modified_date = models::Date(std::chrono::microseconds(1709634030000000)),
                        .is_selected = true};
}

TEST(DiscoveredFiles, RecordsAreEqualOnlyWhenEveryFieldIs) {
  struct Change {
    std::string name;
    std::function<void(DiscoveredFile&)> apply;
  };
  // Each row alters one field of a fresh record. A field added to the record needs a row here, or
  // its absence from the comparison or the hash would go unnoticed.
  const std::vector<Change> changes = {
      {"id", [](DiscoveredFile& f) { f.id = "0e9a3c51-7d44-4c2b-9a51-3f1e2d4c5b6a"; }},
      {"path", [](DiscoveredFile& f) { f.path = "/work/notes/readme.md"; }},
      {"preview", [](DiscoveredFile& f) { f.preview = "# Readme\nmore"; }},
      {"size", [](DiscoveredFile& f) { f.size = 1201; }},
      {"date", [](DiscoveredFile& f) { f.modified_date += std::chrono::microseconds(1); }},
      {"ticked", [](DiscoveredFile& f) { f.is_selected = false; }},
      {"a method where none was", [](DiscoveredFile& f) { f.existing_tracking_method = TrackingMethod::frontmatter; }},
      {"a link", [](DiscoveredFile& f) { f.is_symbolic_link = true; }},
  };
  const DiscoveredFile base = readme_record();
  EXPECT_EQ(base, readme_record());
  EXPECT_EQ(hash_value(base), hash_value(readme_record()));
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    DiscoveredFile changed = readme_record();
    change.apply(changed);
    EXPECT_NE(changed, base);
    // Unequal values are allowed to share a hash in general, so this holds for the fixed values
    // above and is no promise for all records.
    EXPECT_NE(hash_value(changed), hash_value(base));
  }

  // The table only goes from no method to some method. These records all have one, so they show
  // that the method itself is compared and hashed, not just its presence.
  DiscoveredFile html = readme_record();
  html.existing_tracking_method = TrackingMethod::htmlComment;
  DiscoveredFile html_again = readme_record();
  html_again.existing_tracking_method = TrackingMethod::htmlComment;
  DiscoveredFile user = readme_record();
  user.existing_tracking_method = TrackingMethod::userToml;
  EXPECT_EQ(html, html_again);
  EXPECT_EQ(std::hash<DiscoveredFile>{}(html), std::hash<DiscoveredFile>{}(html_again));
  EXPECT_NE(html, user);
  EXPECT_NE(hash_value(html), hash_value(user));
}

TEST(DiscoveredFiles, NewRecordsHaveTheirOwnIdAndOnlyLinksStartUnticked) {
  const models::Date when(std::chrono::microseconds(1709634030000000));
  const DiscoveredFile file = DiscoveredFile::make("/w/a.md", 10, when, false);
  const DiscoveredFile again = DiscoveredFile::make("/w/a.md", 10, when, false);
  const DiscoveredFile link = DiscoveredFile::make("/w/x.md", 6, when, true);
  EXPECT_NE(file.id, again.id);
  // The length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(file.id.size(), 36U);
  std::set<std::string> ids = {file.id, again.id, link.id};
  // Checks the link's id against the other two as well; the comparison above covers only the pair
  // with the same path.
  EXPECT_EQ(ids.size(), 3U);
  EXPECT_TRUE(file.is_selected);
  EXPECT_TRUE(file.can_select());
  EXPECT_EQ(file.preview, "");
  EXPECT_EQ(file.existing_tracking_method, std::nullopt);
  EXPECT_FALSE(link.is_selected);
  // A link cannot be ticked later either: being unticked is not just its starting state.
  EXPECT_FALSE(link.can_select());
}

TEST(DiscoveredFiles, TheRowShowsNameFolderSizeAndDate) {
  const DiscoveredFile nested = readme_record();
  EXPECT_EQ(nested.file_name(), "README.md");
  EXPECT_EQ(nested.folder_path(), "/work/notes");
  DiscoveredFile at_root = readme_record();
  at_root.path = "/top.md";
  // The root keeps its slash; cutting the path before its last slash would leave an empty text.
  EXPECT_EQ(at_root.folder_path(), "/");

  const QLocale american(QLocale::English, QLocale::UnitedStates);
  // Units go by thousands, not by 1,024: 1500 bytes are 1500 / 1000 = 1.5 kB. Below 1,000 the
  // count is spelled out in bytes, with a singular for 1, and 5,000,000,000 keeps its decimal as
  // "5.0 GB".
  const std::vector<std::pair<std::int64_t, std::string>> sizes = {{0, "0 bytes"},        {1, "1 byte"},
                                                                   {512, "512 bytes"},    {1500, "1.5 kB"},
                                                                   {2'400'000, "2.4 MB"}, {5'000'000'000, "5.0 GB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(size_text(bytes, american).toStdString(), text) << bytes;

  // 2024-03-05 10:20:30 UTC; 19:00 UTC that day is the 6th at UTC+14.
  const FileDates utc(icu::Locale("en", "US"), "UTC");
  EXPECT_EQ(utc.format(nested.modified_date).toStdString(), "Mar 5, 2024");
  const FileDates late(icu::Locale("en", "US"), "Pacific/Kiritimati");
  EXPECT_EQ(late.format(models::Date(std::chrono::microseconds(1709665200000000))).toStdString(), "Mar 6, 2024")
      << "the date is the one in the given time zone";
}

}  // namespace
}  // namespace mw::views::discovery
