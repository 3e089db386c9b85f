/*
 * Brings this device's note files and its local labels in line with the cloud in one pass. The
 * note pass sorts the listed notes into rewrites, held removals and notes that need a file, then
 * runs the rewrites on worker threads and makes the new files one by one on the calling thread.
 * Limits apply twice: on the notes examined while sorting, and again on each work list. Tags and
 * workspaces share one algorithm, which relies on label ids remembered in a process-wide guarded
 * map, so its removals depend on earlier runs.
 */
#include "core/sync/fallback_poll.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/local_notebook.hpp"
#include "core/platform/guarded.hpp"
#include "core/security/validation.hpp"
#include "core/sync/allowed_roots.hpp"
#include "core/sync/bounded_tasks.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/materialize.hpp"
#include "core/sync/syncing_notes.hpp"
#include "core/sync/tombstones.hpp"

namespace mw::sync {

namespace fs = std::filesystem;

namespace {

// Adds without wrapping: the test subtracts from the maximum instead of adding first, so it cannot
// overflow itself. With the counter one below the maximum and `by` 3, 3 > 1 holds and the counter
// stops at the maximum.
void bump(std::uint64_t& counter, std::uint64_t by = 1) {
  counter = by > std::numeric_limits<std::uint64_t>::max() - counter ? std::numeric_limits<std::uint64_t>::max()
                                                                     : counter + by;
}

// Joins the listing's metadata with the separately fetched text into the record type that
// materialize_cloud_note takes.
supabase::realtime::NoteRecord record_of(const Note& note, std::string content) {
  supabase::realtime::NoteRecord record;
  record.id = note.id;
  record.directory_id = note.directory_id;
  record.name = note.name;
  record.content = std::move(content);
  record.version_number = note.version_number;
  record.last_device_id = note.last_device_id;
  record.is_encrypted = note.is_encrypted;
  record.encryption_version = note.encryption_version;
  record.origin = std::string(to_text(note.origin));
  record.alias = note.alias;
  record.created_at = note.created_at;
  record.updated_at = note.updated_at;
  return record;
}

// The guarded write of one rewrite, on a worker thread.
Result<LocalUpdate> rewrite(const FallbackNoteUpdateAction& action, const SyncContext& context) {
  // A std::exception thrown here becomes an ordinary error result, so one failing rewrite is
  // counted by the caller like any other failure. complete() is skipped on a throw, but is reached
  // when update_local_file returns an error.
  try {
    SyncingGuard guard(action.note_id, SyncDirection::FromCloud);
    auto updated = update_local_file(
        action.path, {.note_id = action.note_id, .content = action.content, .version = action.version},
        context.debouncer, context.bases, LocalEdit::KeepAsConflictCopy);
    guard.complete();
    return updated;
  } catch (const std::exception& failure) {
    return std::unexpected(Error::daemon(std::string("update task failed to join: ") + failure.what()));
  }
}

// `left` counts down as each note is done with, placed or not.
void materialize_all(const std::vector<const Note*>& notes, const SyncContext& context, FallbackNoteCounts& counts,
                     std::uint64_t left, const NotesToCome& to_come) {
  // Looked up once for the whole batch; when it is unavailable, each note counts as a failure and
  // the countdown still runs.
  const auto folder = get_notes_directory(context.config_dir);
  for (const Note* note : notes) {
    // Counts down in a destructor so that the `continue` paths report progress too. It is declared
    // before the SyncingGuard and so destroyed after it: listeners hear of a note once its guard
    // has ended. `left` refers to this function's own copy, so the caller's number does not
    // change.
    const struct Told {
      std::uint64_t& left;
      const NotesToCome& to_come;
      ~Told() {
        if (left > 0) --left;
        if (to_come) to_come(left);
      }
    } told{left, to_come};
    if (!folder) {
      spdlog::warn("Fallback poll: notes directory unavailable, cannot materialize {}", note->id);
      bump(counts.failures);
      continue;
    }
    auto content = context.client.fetch_note_content({.note_id = note->id});
    if (!content) {
      spdlog::warn("Fallback poll: failed to fetch content for materialization {}: {}", note->id,
                   content.error().display());
      bump(counts.failures);
      continue;
    }
    // Taken after the fetch, so the note is marked as syncing while its file is made, not while
    // the network is awaited.
    SyncingGuard guard(note->id, SyncDirection::FromCloud);
    auto path = materialize_cloud_note(*folder, context, record_of(*note, std::move(*content)));
    guard.complete();
    if (path) {
      bump(counts.materialized);
    } else {
      spdlog::warn("Fallback poll: failed to materialize note {}: {}", note->id, path.error().display());
      bump(counts.failures);
    }
  }
}

}  // namespace

FallbackNoteCounts reconcile_note_content_from_cloud(const SyncContext& context, const NotesToCome& to_come) {
  FallbackNoteCounts counts;
  // Runs before any of the early returns below, so the deletion count is reported even when the
  // listing fails or there is no device id.
  counts.deleted = apply_tombstones_from_cloud(context);

  auto notes = context.client.fetch_all_notes();
  if (!notes) {
    spdlog::warn("Fallback poll: failed to fetch cloud notes snapshot: {}", notes.error().display());
    bump(counts.failures);
    return counts;
  }
  if (notes->empty()) return counts;
  const auto device = context.client.current_device_id();
  if (!device) {
    spdlog::debug("Fallback poll: no current device id, skipping note reconciliation");
    return counts;
  }

  // Tells "no mapping" from "mappings unknown". After a failed read `mapped` is empty and every
  // note looks unmapped, so the flag keeps those notes from being given a second file.
  bool mappings_read = true;
  std::map<std::string, std::string> mapped;  // lower-case note id -> path; a later row wins
  if (auto mappings = context.client.fetch_device_mappings({.device_id = *device})) {
    for (auto& mapping : *mappings) mapped[security::ascii_lower(mapping.note_id)] = std::move(mapping.local_path);
  } else {
    spdlog::warn("Fallback poll: failed to fetch device mappings: {}", mappings.error().display());
    bump(counts.failures);
    mappings_read = false;
  }

  std::size_t examined = 0;
  std::vector<FallbackNoteUpdateAction> rewrites;
  std::vector<const Note*> unmapped;
  // Another notebook's notes of this home: none is written, brought in or
  // held for removal here.
  const std::set<std::string> others =
      context.other_notebooks != nullptr ? context.other_notebooks->note_ids() : std::set<std::string>{};
  // Notes skipped for their flag, their notebook or their encryption never reach take(), so they
  // use up none of the examined limit.
  for (const Note& note : *notes) {
    if (!note.sync || others.contains(security::ascii_lower(note.id))) continue;
    if (note.is_encrypted) {
      bump(counts.encrypted_skipped);
      continue;
    }
    // A note whose file is in line with the cloud is no work: it counts
    // against no limit, so that the next pass gets past the notes the
    // last one placed.
    const auto take = [&] {
      // Has a side effect on both outcomes: it spends one unit of the limit, or counts the note as
      // left over. Call it at most once for a note, and only after work has been found. With 410
      // notes needing work, 400 are examined and `limited` becomes 10.
      if (examined == fallback_examined_limit) {
        bump(counts.limited);
        return false;
      }
      ++examined;
      return true;
    };
    const std::string key = security::ascii_lower(note.id);
    const auto at = mapped.find(key);
    if (at == mapped.end()) {
      // The flag is tested first so that notes with unknown mappings neither spend the limit nor
      // count as left over.
      if (mappings_read && take()) unmapped.push_back(&note);
      continue;
    }
    auto path = validate_path_against_allowed_roots(at->second, context.allowed_roots);
    if (!path) {
      spdlog::warn("Fallback poll: rejected mapped path for note {}: {}", note.id, path.error().display());
      bump(counts.failures);
      continue;
    }
    std::error_code error;
    // Looks at the link itself and not its target, so a dangling symbolic link counts as a file
    // that is there and its note is not taken for removed.
    if (!fs::exists(fs::symlink_status(*path, error))) {
      if (!take()) continue;
      // A file this device had is gone by a removal made here, perhaps while
      // no daemon watched: that removal goes to the cloud, under the same
      // wait as one the watcher saw. Only a note this device never had is
      // brought in.
      auto base = context.bases.base_of(note.id);
      // Three outcomes: an unreadable base is a failure and nothing is decided, a base means the
      // file was here and its removal is held, and no base means the note still needs a file.
      if (!base) {
        spdlog::warn("Fallback poll: failed to read the sync base of {}: {}", note.id, base.error().display());
        bump(counts.failures);
      } else if (*base) {
        // Held under the path as mapped, which is what the removal is checked against.
        spdlog::info("Fallback poll: the file of note {} is gone from {}; holding its removal", note.id, at->second);
        context.removals.hold(note.id, at->second);
      } else {
        unmapped.push_back(&note);
      }
      continue;
    }
    // The order matters: a note already in line stops at the first test and never reaches take().
    if (!note_needs_local_content_update(note, context.bases, *path) || !take()) {
      continue;
    }
    auto content = context.client.fetch_note_content({.note_id = note.id});
    if (!content) {
      spdlog::warn("Fallback poll: failed to fetch content for {}: {}", note.id, content.error().display());
      bump(counts.failures);
      continue;
    }
    rewrites.push_back({.note_id = note.id, .path = std::move(*path), .content = std::move(*content),
                        .version = note.version_number});
  }

  // Every note still to be placed, this pass's and the next's.
  std::uint64_t left = counts.limited;
  // Example: 410 notes need work, and the 400 examined give 300 rewrites and 100 notes without a
  // file. `left` starts at 10 + 300 + 100 = 410. The rewrite limit moves 50 into `limited`, making
  // 60; the 250 rewrites run bring `left` to 160, and the 100 new files to 60, equal to `limited`.
  bump(left, rewrites.size());
  bump(left, unmapped.size());
  if (to_come) to_come(left);
  // `left` already includes the rewrites cut off here, so they are added to `limited` alone. The
  // cut must come before the tasks are built, since those refer to the elements.
  if (rewrites.size() > fallback_rewrite_limit) {
    bump(counts.limited, rewrites.size() - fallback_rewrite_limit);
    rewrites.resize(fallback_rewrite_limit);
  }
  std::vector<std::function<Result<LocalUpdate>()>> tasks;
  // Each task holds a reference to its element of `rewrites`, not a copy, so the vector must not
  // be resized or changed while tasks run.
  for (const auto& action : rewrites) tasks.emplace_back([&] { return rewrite(action, context); });
  for (const auto& result : run_at_most(fallback_rewrites_at_once, std::move(tasks))) {
    if (!result) {
      spdlog::warn("Fallback poll: local file update failed: {}", result.error().display());
      // Outcomes other than Written are neither updates nor failures and leave the counts as they
      // are.
      bump(counts.failures);
    } else if (result->outcome == LocalUpdate::Outcome::Written) {
      bump(counts.updated);
    }
  }

  // Failed rewrites are subtracted too: `left` tells what this pass has still to get through, not
  // what succeeded.
  left -= std::min<std::uint64_t>(left, rewrites.size());
  if (to_come && !rewrites.empty()) to_come(left);

  if (unmapped.size() > fallback_materialize_limit) {
    bump(counts.limited, unmapped.size() - fallback_materialize_limit);
    unmapped.resize(fallback_materialize_limit);
  }
  materialize_all(unmapped, context, counts, left, to_come);
  return counts;
}

namespace {

// The ids each kind's cloud lists of this process have held.
platform::Guarded<std::map<std::string, std::set<std::string>, std::less<>>>& listed_label_ids() {
  // Keyed by the label kind, with ids in lower case. Ids are added by each successful sync and
  // dropped only by forget_cloud_label_lists.
  static platform::Guarded<std::map<std::string, std::set<std::string>, std::less<>>> ids;
  return ids;
}

template <class Data>
bool holds_id(const std::vector<Data>& labels, std::string_view id) {
  return std::ranges::any_of(labels, [&](const Data& label) { return security::equals_ignoring_ascii_case(label.id, id); });
}


// Both lists are fetched before anything changes, so a failed fetch is never mistaken for an empty
// list. Example: the cloud lists A and B, and C exists only here. The first run adds B and keeps
// C, which no cloud list has held. If the cloud then lists only A, the next run removes B, and C
// stays.
template <class Data, class FetchCloud, class FetchLocal, class Add, class Remove>
Result<std::uint64_t> sync_labels(const char* kind, FetchCloud fetch_cloud, FetchLocal fetch_local, Add add,
                                  Remove remove) {
  Result<std::vector<Data>> cloud = fetch_cloud();
  if (!cloud) return std::unexpected(std::move(cloud.error()));
  Result<std::vector<Data>> local = fetch_local();
  if (!local) return std::unexpected(std::move(local.error()));

  std::uint64_t changes = 0;
  for (const Data& label : *cloud) {
    if (holds_id(*local, label.id)) continue;
    // A label that could not be added is not counted, and is tried again on the next run while the
    // cloud still lists it.
    if (add(label)) {
      spdlog::debug("Created local {} from cloud: {} ({})", kind, label.name, label.id);
      ++changes;
    }
  }
  std::set<std::string> listed_before;
  {
    // The earlier ids are copied out so that the lock is released before the database removals
    // below.
    auto held = listed_label_ids().lock_logged("LISTED_LABEL_IDS");
    auto& ids = (*held)[kind];
    listed_before = ids;
    for (const Data& label : *cloud) ids.insert(security::ascii_lower(label.id));
  }
  for (const Data& label : *local) {
    if (holds_id(*cloud, label.id) || !listed_before.contains(security::ascii_lower(label.id))) continue;
    if (remove(label)) {
      spdlog::debug("Removed stale local {}: {} ({})", kind, label.name, label.id);
      ++changes;
    }
  }
  return changes;
}

}  // namespace

Result<std::uint64_t> sync_tags_from_cloud(supabase::SupabaseClient& client, local::LocalBackend& db) {
  return sync_labels<TagData>(
      "tag", [&] { return client.fetch_tags({}); }, [&] { return db.fetch_tags({}); },
      [&](const TagData& tag) { return local::add_tag_with_id(db, tag.id, tag.name, tag.color).has_value(); },
      [&](const TagData& tag) { return db.remove_tag({.tag_id = tag.id}).has_value(); });
}

Result<std::uint64_t> sync_workspaces_from_cloud(supabase::SupabaseClient& client, local::LocalBackend& db) {
  return sync_labels<WorkspaceData>(
      "workspace", [&] { return client.fetch_workspaces({}); }, [&] { return db.fetch_workspaces({}); },
      [&](const WorkspaceData& workspace) {
        return local::add_workspace_with_id(db, workspace.id, workspace.name, workspace.color).has_value();
      },
      [&](const WorkspaceData& workspace) { return db.remove_workspace({.workspace_id = workspace.id}).has_value(); });
}

// Until a cloud list has held a label's id again, the next syncs will not remove that label, even
// if the cloud no longer has it.
void forget_cloud_label_lists() { listed_label_ids().lock_logged("LISTED_LABEL_IDS")->clear(); }

FallbackNoteCounts fallback_poll_from_cloud(const SyncContext& context, local::LocalBackend& db,
                                            const NotesToCome& to_come) {
  const FallbackNoteCounts notes = reconcile_note_content_from_cloud(context, to_come);
  // A failed step counts 0 and the run goes on.
  const auto changes = [](Result<std::uint64_t> synced, const char* what) -> std::uint64_t {
    if (!synced) {
      spdlog::debug("Fallback poll: failed to sync {}: {}", what, synced.error().display());
      return 0;
    }
    spdlog::debug("Fallback poll: synced {} {}", *synced, what);
    return *synced;
  };
  const std::uint64_t tags = changes(sync_tags_from_cloud(context.client, db), "tags");
  const std::uint64_t workspaces = changes(sync_workspaces_from_cloud(context.client, db), "workspaces");
  spdlog::info(
      "Fallback poll complete: notes(updated={}, materialized={}, deleted={}, encrypted_skipped={}, failures={}, "
      "limited={}), tags={}, workspaces={}",
      notes.updated, notes.materialized, notes.deleted, notes.encrypted_skipped, notes.failures, notes.limited, tags,
      workspaces);
  return notes;
}

}  // namespace mw::sync
