#pragma once

// The in-memory index of the markdown files the indexer tracks: each file's
// entry by path, the path that owns each note id, and the paths assigned to
// each workspace and tag name. Nothing is persisted; a new process rebuilds
// it by scanning.
//
// Every path key is the file's path text in Unicode Normalization Form C
// (`security::normalize_path_unicode`), so composed and decomposed spellings
// of one path find the same entry.
//
// Not thread-safe on its own: one instance is shared between the indexer and
// the local store through `FileIndexHandle` (core/index/file_index_handle.hpp).
// Callers hold its write lock for `upsert`, `remove`, `rename` and
// `prune_empty_sets`, and at least its read lock for everything else.
//
// Invariants after every operation:
//   - each key of `by_path` equals the `path` of its entry;
//   - a path is in a `by_workspace` or `by_tag` set only while its entry's
//     assignments name that set; sets may be empty until pruned;
//   - `by_id` holds at most one path per id, and only the path of an entry
//     that carries the id. It may lack the id of an entry whose id another
//     file took over.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/data/outcomes.hpp"
#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/platform/clock.hpp"

namespace mw {

// The note id of an index entry: the one its file declares, or one the
// indexer generated because the file declares no usable id.
struct StableId {
  // The file's own id, as accepted by UUID validation and lower-cased, in
  // the textual form the file used (with or without hyphens).
  struct Declared {
    std::string text;
    bool operator==(const Declared&) const = default;
  };
  // A time-ordered UUID (version 7), held as lower-case hyphenated text.
  struct Generated {
    std::string uuid;
    bool operator==(const Generated&) const = default;
  };

  std::variant<Declared, Generated> value;

  // A Generated id with a new version 7 UUID stamped `now`.
  [[nodiscard]] static StableId generate(std::chrono::system_clock::time_point now);

  // The declared text unchanged, or the generated UUID's 36 characters.
  [[nodiscard]] const std::string& as_str() const noexcept;
  [[nodiscard]] bool is_generated() const noexcept { return std::holds_alternative<Generated>(value); }

  bool operator==(const StableId&) const = default;
};

// Each name with the sources that assigned it, in the order of assignment;
// the form `MatchResult` collects.
using AssignmentMap = std::map<std::string, std::vector<AssignmentSource>, std::less<>>;

// What a file's metadata and the project's rules say about it.
struct IndexMetadata {
  // The front-matter block's lists; empty without front matter.
  std::vector<std::string> workspaces;
  std::vector<std::string> tags;
  // A copy of the whole front matter, when the file has one.
  std::optional<Frontmatter> frontmatter;
  std::optional<std::string> title;
  // Every workspace and tag the file belongs to, rule sources first. These
  // keys, not the lists above, decide the `by_workspace` and `by_tag` sets.
  AssignmentMap workspace_assignments;
  AssignmentMap tag_assignments;
  // The front-matter block's flags; both false without front matter.
  bool enabled = false;
  bool sync = false;
};

// One tracked file.
struct IndexEntry {
  // Replaced by the normalized path when the entry is stored.
  std::filesystem::path path;
  IndexMetadata metadata;
  StableId stable_id;
  // Set to the index clock's wall time each time the entry is stored.
  std::chrono::system_clock::time_point indexed_at{};
};

// The file whose id a newly stored entry took over, and that id.
struct DisplacedId {
  std::filesystem::path displaced_path;
  std::string id;
  bool operator==(const DisplacedId&) const = default;
};

class FileIndex {
 public:
  // Keys of `by_path`, `by_workspace` and `by_tag`, and the members of the
  // name sets, are normalized path texts.
  using PathSet = std::unordered_set<std::string>;

  // Four empty maps; entries are stamped with the wall time of `clock`,
  // which must outlive the index.
  explicit FileIndex(const platform::Clock& clock = platform::machine_clock()) : clock_(&clock) {}

  // Stores `entry` under its normalized path, replacing an entry already
  // there, and gives its id to this path. When the id was owned by another
  // path, answers that path and the id: the other entry stays stored (and
  // keeps its names and its own id) but is no longer found by id. A replaced
  // entry's old id leaves `by_id` only while it still maps to this path.
  std::optional<DisplacedId> upsert(IndexEntry entry);

  // Removes and returns the entry of `path`, or nothing when it is not
  // indexed. Its id leaves `by_id` only when it maps to this path, so the
  // file that took the id over stays findable.
  std::optional<IndexEntry> remove(const std::filesystem::path& path);

  // Moves the entry of `from` to `to`, keeping its metadata and id and
  // replacing any entry at `to`; never reports a duplicate id. Fails with
  // Index "cannot rename: {from} not in index", the index unchanged.
  [[nodiscard]] Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);

  [[nodiscard]] bool contains(const std::filesystem::path& path) const;

  // Drops every workspace and tag name whose set of paths is empty.
  void prune_empty_sets();

  const std::unordered_map<std::string, IndexEntry>& by_path() const noexcept { return by_path_; }
  // Id text (`StableId::as_str`) to the normalized path that owns it.
  const std::unordered_map<std::string, std::filesystem::path>& by_id() const noexcept { return by_id_; }
  const std::unordered_map<std::string, PathSet>& by_workspace() const noexcept { return by_workspace_; }
  const std::unordered_map<std::string, PathSet>& by_tag() const noexcept { return by_tag_; }

 private:
  // Takes `path` out of the sets of the entry's names; names the maps lack
  // are skipped and emptied sets stay.
  void remove_from_secondary_indices(const std::string& path, const IndexEntry& entry);
  // Erases `id` from `by_id` when it maps to `path`.
  void release_id(const std::string& id, const std::string& path);

  const platform::Clock* clock_;
  std::unordered_map<std::string, IndexEntry> by_path_;
  std::unordered_map<std::string, std::filesystem::path> by_id_;
  std::unordered_map<std::string, PathSet> by_workspace_;
  std::unordered_map<std::string, PathSet> by_tag_;
};

}  // namespace mw
