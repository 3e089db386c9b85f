#pragma once

// The self-update: a check for a newer release, the notice or the blocking
// dialog it leads to, and the download and install, each on a task of its
// own (updates_tasks.hpp) whose outcome comes back through the queue. Used
// by the main loop's thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mw::update {
struct UpdateSource;
}  // namespace mw::update

namespace mw::tui {

class App;
class BackgroundTasks;
struct AppServices;
struct BackgroundQueues;
struct ModalState;
struct UpdateState;

class UpdateActions {
 public:
  // Over its own part of the Context and the alert; the updater's settings
  // from `services`' environment and paths, `source` and the backend's
  // `backend_key`; its work on `tasks`, reporting through `queues`.
  UpdateActions(UpdateState& state, ModalState& modal, const AppServices& services, const update::UpdateSource& source,
                const std::optional<std::string>& backend_key, BackgroundTasks& tasks,
                const std::shared_ptr<BackgroundQueues>& queues)
      : state_(state),
        modal_(modal),
        services_(services),
        source_(source),
        backend_key_(backend_key),
        tasks_(tasks),
        queues_(queues) {}
  // The App's own, for the handler table.
  [[nodiscard]] static UpdateActions& of(App& app);

  // A check on a task of its own unless one runs; MARBLEWICK_UPDATE_SERVER
  // set to empty text skips it silently.
  void check_for_updates();
  void show_update_notification(std::string_view version, std::string_view download_url, bool critical);
  void show_critical_update_blocker(std::string_view version, std::string_view download_url, bool yanked);
  // The release `version` looked up again, downloaded, proved and installed
  // on a task of its own; `download_url` is not used.
  void download_and_install_update(std::string_view version, std::string_view download_url);
  // The install's end: the blocking dialog takes keys again and shows
  // `outcome` as its message; without the dialog it is the alert.
  void update_install_finished(std::string_view outcome, bool installed);

 private:
  UpdateState& state_;
  ModalState& modal_;
  const AppServices& services_;
  const update::UpdateSource& source_;
  const std::optional<std::string>& backend_key_;
  BackgroundTasks& tasks_;
  const std::shared_ptr<BackgroundQueues>& queues_;
};

}  // namespace mw::tui
