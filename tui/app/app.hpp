#pragma once

// `App`, the terminal UI's application object: the notebook store, the
// `Context` every screen and dialog lives in, the queues through which work
// done elsewhere reaches the main loop, the realtime and file-index state,
// and the services it reaches the system through (injected, so that tests
// hand it fakes). One `App` per run of the terminal UI, used by the main
// loop's thread only; the background queues and the sync flags are the
// only members other threads touch.
//
// Every concern's actions live in a handler object of its own
// (tui/actions/), which holds that concern's state privately; the App owns
// one of each, makes it through its factory below and hands it out by its
// accessor. What stays public is what the handlers, the transition handlers
// and the pollers of other rooms work on, as they work on `Context`: the
// store, the Context, the queues, the services and the shared helpers. Add a
// concern as a handler object, not as a block of App members.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/backend/sync_job.hpp"
#include "core/daemon/keychain_token_storage.hpp"
#include "core/data/conflict.hpp"
#include "core/data/team.hpp"
#include "core/discovery/file_discovery.hpp"
#include "core/error/error.hpp"
#include "core/import/obsidian/vault.hpp"
#include "core/index/index_update.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/environment.hpp"
#include "core/platform/user_paths.hpp"
#include "core/state/marblewick.hpp"
#include "core/state/transition.hpp"
#include "core/supabase/realtime/connection.hpp"
#include "core/sync/mirror_sync.hpp"
#include "core/sync/realtime.hpp"
#include "core/update/update_source.hpp"
#include "tui/app/background_tasks.hpp"
#include "tui/app/handlers.hpp"
#include "tui/app/services.hpp"
#include "tui/config/platform_store.hpp"
#include "tui/context/action.hpp"
#include "tui/context/context.hpp"
#include "tui/context/key_input.hpp"
#include "tui/ping/local_ping_adapter.hpp"
#include "tui/toolkit/event_reader.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/terminal.hpp"

namespace mw {
class Indexer;
enum class InjectionMethod : std::uint8_t;
}  // namespace mw

namespace mw::local {
class AutoCommitter;
}  // namespace mw::local

namespace mw::net {
class HttpClient;
}  // namespace mw::net

namespace mw::ping {
struct AuthToken;
struct AgentNotification;
class TokenStore;
class SupabaseClient;
}  // namespace mw::ping

namespace mw::platform {
class ProcessRunner;
class UrlOpener;
class SystemClipboard;
}  // namespace mw::platform

namespace mw::tui {

// The concerns' handler objects (tui/actions/): each owns its concern's
// state and handles its actions; the App owns one of each.
class AccountActions;
class BugReportActions;
class CloudNotebookActions;
class DirectoryActions;
class DiscoveryActions;
class GitHubLinkActions;
class MirrorActions;
class NoteActions;
class OpenActions;
class PingActions;
class SettingsActions;
class TagActions;
class TeamActions;
class TerminalPanelActions;
class UpdateActions;
class VaultImportActions;
class VersionHistoryActions;
class WorkspaceActions;
class App;

// Each is made and ended where its class is known (tui/actions/handlers.cpp),
// so that tui/app names the classes and nothing more of them.
template <class T>
using HandlerObject = std::unique_ptr<T, void (*)(T*)>;
[[nodiscard]] HandlerObject<TagActions> make_tag_actions(App& app);
[[nodiscard]] HandlerObject<WorkspaceActions> make_workspace_actions(App& app);
[[nodiscard]] HandlerObject<GitHubLinkActions> make_github_link_actions(App& app);
[[nodiscard]] HandlerObject<PingActions> make_ping_actions(App& app);
[[nodiscard]] HandlerObject<MirrorActions> make_mirror_actions(App& app);
[[nodiscard]] HandlerObject<VersionHistoryActions> make_version_history_actions(App& app);
[[nodiscard]] HandlerObject<BugReportActions> make_bug_report_actions(App& app);
[[nodiscard]] HandlerObject<TerminalPanelActions> make_terminal_panel_actions(App& app);
[[nodiscard]] HandlerObject<OpenActions> make_open_actions(App& app);
[[nodiscard]] HandlerObject<DirectoryActions> make_directory_actions(App& app);
[[nodiscard]] HandlerObject<NoteActions> make_note_actions(App& app);
[[nodiscard]] HandlerObject<VaultImportActions> make_vault_import_actions(App& app);
[[nodiscard]] HandlerObject<DiscoveryActions> make_discovery_actions(App& app);
[[nodiscard]] HandlerObject<CloudNotebookActions> make_cloud_notebook_actions(App& app);
[[nodiscard]] HandlerObject<TeamActions> make_team_actions(App& app);
[[nodiscard]] HandlerObject<UpdateActions> make_update_actions(App& app);
[[nodiscard]] HandlerObject<AccountActions> make_account_actions(App& app);
[[nodiscard]] HandlerObject<SettingsActions> make_settings_actions(App& app);
// The App's own steps that reach into them, defined there too: once the
// settings are read (the mirrors' automatic pass, the GitHub link's state,
// the website's address), as the main loop starts, and at each pass of the
// main loop (local pings, the GitHub link's poll, the terminal panel's
// pending input).
void start_handler_objects(App& app, bool mirror_auto_sync);
// As the main loop starts: the stored sign-in restored.
void restore_signed_in_user(App& app);
void poll_handler_objects(App& app);
void schedule_periodic_mirror_pass(App& app);

// ---- settings --------------------------------------------------------------

// The settings read at start-up (cli::load_settings), one field per key of
// the settings store, in the order they are read.
struct AppSettings {
  bool show_line_numbers = true;
  bool show_editor_toolbar = false;
  bool auto_sync = true;
  bool settings_sync_enabled = false;
  bool mirror_auto_sync = true;
  std::string last_git_remote = "origin";
  std::string last_git_branch = "main";
  bool terminal_enabled = false;
  TerminalPosition terminal_position = TerminalPosition::Right;
  std::uint16_t terminal_size = 50;  // 10 to 90
  std::string note_display_mode = "alias";
  std::string discovery_default_path;  // "~" expanded
  bool discovery_show_all_files = false;
  std::string notes_directory;  // "~" expanded; empty: the default folder
  bool show_workspaces_section = true;
  bool auto_start_daemon = false;
  bool autosave_enabled = false;
  std::uint64_t autosave_duration = 60;  // seconds
  bool ping_enabled = false;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The hosted backend's address and public client key built in (empty in
// a build configured without them).
[[nodiscard]] std::string_view builtin_backend_url() noexcept;
[[nodiscard]] std::string_view builtin_backend_key() noexcept;
// The product website's address.
inline constexpr std::string_view default_website_url = "https://marblewick.app";

namespace config {
// "filename" for exactly "filename"; "alias" for every other text.
[[nodiscard]] std::string normalize_note_display_mode(std::string_view mode);
}  // namespace config

// ---- realtime status -------------------------------------------------------

struct RealtimeStatus {
  enum class State : std::uint8_t { Unknown, Connected, Disconnected, Reconnecting };
  State state = State::Unknown;
  std::uint32_t attempt = 0;  // Reconnecting only

  // The status bar's connection indicator: 0 none, 1 connected, 2
  // disconnected, 3 reconnecting.
  [[nodiscard]] std::uint8_t indicator() const noexcept;

  friend bool operator==(const RealtimeStatus&, const RealtimeStatus&) = default;
};

// ---- services --------------------------------------------------------------

// A failure is Io, its text for the user.
using OpenUrl = std::function<Result<void>(std::string_view url)>;
using CopyToClipboard = std::function<Result<void>(std::string_view text)>;
// Runs a back end's sync job to its end, on the sync worker's thread.
using RunSyncJob = std::function<Result<void>(SyncJob job)>;
using EnvironmentLookup = platform::EnvironmentLookup;

// What the App reaches the system through. Every member has a default for
// the real program; tests replace what they need.
struct AppServices {
  platform::UserPaths paths;
  // Both readings; must outlive the App.
  const platform::Clock* clock = &platform::machine_clock();
  // Settings and log; none: nothing is stored or logged.
  const config::platform::Store* settings_store = nullptr;
  // The stored sign-in; none: the user starts signed out.
  daemon::KeychainTokenStorage* keychain = nullptr;
  store::BackendOpeners openers;
  OpenUrl open_url;                      // empty: App::default_open_url
  CopyToClipboard copy_to_clipboard;     // empty: App::default_copy_to_clipboard
  RunSyncJob run_sync_job;               // empty: core/sync's runner
  EnvironmentLookup environment;         // empty: this process's environment
  std::function<bool()> daemon_running;  // empty: the daemon's PID file in `paths`
  std::function<bool()> stdout_is_terminal;  // empty: isatty on standard output
  // ---- account ----
  // The client of the account calls around the notebook (sign-in, codes,
  // consents); null: a libcurl client of the App's own.
  std::shared_ptr<net::HttpClient> http;
  // ---- end of account ----
};

// ---- background work -------------------------------------------------------

// What threads other than the main loop's hand back to it. Each lock is
// taken only to push one entry or to take them all, never both at once.
struct BackgroundQueues {
  std::mutex transitions_mutex;
  std::deque<store::Transition> transitions;
  std::mutex actions_mutex;
  std::deque<TuiAction> actions;
  // One sync job at a time; requests made meanwhile collapse into one.
  std::atomic<bool> sync_in_progress{false};
  std::atomic<bool> sync_requested{false};
};

// Queues `action` for the main loop; any thread may.
void queue_bg_action(BackgroundQueues& queues, TuiAction action);

// ---- walks over a back end's directories (walkers.cpp) -----------------------

// Every note of every directory reachable from the back end's root, each
// directory read once, depth first with the last listed child first; the
// back end's first failure.
[[nodiscard]] Result<std::vector<Note>> collect_all_directory_notes(CoreBackend& backend);
// The first note with `note_id` in the same walk, which stops there; none
// when no directory holds it.
[[nodiscard]] Result<std::optional<Note>> find_note_in_directory_tree(CoreBackend& backend, std::string_view note_id);

// ---- the application object ------------------------------------------------

// The narrow services it hands its handler objects (tui/app/services.hpp)
// are its own steps.
class App final : public Feedback, public NotebookSteps, public EditorSaves {
 public:
  // Builds the App with `settings` applied to its Context.
  [[nodiscard]] static std::unique_ptr<App> with_settings(AppSettings settings, AppServices services);

  // Joins the sync worker (a running job is waited for).
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- main loop (main_loop.cpp) ----

  enum class PassEnd : std::uint8_t { Continue, Quit };

  // Restores the signed-in user, then runs passes until an action quits,
  // Ctrl+C or a termination request (both save first), or the terminal
  // fails.
  [[nodiscard]] Result<void> run(Terminal& terminal, EventReader& events);
  // One pass: expiries, the mirror check, the background drain and the
  // pollers, one frame, then `key` (none: no input came within the wait).
  [[nodiscard]] Result<PassEnd> run_pass(Terminal& terminal, std::optional<KeyInput> key);
  // How long a pass waits for input: 16 ms with the terminal panel shown,
  // else 100 ms.
  [[nodiscard]] std::chrono::milliseconds input_wait() const;
  // The whole screen: the too-small screen, or the status bar, the body and
  // the dialogs.
  void draw(Frame& frame);
  // Drops the status message once 6 s old and the saved indicator once 2 s.
  void expire_indicators();
  // Follows the mirror auto-sync setting and, while a notebook is open,
  // queues SyncAllMirrors when a periodic pass is due.
  void schedule_periodic_mirror_sync();
  // The key part of a pass; Quit when the loop ends.
  [[nodiscard]] PassEnd handle_key(const KeyInput& key);
  // A paste: the note editor in insert mode inserts it as one
  // edit with its tabs and line breaks; the embedded shell gets its bytes;
  // anything else gets its characters as typed keys, line breaks left out.
  [[nodiscard]] PassEnd handle_paste(std::string_view pasted);

  // ---- actions (actions.cpp) ----

  // Runs one action; true when the application must end. `key` is the key
  // that produced it, none for an action from the background queue.
  bool handle_action(const Action& action, const std::optional<KeyInput>& key = std::nullopt);
  void handle_dispatch_action(mw::Event event) override;
  // The note menu's rows that open a dialog of this screen leave the
  // store's own menu too, so the tree's keys reach the tree again.
  void leave_store_note_menu() override;
  void handle_pass_through(const KeyInput& key);
  // Tells the store the tree's drawn row when its own selection is another;
  // false when `key` must not reach the store (it would act on a row the
  // screen does not show selected, or the store refused the selection).
  bool store_selects_drawn_row(Key::Kind key);
  // Whether the store selects the tree's drawn row, after telling it: in
  // step (or not showing the tree), no note or directory drawn, or the
  // store refused the selection.
  enum class DrawnRow : std::uint8_t { InStep, NoEntry, Refused };
  DrawnRow tell_store_drawn_row();
  // The open notes saved, then the key handed on (even when saving failed).
  void handle_save_and_pass_through(const std::optional<KeyInput>& key);
  bool handle_tui_action(const TuiAction& action, const std::optional<KeyInput>& key);

  // ---- transitions (tui/transitions/) ----

  void handle_transition(store::Transition transition) override;

  // ---- notebook follow-up (tui/transitions/) ----

  // A note-tree result: rows rebuilt, selection moved, notes opened, moves
  // finished. Dispatches that follow one up are handled in place.
  void handle_note_tree_transition(store::NoteTreeTransition transition);
  // The notebook screen's notes without a file on this device (kept as
  // they were without a back end or a device id).
  void recalculate_cloud_only_ids() override;
  // The notebook screen's notes whose sync is off.
  void recalculate_local_only_ids();
  // Realtime for a back end that has it: the version cache, the connection
  // and the subscriptions, each outcome on the status line.
  void enable_realtime_if_supported();

  // ---- vim normal mode (tui/transitions/editing_normal_mode.cpp) ----

  // True for the cursor commands (10 to 22, 24 to 28), carried out on the
  // focused editor when there is one.
  bool handle_normal_mode_cursor_transition(store::EditorCommand command, std::uint64_t count);
  // True for the edit commands (29 to 44, 50, 56), likewise.
  bool handle_normal_mode_edit_transition(store::EditorCommand command, std::uint64_t count);

  // ---- vim normal mode (tui/transitions/editing_normal_mode.cpp) ----

  // ---- saving (tui/save/) ----

  // (What a save is for: `EditorSaves::SaveKind`.)
  void save(SaveKind kind = SaveKind::Ordinary) override;
  [[nodiscard]] std::optional<std::string> current_file_hash(std::string_view note_id) const override;
  [[nodiscard]] bool save_before_leaving(std::string_view question, const TuiAction& yes) override;
  // The save every way out of the program makes: also the editors whose
  // text was typed in insert mode and never marked modified, a note whose
  // save failed tried once more. False when a text is still unsaved (kept
  // in its recovery file).
  [[nodiscard]] bool save_before_quit();
  // That save and its answer, said on screen only.
  [[nodiscard]] bool save_everything_now();
  // The question about what could not be saved, `question` after it,
  // whose yes is `yes`.
  void ask_about_unsaved(std::string_view question, Action yes);
  // The quit the user asked for: after the save, unless a text could not
  // be saved, where a question asks first (its yes sends
  // `TuiActionKind::QuitUnsaved`, which quits at once).
  PassEnd quit_after_save(const Action& asked);
  // The notebook left for the entry screen as the quit leaves it: after
  // the same save, and when a text could not be saved, after the same
  // question (its yes leaves).
  void leave_after_save();
  // Starts the git commits of saved files; made at the first one. Its
  // threads are joined by the time the App is gone.
  local::AutoCommitter& auto_committer();

  // ---- background queues and sync (background.cpp) ----

  // The handler of each action kind (tui_handlers() at first).
  TuiHandlerTable handlers = tui_handlers();

  void queue_bg_action(TuiAction action);
  // Drains both queues (transitions first) through the handlers; entries
  // queued meanwhile wait for the next call. Then starts a pending sync.
  void process_background();
  void maybe_schedule_sync();

  // ---- realtime (realtime.cpp) ----

  // At most one event from the hosted client's feed, then its connection's
  // state.
  void poll_realtime();
  // Queues a health check at once, then at most one every 60 s.
  void check_realtime_health();
  // The status line, dialogs and queued actions of one judged event.
  void apply_realtime(ProcessedEvent outcome);

  // ---- file index (indexer_poll.cpp) ----

  // Every update the indexer has, in order.
  void poll_indexer();
  // The status line, dialog or queued action of one update.
  void apply_index_update(index::IndexUpdate update);
  // The folder of each open note that lies outside the watched ones
  // watched from now on (as the notes folder is), and the note's file
  // indexed, so that another program's edit or rename reaches its editor.
  void watch_open_note_folders();
  // A folder tracked since the indexer started is watched as well: a file
  // added there later becomes a note.
  void watch_tracked_folder(const std::filesystem::path& folder);
  // The open notes whose file moved from `from` to `to` (or lay below a
  // folder that did) follow it there.
  void follow_moved_note_files(const std::filesystem::path& from, const std::filesystem::path& to);

  // The note of the active editor tab, else of the selected note row.
  [[nodiscard]] std::optional<Note> current_note() const;

  // What this build trusts for self-update, handed in by the entry.
  using UpdateSource = update::UpdateSource;
  UpdateSource update_source;

  // The searches, imports and update tasks still running, stopped and
  // joined with the App.
  BackgroundTasks tasks;

  // ---- the concerns' handler objects (tui/actions/), one accessor each ----

  [[nodiscard]] OpenActions& opening() noexcept { return *opening_; }
  [[nodiscard]] NoteActions& notes() noexcept { return *notes_; }
  [[nodiscard]] DirectoryActions& directories() noexcept { return *directories_; }
  [[nodiscard]] TagActions& tags() noexcept { return *tags_; }
  [[nodiscard]] WorkspaceActions& workspaces() noexcept { return *workspaces_; }
  [[nodiscard]] VersionHistoryActions& version_history() noexcept { return *version_history_; }
  [[nodiscard]] MirrorActions& mirrors() noexcept { return *mirrors_; }
  [[nodiscard]] SettingsActions& settings_screen() noexcept { return *settings_screen_; }
  [[nodiscard]] TerminalPanelActions& terminal_panel() noexcept { return *terminal_panel_; }
  [[nodiscard]] DiscoveryActions& discovery() noexcept { return *discovery_; }
  [[nodiscard]] VaultImportActions& vault_import() noexcept { return *vault_import_; }
  [[nodiscard]] AccountActions& account() noexcept { return *account_; }
  [[nodiscard]] UpdateActions& updates() noexcept { return *updates_; }
  [[nodiscard]] GitHubLinkActions& github_link() noexcept { return *github_link_; }
  [[nodiscard]] PingActions& pings() noexcept { return *pings_; }
  [[nodiscard]] CloudNotebookActions& cloud() noexcept { return *cloud_; }
  [[nodiscard]] TeamActions& teams() noexcept { return *teams_; }
  [[nodiscard]] BugReportActions& bug_report() noexcept { return *bug_report_; }

  // ---- platform ----

  // ---- shared helpers ----

  // (Said as `Feedback` says, `reported` included.)
  void set_status(std::string text) override;
  void log(std::string_view line) override;
  [[nodiscard]] const platform::Clock& clock() const noexcept { return *services.clock; }

  // ---- state ----

  AppServices services;
  store::Marblewick store;
  Context context;
  AppSettings settings;  // as read at start-up

  std::shared_ptr<BackgroundQueues> background = std::make_shared<BackgroundQueues>();

  std::unique_ptr<Indexer> indexer;

  std::optional<std::string> backend_url;
  std::optional<std::string> backend_key;

  RealtimeEventProcessor realtime_processor;
  RealtimeStatus realtime_status;
  bool realtime_enabled = false;
  std::optional<platform::Clock::Instant> last_realtime_health_check;

  OpenUrl open_url;
  CopyToClipboard copy_to_clipboard;

 private:
  App(AppSettings settings, AppServices services);

  // ---- main loop (main_loop.cpp) ----

  // What a pass does before it draws: the expiries, the mirror check, the
  // background drain, the pollers and the terminal panel's output.
  void begin_pass();
  // A pass without input: drain, poll, save.
  void idle_pass();
  // With autosave on, in insert mode: once the last edit is the delay old,
  // the focused note is marked modified and saved.
  void autosave_if_due();
  // The pollers of a pass, in order: realtime, its health, the file index,
  // then those of the later concerns; the terminal panel's output is read
  // by `begin_pass` alone.
  void poll_sources();

  // ---- notebook follow-up (tui/transitions/) ----

  void handle_move_mode_transition(store::MoveStep step);
  void handle_reorder_mode_transition(store::ReorderCode code);
  // The entry state's result: a freshly opened notebook gets its screen,
  // rows, note sets, realtime and first background actions.
  void handle_entry_transition(store::EntryTransition transition);

  // ---- saving (tui/save/) ----

  // The autosave delay in force, in seconds: the setting, 1 at least.
  [[nodiscard]] std::uint64_t autosave_period() const;
  // Whole seconds from `then` to now on the monotonic clock; 0 when the
  // clock reads earlier.
  [[nodiscard]] std::uint64_t seconds_since(platform::Clock::Instant then) const;
  // Every open editor of the file at `path` that holds no change of its
  // own shows the file's text once it differs from what the editor last
  // read or wrote. True when one did; `shown`, when given, tells whether
  // such an editor showed the file's text already.
  bool reload_unmodified_editors(const std::filesystem::path& path, bool* shown = nullptr);
  // The editor of `note_id` (if open) shows `file_text`, its file's text
  // with hash `file_hash`, as the note opens: unmodified, the cursor kept
  // where the text allows.
  void show_file_text(const std::string& note_id, std::string_view file_text, std::optional<std::string> file_hash);

  // ---- the terminal panel (pings_and_terminal.cpp) ----

  // While the panel is shown: a bounded part of the shell's output into the
  // grid (see `tui::poll_terminal`); a shell that ended is dropped (and
  // reaped) and the keyboard given back to the notes.
  void poll_terminal();

  // ---- platform ----

  // Opens `url` with the desktop's opener (xdg-open).
  [[nodiscard]] Result<void> default_open_url(std::string_view url);
  // Copies `text` with wl-copy, xclip or OSC 52.
  [[nodiscard]] Result<void> default_copy_to_clipboard(std::string_view text);

  // ---- shared helpers ----

  void report_error(std::string message) override;

  std::unique_ptr<platform::ProcessRunner> process_runner_;
  std::unique_ptr<platform::UrlOpener> url_opener_;
  std::unique_ptr<platform::SystemClipboard> clipboard_;
  // The terminal of the pass that runs, for what is written to it directly.
  Terminal* terminal_ = nullptr;

  HandlerObject<TagActions> tags_;
  HandlerObject<WorkspaceActions> workspaces_;
  HandlerObject<GitHubLinkActions> github_link_;
  HandlerObject<PingActions> pings_;
  HandlerObject<MirrorActions> mirrors_;
  HandlerObject<VersionHistoryActions> version_history_;
  HandlerObject<BugReportActions> bug_report_;
  HandlerObject<TerminalPanelActions> terminal_panel_;
  HandlerObject<OpenActions> opening_;
  HandlerObject<DirectoryActions> directories_;
  HandlerObject<NoteActions> notes_;
  HandlerObject<VaultImportActions> vault_import_;
  HandlerObject<DiscoveryActions> discovery_;
  HandlerObject<CloudNotebookActions> cloud_;
  HandlerObject<TeamActions> teams_;
  HandlerObject<UpdateActions> updates_;
  HandlerObject<AccountActions> account_;
  HandlerObject<SettingsActions> settings_screen_;

  std::shared_ptr<local::AutoCommitter> auto_committer_;
  bool log_failure_said_ = false;
  // The last frame was too small to show anything but a notice.
  bool too_small_ = false;
  // Keys and pastes that came while it was: each waits, in order, for a
  // frame that shows what it acts on.
  std::deque<std::variant<KeyInput, std::string>> held_input_;
  // The held keys and pastes applied, as they would have been; Quit when
  // one of them ends the loop.
  PassEnd apply_held_input();
  // Each note whose last save failed: the text that failed, already kept in
  // a recovery file, and when the same text is tried again. Saving waits
  // longer after each failure, so a server that is gone is not asked on
  // every pass.
  struct FailedSave {
    std::string text;
    platform::Clock::Instant retry_at;
    std::chrono::seconds delay{0};
    // What the last failure said, and whether an alert said it yet.
    std::string told;
    bool said = false;
  };
  std::map<std::string, FailedSave, std::less<>> failed_saves_;
  // What watch_open_note_folders has done for `note_folders_of_`: the
  // open note files it saw and the folders it added.
  const Indexer* note_folders_of_ = nullptr;
  std::set<std::filesystem::path> note_files_seen_;
  std::vector<std::filesystem::path> note_folders_watched_;
  // The indexer whose tracked folders' files were made notes at its start.
  const Indexer* tracked_files_of_ = nullptr;
  // A failed save of `text`: kept in the note's one recovery file (written
  // again when the text changed), the next try put off, and said in the
  // log; the first failure in a row that comes outside insert mode in an
  // alert too, a repeat only by the "Not saved" mark. `asking`: a question
  // follows that says it, so no alert is shown.
  void keep_unsaved_text(const std::string& note_id, const std::string& text, std::string_view failure,
                         bool asking = false);
  // For a save that comes by itself (`kind` not Ordinary): true while the
  // same text failed recently, and while the note that failed is typed
  // into, so typing raises no save and no alert; its next try waits for
  // the back-off. A save the user asks for is never put off.
  [[nodiscard]] bool save_put_off(const std::string& note_id, const std::string& text, SaveKind kind) const;
  // The note is the focused one, in insert mode on the notebook screen.
  [[nodiscard]] bool typed_into(std::string_view note_id) const;
  // A save of `note_id` while it is typed into found a newer text and kept
  // the typed one aside: the editor stays as it is, `told` goes to the
  // status line and the log, and saves that come by themselves leave the
  // note alone until insert mode is left.
  void hold_while_typing(const std::string& note_id, std::string told);
  std::set<std::string, std::less<>> held_while_typing_;
  // The text a save held while typing kept in its conflict copy, and the
  // copy's name: once insert mode is left with that text unchanged, it is
  // not kept again.
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> kept_while_typing_;
  // The conflict copies a save made and named: their indexing is not said
  // over what the save said.
  std::set<std::filesystem::path> copies_said_;
  // The notes whose gone file the user agreed to write again at its place,
  // until a save has done so.
  std::set<std::string, std::less<>> rewrite_agreed_;
  // The question when a save finds the note's file gone: write it again at
  // `path`, at another path (o, the prompt), or not now.
  void ask_where_to_write(const std::string& note_id, const std::string& path);
  [[nodiscard]] Action write_at_prompt(const std::string& note_id, const std::string& initial) const;

 public:
  // The user's yes to writing the note's gone file again: saved now.
  void rewrite_note_file(const std::string& note_id);
  // The user's choice of another path for the note's gone file, typed into
  // the prompt: the note is mapped there and written anew, never over an
  // entry that is there.
  void write_note_file_at(const std::string& note_id);

 private:
  // While the program or the notebook is being left nobody types on: what
  // the saves have to say is said, and the file's text shown.
  bool leaving_ = false;
  // The store refused a save as a conflict: said once (on the status line
  // while the note is typed into, see hold_while_typing), and the editor
  // then shows the note's text now, its tab at that version.
  void follow_conflict(store::NotebookTransition::Conflict conflict);
  // A save of the note went through: its failures are over.
  void forget_failed_save(const std::string& note_id);

  // The running (or finished, not yet joined) sync job; last, so it is
  // joined before anything it might still report into goes.
  std::thread sync_worker_;
};

// ---- key codes ---------------------------------------------------------------

namespace action {
// The notebook store's key for a key press; none for keys it has no code
// for ("f", "q", Backspace, function keys, ...).
[[nodiscard]] std::optional<Key> to_event(const KeyInput& key);
}  // namespace action

}  // namespace mw::tui
