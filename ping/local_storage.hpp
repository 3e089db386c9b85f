#pragma once

// The two files this program shares with the agent-side ping tool, in
// "Library/Application Support/marblewick-ping" of the home directory:
// "notifications.json" (the questions agents asked, which the user answers
// here) and "queue.json" (answers written in advance).
//
// Writers serialise on an exclusive flock of ".<name>.lock" held from
// before the read until after the rename; readers take a shared flock on
// the data file itself. Every write goes through ".<name>.tmp" (0600,
// flushed) renamed over the data file, so a reader sees a whole file. No
// path is opened through a final symbolic link: each open refuses one
// itself, so a link swapped in after a check is never followed. Failures
// are Storage, but for the limits (InvalidRequest) and serialisation (Json).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "ping/error.hpp"
#include "ping/types.hpp"

namespace mw::ping {

inline constexpr std::size_t max_message_characters = 10'240;
inline constexpr std::size_t max_queue_items = 100;

struct QueueItem {
  std::string id;  // a time-ordered id
  std::string message;
  std::int64_t created_at = 0;  // Unix seconds

  bool operator==(const QueueItem&) const = default;
};
MW_RECORD(QueueItem, MW_FIELD(id), MW_FIELD(message), MW_FIELD(created_at));

struct LocalQueue {
  std::vector<QueueItem> items;

  bool operator==(const LocalQueue&) const = default;
};
MW_RECORD(LocalQueue, MW_FIELD(items));

struct LocalNotification {
  std::string id;
  std::string message;
  std::optional<std::vector<std::string>> options;
  std::int64_t created_at = 0;
  NotificationStatus status = NotificationStatus::Pending;
  std::optional<std::string> response;
  std::optional<std::string> title;
  std::optional<InputType> input_type;
  std::optional<std::vector<std::string>> descriptions;
  std::optional<std::string> default_selection;
  std::optional<std::string> default_value;
  std::optional<QuestionMode> mode;
  std::optional<std::vector<QuestionPayload>> questions;

  bool operator==(const LocalNotification&) const = default;
};
MW_RECORD(LocalNotification,
          MW_FIELD(id),
          MW_FIELD(message),
          MW_FIELD(options),
          MW_FIELD(created_at),
          MW_FIELD(status),
          MW_FIELD(response),
          MW_FIELD(title, json::skip_if_none),
          MW_FIELD(input_type, json::skip_if_none),
          MW_FIELD(descriptions, json::skip_if_none),
          MW_FIELD(default_selection, json::skip_if_none),
          MW_FIELD(default_value, json::skip_if_none),
          MW_FIELD(mode, json::skip_if_none),
          MW_FIELD(questions, json::skip_if_none));

// Fails with Storage "Failed to read metadata: {error}" (a missing path
// too) or "Security error: {path} is a symlink".
[[nodiscard]] PingResult<void> validate_no_symlink(const std::filesystem::path& path);

// Writes `bytes` to `temp` (created or truncated, never through a link;
// 0600; flushed) and renames it over `target`, unless `target` is a link.
// The temporary file is removed when the final check or the rename fails.
// Answers the failure's text.
[[nodiscard]] std::optional<std::string> atomic_write_bytes(const std::filesystem::path& target,
                                                            const std::filesystem::path& temp,
                                                            std::string_view bytes);

// Holds no state beyond its paths: each operation opens its files anew, so
// operations of one process are serialised by the same locks as those of
// two. Blocking.
class LocalBackend {
 public:
  // Creates the folder (0700 for each one it makes). Fails with "Cannot
  // find config directory" without a home directory, or "Failed to create
  // directory: {error}". `clock` stamps and names queued answers; it must
  // outlive the store.
  [[nodiscard]] static PingResult<LocalBackend> create(const platform::UserPaths& paths,
                                                       const platform::Clock& clock = platform::machine_clock());

  // What a listing does with a file that holds no readable list: read as
  // empty, with a warning in the log, or fail with "Corrupted JSON in
  // {path}: {error}" for a reader that shows it. The file stays either way.
  enum class CorruptFile : std::uint8_t { TreatAsEmpty, Fail };
  // The notifications whose status is pending, in file order.
  [[nodiscard]] PingResult<std::vector<LocalNotification>> list_pending_notifications(
      CorruptFile corrupt = CorruptFile::TreatAsEmpty) const;
  // Answers the first notification of that id (whatever its status unless
  // already responded): "Notification not found", "Notification has
  // already been responded to"; InvalidRequest "Response too long ({n}
  // chars, max 10240)" before anything is opened.
  [[nodiscard]] PingResult<void> respond_to_notification(std::string_view id, std::string_view response) const;
  [[nodiscard]] PingResult<std::vector<QueueItem>> list_queued_responses() const;
  // Appends the trimmed message and answers its new id. InvalidRequest
  // "Message too long ({n} chars, max 10240)" or "Queue full ({n} items,
  // max 100)".
  [[nodiscard]] PingResult<std::string> add_queued_response(std::string_view message) const;
  // Every item of that id goes; the file is rewritten even when none did.
  [[nodiscard]] PingResult<void> remove_queued_response(std::string_view id) const;
  [[nodiscard]] PingResult<void> clear_queue() const;

  [[nodiscard]] const std::filesystem::path& base_dir() const noexcept { return base_dir_; }
  [[nodiscard]] const std::filesystem::path& queue_path() const noexcept { return queue_path_; }
  [[nodiscard]] const std::filesystem::path& notifications_path() const noexcept { return notifications_path_; }

  // Fails with "Security error: path {path} is outside base directory" and
  // the canonicalisation failures.
  [[nodiscard]] static PingResult<void> validate_path_containment(const std::filesystem::path& base,
                                                                  const std::filesystem::path& path);

 private:
  LocalBackend(std::filesystem::path base_dir, const platform::Clock& clock);

  template <class T>
  [[nodiscard]] PingResult<T> load_json_file(const std::filesystem::path& path,
                                             CorruptFile corrupt = CorruptFile::TreatAsEmpty) const;
  template <class T>
  [[nodiscard]] PingResult<void> write_json_atomic(const std::filesystem::path& path, const T& record) const;
  template <class T, class Change>
  [[nodiscard]] auto transact_json_file(const std::filesystem::path& path, Change change) const
      -> decltype(change(std::declval<T&>()));

  std::filesystem::path base_dir_;
  std::filesystem::path queue_path_;
  std::filesystem::path notifications_path_;
  const platform::Clock* clock_;
};

}  // namespace mw::ping
