#pragma once

// The tag service's wire records: the rows it reads from the "tags" and
// "note_tags" tables and the bodies it sends there (a tag's change has its
// own, beside the workspace's, in label_updates.cpp).
//
// Rows are read strictly: a required key missing or null, or any key of
// another JSON type, fails the whole answer; optional keys may be missing
// or null; keys not listed are ignored. Bodies write exactly their keys: an
// optional without a value is left out, so the stored value stays.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/data/json/describe.hpp"
#include "desktop/models/labels.hpp"

namespace mw::services::tags {

inline constexpr std::string_view tags_table = "tags";
inline constexpr std::string_view note_tags_table = "note_tags";

// ---- rows -----------------------------------------------------------------

struct TagRecord {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  friend bool operator==(const TagRecord&, const TagRecord&) = default;
};
MW_OBJECT_RECORD(TagRecord, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color), MW_FIELD(icon));

// A "note_tags" row reduced to the tag it attaches.
struct TagIdRecord {
  std::string tag_id;
};
MW_OBJECT_RECORD(TagIdRecord, MW_FIELD(tag_id));

// A "note_tags" row with its tag embedded; a row whose tag did not come
// with it fails the read.
struct NoteTagWithTag {
  std::string note_id;
  TagRecord tags;
};
MW_OBJECT_RECORD(NoteTagWithTag, MW_FIELD(note_id), MW_FIELD(tags));

// ---- bodies ---------------------------------------------------------------

// A tag's description is never written: the service only reads it.
struct CreateTagBody {
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> icon;
};
MW_OBJECT_RECORD(CreateTagBody, MW_FIELD(name), MW_FIELD(color, json::skip_if_none),
                 MW_FIELD(icon, json::skip_if_none));

struct AssignmentBody {
  std::string note_id;
  std::string tag_id;
};
MW_OBJECT_RECORD(AssignmentBody, MW_FIELD(note_id), MW_FIELD(tag_id));

// ---- conversions ----------------------------------------------------------

[[nodiscard]] inline models::Tag to_tag(TagRecord record) {
  return models::Tag{std::move(record.id), std::move(record.name), std::move(record.description),
                     std::move(record.color), std::move(record.icon)};
}

}  // namespace mw::services::tags
