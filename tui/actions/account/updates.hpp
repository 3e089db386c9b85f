#pragma once

// The self-update: a check for a newer release, the notice or the blocking
// dialog it leads to, and the download and install, each on a task of its
// own (updates_tasks.hpp) whose outcome comes back through the queue. Used
// by the main loop's thread only.

#include <string_view>

namespace mw::tui {

class App;

class UpdateActions {
 public:
  explicit UpdateActions(App& app) : app_(app) {}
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
  App& app_;
};

}  // namespace mw::tui
