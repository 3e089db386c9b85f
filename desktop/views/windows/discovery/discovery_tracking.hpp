#pragma once

// Tracking the ticked files of the discovery window with the chosen method,
// through the application state: the plan of calls, worked out first, then
// the calls, and the outcome the window shows.
//
// The two methods that write into the file go in one call; the user's TOML
// in one call with no project; the project's TOML in one call per project,
// each file's project found from that file, so files of two projects land
// in two configurations. Links are never tracked.

#include <QPointer>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ffi/records.hpp"
#include "desktop/bridge/call_error.hpp"
#include "desktop/models/error.hpp"
#include "desktop/views/windows/discovery/discovered_file.hpp"
#include "desktop/views/windows/discovery/tracking_method.hpp"

namespace mw::state {
class AppState;
}

namespace mw::views::discovery {

inline constexpr std::string_view no_root_directory_message = "No root directory found";
inline constexpr std::string_view no_project_root_message =
    "Could not detect project root. No project markers (.git, Cargo.toml, package.json, etc.) found.";
inline constexpr std::string_view tracking_failed_prefix = "Failed to track files: ";

// One call into the application state.
struct TrackingCall {
  TrackingMethod method = TrackingMethod::frontmatter;
  std::vector<std::string> paths;
  // The project's TOML only: the project folder of every path here.
  std::optional<std::string> project_root;

  friend bool operator==(const TrackingCall&, const TrackingCall&) = default;
};

// Finds a file's project folder; detect_project_root unless a test says.
using ProjectRootFinder = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

// The calls for the ticked records (links left out) in list order; empty
// when none is ticked. For the project's TOML, one call per project in the
// order of each project's first file; a validation error with
// no_project_root_message as its payload when any ticked file has none
// (then nothing is tracked).
[[nodiscard]] std::expected<std::vector<TrackingCall>, models::MarblewickError> plan_tracking(
    std::span<const DiscoveredFile> files, TrackingMethod method, const ProjectRootFinder& find_root = {});

// What tracking goes through: the application state, or a test's stand-in.
class TrackingTarget {
 public:
  virtual ~TrackingTarget() = default;
  // The notebook's root folder's id; none before one is loaded.
  [[nodiscard]] virtual std::optional<std::string> root_directory_id() const = 0;
  // Front matter or an HTML comment written into each file.
  virtual QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> track_discovered_files(
      std::vector<std::string> file_paths, ffi::FfiInjectionMethod method, std::string root_directory_id) = 0;
  // The paths recorded in the user's or a project's TOML.
  virtual QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> track_discovered_files_via_toml(
      std::vector<std::string> file_paths, ffi::FfiTomlConfigType config_type, std::string root_directory_id,
      std::optional<std::string> project_root) = 0;
};

// The application state as the target; a state that is gone fails every
// call.
class AppStateTrackingTarget final : public TrackingTarget {
 public:
  explicit AppStateTrackingTarget(state::AppState* state);

  [[nodiscard]] std::optional<std::string> root_directory_id() const override;
  QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> track_discovered_files(
      std::vector<std::string> file_paths, ffi::FfiInjectionMethod method, std::string root_directory_id) override;
  QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> track_discovered_files_via_toml(
      std::vector<std::string> file_paths, ffi::FfiTomlConfigType config_type, std::string root_directory_id,
      std::optional<std::string> project_root) override;

 private:
  QPointer<state::AppState> state_;
};

struct TrackingOutcome {
  // Files the calls registered.
  std::uint64_t registered = 0;
  // Their paths, as the records hold them.
  std::vector<std::string> tracked_paths;
  // The error alert's text, or none.
  std::optional<std::string> error_message;
  // At least one file registered and none failed: the window closes. Any
  // failure keeps it open, listing what failed.
  bool close_window = false;

  friend bool operator==(const TrackingOutcome&, const TrackingOutcome&) = default;
};

// Tracks the ticked records with `method`. No root folder:
// no_root_directory_message; a plan that fails: its message; a call that
// fails: tracking_failed_prefix and the failure's description, and the
// calls after it are not made; per-file errors: one line each, the path,
// ": " and the message, in order. Runs on the GUI thread; the target is
// shared so that it outlives a window closed while this waits.
[[nodiscard]] QCoro::Task<TrackingOutcome> track_selected_files(std::shared_ptr<TrackingTarget> target,
                                                                std::vector<DiscoveredFile> files,
                                                                TrackingMethod method,
                                                                ProjectRootFinder find_root = {});

}  // namespace mw::views::discovery
