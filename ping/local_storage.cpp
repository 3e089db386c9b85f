/*
 * Keeps the notification list and the answer queue as JSON files that several processes can
 * change. A listing checks the path, opens the file and parses it. A change runs as one
 * transaction: take the lock file, read the whole record, let the caller's function edit it in
 * memory, then write everything to a temporary file and rename that over the old one. The public
 * operations that change something differ mainly in the function they hand to that transaction.
 */
#include "ping/local_storage.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "core/data/json/json.hpp"
#include "core/error/os_error.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/uuid.hpp"
#include "core/text/utf8.hpp"

namespace mw::ping {

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& path) { return display_path(path); }

PingError symlink_refusal(const fs::path& path) {
  return PingError::storage("Security error: " + shown(path) + " is a symlink");
}

// Counts code points, not bytes: a precomposed "é" is two bytes in UTF-8 but counts as one towards
// the message limits.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for ([[maybe_unused]] const utf8::CodePoint& c : utf8::code_points(text)) ++count;
  return count;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string_view::npos) return {};
  // For "  hi \n" the first kept index is 2 and the last is 3, so the length is 3 + 1 - 2 = 2.
  return text.substr(first, text.find_last_not_of(" \t\n\v\f\r") + 1 - first);
}

// ".{name}.{suffix}" beside the data file, "data" standing in for a name
// that is not UTF-8.
fs::path companion(const fs::path& base, const fs::path& data, std::string_view suffix) {
  // "queue.json" gives ".queue.json.tmp" and ".queue.json.lock". The temporary file belongs in the
  // data file's folder because `rename` doesn't work across file systems.
  std::string name = data.filename().string();
  if (!utf8::is_well_formed(name)) name = "data";
  return base / ("." + name + "." + std::string(suffix));
}

bool is_blank(std::string_view text) { return trimmed(text).empty(); }

// An empty record of each kind.
template <class T>
T empty_record() {
  return T{};
}

// The file's text, read from a descriptor opened without following a link.
PingResult<std::string> read_text(int fd, const fs::path& path) {
  auto text = security::read_descriptor_to_string(fd, path);
  if (!text) {
    return std::unexpected(PingError::storage("Failed to read " + shown(path) + ": " +
                                              (text.error().text() ? *text.error().text() : text.error().display())));
  }
  return std::move(*text);
}

PingResult<security::UniqueFd> open_data_file(const fs::path& path) {
  // `O_NONBLOCK` keeps the open from waiting for a writer if the path is a FIFO. `O_NOFOLLOW`
  // makes a link at the end of the path fail with `ELOOP`.
  security::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) {
    if (errno == ELOOP) return std::unexpected(symlink_refusal(path));
    return std::unexpected(PingError::storage("Failed to open " + shown(path) + ": " + os_error_message(errno)));
  }
  return fd;
}

// `stat` follows links, so a link whose target is gone counts as missing. A listing then answers
// an empty record, while a change is stopped by `atomic_write_bytes`, which refuses a link as
// target.
bool exists_following(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

PingResult<void> validate_no_symlink(const fs::path& path) {
  struct stat info{};
  // `lstat` examines the last component itself; links among the parent folders are resolved by
  // `validate_path_containment`.
  if (::lstat(path.c_str(), &info) != 0) {
    return std::unexpected(PingError::storage("Failed to read metadata: " + os_error_message(errno)));
  }
  if (S_ISLNK(info.st_mode)) return std::unexpected(symlink_refusal(path));
  return {};
}

std::optional<std::string> atomic_write_bytes(const fs::path& target, const fs::path& temp, std::string_view bytes) {
  const auto link_text = [](const fs::path& path) { return "Security error: " + shown(path) + " is a symlink"; };
  struct stat info{};
  if (::lstat(temp.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) return link_text(temp);
  } else if (errno != ENOENT) {
    return os_error_message(errno);
  }
  security::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.is_open()) return errno == ELOOP ? link_text(temp) : os_error_message(errno);
  // The mode given to `open` applies to a newly created file and is cut by the umask. Setting it
  // here, before the first byte is written, also narrows a leftover file with wider permissions.
  while (::fchmod(fd.get(), 0600) != 0) {
    if (errno != EINTR) return os_error_message(errno);
  }
  // `write` may take fewer bytes than asked: if it takes 4 of 10, the next round starts at offset
  // 4 with 6 left. An interrupted call is repeated from the same offset.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t written = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error_message(errno);
    }
    done += static_cast<std::size_t>(written);
  }
  // The data must be flushed before the rename, or a crash could leave the final name on an
  // incomplete file.
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return os_error_message(errno);
  }
  fd.reset();
  // `rename` would replace a link rather than follow it, so this check is what leaves the link in
  // place and reports it.
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    ::unlink(temp.c_str());
    return link_text(target);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Saved first because `unlink` can overwrite `errno`.
    const int failure = errno;
    ::unlink(temp.c_str());
    return os_error_message(failure);
  }
  return std::nullopt;
}

// `base_dir_` is declared before the two paths, so it is already filled when they are built from
// it.
LocalBackend::LocalBackend(fs::path base_dir, const platform::Clock& clock)
    : base_dir_(std::move(base_dir)),
      queue_path_(base_dir_ / "queue.json"),
      notifications_path_(base_dir_ / "notifications.json"),
      clock_(&clock) {}

PingResult<LocalBackend> LocalBackend::create(const platform::UserPaths& paths, const platform::Clock& clock) {
  if (!paths.home) return std::unexpected(PingError::storage("Cannot find config directory"));
  fs::path base = *paths.home;
  for (const char* part : {"Library", "Application Support", "marblewick-ping"}) {
    base /= part;
    // `mkdir` makes one level at a time, hence the loop. A folder that already exists keeps its
    // mode.
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(PingError::storage("Failed to create directory: " + os_error_message(errno)));
    }
  }
  return LocalBackend(std::move(base), clock);
}

PingResult<void> LocalBackend::validate_path_containment(const fs::path& base, const fs::path& path) {
  std::error_code error;
  const fs::path root = fs::canonical(base, error);
  if (error) return std::unexpected(PingError::storage("Cannot canonicalize base directory: " + os_error_message(error.value())));
  fs::path resolved;
  if (exists_following(path)) {
    resolved = fs::canonical(path, error);
    if (error) return std::unexpected(PingError::storage("Cannot canonicalize path: " + os_error_message(error.value())));
  } else {
    // A file not yet created can't be canonicalised, so its parent is resolved and the name
    // appended.
    if (!path.has_parent_path()) return std::unexpected(PingError::storage("Path has no parent directory"));
    const fs::path parent = fs::canonical(path.parent_path(), error);
    if (error) return std::unexpected(PingError::storage("Cannot canonicalize parent: " + os_error_message(error.value())));
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return std::unexpected(PingError::storage("Path has no filename"));
    const std::string text = display_path(name);
    if (text.find('/') != std::string::npos) {
      return std::unexpected(PingError::storage("Security error: filename contains path separator"));
    }
    resolved = parent / text;
  }
  auto at = resolved.begin();
  // Compared by component, not by text prefix: with root "/h/app", the path "/h/app/queue.json"
  // passes, while "/h/app2/queue.json" fails at "app2" although its text begins the same.
  for (const auto& part : root) {
    if (at == resolved.end() || *at != part) {
      return std::unexpected(PingError::storage("Security error: path " + shown(path) + " is outside base directory"));
    }
    ++at;
  }
  return {};
}

template <class T>
PingResult<T> LocalBackend::load_json_file(const fs::path& path, CorruptFile corrupt) const {
  // Before the first write there is no file, which means an empty record. This must precede the
  // link check, which fails on a missing path.
  if (!exists_following(path)) return empty_record<T>();
  if (auto safe = validate_no_symlink(path); !safe) return std::unexpected(std::move(safe.error()));
  if (auto inside = validate_path_containment(base_dir_, path); !inside) return std::unexpected(std::move(inside.error()));
  auto fd = open_data_file(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  if (::flock(fd->get(), LOCK_SH) != 0) {
    return std::unexpected(PingError::storage("Failed to acquire read lock: " + os_error_message(errno)));
  }
  auto text = read_text(fd->get(), path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto record = json::read<T>(*text);
  if (record) return std::move(*record);
  // An empty or all-whitespace file counts as an empty record without a warning, even with
  // `CorruptFile::Fail`.
  if (!is_blank(*text)) {
    if (corrupt == CorruptFile::Fail) {
      return std::unexpected(
          PingError::storage("Corrupted JSON in " + shown(path) + ": " + record.error().to_string()));
    }
    spdlog::warn("Corrupted JSON in {}, treating as empty: {}", shown(path), record.error().to_string());
  }
  return empty_record<T>();
}

template <class T>
PingResult<void> LocalBackend::write_json_atomic(const fs::path& path, const T& record) const {
  // The `replace` handler writes invalid UTF-8 as the replacement character, where the default
  // handler would throw.
  const std::string text = json::to_json(record).dump(2, ' ', false, json::Json::error_handler_t::replace);
  if (auto failed = atomic_write_bytes(path, companion(base_dir_, path, "tmp"), text)) {
    return std::unexpected(PingError::storage("Failed to write " + shown(path) + ": " + *failed));
  }
  return {};
}

// The lock is on a separate file because each rename puts a new file under the data file's name,
// and a lock on the old one wouldn't hold back a process opening the new one. The result of
// `change` is passed through, such as the new id in `add_queued_response`.
template <class T, class Change>
auto LocalBackend::transact_json_file(const fs::path& path, Change change) const
    -> decltype(change(std::declval<T&>())) {
  if (auto inside = validate_path_containment(base_dir_, path); !inside) return std::unexpected(std::move(inside.error()));
  const fs::path lock_path = companion(base_dir_, path, "lock");
  struct stat info{};
  if (::lstat(lock_path.c_str(), &info) == 0) {
    if (auto safe = validate_no_symlink(lock_path); !safe) return std::unexpected(std::move(safe.error()));
  }
  security::UniqueFd lock(::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!lock.is_open()) {
    if (errno == ELOOP) return std::unexpected(symlink_refusal(lock_path));
    return std::unexpected(PingError::storage("Cannot open lock file: " + os_error_message(errno)));
  }
  // An `flock` belongs to the open that took it, so two threads of one process exclude each other
  // too. `change` must not start another transaction on the same file: it would wait for the lock
  // its own caller holds.
  if (::flock(lock.get(), LOCK_EX) != 0) {
    return std::unexpected(PingError::storage("Cannot acquire transaction lock: " + os_error_message(errno)));
  }
  // Stays empty for a missing, blank or corrupt file. Corrupt text is replaced once `change`
  // succeeds, but stays on disk when it fails, as when `respond_to_notification` finds no such id.
  T record = empty_record<T>();
  if (exists_following(path)) {
    if (auto safe = validate_no_symlink(path); !safe) return std::unexpected(std::move(safe.error()));
    auto fd = open_data_file(path);
    if (!fd) return std::unexpected(std::move(fd.error()));
    auto text = read_text(fd->get(), path);
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto parsed = json::read<T>(*text)) {
      record = std::move(*parsed);
    } else if (!is_blank(*text)) {
      spdlog::warn("Corrupted JSON in {}, starting fresh: {}", shown(path), parsed.error().to_string());
    }
  }
  auto outcome = change(record);
  // A refused change ends here, before the write, so its edits to `record` are dropped.
  if (!outcome) return outcome;
  if (auto written = write_json_atomic(path, record); !written) return std::unexpected(std::move(written.error()));
  return outcome;
}

PingResult<std::vector<LocalNotification>> LocalBackend::list_pending_notifications(CorruptFile corrupt) const {
  auto all = load_json_file<std::vector<LocalNotification>>(notifications_path_, corrupt);
  if (!all) return std::unexpected(std::move(all.error()));
  std::erase_if(*all, [](const LocalNotification& n) { return n.status != NotificationStatus::Pending; });
  return std::move(*all);
}

PingResult<void> LocalBackend::respond_to_notification(std::string_view id, std::string_view response) const {
  if (const std::size_t n = character_count(response); n > max_message_characters) {
    return std::unexpected(PingError::invalid_request("Response too long (" + std::to_string(n) + " chars, max " +
                                                      std::to_string(max_message_characters) + ")"));
  }
  return transact_json_file<std::vector<LocalNotification>>(
      notifications_path_, [&](std::vector<LocalNotification>& all) -> PingResult<void> {
        auto it = std::find_if(all.begin(), all.end(), [&](const LocalNotification& n) { return n.id == id; });
        if (it == all.end()) return std::unexpected(PingError::storage("Notification not found"));
        // Tested under the lock, so of two programs answering at once the second gets this error.
        if (it->status == NotificationStatus::Responded) {
          return std::unexpected(PingError::storage("Notification has already been responded to"));
        }
        it->status = NotificationStatus::Responded;
        it->response = std::string(response);
        return {};
      });
}

PingResult<std::vector<QueueItem>> LocalBackend::list_queued_responses() const {
  auto queue = load_json_file<LocalQueue>(queue_path_);
  if (!queue) return std::unexpected(std::move(queue.error()));
  return std::move(queue->items);
}

PingResult<std::string> LocalBackend::add_queued_response(std::string_view message) const {
  // Trimming comes first, so surrounding whitespace neither counts towards the limit nor is
  // stored.
  const std::string_view text = trimmed(message);
  if (const std::size_t n = character_count(text); n > max_message_characters) {
    return std::unexpected(PingError::invalid_request("Message too long (" + std::to_string(n) + " chars, max " +
                                                      std::to_string(max_message_characters) + ")"));
  }
  return transact_json_file<LocalQueue>(queue_path_, [&](LocalQueue& queue) -> PingResult<std::string> {
    // Checked under the lock: with 99 items and two programs adding at once, the first makes it
    // 100 and the second then reads 100 and is refused.
    if (queue.items.size() >= max_queue_items) {
      return std::unexpected(PingError::invalid_request("Queue full (" + std::to_string(queue.items.size()) +
                                                        " items, max " + std::to_string(max_queue_items) + ")"));
    }
    // Read once, so the id and `created_at` stem from the same moment. The cast drops the
    // fraction: 12.9 s becomes 12.
    const auto now = clock_->wall_now();
    QueueItem item{.id = security::generate_uuid_v7(now),
                   .message = std::string(text),
                   .created_at = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()};
    // Copied before the item is moved into the queue, as the moved-from text can't be relied on.
    std::string id = item.id;
    queue.items.push_back(std::move(item));
    return id;
  });
}

PingResult<void> LocalBackend::remove_queued_response(std::string_view id) const {
  return transact_json_file<LocalQueue>(queue_path_, [&](LocalQueue& queue) -> PingResult<void> {
    std::erase_if(queue.items, [&](const QueueItem& item) { return item.id == id; });
    return {};
  });
}

PingResult<void> LocalBackend::clear_queue() const {
  return transact_json_file<LocalQueue>(queue_path_, [](LocalQueue& queue) -> PingResult<void> {
    // The file itself stays and is rewritten with an empty list, dropping items other programs
    // added before the lock was taken.
    queue.items.clear();
    return {};
  });
}

}  // namespace mw::ping
