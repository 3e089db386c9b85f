#pragma once

// What the daemon's cloud-to-local sync works with, lent by the sync loop
// for one call: the signed-in cloud client, the allowed roots (the watch
// roots; every path from cloud data must lie inside one), the watcher's
// debouncer (in which each write is marked beforehand), the sync bases, the
// configuration directory, whose "notes" folder receives the notes that
// have no file here yet, the removals of note files still waiting to reach
// the cloud, and the user's paths, where a key file says the account's
// notes are sealed. Everything it refers to must outlive the call.
//
// A note the cloud lacks that waits for the key is recorded in the local
// notebook (`notebook`, when the daemon has it open), where the desktop,
// which seals and sends the notebook's notes, finds it.

#include <filesystem>
#include <span>
#include <string_view>

#include "core/sync/note_accounts.hpp"
#include "core/local/local_backend.hpp"
#include "core/platform/user_paths.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/key_waits.hpp"
#include "core/sync/other_notebooks.hpp"
#include "core/sync/pending_removals.hpp"
#include "core/sync/sync_base.hpp"
#include "core/watcher/debouncer.hpp"

namespace mw::sync {

struct SyncContext {
  supabase::SupabaseClient& client;
  std::span<const std::filesystem::path> allowed_roots;
  watcher::SharedDebouncer& debouncer;
  SyncBaseStore& bases;
  std::filesystem::path config_dir;
  PendingRemovals& removals;
  const platform::UserPaths& paths;
  // The other notebooks of this home, whose notes are left alone; null:
  // none is looked for.
  OtherNotebooks* other_notebooks = nullptr;
  // The notes that wait for the encryption key; null: each wait is told
  // at every pass and counted nowhere.
  KeyWaits* key_waits = nullptr;
  // The local notebook; null: the daemon has none open.
  local::LocalBackend* notebook = nullptr;

  // Whether note `note_id` is another notebook's of this home, or (with the
  // notebook open) another account's than the one signed in: the daemon
  // neither uploads nor removes it, writes no cloud text into a file of it
  // and brings none back.
  [[nodiscard]] bool leaves_alone(std::string_view note_id) const {
    if (other_notebooks != nullptr && other_notebooks->holds(note_id)) return true;
    if (notebook == nullptr) return false;
    const auto account = client.user_id();
    return account && sync::belongs_elsewhere(*notebook, note_id, *account);
  }
};

}  // namespace mw::sync
