#include "core/watcher/debouncer.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <variant>

#include "core/error/os_error.hpp"
#include "core/security/validation.hpp"

namespace mw::watcher {

Instant steady_now() { return std::chrono::steady_clock::now(); }

std::optional<std::string> debounce_key(const FileSystemEvent& event) {
  return std::visit(
      [](const auto& e) -> std::optional<std::string> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, FileSystemEvent::Error>) {
          return std::nullopt;
        } else if constexpr (requires { e.to; }) {
          return security::normalize_path_unicode(e.to);
        } else {
          return security::normalize_path_unicode(e.path);
        }
      },
      event.value);
}

Debouncer::Debouncer(std::chrono::milliseconds window, MonotonicClock clock)
    : window_(window), clock_(std::move(clock)) {}

std::vector<FileSystemEvent> Debouncer::process(FileSystemEvent event) {
  const Instant now = clock_();
  const auto mark_life = 2 * window_;
  std::erase_if(sync_marks_, [&](const auto& mark) { return now - mark.second >= mark_life; });

  std::vector<FileSystemEvent> ready = flush_ready(now);
  auto key = debounce_key(event);
  if (!key) {
    ready.push_back(std::move(event));
    return ready;
  }
  if (auto mark = sync_marks_.find(*key); mark != sync_marks_.end() && now - mark->second < mark_life) {
    spdlog::debug("Suppressing watcher event for sync-written path path={}", display_lossy(*key));
    return ready;
  }
  if (auto held = pending_.find(*key); held != pending_.end()) {
    held->second.last_seen = now;
    held->second.event = std::move(event);
  } else {
    pending_.emplace(std::move(*key), PendingEvent{.first_seen = now, .last_seen = now, .event = std::move(event)});
  }
  enforce_max_entries();
  return ready;
}

std::vector<FileSystemEvent> Debouncer::flush_ready(Instant now) {
  std::vector<FileSystemEvent> ready;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // An entry stamped after `now` has been quiet for no time at all.
    const auto quiet = it->second.last_seen > now ? Instant::duration::zero() : now - it->second.last_seen;
    if (quiet >= window_) {
      ready.push_back(std::move(it->second.event));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return ready;
}

std::vector<FileSystemEvent> Debouncer::take_all() {
  std::vector<FileSystemEvent> all;
  all.reserve(pending_.size());
  for (auto& [key, held] : pending_) all.push_back(std::move(held.event));
  pending_.clear();
  return all;
}

void Debouncer::mark_synced(const std::filesystem::path& path) {
  sync_marks_.insert_or_assign(security::normalize_path_unicode(path), clock_());
}

void Debouncer::enforce_max_entries() {
  const std::size_t count = pending_.size();
  if (count <= max_pending_entries) return;
  const std::size_t evict = std::min(count, std::max<std::size_t>(count * 10 / 100, 100));

  std::vector<std::map<std::string, PendingEvent>::iterator> by_age;
  by_age.reserve(count);
  for (auto it = pending_.begin(); it != pending_.end(); ++it) by_age.push_back(it);
  std::stable_sort(by_age.begin(), by_age.end(),
                   [](const auto& a, const auto& b) { return a->second.first_seen < b->second.first_seen; });
  for (std::size_t i = 0; i < evict; ++i) pending_.erase(by_age[i]);

  spdlog::warn("Debouncer evicted entries due to capacity limit - rescan recommended evicted={} remaining={} max={}",
               evict, pending_.size(), max_pending_entries);
}

}  // namespace mw::watcher

namespace mw::native {

void debouncer_mark(watcher::SharedDebouncer& debouncer, const std::filesystem::path& path) {
  (void)debouncer.with_lock([&](watcher::Debouncer& d) { d.mark_synced(path); });
}

}  // namespace mw::native
