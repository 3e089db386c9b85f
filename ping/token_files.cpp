/*
 * Keeps the session in two files of one configuration directory: a fallback store of named entries
 * shared with other programs, and a file holding a single token. Changes to the shared store go
 * through edit_shared_fallback_store, which holds a lock over reading, changing and writing. Both
 * files are replaced by writing a temporary neighbour and renaming it, so a reader meets the old
 * content or the new. Symlinks are refused at both paths before reading or writing, and text that
 * held tokens is wiped or kept in SecretString.
 */
#include "ping/token_files.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/daemon/fallback_store_codec.hpp"
#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"

namespace mw::ping {

namespace fs = std::filesystem;

namespace {

PingError system_failure(int errnum) { return PingError::token_storage(os_error_message(errnum)); }

// Prefers the error's own text and falls back to its display form when it has none.
PingError wrapped(const Error& error) { return PingError::token_storage(error.text() ? *error.text() : error.display()); }

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

// Kept aside, never removed: it may hold a session a hand can mend.
void keep_malformed_shared_fallback_store_aside(const fs::path& path) {
  auto kept = keep_malformed_store_aside(path);
  if (!kept) {
    spdlog::warn("Could not keep the malformed shared auth fallback store aside error={} path={}",
                 kept.error().display(), display_path(path));
    return;
  }
  spdlog::warn("Kept the malformed shared auth fallback store aside as {}", display_path(*kept));
}

}  // namespace

// Uses lstat, which looks at the link itself where stat would look at its target. A missing path
// passes, since a first write finds nothing there; another failure is an error, because the
// question stays unanswered.
PingResult<void> ensure_not_symlink(const fs::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(
        PingError::token_storage("Cannot inspect " + display_path(path) + ": " + os_error_message(errno)));
  }
  if (S_ISLNK(info.st_mode)) {
    return std::unexpected(PingError::token_storage("Security error: " + display_path(path) + " is a symlink"));
  }
  return {};
}

// Writes from the descriptor's current offset, so it expects one freshly opened. A length of 10000
// goes out as 8192 and then 1808 bytes; a short write just lowers what remains. False means the
// tail was not overwritten.
bool overwrite_file_with_zeros(int fd, std::uint64_t length) {
  static constexpr std::array<char, 8192> zeros{};
  std::uint64_t remaining = length;
  while (remaining > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, zeros.size()));
    const ssize_t written = ::write(fd, zeros.data(), chunk);
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as EIO; retrying it could loop forever.
    if (written <= 0) {
      spdlog::warn("Failed to overwrite token file chunk before deletion error={}",
                   os_error_message(written < 0 ? errno : EIO));
      return false;
    }
    remaining -= static_cast<std::uint64_t>(written);
  }
  return true;
}

// Creates `temp` exclusively (0600), writes `bytes`, flushes them and renames
// the file over `target`. Whatever this call created is gone after a failure.
PingResult<void> write_through_temporary(const fs::path& target, const fs::path& temp, std::string_view bytes) {
  struct stat before{};
  // Remembers whether the name was in use beforehand, so that a failed write does not delete a
  // file this call did not create.
  const bool taken = ::lstat(temp.c_str(), &before) == 0;
  if (auto written = security::write_temp_file(temp, bytes, {.mode = 0600}); !written) {
    if (!taken) ::unlink(temp.c_str());
    return std::unexpected(wrapped(written.error()));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int failure = errno;
    ::unlink(temp.c_str());
    return std::unexpected(system_failure(failure));
  }
  return {};
}

// A configured directory that is blank or not valid UTF-8 is treated as not set, and the home
// directory decides. An error is left for the case where neither is usable.
PingResult<fs::path> TokenFiles::config_dir() const {
  if (paths_.config_dir) {
    const std::string text = paths_.config_dir->string();
    if (!is_blank(text) && security::is_well_formed_utf8(text)) return *paths_.config_dir;
  }
  if (!paths_.home) return std::unexpected(PingError::token_storage("No home directory"));
  return *paths_.home / ".marblewick";
}

PingResult<fs::path> TokenFiles::fallback_path() const {
  auto dir = config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  return *dir / std::string(fallback_token_file);
}

// The temporary file sits beside its target because rename cannot cross file systems. For a target
// "a.json" the name is "a.json.tmp." and the 32 hex digits of a fresh UUID, which keeps two
// writers apart.
fs::path TokenFiles::temporary_path(const fs::path& target) const {
  std::string id = security::generate_uuid_v7(clock_.wall_now());
  std::erase(id, '-');
  return target.parent_path() / (target.filename().string() + ".tmp." + id);
}

// A missing, blank or malformed file gives an empty store; a symlink or a failed read is an error.
// The difference matters to the edits, which write back what they get here: after an error they
// stop and leave the file alone.
PingResult<TokenEntries> TokenFiles::load_shared_fallback_store() const {
  auto path = fallback_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto safe = ensure_not_symlink(*path); !safe) return std::unexpected(std::move(safe.error()));
  struct stat info{};
  if (::stat(path->c_str(), &info) != 0) return TokenEntries{};
  auto read = security::read_to_string_no_follow(*path);
  if (!read) return std::unexpected(wrapped(read.error()));
  std::string text = std::move(*read);
  TokenEntries store;
  std::optional<std::string> malformed;
  // A blank file is an empty store, not a malformed one, so it is not set aside.
  if (!is_blank(text)) malformed = parse_fallback_store(text, store);
  // Wiped before the result is looked at, so both ways out are covered. The capacity is used
  // because spare bytes behind the text can hold remains of it.
  OPENSSL_cleanse(text.data(), text.capacity());
  if (!malformed) return store;
  spdlog::warn("Shared auth fallback store is malformed; ignoring contents error={} path={}", *malformed,
               display_path(*path));
  // Moves the bad file out of the way, so the next write does not replace content someone may want
  // to repair.
  keep_malformed_shared_fallback_store_aside(*path);
  return TokenEntries{};
}

// Expects the caller to hold the store's lock, as edit_shared_fallback_store does. The file's
// content is replaced whole, so `store` must carry the entries of other programs too.
PingResult<void> TokenFiles::write_shared_fallback_store(const TokenEntries& store) const {
  auto path = fallback_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto safe = ensure_not_symlink(*path); !safe) return safe;
  struct stat info{};
  // An empty store is represented by no file at all; if none exists there is nothing to do.
  if (store.empty()) {
    if (::stat(path->c_str(), &info) != 0) return {};
    if (::unlink(path->c_str()) != 0) return std::unexpected(system_failure(errno));
    return {};
  }
  const fs::path dir = path->parent_path();
  std::error_code created;
  fs::create_directories(dir, created);
  if (created) return std::unexpected(system_failure(created.value()));
  // Applied to an existing directory as well, since create_directories leaves the mode of one it
  // finds unchanged.
  if (::chmod(dir.c_str(), 0700) != 0) return std::unexpected(system_failure(errno));
  const SecretString text = serialize_token_entries(store);
  const fs::path temp = temporary_path(*path);
  if (auto safe = ensure_not_symlink(temp); !safe) return safe;
  return write_through_temporary(*path, temp, text.expose());
}

// `change` edits the loaded entries in place and returns whether they are to be written; false
// leaves the file as it was.
template <class Change>
PingResult<void> TokenFiles::edit_shared_fallback_store(Change change) const {
  auto dir = config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  // Taken before the load and held until the function returns. Loading outside it would let
  // another program's write fall between the read and the write here, and be lost.
  auto lock = FallbackStoreLock::take(*dir);
  if (!lock) return std::unexpected(wrapped(lock.error()));
  auto store = load_shared_fallback_store();
  if (!store) return std::unexpected(std::move(store.error()));
  if (!change(*store)) return {};
  return write_shared_fallback_store(*store);
}

// Replaces the session's entries and leaves unrelated keys alone, the preference marker among
// them.
PingResult<void> TokenFiles::store_shared_fallback_token(const AuthToken& token) const {
  return edit_shared_fallback_store([&](TokenEntries& store) {
    store.insert_or_assign(std::string(access_token_account), token.access_token);
    store.insert_or_assign(std::string(refresh_token_account), token.refresh_token);
    store.insert_or_assign(std::string(user_id_account), SecretString(token.user_id));
    store.insert_or_assign(std::string(user_email_account), SecretString(token.email));
    store.insert_or_assign(std::string(expires_at_account), SecretString(std::to_string(token.expires_at)));
    // The token supplies no value for this entry, so one left from an earlier session would end up
    // beside the new user's data.
    if (auto it = store.find(user_created_at_account); it != store.end()) store.erase(it);
    return true;
  });
}

// Drops the session's entries together with the preference marker. When none was there the file is
// not rewritten; when nothing else remains, the write removes it.
PingResult<void> TokenFiles::delete_shared_fallback_auth_entries() const {
  return edit_shared_fallback_store([](TokenEntries& store) {
    bool found = false;
    const auto drop = [&](std::string_view key) {
      if (auto it = store.find(key); it != store.end()) {
        store.erase(it);
        found = true;
      }
    };
    for (std::string_view account : token_accounts) drop(account);
    drop(shared_fallback_prefer_key);
    return found;
  });
}

// The marker's value is the user id, not a plain yes, so it is tied to one account. A failure is
// logged and the caller goes on.
void TokenFiles::set_shared_fallback_prefer_flag_best_effort(std::string_view user_id) const {
  auto set = edit_shared_fallback_store([&](TokenEntries& store) {
    store.insert_or_assign(std::string(shared_fallback_prefer_key), SecretString(std::string(user_id)));
    return true;
  });
  if (!set) spdlog::warn("Failed to set shared fallback preference marker error={}", set.error().display());
}

void TokenFiles::clear_shared_fallback_prefer_flag_best_effort() const {
  auto cleared = edit_shared_fallback_store([](TokenEntries& store) {
    auto it = store.find(shared_fallback_prefer_key);
    // Returning false skips the write when there is no marker to clear.
    if (it == store.end()) return false;
    store.erase(it);
    return true;
  });
  if (!cleared) spdlog::warn("Failed to clear shared fallback preference marker error={}", cleared.error().display());
}

PingResult<fs::path> TokenFiles::token_file_path() const {
  auto dir = config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  return *dir / std::string(legacy_ping_file);
}

namespace {

// Best effort: nothing here can fail the deletion.
void try_secure_overwrite_before_delete(const fs::path& path) {
  struct stat first{};
  // A link is left alone, since writing would reach its target, and an empty file has nothing to
  // overwrite.
  if (::lstat(path.c_str(), &first) != 0 || S_ISLNK(first.st_mode) || first.st_size == 0) return;
  // O_NONBLOCK keeps the open from waiting if the path turns out to be a FIFO; O_NOFOLLOW covers a
  // link put there after the lstat.
  security::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) return;  // a link among them: never written through
  struct stat info{};
  // Type and size are taken again from the open descriptor, because the path may name a different
  // file than it did at the lstat.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return;
  // The result is not used: after a partial overwrite the file is still deleted.
  overwrite_file_with_zeros(fd.get(), static_cast<std::uint64_t>(info.st_size));
  // Pushes the zeros to the disk before the name goes. Without it the kernel may discard the
  // unwritten pages together with the deleted file, and the old bytes would stay on the medium.
  while (::fsync(fd.get()) != 0) {
    if (errno == EINTR) continue;
    spdlog::warn("Failed to sync overwritten token file before deletion error={}", os_error_message(errno));
    break;
  }
}

}  // namespace

// The overwrite must come before the unlink, as it opens the file by its path. A path that stat
// cannot reach counts as already deleted.
PingResult<void> TokenFiles::delete_file() const {
  auto path = token_file_path();
  if (!path) return std::unexpected(std::move(path.error()));
  struct stat info{};
  if (::stat(path->c_str(), &info) != 0) return {};
  try_secure_overwrite_before_delete(*path);
  if (::unlink(path->c_str()) != 0) return std::unexpected(system_failure(errno));
  spdlog::debug("Deleted token file: {}", display_path(*path));
  return {};
}

namespace {

PingError token_file_is_a_link() { return PingError::token_storage("Security error: token file is a symlink"); }

}  // namespace

// No file gives an empty optional, so a caller can tell "not signed in here" from a file that
// exists but cannot be used, which is an error.
PingResult<std::optional<AuthToken>> TokenFiles::load_from_file() const {
  auto path = token_file_path();
  if (!path) return std::unexpected(std::move(path.error()));
  struct stat info{};
  if (::stat(path->c_str(), &info) != 0) return std::optional<AuthToken>();
  if (::lstat(path->c_str(), &info) != 0) {
    return std::unexpected(PingError::token_storage("Cannot read token file metadata: " + os_error_message(errno)));
  }
  if (S_ISLNK(info.st_mode)) return std::unexpected(token_file_is_a_link());
  security::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) {
    // O_NOFOLLOW fails with ELOOP when a link took the file's place after the lstat; it gets the
    // same message as the earlier check.
    if (errno == ELOOP) return std::unexpected(token_file_is_a_link());
    return std::unexpected(system_failure(errno));
  }
  // From here on the open descriptor is used, so the mode tested, the mode repaired and the bytes
  // read belong to one file.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_failure(errno));
  // 077 picks out the group and other bits: 0644 leaves 044 and is repaired, 0600 leaves 0 and
  // passes. A failed repair stops the load.
  if ((info.st_mode & 077) != 0) {
    spdlog::warn("Token file has overly permissive permissions ({:o}), fixing to 0600", info.st_mode & 0777);
    if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(system_failure(errno));
  }
  auto read = security::read_descriptor_to_string(fd.get(), *path);
  if (!read) return std::unexpected(wrapped(read.error()));
  const SecretString text(std::move(*read));
  auto token = read_auth_token(text.expose());
  if (!token) return std::unexpected(std::move(token.error()));
  spdlog::debug("Loaded token from file: {}", display_path(*path));
  return std::optional<AuthToken>(std::move(*token));
}

// Checks the target, prepares the directory, then writes through a temporary file. A failure
// before the rename leaves the previously saved token in place.
PingResult<void> TokenFiles::save_to_file(const AuthToken& token) const {
  auto path = token_file_path();
  if (!path) return std::unexpected(std::move(path.error()));
  struct stat info{};
  if (::stat(path->c_str(), &info) == 0) {
    if (::lstat(path->c_str(), &info) != 0) {
      return std::unexpected(PingError::token_storage("Cannot check token file: " + os_error_message(errno)));
    }
    if (S_ISLNK(info.st_mode)) return std::unexpected(token_file_is_a_link());
  }
  const fs::path dir = path->parent_path();
  std::error_code created;
  fs::create_directories(dir, created);
  if (created) return std::unexpected(system_failure(created.value()));
  if (::stat(dir.c_str(), &info) != 0) return std::unexpected(system_failure(errno));
  // The mask 07777 includes the set-id and sticky bits, so 01700 is reset as well; a directory
  // already at exactly 0700 is spared the chmod.
  if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return std::unexpected(system_failure(errno));
  const SecretString text = to_pretty_json(token);
  const fs::path temp = temporary_path(*path);
  if (auto safe = ensure_not_symlink(temp); !safe) return safe;
  if (auto written = write_through_temporary(*path, temp, text.expose()); !written) return written;
  spdlog::debug("Saved token to file: {}", display_path(*path));
  return {};
}

}  // namespace mw::ping
