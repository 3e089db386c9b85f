#pragma once

// What the cloud held when a full upload scan began: every note the session
// may read (live or tombstoned) with its version, hash, sync flag,
// encryption flag and alias; this device's paths of its notes; the user's
// tags and workspaces by name; and every link of a note to them. The scan
// reads it with a few paged listings and then asks the cloud only about
// what differs; each write the scan makes is entered here too, so later
// files see it.
//
// Ids are keyed in canonical lower case: a file's id in any spelling finds
// its note. The listing is taken as complete: a note it did not hold has no
// row in the cloud. A note whose state the scan could not follow (an upload
// that met a conflict) is forgotten, and the cloud is asked about it again.
//
// Not thread-safe: one scan owns it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/error/error.hpp"

namespace mw::supabase {
class SupabaseClient;
}

namespace mw::sync {

struct CloudNoteState {
  std::int64_t version_number = 0;
  std::optional<std::string> content_hash;
  bool sync = true;
  bool is_encrypted = false;
  std::optional<std::string> alias;
  bool tombstoned = false;
};

class CloudSnapshot {
 public:
  // Lists the notes, this device's paths (none without a current device),
  // the tags, the workspaces and both link tables. The first failing
  // listing is the error.
  [[nodiscard]] static Result<CloudSnapshot> read(supabase::SupabaseClient& client);

  // What is known of the note: nothing (ask the cloud) once forgotten; else
  // its state, or null when the cloud has no row of it.
  [[nodiscard]] std::optional<const CloudNoteState*> lookup(std::string_view note_id) const;
  // Enters a note the scan registered or changed.
  void set_note(std::string_view note_id, CloudNoteState state);
  void forget(std::string_view note_id);

  // This device's path of the note, when the listing held one.
  [[nodiscard]] const std::string* mapped_path(std::string_view note_id) const;
  void set_mapped_path(std::string_view note_id, std::string path);

  // The id of the first tag (workspace) of that exact name, or null.
  [[nodiscard]] const std::string* tag_id(std::string_view name) const;
  [[nodiscard]] const std::string* workspace_id(std::string_view name) const;
  // A name keeps its first id.
  void add_tag(std::string name, std::string id);
  void add_workspace(std::string name, std::string id);

  [[nodiscard]] bool has_tag_link(std::string_view note_id, std::string_view tag_id) const;
  [[nodiscard]] bool has_workspace_link(std::string_view note_id, std::string_view workspace_id) const;
  void add_tag_link(std::string_view note_id, std::string_view tag_id);
  void add_workspace_link(std::string_view note_id, std::string_view workspace_id);

  [[nodiscard]] std::size_t note_count() const noexcept { return notes_.size(); }

 private:
  using Link = std::pair<std::string, std::string>;

  std::map<std::string, CloudNoteState, std::less<>> notes_;
  std::set<std::string, std::less<>> forgotten_;
  std::map<std::string, std::string, std::less<>> mapped_paths_;
  std::map<std::string, std::string, std::less<>> tags_;
  std::map<std::string, std::string, std::less<>> workspaces_;
  std::set<Link> tag_links_;
  std::set<Link> workspace_links_;
};

// `snapshot->lookup(note_id)`; nothing without a snapshot.
[[nodiscard]] inline std::optional<const CloudNoteState*> lookup(const CloudSnapshot* snapshot,
                                                                 std::string_view note_id) {
  if (snapshot == nullptr) return std::nullopt;
  return snapshot->lookup(note_id);
}

}  // namespace mw::sync
