/*
 * Keeps the master key on disk, sealed under a key derived from a password. Creating generates a
 * master key, wraps it with a fresh salt, writes the JSON text by atomic replacement and returns
 * the key. Unlocking reads the file through a checked descriptor, parses it, derives the wrapping
 * key from the stored salt and costs, and opens the sealed master key. The steps in `detail` take
 * a path or text, so that other code can reuse them.
 */
#include "core/encryption/key_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/data/json/json.hpp"
#include "core/security/base64.hpp"
#include "core/encryption/key_file_internal.hpp"
#include "core/error/os_error.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"

namespace mw::encryption {
namespace fs = std::filesystem;

// The file's own records: every field required, nothing else allowed.
MW_STRICT_RECORD(KeyDerivationParams,
                 MW_FIELD(memory_cost),
                 MW_FIELD(time_cost),
                 MW_FIELD(parallelism));
// serialize_key_file spells these names out by hand. A field added or renamed here must change
// there too, or parse_key_file will refuse what was just saved.
MW_STRICT_RECORD(KeyFile,
                 MW_FIELD(version),
                 MW_FIELD(salt),
                 MW_FIELD(params),
                 MW_FIELD(encrypted_master_key));

namespace {

// ---- files ------------------------------------------------------------------

// Creates `directory` and its missing ancestors, each with mode 0700.
Result<void> create_private_directories(const fs::path& directory) {
  // Walks upwards to the first path that exists and collects the rest, deepest first. If only /a
  // exists, /a/b/c gives c, then b, and the reversed loop below creates b before c. Directories
  // already present keep their mode.
  std::vector<fs::path> missing;
  for (fs::path at = directory; !at.empty(); at = at.parent_path()) {
    struct stat status {};
    if (::stat(at.c_str(), &status) == 0) break;
    missing.push_back(at);
    // The root is its own parent, so without this the walk would not end there.
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    // EEXIST is accepted because another process may have created the directory since the walk
    // above.
    if (::mkdir(at->c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(Error::encryption("cannot create directory: " + os_error_message(errno)));
    }
    // The creation mask may have taken bits away; set exactly 0700.
    if (::chmod(at->c_str(), 0700) != 0) {
      return std::unexpected(Error::encryption("cannot set dir permissions: " + os_error_message(errno)));
    }
  }
  return {};
}

// Sets mode 0600 on the file at `path` without following a link there.
Result<void> set_private_mode(const fs::path& path) {
  // The mode is changed through the descriptor, so it applies to the very file that was opened
  // even if the path is swapped meanwhile. Read access is enough, as fchmod asks for ownership and
  // not for write access.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::encryption("cannot set permissions: " + os_error_message(errno)));
  const security::UniqueFd file(fd);
  if (::fchmod(fd, 0600) != 0) {
    return std::unexpected(Error::encryption("cannot set permissions: " + os_error_message(errno)));
  }
  return {};
}

}  // namespace

// ---- internal steps shared with the recovery key ----------------------------

namespace detail {

Result<void> save_key_file(const fs::path& path, const KeyFile& key_file, bool replace_existing) {
  const fs::path parent = path.parent_path();
  // A bare file name has an empty parent and goes into the current directory, with nothing to
  // create.
  if (!parent.empty()) {
    if (auto created = create_private_directories(parent); !created) return created;
  }
  // The text is complete before the file is touched, so a serialization failure leaves an existing
  // key file as it was.
  auto text = serialize_key_file(key_file);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto written = security::atomic_write(
          path, *text, security::AtomicWriteOptions{.mode = 0600, .replace_existing = replace_existing});
      !written) {
    return std::unexpected(Error::encryption("cannot write key file: " + written.error().display()));
  }
  return set_private_mode(path);
}

Result<std::string> read_key_file(const fs::path& path) {
  // O_NOFOLLOW below refuses a link only in the last part of the path, but it does so at the
  // moment of opening, and so also catches one put there after this check.
  if (auto checked = security::validate_no_symlinks(path); !checked) return std::unexpected(std::move(checked.error()));
  // O_NONBLOCK: a FIFO planted at the path must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW reports a link as ELOOP. Any other failure to open, a denied permission included,
    // comes back as a key file not found.
    if (errno == ELOOP) return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
    return std::unexpected(Error::key_file_not_found(display_path(path)));
  }
  const security::UniqueFd file(fd);
  // The type is asked of the open descriptor, not of the path, so the file tested is the file
  // read.
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return std::unexpected(Error::encryption("cannot read key file: " + os_error_message(errno)));
  }
  if (!S_ISREG(status.st_mode)) return std::unexpected(Error::encryption("cannot read key file: not a regular file"));

  // Shared and without waiting; a writer holding it exclusively does not
  // stop the read, since saves replace the file whole anyway.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno != EWOULDBLOCK) {
    return std::unexpected(Error::encryption("cannot acquire lock: " + os_error_message(errno)));
  }
  auto text = security::read_descriptor_to_string(fd, path, {.max_bytes = max_key_file_size});
  if (!text) {
    const std::string* cause = text.error().text();
    return std::unexpected(Error::encryption("cannot read key file: " + (cause ? *cause : text.error().display())));
  }
  return text;
}

// The checks run from cheap to costly: form, version and salt come before the slow derivation.
// Damage found in the form is reported as a corrupt file, while costs out of range keep the
// message of derive_key.
Result<EncryptionKey> unlock_text(std::string_view text, SecretString password) {
  auto key_file = parse_key_file(text);
  if (!key_file) return std::unexpected(std::move(key_file.error()));
  if (key_file->version != key_file_version) return std::unexpected(Error::key_file_corrupted());
  auto salt = security::base64_decode(key_file->salt);
  if (!salt || salt->size() != salt_length) return std::unexpected(Error::key_file_corrupted());
  auto derived = derive_key(std::move(password), *salt, key_file->params);
  if (!derived) return std::unexpected(std::move(derived.error()));
  auto sealed = security::base64_decode(key_file->encrypted_master_key);
  if (!sealed) return std::unexpected(Error::key_file_corrupted());
  auto master = decrypt_secret(*derived, *sealed);
  // Whatever decrypt_secret reports becomes a wrong password, because a failed tag cannot tell a
  // wrong password from altered data. A sealed value under 28 bytes ends here as well.
  if (!master) return std::unexpected(Error::wrong_password());
  // EncryptionKey accepts any length, so this test is what keeps a master key of another size from
  // being handed out.
  if (master->size() != key_length) return std::unexpected(Error::key_file_corrupted());
  return EncryptionKey(std::move(*master));
}

}  // namespace detail

// ---- the JSON form ------------------------------------------------------------

Result<std::string> serialize_key_file(const KeyFile& key_file) {
  try {
    // dump() of a string gives it quoted and escaped, and refuses text that
    // is not UTF-8.
    const auto quoted = [](const std::string& text) { return nlohmann::json(text).dump(); };
    // Doubled braces print as single ones. Only the two strings need quoting, since the other
    // values are unsigned integers or literal text.
    return fmt::format(
        "{{\n"
        "  \"version\": {},\n"
        "  \"salt\": {},\n"
        "  \"params\": {{\n"
        "    \"memory_cost\": {},\n"
        "    \"time_cost\": {},\n"
        "    \"parallelism\": {}\n"
        "  }},\n"
        "  \"encrypted_master_key\": {}\n"
        "}}",
        key_file.version, quoted(key_file.salt), key_file.params.memory_cost, key_file.params.time_cost,
        key_file.params.parallelism, quoted(key_file.encrypted_master_key));
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(Error::encryption(std::string("serialization failed: ") + e.what()));
  }
}

// It does not judge the version or decode the base64 strings; unlock_text does both.
Result<KeyFile> parse_key_file(std::string_view text) {
  // The reader's fault texts say more than a key file's reader may; any
  // fault is a corrupt file.
  auto key_file = json::read<KeyFile>(text);
  if (!key_file) return std::unexpected(Error::key_file_corrupted());
  return std::move(*key_file);
}

// The salt is new on each call, so wrapping twice under one password uses two different derived
// keys. The 22 salt bytes become 32 characters, and the 32 key bytes, sealed to 60, become 80. The
// use is counted on the derived key, not on `master`.
Result<KeyFile> wrap_master_key(const EncryptionKey& master, SecretString password, const KeyDerivationParams& params) {
  std::uint8_t salt[salt_length];
  fill_random(salt);
  auto derived = derive_key(std::move(password), salt, params);
  if (!derived) return std::unexpected(std::move(derived.error()));
  auto sealed = encrypt(*derived, master.bytes());
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  // `derived` is wiped when it goes, at the end of this call.
  return KeyFile{.version = key_file_version,
                 .salt = security::base64_encode(salt),
                 .params = params,
                 .encrypted_master_key = security::base64_encode(*sealed)};
}

// ---- KeyFileManager -------------------------------------------------------------

Result<fs::path> KeyFileManager::default_path(const platform::UserPaths& paths) {
  const auto data_dir = paths.home_data_dir();
  if (!data_dir) return std::unexpected(Error::encryption("cannot determine home directory"));
  return *data_dir / "keys.enc";
}

// stat follows links, so a link whose target is gone counts as absent, as does a path that cannot
// be examined.
bool KeyFileManager::exists(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

Result<void> KeyFileManager::save(const fs::path& path, const KeyFile& key_file) {
  return detail::save_key_file(path, key_file, true);
}

Result<EncryptionKey> KeyFileManager::create(const fs::path& path, SecretString password,
                                             const KeyDerivationParams& costs) {
  // This early test spares the slow derivation when the file is there already. One that appears
  // later is left to the save below, which is told not to replace an existing file.
  if (detail::entry_exists(path)) {
    return std::unexpected(Error::encryption("key file already exists; delete it first to create a new one"));
  }
  EncryptionKey master = EncryptionKey::generate();
  auto key_file = wrap_master_key(master, std::move(password), costs);
  if (!key_file) return std::unexpected(std::move(key_file.error()));
  if (auto saved = detail::save_key_file(path, *key_file, false); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  // The key is handed out only after the save has succeeded, so a caller does not encrypt under a
  // key that was never stored.
  return master;
}

Result<EncryptionKey> KeyFileManager::unlock(const fs::path& path, SecretString password) {
  auto text = detail::read_key_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  return detail::unlock_text(*text, std::move(password));
}

}  // namespace mw::encryption
