#pragma once

// The terminal UI's side of the ping files it shares with the agent-side
// ping tool: the pending pings and prepared answers as the ping dialogs
// keep them, an answer written into a ping, and the main loop's poll that
// keeps the Context's lists and the two ping dialogs in step with the
// files. The files, their locks, the containment check and the atomic
// write are the ping library's own (ping/local_storage.hpp).
//
// Blocking and single-threaded: every call reads or rewrites the files at
// once, waiting for the other process's lock.

#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "ping/error.hpp"
#include "ping/local_storage.hpp"
#include "tui/context/context.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::tui {

// How long a ping waits for its answer.
inline constexpr std::chrono::seconds kPingLifetime{300};

class LocalPingAdapter {
 public:
  // Over "Library/Application Support/marblewick-ping" of the user's home,
  // created 0700 when missing: "Cannot find config directory" without a
  // home, "Failed to create directory: ...". `clock` gives the wall time
  // of an expiry too far out to represent and must outlive the adapter.
  [[nodiscard]] static ping::PingResult<LocalPingAdapter> create(
      const platform::UserPaths& paths, const platform::Clock& clock = platform::machine_clock());

  // The pings whose status is "pending", in file order; the library's
  // errors (a symbolic link, a path outside the folder, open, lock, read).
  // A file that is missing or blank holds none; one that holds no readable
  // list fails with "Corrupted JSON in {path}: {error}" and is left as it
  // is, for the user to see and mend.
  [[nodiscard]] ping::PingResult<std::vector<PendingPingNotification>> list_pending_notifications() const;
  // Sets the ping's status to "responded" with `answer` (at most 10240
  // characters), whatever its status unless it was answered already.
  [[nodiscard]] ping::PingResult<void> respond_to_notification(std::string_view id, std::string_view answer) const;
  // The prepared answers, in queue order.
  [[nodiscard]] ping::PingResult<std::vector<QueuedResponse>> list_queued_responses() const;
  // Every prepared answer removed, under the queue's lock.
  [[nodiscard]] ping::PingResult<void> clear_queued_responses() const { return store_.clear_queue(); }
  // A prepared answer appended (trimmed) under the queue's lock, its new id
  // answered; the library's limits of 10240 characters and 100 items.
  [[nodiscard]] ping::PingResult<std::string> add_queued_response(std::string_view message) const {
    return store_.add_queued_response(message);
  }
  // Every prepared answer of that id removed; none is no error.
  [[nodiscard]] ping::PingResult<void> remove_queued_response(std::string_view id) const {
    return store_.remove_queued_response(id);
  }

  [[nodiscard]] const std::filesystem::path& base_dir() const noexcept { return store_.base_dir(); }
  [[nodiscard]] const std::filesystem::path& queue_path() const noexcept { return store_.queue_path(); }
  [[nodiscard]] const std::filesystem::path& notifications_path() const noexcept { return store_.notifications_path(); }

 private:
  LocalPingAdapter(ping::LocalBackend store, const platform::Clock& clock) : store_(std::move(store)), clock_(&clock) {}

  ping::LocalBackend store_;
  const platform::Clock* clock_;
};

// A ping as the dialogs keep it: `created_at` (negative taken as 0) plus
// 300 seconds is its expiry; when that is past what the clock can hold,
// `now` plus 300 seconds, or `now` itself.
[[nodiscard]] PendingPingNotification to_pending(const ping::LocalNotification& record,
                                                 std::chrono::system_clock::time_point now);

// One pass of the main loop: at most once a second (on the monotonic
// clock; `last_poll` is the App's), re-reads both files, answers the pings
// whose time ran out with "[expired]" and replaces the Context's lists. A
// failed read of the pings keeps the list it would have replaced, is said
// in the status line ("Pings could not be read: {error}") and answered, for
// the log. An open answer dialog whose ping is no longer pending closes
// ("Ping request is no longer pending"). Signed out or with pinging off,
// both lists are emptied and both ping dialogs closed, before any file is
// read; without an adapter nothing is read.
std::optional<std::string> poll_local_pings(Context& c, const LocalPingAdapter* adapter,
                                            std::optional<platform::Clock::Instant>& last_poll,
                                            const platform::Clock& clock);

// The notifications dialog's lists replaced by the Context's, the
// selection kept by id, the tab switched when its list emptied and the
// other's has rows.
void refresh_ping_notifications_dialog(PingNotificationsContext& dialog, const Context& c);

}  // namespace mw::tui
