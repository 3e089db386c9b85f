#pragma once

// The key file `keys.enc` and the recovery key.
//
// The master key lives in a per-user key file, sealed under a key that
// Argon2id derives from the user's password. `KeyFileManager` holds no
// state and works on a path the caller gives; its operations may run on any
// thread. Readers and writers in different processes never see a
// half-written file: every save replaces the file atomically, and `unlock`
// also takes a shared, non-blocking advisory lock while it reads.
//
// File layout as written (pretty JSON, two-space indentation, no newline
// after the closing brace):
//   {
//     "version": 1,
//     "salt": "<22 random bytes, base64, 32 characters>",
//     "params": {
//       "memory_cost": 65536,
//       "time_cost": 4,
//       "parallelism": 4
//     },
//     "encrypted_master_key": "<sealed 32 key bytes, base64, 80 characters>"
//   }
// Reading takes white space anywhere JSON allows it, the fields in any
// order, and the array form (the four values in field order, `params` an
// object or an array of its three numbers); an unknown, repeated or missing
// field, a value of the wrong type, or anything but white space after the
// end makes the file corrupt.
//
// Two rules keep a second step from losing the master key and with it
// every note sealed under it:
//   - `create` refuses to replace an existing key file (as the recovery-key
//     import does);
//   - `rotate` keeps the old file beside the new one, at
//     `previous_key_path`, until the caller has sealed every note again
//     under the new key and calls `finish_rotation`; until then
//     `unlock_previous` still opens the old key, and a second rotation is
//     refused.
//
// No key, password or recovery-key text ever appears in an error or a log
// line.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/encryption/content_encryption.hpp"
#include "core/encryption/key_derivation.hpp"
#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/secret_bytes.hpp"
#include "core/security/secret_string.hpp"

namespace mw::encryption {

inline constexpr std::uint32_t key_file_version = 1;
// A key file is a few hundred bytes; a longer one is not read to its end.
inline constexpr std::size_t max_key_file_size = 64 * 1024;

// The content of `keys.enc`, fields in file order.
struct KeyFile {
  std::uint32_t version = key_file_version;
  std::string salt;  // base64 of the 22 salt bytes
  KeyDerivationParams params;
  std::string encrypted_master_key;  // base64 of the 60-byte sealed master key

  bool operator==(const KeyFile&) const = default;
};

// The written layout above. Fails with Encryption "serialization failed:
// ..." when a text field is not valid UTF-8.
[[nodiscard]] Result<std::string> serialize_key_file(const KeyFile& key_file);
// The reading rules above; every fault is KeyFileCorrupted.
[[nodiscard]] Result<KeyFile> parse_key_file(std::string_view text);

// Seals `master` under a key derived from `password` with 22 fresh salt
// bytes and `params`, as `create` does. Errors of `derive_key` and
// `encrypt`.
[[nodiscard]] Result<KeyFile> wrap_master_key(const EncryptionKey& master, SecretString password,
                                              const KeyDerivationParams& params = {});

// The recovery-key text of 32 key bytes: their base64 (44 characters)
// with "-" before the characters at 8, 16, 24, 32 and 40: 49 characters.
[[nodiscard]] SecretString format_recovery_key(std::span<const std::uint8_t> key_bytes);
// The key bytes of a recovery-key text: every "-" removed, the rest strict
// base64 of 32 bytes. Fails with Encryption "invalid recovery key format: "
// and the decoder's fault (which names an offset, never a character), or
// "invalid recovery key length: expected 32 bytes, got N".
[[nodiscard]] Result<SecretBytes> parse_recovery_key(std::string_view text);

class KeyFileManager {
 public:
  // "keys.enc" in the home's ".marblewick". Encryption "cannot determine
  // home directory" without a home directory.
  [[nodiscard]] static Result<std::filesystem::path> default_path(const platform::UserPaths& paths);

  // Whether the file's metadata can be read (a link is followed; any
  // failure counts as absent).
  [[nodiscard]] static bool exists(const std::filesystem::path& path);

  // Writes `key_file` to `path`, replacing a file there. Creates the parent
  // directory and missing ancestors, each with mode 0700 (an existing
  // directory keeps its mode), writes atomically, and leaves the file at
  // mode 0600. Refuses a symbolic link at `path`. Failures, all Encryption:
  // "cannot create directory: ", "cannot set dir permissions: ",
  // "serialization failed: ", "cannot write key file: " (with the atomic
  // write's display text), "cannot set permissions: ". On a write fault
  // the old file is unchanged.
  [[nodiscard]] static Result<void> save(const std::filesystem::path& path, const KeyFile& key_file);

  // First-time set-up: refuses when anything is at `path` (Encryption "key
  // file already exists; delete it first to create a new one"), then draws
  // a salt, derives the password key with `costs` (written into the file;
  // every front end keeps the default 65536 KiB, 4 passes, 4 lanes, tests
  // pass cheaper ones), generates the master key, seals it and saves the
  // file without replacing one that appeared meanwhile. Returns the master
  // key (count 0). Does not apply the password rule (the front ends do). A
  // failure may leave a new directory behind, never a partial key file.
  [[nodiscard]] static Result<EncryptionKey> create(const std::filesystem::path& path, SecretString password,
                                                    const KeyDerivationParams& costs = {});

  // Opens the master key with the password. Failures:
  //   Security "path is a symbolic link: ..."  the final component is a link
  //   KeyFileNotFound(path)                    the file cannot be opened
  //   Encryption "cannot acquire lock: ..."    a lock fault other than an
  //                                            exclusive lock held elsewhere
  //   Encryption "cannot read key file: ..."   read fault, not a regular
  //                                            file, over 64 KiB, not UTF-8
  //   KeyFileCorrupted                         bad JSON or field, version not
  //                                            1, bad base64, salt not 22
  //                                            bytes, key not 32 bytes
  //   derive_key's errors                      unchanged (costs out of range)
  //   WrongPassword                            the sealed key does not open
  // Changes nothing.
  [[nodiscard]] static Result<EncryptionKey> unlock(const std::filesystem::path& path, SecretString password);

  // The recovery-key text of the master key (49 characters). Unlock's
  // errors unchanged.
  [[nodiscard]] static Result<SecretString> export_recovery_key(const std::filesystem::path& path,
                                                                SecretString password);

  // Writes a new key file holding the recovery key's master key under
  // `new_password` (derived with `costs`, as in `create`), and returns that
  // key. Failures, in this order:
  //   Encryption "key file already exists; delete it first to import a
  //     recovery key"          the file's metadata can be read
  //   Validation               the password rule
  //   Encryption "invalid recovery key format: ..." / "invalid recovery key
  //     length: expected 32 bytes, got N"
  //   the errors of the derivation, sealing and save (no partial file).
  [[nodiscard]] static Result<EncryptionKey> import_recovery_key(const std::filesystem::path& path,
                                                                 SecretString recovery_key, SecretString new_password,
                                                                 const KeyDerivationParams& costs = {});

  // Removes the key file (and a kept previous one). KeyFileNotFound(path)
  // when its metadata cannot be read; Encryption "cannot delete key file:
  // ..." when removal fails. Needs no password.
  [[nodiscard]] static Result<void> remove(const std::filesystem::path& path);

  // The old and the new master key (both count 0) after replacing the
  // master key in the file by a new one under the same password (derived
  // with `costs`, as in `create`). The old file's bytes are first kept at
  // `previous_key_path` (mode 0600); the caller seals its notes again under
  // the new key and then calls `finish_rotation`. Failures:
  //   Encryption "a key rotation is still in progress; finish it first"
  //   unlock's errors, unchanged
  //   Encryption "cannot keep the previous key file: ..."
  //   the errors of the derivation, sealing and save
  // On any failure the key file is as it was and no previous file is left.
  struct Rotation {
    EncryptionKey old_key;
    EncryptionKey new_key;
  };
  [[nodiscard]] static Result<Rotation> rotate(const std::filesystem::path& path, SecretString password,
                                               const KeyDerivationParams& costs = {});

  // `path` with ".previous" appended to its name.
  [[nodiscard]] static std::filesystem::path previous_key_path(const std::filesystem::path& path);
  // Whether a rotation kept a previous file that is not yet finished (any
  // entry at previous_key_path, a link included).
  [[nodiscard]] static bool rotation_pending(const std::filesystem::path& path);
  // The master key before the unfinished rotation, from the kept file, with
  // the password it had then; unlock's errors (KeyFileNotFound with the
  // previous path when no rotation is pending).
  [[nodiscard]] static Result<EncryptionKey> unlock_previous(const std::filesystem::path& path, SecretString password);
  // Drops the kept previous file once every note is sealed under the new
  // key. Nothing to do when no rotation is pending; Encryption "cannot
  // delete key file: ..." when removal fails.
  [[nodiscard]] static Result<void> finish_rotation(const std::filesystem::path& path);
};

}  // namespace mw::encryption
