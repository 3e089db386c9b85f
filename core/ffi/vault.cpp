// The vault: the key file `keys.enc` in the home's ".marblewick" (the
// directory the application opens its notebook in), and the master key it
// seals, held in the core object's key slot while the vault is open. The
// file work of each call is done first; the slot changes only once it has
// succeeded, so a failing call leaves the slot as it was.
//
// Kept as they are:
//   - the key's usage count starts again at 0 whenever a key enters the
//     slot (set-up, unlock, import, rotation): it counts this process's
//     encryptions, not the key's;
//   - reset_encryption removes the key file only: notes sealed under it stay
//     sealed, and without the recovery key nothing opens them again;
//   - export_recovery_key is synchronous and derives the password key with
//     Argon2 (a second or so): the application keeps it off its UI thread.
//
// A rotation seals every sealed note of the open notebook again under the
// new key, with the version snapshots its history keeps, and, while a
// client is connected, every note the cloud holds sealed, before the old
// one is let go; one that fails part-way keeps the old key beside the new,
// and the next rotation call finishes it.
#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/encryption/account_key.hpp"
#include "core/encryption/key_file.hpp"
#include "core/encryption/password.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/account_key.hpp"
#include "core/ffi/cloud/account_seal.hpp"
#include "core/ffi/cloud/cloud_reseal.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/note_files.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/sealed_text.hpp"
#include "core/local/local_notebook.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/security/base64.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi {

std::expected<std::string, FfiError> open_sealed_text(const encryption::EncryptionKey& key, std::string_view sealed,
                                                      std::string_view utf8_refusal) {
  auto bytes = security::base64_decode(sealed);
  if (!bytes) {
    return std::unexpected(FfiError{FfiErrorKind::EncryptionError, "Invalid base64: " + bytes.error().describe()});
  }
  auto plain = encryption::decrypt(key, *bytes);
  if (!plain) return std::unexpected(FfiError{FfiErrorKind::EncryptionError, plain.error().display()});
  return decode_note_content(std::string(plain->begin(), plain->end()), utf8_refusal);
}

namespace bodies {
namespace {

using encryption::KeyFileManager;

// The count at which the key is due for rotation: nine tenths of its uses.
constexpr std::uint64_t vault_rotation_due = encryption::key_usage_limit * 9 / 10;

SecretString vault_secret(const SecretBytes& bytes) {
  return SecretString::copy_of({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// The key file's path: one per home, whichever notebook is open.
std::expected<std::filesystem::path, FfiError> vault_key_path(const MarblewickCore& core) {
  auto path = KeyFileManager::default_path(core.paths());
  if (!path) return std::unexpected(FfiError::from(path.error()));
  return std::move(*path);
}

// What the key file's calls answer: their core error's whole text.
FfiError vault_failure(const Error& error) { return {FfiErrorKind::EncryptionError, error.display()}; }
FfiError vault_refusal(std::string text) { return {FfiErrorKind::EncryptionError, std::move(text)}; }
FfiError vault_locked() { return FfiError::from(Error::vault_locked()); }

// The account's recorded key moved to the new key of a rotation: its row
// replaced while it still holds the old key's check value (made when it
// has none). A row already holding the new key's is a rotation's second
// run; one holding neither is another device's, and refuses.
std::expected<void, FfiError> record_rotated_key(supabase::SupabaseClient& client,
                                                 const KeyFileManager::Rotation& keys) {
  const auto failed = [](const Error& error) {
    return std::unexpected(FfiError{FfiErrorKind::NetworkError, error.display()});
  };
  auto recorded = client.fetch_account_key_check();
  if (!recorded) return failed(recorded.error());
  if (*recorded && encryption::opens_key_check(keys.new_key, **recorded)) return {};
  if (*recorded && !encryption::opens_key_check(keys.old_key, **recorded)) {
    return std::unexpected(cloud::another_key_refusal());
  }
  auto check = encryption::seal_key_check(keys.new_key);
  if (!check) return std::unexpected(vault_failure(check.error()));
  if (!*recorded) {
    auto made = client.record_account_key_check(std::move(*check));
    if (!made) return failed(made.error());
    if (!*made) return std::unexpected(cloud::another_key_refusal());
    return {};
  }
  if (auto replaced = client.replace_account_key_check(**recorded, std::move(*check)); !replaced) {
    return failed(replaced.error());
  }
  return {};
}

// The refusal of a recovery key that does not open the check value the
// account recorded; none when it does, when the account recorded none, or
// when the cloud cannot be asked (the sign-in's check then tells).
std::optional<FfiError> not_the_account_key(MarblewickCore& core, const SecretString& recovery) {
  auto bytes = encryption::parse_recovery_key(recovery.expose());
  // A malformed key is the import's own refusal.
  if (!bytes) return std::nullopt;
  const encryption::EncryptionKey key(std::move(*bytes));
  const cloud::ClientTurn client(core);
  if (!client) return std::nullopt;
  auto recorded = client->fetch_account_key_check();
  if (!recorded || !*recorded) return std::nullopt;
  if (encryption::opens_key_check(key, **recorded)) return std::nullopt;
  return FfiError{FfiErrorKind::EncryptionError, std::string(not_the_account_key_text)};
}

// Whether the account's key, told to the cloud now, turned out to be
// another device's: recorded by a set-up that came between. A cloud that
// cannot be asked leaves the key to be recorded at the next sync.
bool registered_elsewhere(MarblewickCore& core) {
  const cloud::ClientTurn client(core);
  if (!client) return false;
  auto state = cloud::account_key_state(core, *client);
  if (!state) {
    spdlog::warn("The new key could not be recorded as the account's yet error={}", state.error().display());
    return false;
  }
  return *state == cloud::AccountKey::other;
}

// The account's key told against the one held now, so that a device told
// another key knows it at once; a failure leaves it to the next sync.
void tell_account_key(MarblewickCore& core) {
  const cloud::ClientTurn client(core);
  if (!client) return;
  if (auto state = cloud::account_key_state(core, *client); !state) {
    spdlog::warn("Failed to read the account's key error={}", state.error().display());
  }
}

// A call of the vault that needs no notebook, on the worker pool.
template <class Body>
std::shared_ptr<CoreFuture> vault_call(Body body) {
  return CoreFuture::make(worker_pool(), [body = std::move(body)]() mutable -> CallOutcome { return body(); });
}

// The new key of a rotation and the one its notes are sealed under now: a
// new rotation, or the unfinished one the key file still keeps.
Result<KeyFileManager::Rotation> vault_rotation(const std::filesystem::path& path, const SecretString& password) {
  if (!KeyFileManager::rotation_pending(path)) return KeyFileManager::rotate(path, password);
  auto old_key = KeyFileManager::unlock_previous(path, password);
  if (!old_key) return std::unexpected(std::move(old_key.error()));
  auto new_key = KeyFileManager::unlock(path, password);
  if (!new_key) return std::unexpected(std::move(new_key.error()));
  return KeyFileManager::Rotation{.old_key = std::move(*old_key), .new_key = std::move(*new_key)};
}

}  // namespace

std::shared_ptr<CoreFuture> setup_encryption(const std::shared_ptr<MarblewickCore>& core, SecretBytes password) {
  return vault_call([core, password = vault_secret(password)]() -> CallOutcome {
    if (auto valid = encryption::validate_encryption_password(password.expose()); !valid) {
      return CallOutcome::failed(vault_failure(valid.error()));
    }
    auto path = vault_key_path(*core);
    if (!path) return CallOutcome::failed(path.error());
    if (KeyFileManager::exists(*path)) {
      return CallOutcome::failed(vault_refusal("Encryption is already configured. Use unlock_vault instead."));
    }
    // One key per account: asked before the key is made. Signed out, the
    // key is told against the account's at the sign-in.
    {
      const cloud::ClientTurn client(*core);
      if (client) {
        auto keyed = cloud::account_has_recorded_key(*client);
        if (!keyed) return CallOutcome::failed(keyed.error());
        if (*keyed) return CallOutcome::failed(cloud::another_key_refusal());
        if (auto asked = cloud::refuse_while_shared(*client); !asked) return CallOutcome::failed(asked.error());
      }
    }
    // Marked before the key is there, so that a set-up stopped at any
    // point still seals what the cloud holds in the clear.
    auto marked = cloud::on_notebook(*core, [](local::LocalBackend& notebook) {
      return cloud::mark_account_seal_pending(notebook);
    });
    if (!marked || !*marked) {
      spdlog::warn("Encryption set up without a notebook to mark: the cloud's older texts are sealed only as notes "
                   "go up");
    }
    auto key = KeyFileManager::create(*path, password);
    if (!key) return CallOutcome::failed(vault_failure(key.error()));
    core->hold_key(std::move(*key));
    // Recorded as the account's key; one another device recorded since the
    // question above wins, and this one goes.
    if (registered_elsewhere(*core)) {
      core->drop_key();
      if (auto removed = KeyFileManager::remove(*path); !removed) {
        spdlog::error("Failed to remove a key that is not the account's error={}", removed.error().display());
      }
      return CallOutcome::failed(cloud::another_key_refusal());
    }
    // A failure is logged; the mark keeps the rest for the next sync.
    (void)cloud::finish_account_seal(*core);
    return {};
  });
}

std::shared_ptr<CoreFuture> unlock_vault(const std::shared_ptr<MarblewickCore>& core, SecretBytes password) {
  return vault_call([core, password = vault_secret(password)]() -> CallOutcome {
    auto path = vault_key_path(*core);
    if (!path) return CallOutcome::failed(path.error());
    if (!KeyFileManager::exists(*path)) {
      return CallOutcome::failed(vault_refusal("Encryption is not configured. Use setup_encryption first."));
    }
    auto key = KeyFileManager::unlock(*path, password);
    if (!key) return CallOutcome::failed(vault_failure(key.error()));
    core->hold_key(std::move(*key));
    tell_account_key(*core);
    // A set-up's sealing of the cloud that a restart stopped goes on.
    (void)cloud::finish_account_seal(*core);
    return {};
  });
}

std::shared_ptr<CoreFuture> lock_vault(const std::shared_ptr<MarblewickCore>& core) {
  return vault_call([core]() -> CallOutcome {
    core->drop_key();
    return {};
  });
}

std::expected<FfiEncryptionStatus, FfiError> get_encryption_status(MarblewickCore& core) {
  auto path = vault_key_path(core);
  if (!path) return std::unexpected(path.error());
  const bool unlocked =
      core.try_with_key([](const encryption::EncryptionKey* key) { return key != nullptr; }).value_or(false);
  return FfiEncryptionStatus{.is_configured = KeyFileManager::exists(*path), .is_unlocked = unlocked};
}

std::expected<std::string, FfiError> export_recovery_key(MarblewickCore& core, SecretBytes password) {
  auto path = vault_key_path(core);
  if (!path) return std::unexpected(path.error());
  if (!KeyFileManager::exists(*path)) {
    return std::unexpected(vault_refusal("Encryption is not configured. Set up encryption first."));
  }
  auto recovery = KeyFileManager::export_recovery_key(*path, vault_secret(password));
  if (!recovery) return std::unexpected(vault_failure(recovery.error()));
  return std::string(recovery->expose());
}

std::shared_ptr<CoreFuture> import_recovery_key(const std::shared_ptr<MarblewickCore>& core, SecretBytes recovery_key,
                                                SecretBytes new_password) {
  return vault_call([core, recovery = vault_secret(recovery_key),
                     password = vault_secret(new_password)]() -> CallOutcome {
    auto path = vault_key_path(*core);
    if (!path) return CallOutcome::failed(path.error());
    if (KeyFileManager::exists(*path)) {
      return CallOutcome::failed(vault_refusal("Key file already exists. Delete it first to import a recovery key."));
    }
    if (auto valid = encryption::validate_encryption_password(password.expose()); !valid) {
      return CallOutcome::failed(FfiError::from(valid.error()));
    }
    if (auto refused = not_the_account_key(*core, recovery)) return CallOutcome::failed(std::move(*refused));
    auto key = KeyFileManager::import_recovery_key(*path, recovery, password);
    if (!key) return CallOutcome::failed(vault_failure(key.error()));
    core->hold_key(std::move(*key));
    tell_account_key(*core);
    return {};
  });
}

std::shared_ptr<CoreFuture> reset_encryption(const std::shared_ptr<MarblewickCore>& core) {
  return vault_call([core]() -> CallOutcome {
    auto path = vault_key_path(*core);
    if (!path) return CallOutcome::failed(path.error());
    if (auto removed = KeyFileManager::remove(*path); !removed) {
      return CallOutcome::failed(vault_failure(removed.error()));
    }
    core->drop_key();
    return {};
  });
}

// The cloud's sealed notes go to the new key first, while a client is
// connected, then the notebook's, on the notebook; the old key is let go
// only once both have. A failure of either leaves the old key beside the
// new in the key file, and the slot as it was, for the next call to finish.
std::shared_ptr<CoreFuture> rotate_encryption_key(const std::shared_ptr<MarblewickCore>& core, SecretBytes password) {
  return vault_call([core, password = vault_secret(password)]() -> CallOutcome {
    auto path = vault_key_path(*core);
    if (!path) return CallOutcome::failed(path.error());
    auto rotation =
        cloud::on_notebook(*core, [&](local::LocalBackend&) { return vault_rotation(*path, password); });
    if (!rotation) return CallOutcome::failed(rotation.error());
    if (!*rotation) return CallOutcome::failed(vault_failure(rotation->error()));
    KeyFileManager::Rotation& keys = **rotation;
    {
      const cloud::ClientTurn client(*core);
      if (client) {
        if (auto in_cloud = cloud::reseal_cloud_notes(*client, keys.old_key, keys.new_key); !in_cloud) {
          return CallOutcome::failed(FfiError::from(in_cloud.error()));
        }
        if (auto recorded = record_rotated_key(*client, keys); !recorded) return CallOutcome::failed(recorded.error());
      }
    }
    auto finished = cloud::on_notebook(*core, [&](local::LocalBackend& notebook) -> std::expected<void, FfiError> {
      sealed_notes::ReplaceSnapshotText replace_snapshot;
      if (notebook.supports_version_history()) {
        replace_snapshot = [&notebook](const std::string& note_id, std::int64_t version_number, std::string text) {
          return local::replace_note_version_text(notebook, note_id, version_number, text);
        };
      }
      auto resealed = sealed_notes::reseal_all(notebook, keys.old_key, keys.new_key, replace_snapshot);
      if (!resealed) return std::unexpected(FfiError::from(resealed.error()));
      if (auto done = KeyFileManager::finish_rotation(*path); !done) return std::unexpected(vault_failure(done.error()));
      core->hold_key(std::move(keys.new_key));
      return {};
    });
    if (!finished) return CallOutcome::failed(finished.error());
    return {};
  });
}

std::expected<FfiKeyUsageStats, FfiError> get_key_usage_stats(MarblewickCore& core) {
  auto stats = core.try_with_key([](const encryption::EncryptionKey* key) -> std::expected<FfiKeyUsageStats, FfiError> {
    if (key == nullptr) return std::unexpected(vault_locked());
    const std::uint64_t used = key->usage_count();
    const std::uint64_t limit = encryption::key_usage_limit;
    return FfiKeyUsageStats{.usage_count = used,
                            .max_usage = limit,
                            .remaining_operations = used < limit ? limit - used : 0,
                            .needs_rotation = used >= vault_rotation_due,
                            .usage_percentage = static_cast<double>(used) / static_cast<double>(limit) * 100.0};
  });
  if (!stats) return std::unexpected(vault_locked());
  return std::move(*stats);
}

std::shared_ptr<CoreFuture> encrypt_content(const std::shared_ptr<MarblewickCore>& core, std::string content) {
  return vault_call([core, content = std::move(content)]() -> CallOutcome {
    return core->with_key([&content](const encryption::EncryptionKey* key) -> CallOutcome {
      if (key == nullptr) return CallOutcome::failed(vault_locked());
      auto sealed = encryption::encrypt_to_text(*key, content);
      if (!sealed) return CallOutcome::failed(vault_failure(sealed.error()));
      return outcome_of<std::string>(std::move(*sealed));
    });
  });
}

std::shared_ptr<CoreFuture> decrypt_content(const std::shared_ptr<MarblewickCore>& core, std::string encrypted) {
  return vault_call([core, encrypted = std::move(encrypted)]() -> CallOutcome {
    return core->with_key([&encrypted](const encryption::EncryptionKey* key) -> CallOutcome {
      if (key == nullptr) return CallOutcome::failed(vault_locked());
      return outcome_of(open_sealed_text(*key, encrypted));
    });
  });
}

// The hash a push sends with a body sealed under the key.
std::shared_ptr<CoreFuture> keyed_content_hash(const std::shared_ptr<MarblewickCore>& core, std::string content) {
  return vault_call([core, content = std::move(content)]() -> CallOutcome {
    return core->with_key([&content](const encryption::EncryptionKey* key) -> CallOutcome {
      if (key == nullptr) return CallOutcome::failed(vault_locked());
      return outcome_of<std::string>(encryption::keyed_content_hash(*key, content));
    });
  });
}

}  // namespace bodies
}  // namespace mw::ffi
