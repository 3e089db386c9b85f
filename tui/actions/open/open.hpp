#pragma once

// Opening a notebook and leaving it: the default database, a database file,
// a git repository, a proxy server, the notebook in memory, the indexer over
// what was opened, the quit menu, and the way back to the entry screen. Used
// by the main loop's thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/security/secret_string.hpp"
#include "tui/app/services.hpp"
#include "tui/context/action.hpp"

namespace mw {
class Indexer;
}  // namespace mw

namespace mw::platform {
struct UserPaths;
}  // namespace mw::platform

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;
class CloudNotebookActions;
class Context;
struct RealtimeStatus;

// What opening and leaving a notebook work on.
struct OpenParts {
  // Every screen and dialog: leaving the notebook closes them all.
  Context& context;
  store::Marblewick& store;
  NotebookSteps& steps;
  EditorSaves& saves;
  Feedback& feedback;
  const platform::UserPaths& paths;
  const platform::Clock& clock;
  // The file index over what is open, replaced and dropped here.
  std::unique_ptr<Indexer>& indexer;
  // The realtime link's state, dropped with the notebook.
  bool& realtime_enabled;
  RealtimeStatus& realtime_status;
  std::optional<platform::Clock::Instant>& last_realtime_health_check;
  // A reconnect under way is joined before its back end goes.
  Peer<CloudNotebookActions> cloud;
};

class OpenActions {
 public:
  explicit OpenActions(OpenParts parts) : p_(std::move(parts)) {}
  // The App's own, for the handler table.
  [[nodiscard]] static OpenActions& of(App& app);

  // The default database (data.redb in the data directory, made owner-only
  // when missing), then the indexer on the home directory.
  void open_files();
  // The database file at the prompt's path (the prompt reopened with the
  // typed text on a bad path or a failed open), then the indexer on its
  // directory.
  void open_single_file();
  // "Enter the path of the notebook database file:" with `initial` typed.
  void open_single_file_prompt(std::string_view initial);
  // One step of the git flow, named by what the action carries so far: no
  // text asks for the path, the path asks for the remote, path and remote
  // ask for the branch and then open the repository.
  void open_git(const OpenGitStep& step);
  // The notebook in memory, from the settings screen; no indexer. From an
  // open notebook it is left first, as Proxy Connect leaves it: its texts
  // saved, and when one could not be, after the question, whose yes is
  // open_instant.
  void open_advanced_instant();
  // The notebook left (when one is open), then the one in memory opened.
  void open_instant();
  // The entry screen as at start: every dialog closed, the notebook screen
  // fresh (its display choices kept), the indexer, back end and its lock
  // released, the store back in its entry state.
  void return_to_entry();
  // An indexer over `root` with the default configuration, replacing the
  // App's (which stays when the new one cannot be made) and handed to the
  // open back end; failures on the status line.
  void initialize_indexer(const std::filesystem::path& root);
  // The dispatched entry event's transition applied; the store's error
  // otherwise, with nothing changed.
  [[nodiscard]] Result<void> open_through_entry(EntryEvent event);
  // One step of the proxy flow: without a URL in the action, the typed URL
  // is checked (the user's own server may be on this machine or their
  // network) and kept, then the token is asked for; with one, the typed
  // token (blank: none) opens the notebook on that server.
  // From an open notebook it is left first, as the quit menu's leave
  // leaves it: its texts saved, and when one could not be, after the same
  // question, whose yes is open_proxy_leaving_unsaved.
  void open_proxy(const std::optional<std::string>& url);
  // The server chosen before that question, opened; nothing when none waits.
  void open_proxy_leaving_unsaved();
  // The URL prompt from the settings screen, filled with the last URL.
  void open_advanced_proxy();
  // "Enter the proxy server URL:" with `initial` typed.
  void open_proxy_url_prompt(std::string_view initial);
  // "Leave the notebook?": m returns to the entry screen, q quits.
  void open_quit_menu(bool save_first);

 private:
  // The notebook left, then the server's opened through the entry state; a
  // failure is the alert, with the token prompt again.
  void connect_proxy(const std::string& url, std::optional<SecretString> token);

  OpenParts p_;
  // The server and token waiting for the question about unsaved text.
  struct ChosenServer {
    std::string url;
    std::optional<SecretString> token;
  };
  std::optional<ChosenServer> chosen_server_;
};

}  // namespace mw::tui
