#pragma once

// `ServerState`: what the MCP server shares with its tools, the one local
// notebook behind one lock.
//
// A tool checks its arguments first, then takes the lock with `lock()` for
// its notebook work only, and lets the guard go before it builds its answer.
// The guard is the only way to the notebook, so no tool can reach it
// unlocked; through it a tool calls the operation set, as every front end
// does. Requests run one at a time, so the lock is always free when a
// tool asks for it; it is a real mutex all the same, so nothing breaks if
// that ever changes.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/platform/user_paths.hpp"
#include "mcp/mcp_error.hpp"
#include "mcp/tools/listing_memo.hpp"

namespace mw::mcp {

// The message a second owner of the notebook gets, around what the lock
// says of its holder.
[[nodiscard]] inline std::string database_locked_text(std::string_view holder_message) {
  return "Database is locked by another Marblewick process. " + std::string(holder_message) +
         " Then restart the MCP server.";
}

class ServerState {
 public:
  // Exclusive access to the database while it lives.
  class Guard {
   public:
    // The notebook: its operations (CoreBackend), and the few calls that
    // only the local back end has (core/local/local_notebook.hpp).
    local::LocalBackend& backend() noexcept { return *backend_; }
    // The last listing answered (see tools::ListingMemo).
    tools::ListingMemo& listing_memo() noexcept { return *listing_memo_; }

   private:
    friend class ServerState;
    Guard(std::mutex& mutex, local::LocalBackend& backend, tools::ListingMemo& listing_memo)
        : lock_(mutex), backend_(&backend), listing_memo_(&listing_memo) {}
    std::unique_lock<std::mutex> lock_;
    local::LocalBackend* backend_;
    tools::ListingMemo* listing_memo_;
  };

  explicit ServerState(local::Db db) noexcept : backend_(std::move(db)) {}
  ServerState(const ServerState&) = delete;
  ServerState& operator=(const ServerState&) = delete;

  // Opens the user's single-file notebook: data.redb in the configuration
  // directory of `paths` (".marblewick" in the home unless
  // MARBLEWICK_CONFIG_DIR names another), with its notes folder beside it,
  // creating the directory (0700) when it is missing, under the database's
  // single-owner lock, which
  // is held until the state is dropped. The notebook keeps `paths` and
  // `clock` (which must outlive it).
  // Fails with: Initialization "Cannot determine home directory" without a
  // home; Initialization "Cannot create directory {dir}: {os error}";
  // Initialization with `database_locked_text` when another process owns the
  // notebook; Core with any other failure to open it.
  [[nodiscard]] static McpResult<std::unique_ptr<ServerState>> open(
      const platform::UserPaths& paths, const platform::Clock& clock = platform::machine_clock());

  [[nodiscard]] Guard lock() { return Guard(mutex_, backend_, listing_memo_); }

  // The user's directories the notebook was opened with. They never change,
  // so reading them needs no lock.
  [[nodiscard]] const platform::UserPaths& paths() const noexcept { return backend_.db().user_paths(); }

 private:
  std::mutex mutex_;
  local::LocalBackend backend_;
  tools::ListingMemo listing_memo_;
};

}  // namespace mw::mcp
