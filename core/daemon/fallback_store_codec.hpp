#pragma once

// The text of "auth-secrets.json", which the daemon's token store and the
// agent ping library both keep: one JSON object of strings, written compact
// (serialize_token_entries), keys this program does not own carried through
// unchanged. Each
// read-modify-write of it holds an exclusive flock on
// "auth-secrets.json.lock" beside it.

#include <filesystem>
#include <optional>
#include <string>

#include "core/auth/token_entries.hpp"
#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"
#include "core/security/unique_fd.hpp"

namespace mw {

// Reads `text` (parsed in place: the caller wipes it afterwards) into `out`;
// a repeated key keeps its last value. Answers why the text is not one
// object of UTF-8 strings (a lone surrogate escape makes none), or none when
// it is; the reason never quotes the text.
[[nodiscard]] std::optional<std::string> parse_fallback_store(std::string& text, TokenEntries& out);

// Renames a malformed `file` to the first free "<name>.malformed",
// "<name>.malformed-2", ... beside it (its mode goes with it), replacing
// nothing: it may hold a session, or other programs' keys, that a hand can
// mend. Answers where it went.
[[nodiscard]] Result<std::filesystem::path> keep_malformed_store_aside(const std::filesystem::path& file);

// The exclusive lock of one read-modify-write cycle, held while it lives. A
// missing directory means no file to protect: the lock then holds nothing.
class FallbackStoreLock {
 public:
  // Blocks until the lock is taken. Fails with `Keychain` "failed to lock
  // fallback auth store {path}: {error}".
  [[nodiscard]] static Result<FallbackStoreLock> take(const std::filesystem::path& dir);

 private:
  security::UniqueFd fd_;
};

}  // namespace mw
