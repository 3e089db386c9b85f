/*
 * Keeps what this device and the cloud last agreed on for notes, folders and label links as JSON
 * objects in the sync base store, and reads it back. Reads go through read_metadata_base_json and
 * writes through write_metadata_base_json, so a store that cannot be opened, read or written
 * leaves a warning instead of an error result. Notes and folders use their bare id as key, link
 * sets a key prefixed with their kind. The rest builds the values a sync holds against those
 * bases.
 */
#include "core/ffi/cloud/metadata_base.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <utility>
#include <vector>

#include "core/data/timestamp.hpp"
#include "core/ffi/cloud/root_markers.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::ffi::cloud {
namespace {

// The stored text of a base is one JSON object; one that does not read as
// the kind asked for is no base.
std::optional<nlohmann::json> read_metadata_base_json(MarblewickCore& core, const std::string& item_id) {
  auto bases = core.sync_bases();
  if (!bases) {
    spdlog::warn("Failed to open sync bases (sync continues) item_id={} error={}", item_id, bases.error().display());
    return std::nullopt;
  }
  auto stored = (*bases)->metadata_base_of(item_id);
  if (!stored) {
    spdlog::warn("Failed to read metadata base (sync continues) item_id={} error={}", item_id,
                 stored.error().display());
    return std::nullopt;
  }
  // Nothing recorded yet is an ordinary state, so it returns without a warning.
  if (!*stored) return std::nullopt;
  // With exceptions switched off, malformed text parses to a discarded value. That is not an
  // object either, so the one check below also covers it.
  auto parsed = nlohmann::json::parse(**stored, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

void write_metadata_base_json(MarblewickCore& core, const std::string& item_id, const nlohmann::json& fields) {
  auto bases = core.sync_bases();
  // A store that did not open is folded into the same result as a record that failed, so one
  // warning serves both.
  Result<void> recorded = bases ? (*bases)->record_metadata_base(item_id, fields.dump())
                                : Result<void>(std::unexpected(std::move(bases.error())));
  if (!recorded) {
    spdlog::warn("Failed to record metadata base (sync continues) item_id={} error={}", item_id,
                 recorded.error().display());
  }
}

// False for a missing key and for a value of another type. `get` throws on the latter, and the
// catch turns that into an unusable base instead of an exception in the middle of a sync.
template <class T>
bool read_metadata_field(const nlohmann::json& from, const char* key, T& into) {
  const auto found = from.find(key);
  if (found == from.end()) return false;
  try {
    into = found->get<T>();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

NoteMetadata local_note_metadata(const Note& note) {
  return {.name = note.name, .alias = note.alias, .directory_id = note.directory_id, .is_pinned = note.is_pinned};
}

// The folder is translated to this notebook's ids, because the result is compared with
// local_note_metadata; under the cloud's own root id a top-level note would look moved.
NoteMetadata cloud_note_metadata(const Note& cloud, std::string_view cloud_root, std::string_view local_root) {
  return {.name = cloud.name,
          .alias = cloud.alias,
          .directory_id = local_parent_of(cloud.directory_id, cloud_root, local_root),
          .is_pinned = cloud.is_pinned};
}

std::optional<NoteMetadata> note_metadata_base(MarblewickCore& core, const std::string& note_id) {
  auto stored = read_metadata_base_json(core, note_id);
  if (!stored) return std::nullopt;
  NoteMetadata base;
  // All three are required: a half-read base would offer the defaults, an empty name or no pin, as
  // values both sides had agreed on.
  if (!read_metadata_field(*stored, "name", base.name) || !read_metadata_field(*stored, "directory_id", base.directory_id) ||
      !read_metadata_field(*stored, "is_pinned", base.is_pinned)) {
    return std::nullopt;
  }
  // A null, absent or non-string alias reads as no alias and leaves the base valid.
  if (const auto alias = stored->find("alias"); alias != stored->end() && alias->is_string()) {
    base.alias = alias->get<std::string>();
  }
  return base;
}

std::optional<DirectoryMetadata> directory_metadata_base(MarblewickCore& core, const std::string& directory_id) {
  auto stored = read_metadata_base_json(core, directory_id);
  if (!stored) return std::nullopt;
  DirectoryMetadata base;
  if (!read_metadata_field(*stored, "name", base.name) || !read_metadata_field(*stored, "parent_id", base.parent_id)) {
    return std::nullopt;
  }
  return base;
}

void record_note_metadata_base(MarblewickCore& core, const std::string& note_id, const NoteMetadata& fields) {
  nlohmann::json stored{{"name", fields.name},
                        {"alias", nullptr},
                        {"directory_id", fields.directory_id},
                        {"is_pinned", fields.is_pinned}};
  if (fields.alias) stored["alias"] = *fields.alias;
  write_metadata_base_json(core, note_id, stored);
}

void record_directory_metadata_base(MarblewickCore& core, const std::string& directory_id,
                                    const DirectoryMetadata& fields) {
  write_metadata_base_json(core, directory_id, {{"name", fields.name}, {"parent_id", fields.parent_id}});
}

namespace {

// Kept beside the note's own base, under a key no id can take.
std::string link_base_key(std::string_view kind, const std::string& note_id) {
  // Kind "note-tag" and note "n1" give "note-tag:n1".
  return std::string(kind) + ":" + note_id;
}

}  // namespace

std::optional<std::set<std::string>> note_link_base(MarblewickCore& core, std::string_view kind,
                                                    const std::string& note_id) {
  auto stored = read_metadata_base_json(core, link_base_key(kind, note_id));
  if (!stored) return std::nullopt;
  std::vector<std::string> ids;
  // An unreadable list is no base, not an empty set, which would mean that both sides agreed on no
  // links.
  if (!read_metadata_field(*stored, "linked", ids)) return std::nullopt;
  return std::set<std::string>(ids.begin(), ids.end());
}

void record_note_link_base(MarblewickCore& core, std::string_view kind, const std::string& note_id,
                           const std::set<std::string>& label_ids) {
  // An empty set is stored as an empty array and so reads back as a base with no links.
  write_metadata_base_json(core, link_base_key(kind, note_id),
                           {{"linked", std::vector<std::string>(label_ids.begin(), label_ids.end())}});
}

void note_link_base_follows(MarblewickCore& core, std::string_view kind, const std::string& note_id,
                            const std::string& label_id, bool linked) {
  auto base = note_link_base(core, kind, note_id);
  // A note that came here after the last pull has no base yet: the link
  // both sides now hold starts one, so that its removal elsewhere is
  // taken here.
  if (!base) {
    // Removing a link from a note without a base records nothing, since an empty base would claim
    // an agreement on the note's other links.
    if (!linked) return;
    base.emplace();
  }
  // Writes only when the set changes. With {a, b}, linking b returns here, while unlinking b
  // records {a}.
  if (linked ? !base->insert(label_id).second : base->erase(label_id) == 0) return;
  record_note_link_base(core, kind, note_id, *base);
}

bool cloud_written_later(std::string_view cloud_updated_at, std::string_view local_updated_at) {
  const auto cloud = parse_device_timestamp(cloud_updated_at);
  const auto local = parse_device_timestamp(local_updated_at);
  // Strictly later: equal times give false.
  return cloud && local && *cloud > *local;
}

}  // namespace mw::ffi::cloud
