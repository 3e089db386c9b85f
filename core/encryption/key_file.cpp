#include "core/encryption/key_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/data/json/tape.hpp"
#include "core/encryption/base64.hpp"
#include "core/encryption/key_file_internal.hpp"
#include "core/error/os_error.hpp"
#include "core/platform/user_paths.hpp"
#include "core/platform/unique_fd.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"

namespace mw::encryption {
namespace fs = std::filesystem;

namespace {

// ---- reading the file's JSON ---------------------------------------------
// A strict walk over the tokens of the whole text: any fault is a corrupt
// file, and the walk says no more than that.

class StrictReader {
 public:
  explicit StrictReader(const json::Tape& tape) : tape_(tape), tokens_(tape.tokens()) {}

  bool at_end() const { return pos_ == tokens_.size(); }

  bool read_u32(std::uint32_t& out) {
    const json::Token* t = next();
    if (!t || t->kind != json::TokenKind::Unsigned || t->number.u > std::numeric_limits<std::uint32_t>::max()) {
      return false;
    }
    out = static_cast<std::uint32_t>(t->number.u);
    return true;
  }

  bool read_string(std::string& out) {
    const json::Token* t = next();
    if (!t || t->kind != json::TokenKind::String) return false;
    out = std::string(tape_.text_of(*t));
    return true;
  }

  // An object with exactly the fields `names` (any order, each once), or an
  // array of exactly their values in order; `read_field(i)` reads the value
  // of field i.
  template <std::size_t N, class F>
  bool read_record(const std::array<std::string_view, N>& names, F&& read_field) {
    const json::Token* open = next();
    if (!open) return false;
    if (open->kind == json::TokenKind::BeginArray) {
      for (std::size_t i = 0; i < N; ++i) {
        if (!read_field(i)) return false;
      }
      const json::Token* close = next();
      return close && close->kind == json::TokenKind::EndArray;
    }
    if (open->kind != json::TokenKind::BeginObject) return false;
    std::bitset<N> seen;
    for (;;) {
      const json::Token* key = next();
      if (!key) return false;
      if (key->kind == json::TokenKind::EndObject) return seen.all();
      if (key->kind != json::TokenKind::Key) return false;
      const std::string_view name = tape_.text_of(*key);
      std::size_t index = N;
      for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) index = i;
      }
      if (index == N || seen[index]) return false;
      seen[index] = true;
      if (!read_field(index)) return false;
    }
  }

 private:
  const json::Token* next() { return pos_ < tokens_.size() ? &tokens_[pos_++] : nullptr; }

  const json::Tape& tape_;
  const std::vector<json::Token>& tokens_;
  std::size_t pos_ = 0;
};

constexpr std::array<std::string_view, 4> key_file_fields = {"version", "salt", "params", "encrypted_master_key"};
constexpr std::array<std::string_view, 3> params_fields = {"memory_cost", "time_cost", "parallelism"};

bool read_params(StrictReader& reader, KeyDerivationParams& out) {
  return reader.read_record(params_fields, [&](std::size_t i) {
    switch (i) {
      case 0:
        return reader.read_u32(out.memory_cost);
      case 1:
        return reader.read_u32(out.time_cost);
      default:
        return reader.read_u32(out.parallelism);
    }
  });
}

// ---- files ------------------------------------------------------------------

// Creates `directory` and its missing ancestors, each with mode 0700.
Result<void> create_private_directories(const fs::path& directory) {
  std::vector<fs::path> missing;
  for (fs::path at = directory; !at.empty(); at = at.parent_path()) {
    struct stat status {};
    if (::stat(at.c_str(), &status) == 0) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::encryption("cannot set permissions: " + os_error_message(errno)));
  const platform::UniqueFd file(fd);
  if (::fchmod(fd, 0600) != 0) {
    return std::unexpected(Error::encryption("cannot set permissions: " + os_error_message(errno)));
  }
  return {};
}

bool entry_exists(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

// ---- internal steps shared with the recovery key ----------------------------

namespace detail {

Result<void> save_key_file(const fs::path& path, const KeyFile& key_file, bool replace_existing) {
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    if (auto created = create_private_directories(parent); !created) return created;
  }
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
  if (auto checked = security::validate_no_symlinks(path); !checked) return std::unexpected(std::move(checked.error()));
  // O_NONBLOCK: a FIFO planted at the path must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
    return std::unexpected(Error::key_file_not_found(display_path(path)));
  }
  const platform::UniqueFd file(fd);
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

Result<EncryptionKey> unlock_text(std::string_view text, SecretString password) {
  auto key_file = parse_key_file(text);
  if (!key_file) return std::unexpected(std::move(key_file.error()));
  if (key_file->version != key_file_version) return std::unexpected(Error::key_file_corrupted());
  auto salt = base64_decode(key_file->salt);
  if (!salt || salt->size() != salt_length) return std::unexpected(Error::key_file_corrupted());
  auto derived = derive_key(std::move(password), *salt, key_file->params);
  if (!derived) return std::unexpected(std::move(derived.error()));
  auto sealed = base64_decode(key_file->encrypted_master_key);
  if (!sealed) return std::unexpected(Error::key_file_corrupted());
  auto master = decrypt_secret(*derived, *sealed);
  if (!master) return std::unexpected(Error::wrong_password());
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

Result<KeyFile> parse_key_file(std::string_view text) {
  const json::Tape tape = json::Tape::parse(text);
  if (tape.failure()) return std::unexpected(Error::key_file_corrupted());
  StrictReader reader(tape);
  KeyFile out;
  const bool read = reader.read_record(key_file_fields, [&](std::size_t i) {
    switch (i) {
      case 0:
        return reader.read_u32(out.version);
      case 1:
        return reader.read_string(out.salt);
      case 2:
        return read_params(reader, out.params);
      default:
        return reader.read_string(out.encrypted_master_key);
    }
  });
  if (!read || !reader.at_end()) return std::unexpected(Error::key_file_corrupted());
  return out;
}

Result<KeyFile> wrap_master_key(const EncryptionKey& master, SecretString password, const KeyDerivationParams& params) {
  std::uint8_t salt[salt_length];
  fill_random(salt);
  auto derived = derive_key(std::move(password), salt, params);
  if (!derived) return std::unexpected(std::move(derived.error()));
  auto sealed = encrypt(*derived, master.bytes());
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  // `derived` is wiped when it goes, at the end of this call.
  return KeyFile{.version = key_file_version,
                 .salt = base64_encode(salt),
                 .params = params,
                 .encrypted_master_key = base64_encode(*sealed)};
}

// ---- KeyFileManager -------------------------------------------------------------

Result<fs::path> KeyFileManager::default_path(const platform::UserPaths& paths) {
  const auto data_dir = paths.home_data_dir();
  if (!data_dir) return std::unexpected(Error::encryption("cannot determine home directory"));
  return *data_dir / "keys.enc";
}

bool KeyFileManager::exists(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

Result<void> KeyFileManager::save(const fs::path& path, const KeyFile& key_file) {
  return detail::save_key_file(path, key_file, true);
}

Result<EncryptionKey> KeyFileManager::create(const fs::path& path, SecretString password,
                                             const KeyDerivationParams& costs) {
  if (entry_exists(path)) {
    return std::unexpected(Error::encryption("key file already exists; delete it first to create a new one"));
  }
  EncryptionKey master = EncryptionKey::generate();
  auto key_file = wrap_master_key(master, std::move(password), costs);
  if (!key_file) return std::unexpected(std::move(key_file.error()));
  if (auto saved = detail::save_key_file(path, *key_file, false); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return master;
}

Result<EncryptionKey> KeyFileManager::unlock(const fs::path& path, SecretString password) {
  auto text = detail::read_key_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  return detail::unlock_text(*text, std::move(password));
}

}  // namespace mw::encryption
