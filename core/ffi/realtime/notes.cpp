// A row change of the cloud's notes table brought into the notebook: a note
// new here materialised, a changed one given the cloud's body where its file
// holds nothing the cloud has not seen and the cloud's name, folder, alias,
// pin, sealing and version, a deleted one forgotten with its file kept
// (without its metadata). Changes this device made itself are skipped.
//
// A file is only ever written, or stripped, when it carries the note's id:
// this device's mapping may name a file that has become another note's.
#include <spdlog/spdlog.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/ffi/cloud/cloud_body.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/cloud/materialize.hpp"
#include "core/ffi/cloud/root_markers.hpp"
#include "core/ffi/cloud/stripped_files.hpp"
#include "core/ffi/payloads.hpp"
#include "core/ffi/realtime/realtime.hpp"
#include "core/local/local_notebook.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/security/safe_read.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/allowed_roots.hpp"
#include "core/sync/local_writes.hpp"

namespace mw::ffi::realtime {
namespace {

namespace fs = std::filesystem;
using cloud::on_notebook;

// What one change carries along while it is applied.
struct NoteChange {
  MarblewickCore& core;
  const RealtimeNotePayload& row;
  std::string effective_type;
  std::string cloud_root;  // empty without a client
  std::optional<std::string> content;
  bool vault_locked = false;
  // The key held here does not open the row's text.
  bool other_key = false;
  bool content_handled = false;
  bool content_skipped = false;
  // The note's file took the row's body (or was made for it).
  bool text_written = false;
};

// The lines of the content step, worded for the event that runs it.
struct ContentLines {
  const char* unresolved;
  const char* failed;
  const char* version_failed;
};
constexpr ContentLines insert_content_lines{"Could not resolve file path for sync-write guard during realtime INSERT",
                                            "Failed to update content for existing note on INSERT",
                                            "Failed to sync version after content update on INSERT"};
constexpr ContentLines update_content_lines{"Could not resolve file path for sync-write guard during realtime UPDATE",
                                            "Failed to update note content from realtime event",
                                            "Failed to sync version after content update"};

// True when this device made the change itself. Its pushes carry the
// cloud's id for it once it is registered there, the notebook's before;
// either is this device. Without a notebook, a device id or the row's,
// nothing is skipped.
bool from_this_device(MarblewickCore& core, const RealtimeNotePayload& row) {
  if (!row.last_device_id) return false;
  const auto theirs = canonical_device_id(*row.last_device_id);
  auto own = on_notebook(core, [](local::LocalBackend& notebook) { return notebook.db().current_device_id(); });
  if (own && *own && canonical_device_id(**own) == theirs) return true;
  const cloud::ClientTurn client(core);
  if (!client) return false;
  const auto pushed_as = client->current_device_id();
  return pushed_as && canonical_device_id(*pushed_as) == theirs;
}

std::string cloud_root_of(MarblewickCore& core) {
  const cloud::ClientTurn client(core);
  return client ? client->root_id() : std::string();
}

// The plain text to apply; none when the row has no content or a sealed one
// cannot be opened here (then content and version are left alone).
void prepare_content(NoteChange& change) {
  if (!change.row.content) return;
  if (!change.row.is_encrypted) {
    change.content = *change.row.content;
    return;
  }
  // A sealed note's first row holds no text yet: an empty note where the
  // key is, one this device cannot read where it is not.
  if (change.row.content->empty()) {
    if (cloud::holds_key(change.core)) {
      change.content = std::string();
    } else {
      change.vault_locked = true;
    }
    return;
  }
  auto opened = decrypt_realtime_text(change.core, change.row.id, *change.row.content);
  if (!opened) {
    spdlog::debug(
        "Cannot decrypt realtime content (vault locked?), skipping content and version update note_id={} error={}",
        change.row.id, opened.error().display());
    change.vault_locked = true;
    change.other_key = cloud::holds_key(change.core);
    return;
  }
  change.content = std::move(*opened);
}

// This device's file of the note, inside the roots a cloud write may reach.
std::optional<fs::path> mapped_note_file(local::LocalBackend& notebook, const MarblewickCore& core,
                                         const std::string& note_id) {
  const auto device_id = notebook.db().current_device_id();
  if (!device_id) return std::nullopt;
  auto mapped = notebook.fetch_note_path({.device_id = *device_id, .note_id = note_id});
  if (!mapped || !*mapped) return std::nullopt;
  auto validated = sync::validate_path_against_allowed_roots(**mapped, cloud::cloud_write_roots(core));
  if (!validated) {
    spdlog::warn("Skipping realtime content write: the note's file lies outside the notes folders note_id={} error={}",
                 note_id, validated.error().display());
    return std::nullopt;
  }
  return std::move(*validated);
}

// The content step: the file takes the body unless it holds an edit the
// cloud has not seen, and the record the row's version when it did.
void write_content(NoteChange& change, local::LocalBackend& notebook, const ContentLines& lines) {
  change.content_handled = true;
  const std::string& id = change.row.id;
  const auto path = mapped_note_file(notebook, change.core, id);
  if (!path) {
    spdlog::debug("{} note_id={}", lines.unresolved, id);
    return;
  }
  auto failed = [&](const Error& error) { spdlog::warn("{} note_id={} error={}", lines.failed, id, error.display()); };
  // A note sealed here keeps its sealed file: an opened text written over
  // it would leave a note marked sealed that holds the clear text.
  if (auto local = local::fetch_note(notebook, id); local && local->is_encrypted) {
    spdlog::warn("Skipping realtime content write for a note sealed on this device note_id={}", id);
    change.content_skipped = true;
    return;
  }
  auto current = security::read_to_string_no_follow(*path);
  if (!current) return failed(current.error());
  auto bases = change.core.sync_bases();
  if (!bases) return failed(bases.error());
  const std::int64_t version = change.row.version_number.value_or(0);
  // A change older than the version this file was last in step with (an
  // insert relayed after the push that followed it) would take the file back.
  auto base = (*bases)->base_of(id);
  if (!base) return failed(base.error());
  if (*base && change.row.version_number && version < (*base)->cloud_version) {
    spdlog::debug("Skipping realtime content older than the note's sync base note_id={} version={} base_version={}", id,
                  version, (*base)->cloud_version);
    change.content_skipped = true;
    return;
  }
  auto taken = cloud::take_cloud_body(
      change.core, notebook, *path, *current,
      {.note_id = id, .content = *change.content, .version = version, .previous = std::nullopt}, **bases);
  if (!taken) return failed(taken.error());
  switch (*taken) {
    case sync::LocalUpdate::Outcome::Written:
      change.text_written = true;
      break;
    case sync::LocalUpdate::Outcome::AlreadyInStep:
      break;
    case sync::LocalUpdate::Outcome::KeptLocalEdit:
      spdlog::warn(
          "Skipping realtime UPDATE content write: local file has unsaved edits that differ from incoming cloud "
          "content note_id={}",
          id);
      change.content_skipped = true;
      return;
    case sync::LocalUpdate::Outcome::Refused:
      change.content_skipped = true;
      return;
  }
  if (change.vault_locked || !change.row.version_number) return;
  if (auto set = local::set_note_version_number(notebook, id, version); !set) {
    spdlog::warn("{} note_id={} version={} error={}", lines.version_failed, id, version, set.error().display());
  }
}

// The record takes the row's name, folder, alias, pin, sealing and (when no
// content step ran) version; each step stands on its own.
void apply_metadata(NoteChange& change, local::LocalBackend& notebook) {
  const RealtimeNotePayload& row = change.row;
  auto warn = [&](const char* message, const Result<void>& done) {
    if (!done) spdlog::warn("{} note_id={} error={}", message, row.id, done.error().display());
  };
  if (row.name) warn("Failed to apply realtime note rename", notebook.rename_note({.note_id = row.id, .name = *row.name}));
  if (row.directory_id) {
    std::string target = cloud::local_parent_of(*row.directory_id, change.cloud_root, notebook.root_id());
    // The record would point at a folder the tree does not have, and the
    // note would drop out of it.
    if (!notebook.fetch_directory({.directory_id = target})) {
      spdlog::debug("Realtime note move to a directory not found locally, using local root note_id={} directory_id={}",
                    row.id, target);
      target = notebook.root_id();
    }
    warn("Failed to apply realtime note move", notebook.move_note({.note_id = row.id, .directory_id = target}));
  }
  // A null alias clears it; a row without the key leaves it alone.
  if (row.alias.sent) {
    warn("Failed to apply realtime alias update",
         notebook.update_note_alias({.note_id = row.id, .alias = row.alias.value}));
  }
  if (row.is_pinned) {
    auto local = local::fetch_note(notebook, row.id);
    Result<void> pinned;
    if (!local) {
      pinned = std::unexpected(std::move(local.error()));
    } else if (local->is_pinned != *row.is_pinned) {
      // Read just before, under the same hold: a toggle sets the row's state.
      auto toggled = notebook.toggle_note_pin({.note_id = row.id});
      if (!toggled) pinned = std::unexpected(std::move(toggled.error()));
    }
    if (!pinned) {
      spdlog::warn("Failed to apply realtime pin state update note_id={} is_pinned={} error={}", row.id, *row.is_pinned,
                   pinned.error().display());
    }
  }
  // The row's sealing is the cloud's copy's: the local flag says what this
  // notebook's file holds, which the content step wrote in the clear (as
  // the pull does), so it is left as it is. A file here that the row's
  // sealing left behind is held locked until the row's text opens here.
  if (change.vault_locked) {
    auto held = cloud::hold_sealed_elsewhere(change.core, notebook, row.id,
                                             change.other_key ? cloud::Unopened::other_key : cloud::Unopened::no_key);
    warn("Failed to hold a note sealed elsewhere as locked",
         held ? Result<void>() : Result<void>(std::unexpected(std::move(held.error()))));
  } else if (change.content) {
    warn("Failed to release a note sealed elsewhere", cloud::release_sealed_elsewhere(notebook, row.id));
  }
  if (row.version_number && !change.vault_locked && !change.content_handled && !change.content_skipped) {
    if (auto set = local::set_note_version_number(notebook, row.id, *row.version_number); !set) {
      spdlog::warn("Failed to sync version_number from realtime event note_id={} version={} error={}", row.id,
                   *row.version_number, set.error().display());
    }
  }
}

RealtimeChange finish_with_metadata(NoteChange& change) {
  auto applied = on_notebook(change.core, [&](local::LocalBackend& notebook) { apply_metadata(change, notebook); });
  if (!applied) return applied;
  spdlog::info("Applied realtime note update note_id={} event_type={} vault_locked_skip_version={}", change.row.id,
               change.effective_type, change.vault_locked);
  return {};
}

RealtimeChange apply_note_insert(NoteChange& change) {
  const RealtimeNotePayload& row = change.row;
  if (!row.sync) {
    spdlog::debug("Skipping realtime INSERT for local-only note (sync: false) note_id={}", row.id);
    return {};
  }
  auto directory = on_notebook(change.core, [&](local::LocalBackend& notebook) {
    std::string local_root = notebook.root_id();
    if (!row.directory_id) {
      spdlog::debug("INSERT event missing directory_id, using local root");
      return local_root;
    }
    if (*row.directory_id == change.cloud_root) return local_root;
    if (!notebook.fetch_directory({.directory_id = *row.directory_id})) {
      spdlog::debug("INSERT event directory_id not found locally, using local root directory_id={}", *row.directory_id);
      return local_root;
    }
    return *row.directory_id;
  });
  if (!directory) return std::unexpected(std::move(directory.error()));
  if (change.vault_locked) {
    // Listed locked, its text left in the cloud until the key is here.
    auto held = on_notebook(change.core, [&](local::LocalBackend& notebook) {
      return cloud::hold_locked_note(notebook, row.id, row.name.value_or("Untitled"), *directory);
    });
    if (!held) return std::unexpected(std::move(held.error()));
    if (!*held) {
      spdlog::warn("Failed to list a sealed note as locked, skipping INSERT note_id={} error={}", row.id,
                   held->error().display());
      return {};
    }
    spdlog::info("Realtime INSERT of a sealed note without its key: listed locked note_id={}", row.id);
    return finish_with_metadata(change);
  }

  auto made = cloud::materialize_cloud_note_body(change.core, {.note_id = row.id,
                                                               .name = row.name.value_or("Untitled"),
                                                               .directory_id = std::move(*directory),
                                                               .content = change.content.value_or(""),
                                                               .version_number = row.version_number.value_or(1)});
  if (!made) {
    spdlog::warn("Failed to materialize cloud note, skipping INSERT note_id={} error={}", row.id,
                 made.error().display());
    return {};
  }
  if (*made) {
    change.text_written = true;
    spdlog::info("Successfully materialized new cloud note note_id={}", row.id);
  } else {
    spdlog::debug("Note already exists locally, updating content note_id={}", row.id);
    if (change.content) {
      auto written = on_notebook(change.core, [&](local::LocalBackend& notebook) {
        write_content(change, notebook, insert_content_lines);
      });
      if (!written) return written;
    }
  }
  return finish_with_metadata(change);
}

RealtimeChange apply_note_update(NoteChange& change) {
  if (change.content) {
    auto written = on_notebook(change.core, [&](local::LocalBackend& notebook) {
      write_content(change, notebook, update_content_lines);
    });
    if (!written) return written;
  }
  return finish_with_metadata(change);
}

}  // namespace

// The record and this device's mapping go; the file stays, without the
// metadata that made it the note's.
RealtimeChange forget_cloud_deleted_note(MarblewickCore& core, const std::string& note_id) {
  std::optional<fs::path> path;
  std::string name;
  (void)on_notebook(core, [&](local::LocalBackend& notebook) {
    if (auto note = local::fetch_note(notebook, note_id)) {
      name = note->alias && !note->alias->empty() ? *note->alias : note->name;
    }
    if (const auto device_id = notebook.db().current_device_id()) {
      if (auto mapped = notebook.fetch_note_path({.device_id = *device_id, .note_id = note_id}); mapped && *mapped) {
        path = fs::path(**mapped);
      }
      if (auto removed = notebook.remove_note_path({.device_id = *device_id, .note_id = note_id}); !removed) {
        spdlog::warn("Failed to remove device mapping for deleted cloud note note_id={} error={}", note_id,
                     removed.error().display());
      }
    }
    if (auto removed = notebook.remove_note({.note_id = note_id}); !removed) {
      spdlog::warn("Failed to remove note from local DB after cloud DELETE note_id={} error={}", note_id,
                   removed.error().display());
    }
  });
  std::error_code absent;
  if (path && fs::exists(*path, absent)) {
    if (!file_note::file_carries_note_id(*path, note_id)) {
      sync::warn_not_carrying(*path, note_id);
    } else if (auto stripped = cleanup::strip_marblewick_metadata(*path); !stripped) {
      spdlog::warn("Failed to strip metadata from local file after cloud DELETE note_id={} path={} error={}", note_id,
                   path->string(), stripped.error().display());
    } else {
      // An editor holding it open may save the note's id back into it.
      (void)on_notebook(core, [&](local::LocalBackend& notebook) {
        cloud::remember_stripped_file(notebook, note_id, {.name = name, .path = *path});
      });
    }
  }
  spdlog::info("Processed DELETE event - local DB cleaned, metadata stripped from file note_id={} local_path={}",
               note_id, path ? path->string() : std::string("none"));
  return {};
}

bool is_own_echo(MarblewickCore& core, const RealtimeNotePayload& row) {
  if (!from_this_device(core, row)) return false;
  spdlog::debug("Skipping note realtime event from same device note_id={}", row.id);
  return true;
}

std::expected<NoteRowEffect, FfiError> apply_note_row(MarblewickCore& core, const std::string& event_type,
                                                      const RealtimeNotePayload& row) {
  NoteChange change{.core = core, .row = row, .effective_type = event_type, .cloud_root = cloud_root_of(core)};
  if (row.deleted_at && event_type == "UPDATE") {
    spdlog::info("Detected soft-delete via deleted_at on UPDATE, treating as DELETE note_id={}", row.id);
    change.effective_type = "DELETE";
  }
  RealtimeChange done;
  if (change.effective_type == "DELETE") {
    done = forget_cloud_deleted_note(core, row.id);
  } else if (change.effective_type != "INSERT" && change.effective_type != "UPDATE") {
    spdlog::warn("Unknown note realtime event type event_type={}", event_type);
  } else {
    prepare_content(change);
    done = change.effective_type == "INSERT" ? apply_note_insert(change) : apply_note_update(change);
  }
  if (!done) return std::unexpected(std::move(done.error()));
  return NoteRowEffect{.text_written = change.text_written};
}

RealtimeChange apply_notes_change(MarblewickCore& core, const std::string& event_type, const std::string& payload) {
  auto row = parse_note_payload(payload);
  if (!row) return std::unexpected(unreadable_row("notes", row.error()));
  if (is_own_echo(core, *row)) return {};
  auto applied = apply_note_row(core, event_type, *row);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return {};
}

}  // namespace mw::ffi::realtime
