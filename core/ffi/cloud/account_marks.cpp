/*
 * Ties the key file to an account through a small text file beside it, holding the user id on its
 * first line and the hash of the key file's bytes on the next. Asking and marking both start from
 * the key file as it is at that moment, so a mark counts only while its hash still matches. A mark
 * that is absent, unreadable, malformed or stale reads as no mark.
 */
#include "core/ffi/cloud/account_marks.hpp"

#include <spdlog/spdlog.h>

#include "core/encryption/key_file.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/integrity.hpp"
#include "core/security/safe_read.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::cloud {
namespace {

// The key file and the hash of what it holds now; none without one.
struct KeyFileNow {
  std::filesystem::path mark;
  // None when the key file is absent or cannot be read; no mark can match then, and none is
  // written.
  std::optional<std::string> hash;
};

std::optional<KeyFileNow> key_file_now(const MarblewickCore& core) {
  auto path = encryption::KeyFileManager::default_path(core.paths());
  if (!path) return std::nullopt;
  KeyFileNow now{.mark = path->string() + ".account", .hash = std::nullopt};
  if (auto bytes = security::read_to_string_no_follow(*path)) now.hash = security::compute_content_hash(*bytes);
  return now;
}

// The account the mark names for the key file as it is now; none when
// unmarked or marked for another key file.
std::optional<std::string> key_file_account(const KeyFileNow& now) {
  if (!now.hash) return std::nullopt;
  auto text = security::read_to_string_no_follow(now.mark);
  if (!text) return std::nullopt;
  const std::string_view all(*text);
  const auto end = all.find('\n');
  // With "u1\nabc\n" the id is "u1" and the hash, once its newline is trimmed, "abc". A text
  // without a newline counts as no mark.
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view hash = all.substr(end + 1);
  while (hash.ends_with('\n')) hash.remove_suffix(1);
  if (hash != *now.hash) return std::nullopt;
  return std::string(all.substr(0, end));
}

}  // namespace

std::optional<std::string> signed_in_account(const MarblewickCore& core) {
  const auto session = core.cloud_session();
  if (!session.client) return std::nullopt;
  return session.client->user_id();
}

bool key_file_may_be(const MarblewickCore& core, const std::string& user_id) {
  const auto now = key_file_now(core);
  if (!now) return true;
  const auto account = key_file_account(*now);
  return !account || *account == user_id;
}

void mark_key_file(const MarblewickCore& core, const std::string& user_id) {
  const auto now = key_file_now(core);
  if (!now || !now->hash) return;
  // Spares a write when the mark is right already. A mark naming another account is replaced here
  // without a question, so key_file_may_be has to be asked beforehand.
  if (key_file_account(*now) == user_id) return;
  if (auto written = security::atomic_write(now->mark, user_id + "\n" + *now->hash + "\n", {.mode = 0600});
      !written) {
    spdlog::warn("Failed to record whose the encryption key is error={}", written.error().display());
  }
}

}  // namespace mw::ffi::cloud
