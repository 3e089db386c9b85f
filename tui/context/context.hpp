#pragma once

// The whole state of the terminal UI apart from the notebook store: the
// active screen and each screen's state, one slot per dialog, the open
// prompt, the overlay flags and the display settings; and
// `Context::consume`, the one road every key press takes.
//
// Dialogs are modal. Which open dialog takes a key is decided by one
// ordered table (`dialog_layers`), and the views draw the open dialogs from
// the same table, so the dialog that takes the keys is always the one on
// top.

#include "core/encryption/content_encryption.hpp"
#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/security/secret_string.hpp"
#include "tui/config/platform_store.hpp"
#include "tui/context/action.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/context/key_input.hpp"
#include "tui/context/screens.hpp"
#include "tui/context/slices.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace mw::tui {

// Who may take a key, in the order they are asked. Everything from
// `UpdateBlocker` to `Mirrors` that is shown is drawn over the screen, the
// earlier ones on top.
enum class Layer : std::uint8_t {
  UpdateBlocker,
  Alert,
  UpdateBanner,
  VimKeymap,
  EditorKeymap,
  GlobalShortcuts,
  PingResponse,
  PingNotifications,
  Help,
  Info,
  QuitMenu,
  Confirm,
  ThemeSelector,
  Auth,
  AccountMenu,
  GitHubAuth,
  BugReport,
  Devices,
  Conflict,
  DuplicateId,
  Encryption,
  Prompt,
  VersionHistory,
  AddMethod,
  Exclusion,
  ObsidianImport,
  OrphanedPaths,
  ParseError,
  Invitations,
  ShareToTeam,
  TeamDetail,
  Teams,
  NotePicker,
  SharedWorkspaces,
  Mirrors,
  Screen,
};

[[nodiscard]] std::string_view name(Layer layer) noexcept;

class Context;

struct DialogLayer {
  Layer layer;
  // Drawn over the screen while shown (the banner too, though it is not
  // modal); false for the shortcuts and the screen.
  bool drawn;
  bool (*shown)(const Context&);
  // The answer, or none to let the key go on to the next layer.
  std::optional<Action> (*handle)(Context&, const KeyInput&);
};

// The routing order, top first.
[[nodiscard]] std::span<const DialogLayer> dialog_layers() noexcept;

struct RoutedKey {
  Action action;
  Layer by = Layer::Screen;
};

// Its parts that one concern changes are its bases (slices.hpp).
class Context : public ModalState,
                public AccountState,
                public PingState,
                public UpdateState,
                public GitHubLinkState,
                public TeamState {
 public:
  Context() = default;
  Context(Context&&) noexcept = default;
  Context& operator=(Context&&) noexcept = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() = default;

  Screen screen = Screen::Entry;
  EntryContext entry;
  NotebookContext notebook;
  SettingsContext settings;
  DiscoveryContext discovery;
  TerminalContext terminal;

  std::optional<InfoDialog> info_dialog;
  std::optional<QuitMenu> quit_menu;
  std::optional<ThemeSelector> theme_selector;
  std::optional<VersionHistoryContext> version_history;
  std::optional<ExclusionDialogContext> exclusion_dialog;
  std::optional<ObsidianImportContext> obsidian_import;
  std::optional<OrphanedPathsDialogContext> orphaned_paths_dialog;
  std::optional<ParseErrorDialogContext> parse_error_dialog;
  std::optional<DuplicateIdDialogContext> duplicate_id_dialog;
  std::optional<ConflictDialogContext> conflict_dialog;
  std::optional<AddMethodDialogContext> add_method_dialog;
  std::optional<MirrorsDialogContext> mirrors_dialog;

  bool encryption_dialog_open = false;
  std::uint8_t encryption_step = 0;  // 0 when idle
  // The first entry of a new password, kept for its confirmation.
  std::optional<SecretString> encryption_pending_password;
  std::optional<encryption::EncryptionKey> encryption_key;  // absent while locked



  std::optional<BugReportDialogContext> bug_report_dialog;

  std::optional<std::pair<std::string, std::chrono::system_clock::time_point>> status_message;
  std::optional<std::chrono::system_clock::time_point> last_saved_at;
  LinkStatus cloud_status = LinkStatus::Idle;
  bool show_help = false;
  bool show_editor_keymap = false;
  bool show_key_help = false;
  std::optional<std::uint8_t> vim_keymap;

  bool show_line_numbers = false;
  bool show_editor_toolbar = false;
  bool auto_sync = false;
  bool settings_sync_enabled = false;
  bool mirror_auto_sync = false;
  bool discovery_show_all_files = false;
  bool auto_start_daemon = false;
  bool autosave_enabled = false;
  std::uint64_t unresolved_conflicts_count = 0;
  // Where the chosen theme is remembered; the App's, when there is one.
  const config::platform::Store* settings_store = nullptr;
  // What stamps the status line; the App's, when there is one.
  const platform::Clock* clock = nullptr;
  // `value` stored under `key` in `settings_store` (none: nothing is). A
  // failure is a row of the log and the status line ("Setting not saved:
  // {key}: {error}"); the change stands for this run.
  void store_setting(std::string_view key, std::string_view value) { store_setting_in(settings_store, key, value); }
  // The same into `store`, which may be another than the Context's.
  void store_setting_in(const config::platform::Store* store, std::string_view key, std::string_view value);
  // The stored value of `key`; none when it is not set or cannot be read
  // (said and logged as above, "Setting not read: ...").
  [[nodiscard]] std::optional<std::string> stored_setting(std::string_view key);
  // A failure of work that has no screen of its own: a row of the log and
  // the status line.
  void report_background_failure(std::string text);
  // The user's home directory, for "~" in paths typed here.
  std::optional<std::filesystem::path> home;

  // ---- What the settings screen shows beside the preferences above: the
  // App keeps them here as it loads, changes and counts them.
  std::string note_display_mode;         // "filename" or "alias"
  std::uint64_t autosave_duration = 60;  // seconds
  std::string git_remote;
  std::string git_branch;
  std::string discovery_default_path;
  std::string notes_directory;
  bool show_workspaces_section = true;
  bool daemon_running = false;
  std::optional<std::string> last_sync;
  std::uint64_t excluded_directories_count = 0;
  std::uint64_t excluded_extensions_count = 0;
  std::uint64_t excluded_patterns_count = 0;
  std::uint64_t mirrors_count = 0;
  // ---- end of the settings screen's values
  // ---- the main loop's timers (tui/app) ----
  // Set after a key handled in editor insert mode; the timed autosave's.
  std::optional<std::chrono::steady_clock::time_point> last_edit_at;
  // The last key was a letter that did nothing where it was typed (outside
  // a text field): a word is being typed, so a letter that asks a question
  // now is one of its letters and asks nothing.
  bool typing_a_word = false;

  // Routes one key press and answers what is to be done.
  [[nodiscard]] Action consume(const KeyInput& key);
  // The same, naming who took the key.
  [[nodiscard]] RoutedKey route(const KeyInput& key);

  [[nodiscard]] bool has_active_modal_overlay() const;
  // An alert is up over the editor's insert mode and nothing else: every
  // key passes it by until insert mode is left.
  [[nodiscard]] bool alert_over_typing() const;
  // An alert is up over the pending pings' list and `key` is a letter that
  // would start the selected ping's answer there.
  [[nodiscard]] bool alert_over_pending_pings(const KeyInput& key) const;
  // The update banner's keys act: no dialog is open and no text field has
  // the keys.
  [[nodiscard]] bool update_banner_keys_available() const;
  // Whether the keys go into a field or prompt that types characters as
  // text (the note editor aside), so that a paste may be typed there.
  [[nodiscard]] bool text_field_has_keys() const;
  // The same for what the alert shown covers: the field its keys go on to
  // once it is closed.
  [[nodiscard]] bool text_field_under_alert() const;
  // A paste into the field that has the keys, put in at once wherever its
  // cursor is. A one-line field leaves out the line breaks and other
  // control characters and takes the paste up to keys::kPastedLineLimit
  // characters in all; a multi-line prompt takes it whole. Answers how
  // many characters were left out for want of room, none when no field
  // has the keys.
  [[nodiscard]] std::optional<std::size_t> paste_into_field(std::string_view pasted);
  [[nodiscard]] bool ping_shortcut_available() const;
  [[nodiscard]] bool account_shortcut_available() const;

  // The bytes the embedded terminal's shell gets for a key.
  [[nodiscard]] static Action handle_terminal_input(const KeyInput& key);

  // Closes the encryption flow: the dialog, its step, the pending password
  // (wiped) and its prompt.
  void close_encryption_flow();

  // Stored content (standard base64 of the sealed form) back to its text.
  [[nodiscard]] Result<std::string> decrypt_content(std::string_view stored) const;

  // The shown dialogs, in the order they are drawn: bottom first, so the
  // last one is on top and is the one that takes the keys.
  [[nodiscard]] std::vector<Layer> dialogs_to_draw() const;

  // ---- around a drawing (the views change nothing)
  // Fits what the coming drawing reads to the sizes it lays out (the
  // views measure them): the terminal grid, the editor's visible rows, its
  // highlights, preview and text-area look, the tree search's selection,
  // and the settings screen's flags with its row selection.
  void fit(const FrameFit& fit);
  // Keeps the window each list was drawn with; a list that is not this
  // context's is passed over.
  void keep_shown(const ShownLists& shown);

 private:
  [[nodiscard]] bool field_has_keys(bool under_alert) const;
};

}  // namespace mw::tui
