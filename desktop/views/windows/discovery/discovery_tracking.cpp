/*
 * Turns the ticked records into a list of calls, sends them one at a time through a TrackingTarget
 * and gathers a single outcome. track_selected_files first needs the root folder's id, then a
 * complete plan from plan_tracking, so a file without a project is reported before a call has gone
 * out. Paths travel as the text the records give, and returned errors are matched to the files
 * sent by that same text. AppStateTrackingTarget passes calls on to the application state,
 * checking before each that it still exists.
 */
#include "desktop/views/windows/discovery/discovery_tracking.hpp"

#include <algorithm>

#include <map>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/windows/discovery/project_roots.hpp"

namespace mw::views::discovery {

namespace fs = std::filesystem;

namespace {

// The break goes before a line, not after it, so the alert's text has no trailing newline. An
// empty `lines` therefore means no failure so far, which track_selected_files tests at its end.
void add_error_line(std::string& lines, const std::string& line) {
  if (!lines.empty()) lines += '\n';
  lines += line;
}

bridge::CallError tracking_target_gone() {
  return ffi::FfiError{ffi::FfiErrorKind::InvalidInput, "The application state is gone"};
}

}  // namespace

std::expected<std::vector<TrackingCall>, models::MarblewickError> plan_tracking(std::span<const DiscoveredFile> files,
                                                                                TrackingMethod method,
                                                                                const ProjectRootFinder& find_root) {
  std::vector<std::string> paths;
  for (const DiscoveredFile& file : files) {
    if (file.is_selected && !file.is_symbolic_link) paths.push_back(file.path.string());
  }
  // Nothing ticked is not an error: the caller's loop makes no call, and the outcome has neither a
  // message nor a request to close.
  if (paths.empty()) return std::vector<TrackingCall>{};
  if (method != TrackingMethod::projectToml) {
    return std::vector<TrackingCall>{TrackingCall{.method = method, .paths = std::move(paths)}};
  }

  std::vector<TrackingCall> calls;
  // Holds positions in `calls` rather than pointers, which push_back could leave dangling.
  std::map<std::string, std::size_t> call_of_root;
  for (std::string& path : paths) {
    // An empty std::function throws when called, so the default finder is chosen here.
    const auto root = find_root ? find_root(path) : detect_project_root(path);
    if (!root) {
      return std::unexpected(models::MarblewickError{.kind = models::MarblewickErrorKind::validation,
                                                     .payload = std::string(no_project_root_message)});
    }
    const std::string root_text = root->string();
    // try_emplace keeps the offered position only for a new root. With roots /a, /b, /a, the first
    // two store 0 and 1 and the third finds 0, so two calls result and the first holds two paths.
    const auto [at, added] = call_of_root.try_emplace(root_text, calls.size());
    if (added) calls.push_back(TrackingCall{.method = method, .project_root = root_text});
    calls[at->second].paths.push_back(std::move(path));
  }
  return calls;
}

AppStateTrackingTarget::AppStateTrackingTarget(state::AppState* state) : state_(state) {}

// A state that is gone and a root folder not yet loaded both give none, so track_selected_files
// reports them with the same message.
std::optional<std::string> AppStateTrackingTarget::root_directory_id() const {
  if (!state_ || !state_->root_directory()) return std::nullopt;
  return state_->root_directory()->id;
}

QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> AppStateTrackingTarget::track_discovered_files(
    std::vector<std::string> file_paths, ffi::FfiInjectionMethod method, std::string root_directory_id) {
  if (!state_) co_return std::unexpected(tracking_target_gone());
  co_return co_await state_->track_discovered_files(std::move(file_paths), method, std::move(root_directory_id));
}

QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> AppStateTrackingTarget::track_discovered_files_via_toml(
    std::vector<std::string> file_paths, ffi::FfiTomlConfigType config_type, std::string root_directory_id,
    std::optional<std::string> project_root) {
  if (!state_) co_return std::unexpected(tracking_target_gone());
  co_return co_await state_->track_discovered_files_via_toml(std::move(file_paths), config_type,
                                                             std::move(root_directory_id), std::move(project_root));
}

QCoro::Task<TrackingOutcome> track_selected_files(std::shared_ptr<TrackingTarget> target,
                                                  std::vector<DiscoveredFile> files, TrackingMethod method,
                                                  ProjectRootFinder find_root) {
  TrackingOutcome outcome;
  const std::optional<std::string> root_id = target ? target->root_directory_id() : std::nullopt;
  if (!root_id) {
    outcome.error_message = std::string(no_root_directory_message);
    co_return outcome;
  }
  auto plan = plan_tracking(files, method, find_root);
  if (!plan) {
    outcome.error_message = std::move(plan.error().payload);
    co_return outcome;
  }

  std::string lines;
  for (TrackingCall& call : *plan) {
    // Copied before the calls below move the paths away; the tracked paths are worked out from it
    // afterwards.
    const std::vector<std::string> sent = call.paths;
    // Starts as a failure, so a method that matched no case would be reported as failed, not
    // counted as registered.
    bridge::CoreResult<ffi::FfiRegistrationResult> result = std::unexpected(tracking_target_gone());
    switch (call.method) {
      case TrackingMethod::frontmatter:
      case TrackingMethod::htmlComment:
        result = co_await target->track_discovered_files(std::move(call.paths),
                                                         call.method == TrackingMethod::htmlComment
                                                             ? ffi::FfiInjectionMethod::HtmlComment
                                                             : ffi::FfiInjectionMethod::Frontmatter,
                                                         *root_id);
        break;
      case TrackingMethod::userToml:
        result = co_await target->track_discovered_files_via_toml(std::move(call.paths), ffi::FfiTomlConfigType::User,
                                                                  *root_id, std::nullopt);
        break;
      case TrackingMethod::projectToml:
        result = co_await target->track_discovered_files_via_toml(
            std::move(call.paths), ffi::FfiTomlConfigType::Project, *root_id, std::move(call.project_root));
        break;
    }
    if (!result) {
      // The calls after a failure are not made, and the window stays open
      // to show it, even when an earlier project's files were registered.
      add_error_line(lines, std::string(tracking_failed_prefix) + bridge::to_model(result.error()).description());
      // The text holds the per-file errors of earlier calls first, then this failure. The count
      // and paths those calls added stay in the outcome, so the window can still mark the files.
      outcome.error_message = std::move(lines);
      co_return outcome;
    }
    outcome.registered += result->success_count;
    for (const ffi::FfiRegistrationError& error : result->errors)
      add_error_line(lines, error.path + ": " + error.message);
    // Tracked paths are found by elimination: a sent path that no error names exactly. Sending a,
    // b and c with an error for b records a and c.
    for (const std::string& path : sent) {
      const bool failed =
          std::ranges::any_of(result->errors, [&path](const ffi::FfiRegistrationError& e) { return e.path == path; });
      if (!failed) outcome.tracked_paths.push_back(path);
    }
  }
  // A file that failed keeps the window open with its reason: closing
  // would take the list of what is left to put right with it.
  outcome.close_window = outcome.registered > 0 && lines.empty();
  if (!lines.empty()) outcome.error_message = std::move(lines);
  co_return outcome;
}

}  // namespace mw::views::discovery
