/*
 * Keeps a map of failure counts in step with a JSON file: the constructor loads it, and each set,
 * erase or clear that changes the map rewrites the whole file. Reading is all or nothing, and a
 * write that fails is logged while the map in memory stays as changed.
 */
#include "desktop/state/retry_queue.hpp"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/security/atomic_write.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

// The counts of a queue file, or none when it is not a queue's.
std::optional<RetryQueue::Counts> parsed_counts(const std::string& text) {
  // With exceptions off, broken JSON gives a discarded value, which is not an object and so fails
  // the next test.
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  RetryQueue::Counts counts;
  for (const auto& [key, value] : parsed.items()) {
    if (key.empty() || !value.is_number_integer()) return std::nullopt;
    const auto attempts = value.get<std::int64_t>();
    // Checked while still 64 bits wide: 4294967297 is refused here, where a cast to int first
    // could have made it 1. One bad entry refuses the file, so {"a": 3, "b": -1} does not yield
    // a's 3.
    if (attempts < 0 || attempts > 1000) return std::nullopt;
    counts.emplace(key, static_cast<int>(attempts));
  }
  return counts;
}

}  // namespace

RetryQueue::RetryQueue(std::optional<std::filesystem::path> file) : file_(std::move(file)) { load(); }

int RetryQueue::attempts(const std::string& key) const {
  const auto found = counts_.find(key);
  return found == counts_.end() ? 0 : found->second;
}

std::vector<std::string> RetryQueue::keys() const {
  std::vector<std::string> keys;
  keys.reserve(counts_.size());
  for (const auto& [key, attempts] : counts_) keys.push_back(key);
  return keys;
}

void RetryQueue::set(const std::string& key, int attempts) {
  // An unchanged count costs no write. An absent key set to 0 is still stored, and contains then
  // finds it.
  if (const auto found = counts_.find(key); found != counts_.end() && found->second == attempts) return;
  counts_[key] = attempts;
  store();
}

void RetryQueue::erase(const std::string& key) {
  if (counts_.erase(key) > 0) store();
}

void RetryQueue::clear() {
  if (counts_.empty()) return;
  counts_.clear();
  store();
}

void RetryQueue::load() {
  if (!file_) return;
  std::ifstream in(*file_, std::ios::binary);
  // A file that cannot be opened, as on a first run, leaves the queue empty and is not moved
  // aside.
  if (!in) return;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (auto counts = parsed_counts(text)) {
    counts_ = std::move(*counts);
    return;
  }
  // Kept for a person to look at; the next change writes a fresh file.
  auto aside = *file_;
  aside += ".unreadable";
  std::error_code moved;
  std::filesystem::rename(*file_, aside, moved);
  app_state_log().error("Retry queue {} could not be read; moved aside to {}{}", file_->string(), aside.string(),
                        moved ? " (the move failed: " + moved.message() + ")" : std::string());
}

void RetryQueue::store() const {
  if (!file_) return;
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, attempts] : counts_) object[key] = attempts;
  std::error_code made;
  std::filesystem::create_directories(file_->parent_path(), made);
  security::AtomicWriteOptions options;
  options.mode = 0600;
  if (auto written = security::atomic_write(*file_, object.dump(), options); !written) {
    app_state_log().error("Failed to persist retry queue {}: {}", file_->string(), written.error().display());
  }
}

}  // namespace mw::state
