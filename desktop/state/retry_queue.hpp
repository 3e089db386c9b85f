#pragma once

// One retry queue of the cloud pushes that failed: key to the number of
// failed attempts, kept in memory and in a 0600 JSON file of its own in the
// configuration directory, so that work left at quit (a deletion made
// offline, say) is tried again in the next run. Every change is written
// at once through atomic_write; the file is read when the queue is made.
// A file that cannot be read as a queue is logged and moved aside to
// "<name>.unreadable", and the queue starts empty: never half-read.
//
// The file is {"<key>": <attempts>, ...}. Without a configuration
// directory the queue lasts as long as the object.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::state {

class RetryQueue {
 public:
  // Attempts stored under a key; absent keys count 0.
  using Counts = std::map<std::string, int>;

  RetryQueue() = default;
  // Read from `file` now; none keeps it in memory only.
  explicit RetryQueue(std::optional<std::filesystem::path> file);

  [[nodiscard]] int attempts(const std::string& key) const;
  [[nodiscard]] bool contains(const std::string& key) const { return counts_.contains(key); }
  [[nodiscard]] bool empty() const noexcept { return counts_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return counts_.size(); }
  [[nodiscard]] const Counts& counts() const noexcept { return counts_; }
  // A snapshot: the queue may change while a pass works through it.
  [[nodiscard]] std::vector<std::string> keys() const;

  void set(const std::string& key, int attempts);
  void erase(const std::string& key);
  void clear();

  [[nodiscard]] const std::optional<std::filesystem::path>& file() const noexcept { return file_; }

 private:
  void load();
  void store() const;

  std::optional<std::filesystem::path> file_;
  Counts counts_;
};

}  // namespace mw::state
