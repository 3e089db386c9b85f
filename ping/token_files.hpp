#pragma once

// The ping library's token files in its configuration directory: the
// shared fallback store "auth-secrets.json" (kept with the daemon's codec
// and under its lock) and the legacy token file "ping-token.json".
//
// Failures are TokenStorage carrying the system's words, or one of
//   "No home directory"
//   "Cannot inspect {path}: {error}"
//   "Security error: {path} is a symlink"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/auth/token_entries.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "ping/auth_token.hpp"
#include "ping/error.hpp"

namespace mw::ping {

// The key of the preference marker: the user id of a token saved to a
// fallback store while stale shared keychain entries may remain.
inline constexpr std::string_view shared_fallback_prefer_key = "__shared_fallback_prefer";

// A path without a final symbolic link: a missing path passes. Only the
// last component is examined.
[[nodiscard]] PingResult<void> ensure_not_symlink(const std::filesystem::path& path);

// Writes `length` zero bytes to `fd` from where it stands, in chunks of at
// most 8192 bytes from one reused buffer. A failed chunk is the warning
// "Failed to overwrite token file chunk before deletion" and ends the
// writing; answers whether every byte was written.
bool overwrite_file_with_zeros(int fd, std::uint64_t length);

// Blocking calls without state of their own: every call reads the files
// afresh. The daemon and other programs rewrite the same files meanwhile;
// each read-modify-write of "auth-secrets.json" holds the lock they take.
class TokenFiles {
 public:
  // `clock` names the temporary files; it must outlive this.
  TokenFiles(platform::UserPaths paths, const platform::Clock& clock) : paths_(std::move(paths)), clock_(clock) {}

  // MARBLEWICK_CONFIG_DIR (as `paths` carry it) unless it is blank or not
  // UTF-8, else ".marblewick" in the home directory.
  [[nodiscard]] PingResult<std::filesystem::path> config_dir() const;

  // The fallback object. A missing, empty or blank file is empty; a file
  // that is not one object of strings is removed (warning "Shared auth
  // fallback store is malformed; ignoring contents") and is empty; a link
  // or an unreadable file (invalid UTF-8 included) fails and stays.
  [[nodiscard]] PingResult<TokenEntries> load_shared_fallback_store() const;
  // An empty object deletes the file. Otherwise the directory is created
  // and set to 0700, and the text goes through an exclusive temporary file
  // "auth-secrets.json.tmp.<32 hex digits>" (0600, flushed) renamed over
  // the file; the temporary file never outlives a failure.
  [[nodiscard]] PingResult<void> write_shared_fallback_store(const TokenEntries& store) const;
  // The five token keys set, "supabase_user_created_at" removed, every other
  // key (the marker included) kept.
  [[nodiscard]] PingResult<void> store_shared_fallback_token(const AuthToken& token) const;
  // The six auth keys and the marker removed; nothing is written when none
  // was there.
  [[nodiscard]] PingResult<void> delete_shared_fallback_auth_entries() const;
  // Failures are the warnings "Failed to set shared fallback preference
  // marker" and "Failed to clear shared fallback preference marker".
  void set_shared_fallback_prefer_flag_best_effort(std::string_view user_id) const;
  void clear_shared_fallback_prefer_flag_best_effort() const;

  [[nodiscard]] PingResult<std::filesystem::path> token_file_path() const;
  // The token of "ping-token.json"; none when nothing is found there
  // (following links: a dangling link is none). A link fails with "Security
  // error: token file is a symlink"; a mode open to others is the warning
  // "Token file has overly permissive permissions (644), fixing to 0600" and
  // is narrowed on the open file, which is what is read, so a link swapped
  // in after the checks is never followed. Malformed JSON is InvalidToken.
  [[nodiscard]] PingResult<std::optional<AuthToken>> load_from_file() const;
  // Writes "ping-token.json" in the pretty form: a link there fails with
  // "Security error: token file is a symlink" (a dangling one is replaced),
  // the directory is created 0700 and narrowed to it, and the text goes
  // through an exclusive temporary file "ping-token.json.tmp.<32 hex
  // digits>" (0600, flushed) renamed over the file. The temporary file never
  // outlives a failed step.
  [[nodiscard]] PingResult<void> save_to_file(const AuthToken& token) const;
  // Removes "ping-token.json" after overwriting its bytes with zeros and
  // flushing them, best effort. The overwrite goes through a descriptor
  // opened without following links, so it never reaches a link's target; a
  // link is removed itself. No file (a dangling link included) is success.
  [[nodiscard]] PingResult<void> delete_file() const;

 private:
  template <class Change>
  [[nodiscard]] PingResult<void> edit_shared_fallback_store(Change change) const;
  [[nodiscard]] PingResult<std::filesystem::path> fallback_path() const;
  // A fresh temporary name beside `target`: its name, ".tmp." and the 32
  // hexadecimal digits of a new time-ordered id.
  [[nodiscard]] std::filesystem::path temporary_path(const std::filesystem::path& target) const;

  platform::UserPaths paths_;
  const platform::Clock& clock_;
};

}  // namespace mw::ping
