/*
 * Maps each waiting note's lower-cased id to its text hash and file path. Methods that can add or
 * drop entries take the size beforehand and pass it to told, which calls back only if the number
 * differs, so a changed text alone stays silent.
 */
#include "core/sync/key_waits.hpp"

#include <utility>

#include "core/security/validation.hpp"

namespace mw::sync {

KeyWaits::KeyWaits(std::function<void(std::size_t)> on_count) : on_count_(std::move(on_count)) {}

bool KeyWaits::hold(std::string_view note_id, std::string_view body_hash, const std::filesystem::path& path) {
  const std::size_t before = waiting_.size();
  auto [at, added] = waiting_.try_emplace(security::ascii_lower(note_id));
  // Stored before the early return, so a note held again with the same text at another path is
  // still found by settle_file.
  at->second.path = path;
  if (!added && at->second.body_hash == body_hash) return false;
  at->second.body_hash = std::string(body_hash);
  told(before);
  return true;
}

void KeyWaits::settle(std::string_view note_id) {
  const std::size_t before = waiting_.size();
  if (auto at = waiting_.find(security::ascii_lower(note_id)); at != waiting_.end()) waiting_.erase(at);
  told(before);
}

void KeyWaits::settle_file(const std::filesystem::path& path) {
  const std::size_t before = waiting_.size();
  std::erase_if(waiting_, [&](const auto& entry) { return entry.second.path == path; });
  told(before);
}

void KeyWaits::move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (auto& [id, waiting] : waiting_) {
    if (waiting.path == from) waiting.path = to;
  }
}

void KeyWaits::told(std::size_t before) const {
  if (on_count_ && waiting_.size() != before) on_count_(waiting_.size());
}

}  // namespace mw::sync
