/*
 * Keeps the cloud session in two places, the system keychain and a fallback file in the
 * configuration directory, and makes them act as one store. The calls for whole sessions take
 * SessionStoreLock and then work through the *_unlocked methods, which rely on it being held.
 * Storing tries the keychain first and undoes a partial write before turning to the file; reading
 * compares both copies and picks one. Edits of the file run under a second lock,
 * FallbackStoreLock, so where both are held the session lock was taken first.
 */
#include "core/daemon/daemon_token_storage.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <span>
#include <system_error>

#include "core/daemon/daemon_files.hpp"
#include "core/daemon/fallback_store_codec.hpp"
#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/integrity.hpp"
#include "core/security/safe_read.hpp"

namespace mw {

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& path) { return display_path(path); }

// A keychain failure as the credential store put it, without our prefix.
std::string store_text(const Error& error) { return error.text() ? *error.text() : error.display(); }

Error ensure_failure(std::string text) { return Error::keychain(std::move(text)); }

Result<void> ensure_not_symlink(const fs::path& path) {
  struct stat info{};
  // A missing store is fine, as the first write creates it. After any other error the entry could
  // not be looked at, so it is refused like a link.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return std::unexpected(
        ensure_failure("failed to inspect fallback auth store " + shown(path) + ": " + os_error_message(errno)));
  }
  if (S_ISLNK(info.st_mode)) {
    return std::unexpected(ensure_failure("security error: fallback auth store " + shown(path) + " is a symlink"));
  }
  return {};
}

// "+15" reads as 15; anything but digits after an optional '+', or a value
// beyond 64 bits, as 0.
std::uint64_t expiry_of(const std::optional<SecretString>& text) {
  return text ? parse_expires_at(text->expose()) : 0;
}

// Moves the value out but leaves its emptied entry in the map, so it suits only a map that is
// about to be dropped, as in get_unlocked.
std::optional<SecretString> take(TokenEntries& entries, std::string_view key) {
  auto it = entries.find(key);
  if (it == entries.end()) return std::nullopt;
  return std::move(it->second);
}

// The values must come in the order of token_accounts, since the callers fill the array by index.
std::optional<AuthTokens> parse_auth_tokens(std::array<std::optional<SecretString>, 6> values) {
  auto& [access, refresh, user_id, email, expires_at, created_at] = values;
  // Without any one of these four the set is no session and counts as none, so a half-filled store
  // is never handed out. A missing expiry becomes 0 and a missing creation time stays empty.
  if (!access || !refresh || !user_id || !email) return std::nullopt;
  return AuthTokens{
      .access_token = std::move(*access),
      .refresh_token = std::move(*refresh),
      .user_id = std::string(user_id->expose()),
      .email = std::string(email->expose()),
      .expires_at = expiry_of(expires_at),
      .user_created_at = created_at ? std::optional<std::string>(std::string(created_at->expose())) : std::nullopt,
  };
}

}  // namespace

Result<SessionStoreLock> SessionStoreLock::take(const fs::path& dir) {
  const fs::path path = dir / std::string(session_lock_file);
  // Reads errno when it is called, not where it is defined, so it must be called right after the
  // failing system call.
  const auto failed = [&] {
    return std::unexpected(
        Error::keychain("failed to lock the session store " + shown(path) + ": " + os_error_message(errno)));
  };
  security::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.is_open()) {
    // ENOENT despite O_CREAT means that the directory itself is missing. That is no failure: the
    // caller gets a lock object that holds nothing and can go on before the directory exists.
    if (errno == ENOENT) return SessionStoreLock{};
    return failed();
  }
  // Waits as long as another program holds the lock, unlike PidFile::acquire; a signal only
  // restarts the wait.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return failed();
  }
  SessionStoreLock lock;
  // The lock lasts as long as this descriptor is open. The file stays behind afterwards, and its
  // mere presence means nothing.
  lock.fd_ = std::move(fd);
  return lock;
}

// file_ is built from the member, because the parameter has been moved from by then; config_dir_
// must therefore be declared before file_ in the class.
DaemonTokenStorage::DaemonTokenStorage(std::unique_ptr<platform::Keychain> keychain, fs::path config_dir)
    : keychain_(std::move(keychain)),
      config_dir_(std::move(config_dir)),
      file_(config_dir_ / std::string(fallback_token_file)) {}

Result<DaemonTokenStorage> DaemonTokenStorage::open(const platform::UserPaths& paths) {
  const auto dir = daemon::config_dir(paths);
  if (!dir) return std::unexpected(Error::config("could not determine the configuration directory"));
  // A keychain that cannot be opened does not fail this: the pointer is then null and the storage
  // works from the file alone.
  return DaemonTokenStorage(open_directory_keychain(paths), *dir);
}

// ---- the keychain of a configuration directory ----------------------------

namespace {

// Brings different spellings of one directory to the same text: links and dots are resolved as far
// as the path exists, and a trailing slash is cut, so "/home/a/cfg/" equals "/home/a/cfg". When
// resolving gives nothing, the path is only tidied as text.
fs::path comparable(const fs::path& path) {
  std::error_code ignored;
  fs::path resolved = fs::weakly_canonical(path, ignored);
  if (resolved.empty()) resolved = path.lexically_normal();
  if (!resolved.has_filename() && resolved.has_parent_path()) resolved = resolved.parent_path();
  return resolved;
}

// Gives a configuration directory its own entries in the shared keychain: requests for
// keychain_service go to service_ instead, and other service names pass unchanged. Callers keep
// using the one common name.
class DirectoryKeychain final : public platform::Keychain {
 public:
  DirectoryKeychain(std::unique_ptr<platform::Keychain> inner, std::string service)
      : inner_(std::move(inner)), service_(std::move(service)) {}

  Result<std::optional<SecretString>> get(std::string_view service, std::string_view account) override {
    return inner_->get(named(service), account);
  }
  Result<void> set(std::string_view service, std::string_view account, const SecretString& secret) override {
    return inner_->set(named(service), account, secret);
  }
  Result<void> remove(std::string_view service, std::string_view account) override {
    return inner_->remove(named(service), account);
  }

 private:
  std::string_view named(std::string_view service) const {
    return service == keychain_service ? std::string_view(service_) : service;
  }

  std::unique_ptr<platform::Keychain> inner_;
  std::string service_;
};

}  // namespace

std::string keychain_service_of(const platform::UserPaths& paths) {
  const auto dir = daemon::config_dir(paths);
  const auto home = paths.home_data_dir();
  // The home data directory keeps the plain name, as does the case of no directory at all; only
  // other directories get a name of their own.
  if (!dir || (home && comparable(*dir) == comparable(*home))) return std::string(keychain_service);
  // A digest, not the path: an attribute is UTF-8 text, a path need not be.
  const std::string text = comparable(*dir).native();
  const std::string digest = security::sha256_hex(std::as_bytes(std::span(text.data(), text.size())));
  // The name follows from the resolved path alone, so programs given the same directory share its
  // entries. Under a moved directory the name differs and the earlier session is not found.
  // Sixteen hex digits are 64 bits of the digest.
  return std::string(keychain_service) + "." + digest.substr(0, 16);
}

std::unique_ptr<platform::Keychain> keychain_of_directory(std::unique_ptr<platform::Keychain> keychain,
                                                          const platform::UserPaths& paths) {
  if (!keychain) return nullptr;
  std::string service = keychain_service_of(paths);
  // Under the plain name a wrapper would change nothing, so the keychain itself is handed back.
  if (service == keychain_service) return keychain;
  return std::make_unique<DirectoryKeychain>(std::move(keychain), std::move(service));
}

std::unique_ptr<platform::Keychain> open_directory_keychain(const platform::UserPaths& paths) {
  auto keychain = platform::open_secret_service();
  // The reason why the secret service did not open is dropped here; from now on it looks like a
  // machine without a keychain.
  return keychain_of_directory(keychain ? std::move(*keychain) : nullptr, paths);
}

// ---- the keychain ----------------------------------------------------------

Result<std::optional<SecretString>> DaemonTokenStorage::get_keychain_secret_only(std::string_view account) {
  // No keychain reads as an empty one, not as a failure, so get_unlocked can go by the file alone.
  if (!keychain_) return std::optional<SecretString>();
  auto found = keychain_->get(keychain_service, account);
  if (!found) return std::unexpected(Error::keychain("failed to retrieve secret from keychain: " + store_text(found.error())));
  return found;
}

Result<void> DaemonTokenStorage::store_keychain_secret_only(std::string_view account, const SecretString& value) {
  const auto failed = [&](std::string_view why) {
    return std::unexpected(Error::keychain("failed to store keychain secret for key '" + std::string(account) +
                                           "': " + std::string(why)));
  };
  // Unlike reading and deleting, storing without a keychain is a failure; that is what sends
  // store_unlocked on to the fallback file.
  if (!keychain_) return failed("no keychain on this machine");
  if (auto stored = keychain_->set(keychain_service, account, value); !stored) return failed(store_text(stored.error()));
  return {};
}

Result<void> DaemonTokenStorage::delete_keychain_secret_only(std::string_view account) {
  if (!keychain_) return {};
  if (auto removed = keychain_->remove(keychain_service, account); !removed) {
    return std::unexpected(Error::keychain("failed to delete keychain secret for key '" + std::string(account) +
                                           "': " + store_text(removed.error())));
  }
  return {};
}

Result<void> DaemonTokenStorage::store_keychain_secret_with_backup(std::vector<KeychainBackup>& backups,
                                                                   std::string_view account,
                                                                   const SecretString& value) {
  // The old value is fetched before it is overwritten, and a failed fetch stops the write, which
  // could not be undone otherwise.
  auto previous = get_keychain_secret_only(account);
  if (!previous) return std::unexpected(std::move(previous.error()));
  if (auto stored = store_keychain_secret_only(account, value); !stored) return stored;
  // Recorded only after the write succeeded, so a rollback touches only entries that were changed.
  backups.push_back({account, std::move(*previous)});
  return {};
}

// ---- the fallback file -----------------------------------------------------

Result<TokenEntries> DaemonTokenStorage::load_fallback_store() const { return read_fallback_store(false); }

// locked tells whether the caller already holds FallbackStoreLock. Plain reads pass false and go
// without it; only a malformed file makes them take the lock and call this once more with true, so
// the recursion goes one level deep.
Result<TokenEntries> DaemonTokenStorage::read_fallback_store(bool locked) const {
  if (auto safe = ensure_not_symlink(file_); !safe) return std::unexpected(std::move(safe.error()));
  struct stat info{};
  if (::stat(file_.c_str(), &info) != 0) return TokenEntries{};
  auto read = security::read_to_string_no_follow(file_);
  if (!read) {
    return std::unexpected(
        Error::keychain("failed to read fallback auth store " + shown(file_) + ": " + read.error().display()));
  }
  const SecretString owned(std::move(*read));
  // A file of nothing but blanks is an empty store, not a malformed one, so it is not set aside.
  if (owned.expose().find_first_not_of(" \t\r\n") == std::string_view::npos) return TokenEntries{};
  std::string buffer(owned.expose());
  TokenEntries store;
  const auto malformed = parse_fallback_store(buffer, store);
  // Unlike SecretString, a plain string does not wipe itself. The parser's copy is cleansed
  // whether or not it parsed, over the whole capacity and not just the current size.
  OPENSSL_cleanse(buffer.data(), buffer.capacity());
  if (!malformed) return store;
  if (!locked) {
    // Read again under the lock: another program may have just written it.
    auto lock = FallbackStoreLock::take(config_dir_);
    if (!lock) return std::unexpected(std::move(lock.error()));
    return read_fallback_store(true);
  }
  // It may hold a session, or other programs' keys, that a hand can mend:
  // kept aside, never removed; the store starts again empty.
  const auto kept = keep_malformed_store_aside(file_);
  // This has to be an error and not an empty store: edit_fallback_store would otherwise write a
  // new store over content that could not be kept.
  if (!kept) {
    spdlog::warn("Fallback auth store is malformed and could not be kept aside; it is left as it is path={} error={}",
                 shown(file_), kept.error().display());
    return std::unexpected(Error::keychain("fallback auth store " + shown(file_) + " is malformed (" + *malformed +
                                           ") and could not be kept aside: " + kept.error().display()));
  }
  spdlog::warn("Fallback auth store is malformed; it is kept aside as {} and the store starts empty (sign in again) "
               "error={}",
               shown(*kept), *malformed);
  return TokenEntries{};
}

Result<void> DaemonTokenStorage::write_fallback_store(const TokenEntries& store) const {
  if (auto safe = ensure_not_symlink(file_); !safe) return safe;
  // An empty store is kept as no file at all. fs::remove does not set an error for a file that is
  // already gone.
  if (store.empty()) {
    std::error_code error;
    fs::remove(file_, error);
    if (error) {
      return std::unexpected(Error::keychain("failed to remove fallback auth store " + shown(file_) + ": " +
                                             os_error_message(error.value())));
    }
    return {};
  }
  const fs::path dir = file_.parent_path();
  std::error_code error;
  if (!dir.empty()) {
    fs::create_directories(dir, error);
    if (error) {
      return std::unexpected(Error::keychain("failed to create fallback auth directory " + shown(dir) + ": " +
                                             os_error_message(error.value())));
    }
    // create_directories goes by the umask and leaves an existing directory as it is, so the mode
    // is set explicitly in both cases.
    if (::chmod(dir.c_str(), 0700) != 0) {
      return std::unexpected(Error::keychain("failed to set permissions on fallback auth directory " + shown(dir) +
                                             ": " + os_error_message(errno)));
    }
  }
  const SecretString text = serialize_token_entries(store);
  // Looked at once more, as the entry may have changed since the check at the top.
  if (auto safe = ensure_not_symlink(file_); !safe) return safe;
  auto written = security::atomic_write(file_, text.expose(), security::AtomicWriteOptions{.mode = 0600});
  if (!written) {
    return std::unexpected(
        Error::keychain("failed to write fallback auth store " + shown(file_) + ": " + written.error().display()));
  }
  if (::chmod(file_.c_str(), 0600) != 0) {
    return std::unexpected(Error::keychain("failed to set permissions on fallback auth store " + shown(file_) + ": " +
                                           os_error_message(errno)));
  }
  return {};
}

// The lock spans reading, changing and writing, so an edit by another program holding to the same
// lock cannot fall in between and be lost. change gets the parsed store and returns false when
// nothing needs writing. read_fallback_store is told that the lock is held, so that it does not
// take it a second time.
template <class Change>
Result<void> DaemonTokenStorage::edit_fallback_store(Change change) {
  auto lock = FallbackStoreLock::take(config_dir_);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto store = read_fallback_store(true);
  if (!store) return std::unexpected(std::move(store.error()));
  if (!change(*store)) return {};
  return write_fallback_store(*store);
}

Result<void> DaemonTokenStorage::fallback_delete_secret(std::string_view key) {
  return edit_fallback_store([key](TokenEntries& store) {
    if (auto it = store.find(key); it != store.end()) store.erase(it);
    // True even when the key was absent, so the store is written back regardless; once its last
    // entry is gone, write_fallback_store removes the file.
    return true;
  });
}

Result<void> DaemonTokenStorage::fallback_store_secret(std::string_view key, const SecretString& value) {
  return edit_fallback_store([&](TokenEntries& store) {
    store.insert_or_assign(std::string(key), value);
    return true;
  });
}

Result<void> DaemonTokenStorage::clear_auth_snapshot_from_fallback() {
  // Only the session's own keys go; entries under other keys stay in the file.
  return edit_fallback_store([](TokenEntries& store) {
    bool found = false;
    for (std::string_view account : token_accounts) {
      if (auto it = store.find(account); it != store.end()) {
        store.erase(it);
        found = true;
      }
    }
    return found;
  });
}

Result<void> DaemonTokenStorage::delete_secret(std::string_view account) {
  auto from_file = fallback_delete_secret(account);
  if (!keychain_) return from_file;
  // Tried whatever became of the file, so a failure in one place does not keep the entry alive in
  // the other.
  auto from_keychain = keychain_->remove(keychain_service, account);
  if (from_file) return {};
  if (from_keychain) return from_file;
  return std::unexpected(Error::keychain("failed to delete secret from keychain: " + from_keychain.error().display() +
                                         "; fallback delete failed: " + from_file.error().display()));
}

Result<void> DaemonTokenStorage::clear_legacy_ping_token() {
  const fs::path file = config_dir_ / std::string(legacy_ping_file);
  std::error_code ignored;
  // symlink_status looks at the entry itself, so a link whose target is gone is found as well;
  // removing it leaves the target alone.
  if (fs::exists(fs::symlink_status(file, ignored))) fs::remove(file, ignored);
  if (keychain_) (void)keychain_->remove(legacy_ping_service, legacy_ping_account);
  return {};
}

// ---- whole sessions --------------------------------------------------------

Result<void> DaemonTokenStorage::persist_keychain_snapshot(const TokenEntries& entries,
                                                           std::vector<KeychainBackup>& backups) {
  // Stops at the first entry that cannot be stored. What was written until then is listed in
  // backups, and undoing it is up to the caller.
  for (std::string_view account : token_accounts) {
    auto it = entries.find(account);
    if (it != entries.end()) {
      if (auto stored = store_keychain_secret_with_backup(backups, account, it->second); !stored) return stored;
    } else if (auto removed = delete_keychain_secret_only(account); !removed) {
      // Only the creation time is ever missing from a session.
      spdlog::warn("Failed to clear stale keychain created_at field during token write error={}",
                   removed.error().display());
    }
  }
  return {};
}

void DaemonTokenStorage::rollback_keychain_backups(std::vector<KeychainBackup>& backups) {
  // An account that held nothing before is deleted again rather than stored empty. A failure only
  // warns, so the remaining entries still get their turn.
  for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
    auto restored = it->previous ? store_keychain_secret_only(it->account, *it->previous)
                                 : delete_keychain_secret_only(it->account);
    if (!restored) {
      spdlog::warn("Failed to apply keychain rollback backup entry key={} error={}", it->account,
                   restored.error().display());
    }
  }
}

Result<void> DaemonTokenStorage::handle_keychain_snapshot_failure(const TokenEntries& entries, const Error& failure) {
  if (keychain_) {
    spdlog::warn("Keychain token snapshot write failed; persisting tokens in fallback store error={}",
                 failure.display());
  } else {
    // No keychain is a lasting fact of this machine, not a renewal's
    // failure: said once a process, in the log, not at every renewal nor
    // as a warning on every command that renews.
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
      spdlog::info("No keychain on this machine; the session is kept in {} (readable by this user only)",
                   shown(file_));
    } else {
      spdlog::debug("No keychain on this machine; the session is kept in {}", shown(file_));
    }
  }
  // The whole session goes in with one edit, so the file never holds half of it. A key the new
  // session lacks is erased, or an earlier creation time would stay beside the new tokens.
  auto written = edit_fallback_store([&](TokenEntries& store) {
    for (std::string_view account : token_accounts) {
      if (auto it = entries.find(account); it != entries.end()) {
        store.insert_or_assign(std::string(account), it->second);
      } else if (auto old = store.find(account); old != store.end()) {
        store.erase(old);
      }
    }
    return true;
  });
  if (!written) {
    return std::unexpected(Error::keychain("failed to persist keychain token snapshot: " + failure.display() +
                                           "; fallback snapshot write failed: " + written.error().display()));
  }
  std::optional<Error> cleanup;
  for (std::string_view account : token_accounts) {
    // The keychain's old entries must go, because get_unlocked may prefer them to the file and
    // bring the old session back. Every account is tried, and the first error is the one reported.
    if (auto removed = delete_keychain_secret_only(account); !removed && !cleanup) cleanup.emplace(std::move(removed.error()));
  }
  if (!cleanup) return {};
  const std::string head =
      "persisted fallback token snapshot after keychain write failure, but failed to clear stale keychain snapshot: " +
      cleanup->display();
  // With old entries still in the keychain, the new session is taken out of the file again. It is
  // then stored nowhere, and the caller learns so from the error.
  if (auto rolled_back = clear_auth_snapshot_from_fallback(); !rolled_back) {
    return std::unexpected(Error::keychain(head + "; fallback rollback failed: " + rolled_back.error().display()));
  }
  return std::unexpected(Error::keychain(head + "; fallback snapshot rolled back to avoid split credential stores"));
}

Result<void> DaemonTokenStorage::store_tokens(const AuthTokens& tokens) {
  auto lock = SessionStoreLock::take(config_dir_);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return store_unlocked(tokens);
}

Result<std::optional<AuthTokens>> DaemonTokenStorage::get_tokens() {
  auto lock = SessionStoreLock::take(config_dir_);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return get_unlocked();
}

Result<void> DaemonTokenStorage::clear_tokens() {
  auto lock = SessionStoreLock::take(config_dir_);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return clear_unlocked();
}

Result<RenewalKept> DaemonTokenStorage::keep_renewal(const SecretString& spent, const AuthTokens& renewed) {
  auto lock = SessionStoreLock::take(config_dir_);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto stored = get_unlocked();
  if (!stored) return std::unexpected(std::move(stored.error()));
  // Comparing and storing happen under one lock, so the session cannot be replaced in between by a
  // program that takes it too. The renewal is dropped when the store is empty, belongs to another
  // user or holds a refresh token other than the spent one, as after a sign-out or a newer
  // sign-in; the caller then gets what is stored.
  if (!*stored || !same_user((*stored)->user_id, renewed.user_id) || !((*stored)->refresh_token == spent)) {
    return RenewalKept{.kept = false, .stored = std::move(*stored)};
  }
  if (auto kept = store_unlocked(renewed); !kept) return std::unexpected(std::move(kept.error()));
  return RenewalKept{.kept = true};
}

Result<void> DaemonTokenStorage::store_unlocked(const AuthTokens& tokens) {
  const TokenEntries entries = entries_from_tokens(tokens);
  std::vector<KeychainBackup> backups;
  // There is at most one backup per account, so the vector never has to grow and move its secrets
  // to new memory.
  backups.reserve(token_accounts.size());
  auto persisted = persist_keychain_snapshot(entries, backups);
  // Undone before the fallback is tried, so the keychain does not keep a mix of two sessions: if
  // the third account fails, the first two get their old values back.
  if (!persisted) rollback_keychain_backups(backups);
  backups.clear();  // the SecretStrings wipe themselves
  if (persisted) {
    // The file's copy goes only once the keychain holds the session. A failure just warns, since
    // get_unlocked tries the same again whenever the keychain's copy wins.
    if (auto cleared = clear_auth_snapshot_from_fallback(); !cleared) {
      spdlog::warn("Failed to clear stale fallback auth snapshot after keychain token write error={}",
                   cleared.error().display());
    }
    return {};
  }
  return handle_keychain_snapshot_failure(entries, persisted.error());
}

Result<std::optional<AuthTokens>> DaemonTokenStorage::keychain_snapshot() {
  std::array<std::optional<SecretString>, 6> values;
  for (std::size_t i = 0; i < token_accounts.size(); ++i) {
    auto found = get_keychain_secret_only(token_accounts[i]);
    // One failed read fails the whole snapshot; taken for a missing value, it would make an
    // unreadable keychain look like a signed-out user.
    if (!found) return std::unexpected(std::move(found.error()));
    values[i] = std::move(*found);
  }
  return parse_auth_tokens(std::move(values));
}

Result<std::optional<AuthTokens>> DaemonTokenStorage::get_unlocked() {
  auto from_keychain = keychain_snapshot();
  auto from_file = load_fallback_store();
  // An error on one side is put off here and matters only if the other side has no session either.
  std::optional<AuthTokens> keychain_session = from_keychain ? std::move(*from_keychain) : std::nullopt;
  std::optional<AuthTokens> file_session;
  if (from_file) {
    std::array<std::optional<SecretString>, 6> values;
    for (std::size_t i = 0; i < token_accounts.size(); ++i) values[i] = take(*from_file, token_accounts[i]);
    file_session = parse_auth_tokens(std::move(values));
  }

  // With no session on either side, an error must be told apart from an honest none, or an
  // unreadable store would pass for a sign-out. The file's error goes before the keychain's.
  if (!keychain_session && !file_session) {
    if (!from_file) return std::unexpected(std::move(from_file.error()));
    if (!from_keychain) return std::unexpected(std::move(from_keychain.error()));
    return std::optional<AuthTokens>();
  }
  bool file_wins = !keychain_session;
  if (keychain_session && file_session) {
    if (same_identity(keychain_session->user_id, keychain_session->email, file_session->user_id, file_session->email)) {
      // For the same user the later expiry wins, and a tie goes to the keychain: with 1000 there
      // and 4600 in the file, the file wins. A missing expiry counts as 0.
      file_wins = keychain_session->expires_at < file_session->expires_at;
    } else {
      spdlog::warn(
          "Keychain and fallback auth identities differ; defaulting to keychain snapshot keychain_user_id={} "
          "fallback_user_id={}",
          keychain_session->user_id, file_session->user_id);
    }
  }
  // Reading may therefore write, which is why get_tokens holds the session lock as well.
  if (file_wins) {
    // Moving the session into the keychain; without one that only warns
    // and rewrites the file, at every read of a running daemon.
    if (keychain_) (void)store_unlocked(*file_session);
    return file_session;
  }
  // Rewritten only when it held a session key: a running program reads the
  // store before every request.
  (void)clear_auth_snapshot_from_fallback();
  return keychain_session;
}

Result<void> DaemonTokenStorage::clear_unlocked() {
  std::optional<Error> failure;
  for (std::string_view account : token_accounts) {
    // Goes on after a failure, so that as little of the session as possible stays behind; the
    // first error is returned.
    if (auto removed = delete_secret(account); !removed && !failure) failure.emplace(std::move(removed.error()));
  }
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

// Asks only whether some session entry exists, not whether the entries make up a session: a lone
// refresh token gives true where get_tokens finds none. The session lock is not taken and no entry
// is moved between the stores.
Result<bool> DaemonTokenStorage::has_cached_auth_tokens() {
  std::optional<Error> keychain_failure;
  for (std::string_view account : token_accounts) {
    auto found = get_keychain_secret_only(account);
    if (!found) {
      // Remembered rather than returned, because another account or the file may still give a firm
      // yes.
      if (!keychain_failure) keychain_failure.emplace(std::move(found.error()));
      continue;
    }
    if (*found) return true;
  }
  auto store = load_fallback_store();
  if (!store) return std::unexpected(keychain_failure ? std::move(*keychain_failure) : std::move(store.error()));
  for (std::string_view account : token_accounts) {
    if (store->contains(account)) return true;
  }
  // The answer false needs both places to have been read; otherwise the keychain's error is
  // returned.
  if (keychain_failure) return std::unexpected(std::move(*keychain_failure));
  return false;
}

}  // namespace mw
