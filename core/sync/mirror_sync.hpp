#pragma once

// The periodic pass over all file mirrors, and the guard against mirrors that
// keep failing: each mirror's run of unsuccessful results is counted, the
// counts are kept in ~/.marblewick/mirror_failures.json across restarts, and
// a mirror whose count reaches MAX_CONSECUTIVE_FAILURES is switched off.
//
// A coordinator has one owner (the sync daemon or the terminal UI), who asks
// check_periodic_sync on every turn of its loop and runs sync_all when a pass
// is due. It is not thread-safe; sync_all holds it for the whole pass, so two
// passes of one coordinator never overlap. Two coordinators share the file:
// whichever saves last wins.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/data/mirror.hpp"
#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"

namespace mw {

// Least time between two passes that check_periodic_sync allows.
inline constexpr std::chrono::seconds PERIODIC_SYNC_INTERVAL{300};
// A mirror is switched off in the pass that brings its count to this or more.
inline constexpr std::uint64_t MAX_CONSECUTIVE_FAILURES = 10;

// A mirror switched off by a coordinator, as listed just before; `reason` is
// "auto-disabled after 10 consecutive sync failures".
struct AutoDisabledMirror {
  std::string mirror_id;
  std::string source_path;
  std::string target_path;
  std::string reason;

  bool operator==(const AutoDisabledMirror&) const = default;
};

// Consecutive unsuccessful results by mirror id.
using FailureCounts = std::map<std::string, std::uint64_t>;

// "mirror_failures.json" in the home's ".marblewick"; the configuration
// directory does not move it. Nothing without a home directory.
[[nodiscard]] std::optional<std::filesystem::path> failure_counts_path(const platform::UserPaths& paths);

// Writes the counts as a JSON object indented by two spaces, without a final
// line break ("{}" when empty), through atomic_write, to `path`; a missing
// directory is created (0700). Without a path, or on any failure, nothing
// happens.
void save_failure_counts(const std::optional<std::filesystem::path>& path, const FailureCounts& counts);

class MirrorSyncCoordinator {
 public:
  // Loads the counts from failure_counts_path(paths). A missing file (logged at
  // debug), or one that is a symbolic link, unreadable, or not one JSON
  // object of non-negative integers (logged as a warning), gives no counts;
  // of a repeated key the later value wins. Periodic passes start enabled.
  // Reads the monotonic time of `clock`, which must outlive it.
  explicit MirrorSyncCoordinator(const platform::UserPaths& paths,
                                 const platform::Clock& clock = platform::machine_clock());

  // Whether a pass is due now: at the first check, and after that once
  // PERIODIC_SYNC_INTERVAL has passed since the last pass allowed (whose
  // start is taken now). Answers false while switched off, forgetting the
  // last pass, and while the clock reads earlier than the last pass.
  [[nodiscard]] bool check_periodic_sync();

  // Runs the back end's sync_all_mirrors and answers its results unchanged.
  // A successful result drops the mirror's count (saved when it had one); an
  // unsuccessful one adds 1 (saturating) and saves. Each mirror brought to
  // MAX_CONSECUTIVE_FAILURES or more is then switched off, in order: listed
  // with fetch_mirrors, updated with enabled false, its count dropped, and,
  // when it was listed, remembered as an AutoDisabledMirror with the warning
  // "Auto-disabled mirror {id} ({source} → {target}) after 10 consecutive
  // failures". The first failing back-end call is answered as the error:
  // counts saved so far stay, later switch-offs wait for the next failure;
  // a failing sync_all_mirrors leaves the counts and the file alone.
  [[nodiscard]] Result<std::vector<MirrorSyncResult>> sync_all(CoreBackend& backend);

  // Switches periodic passes on or off; switching off forgets the last pass.
  void set_enabled(bool enabled);
  bool enabled() const noexcept { return enabled_; }

  // The mirrors switched off and not yet taken, in order; leaves none.
  [[nodiscard]] std::vector<AutoDisabledMirror> take_auto_disabled();

  const FailureCounts& failure_counts() const noexcept { return failure_counts_; }

 private:
  [[nodiscard]] Result<void> auto_disable_mirror(CoreBackend& backend, const std::string& mirror_id);

  const platform::Clock* clock_;
  std::optional<std::filesystem::path> counts_path_;
  std::vector<AutoDisabledMirror> auto_disabled_;
  std::optional<platform::Clock::Instant> last_sync_;
  FailureCounts failure_counts_;
  bool enabled_ = true;
};

}  // namespace mw
