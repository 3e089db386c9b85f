/*
 * Decides which part of the terminal UI answers each key press or paste, and lists the dialogs to
 * draw. One ordered table holds a row per layer, with a test for whether it is shown and a key
 * handler. A key walks the table from the top until a handler returns an action, while an empty
 * optional hands it to the next shown layer. Drawing and the checks for who owns typed text read
 * the same table, so its order is the main rule to keep. All of it works on the shared state in
 * Context, which handlers change directly. The end of the code decrypts stored content and reports
 * failed setting reads and writes on the status line.
 */
#include "tui/context/context.hpp"

#include "core/security/base64.hpp"
#include "core/text/utf8.hpp"
#include "tui/context/dialog_keys.hpp"
#include "tui/context/key_helpers.hpp"
#include "tui/logger/logger.hpp"


#include <algorithm>
#include <array>

namespace mw::tui {

namespace {

Action update_install(const std::string& version, const std::string& download_url) {
  return make<TuiActionKind::DownloadAndInstallUpdate>(version, download_url);
}

// While an install runs every key waits (Ctrl+C, taken before any dialog,
// still quits); once it has ended, Enter tries again unless it succeeded.
std::optional<Action> update_blocker_keys(Context& c, const KeyInput& key) {
  if (c.update_installing) return Action::none();
  // Dereferenced without a test because the table calls this handler only after its filled check
  // on the same member has passed.
  const CriticalUpdateBlocker& blocker = *c.critical_update_blocker;
  if (key.is(KeyKind::Enter) && blocker.outcome != CriticalUpdateBlocker::Outcome::Installed) {
    return update_install(blocker.version, blocker.download_url);
  }
  if (key.is(U'q')) return Action(TuiActionKind::Quit);
  // Answering with none, not an empty optional, is what stops the key here; an empty optional
  // would let it reach the layers the blocker covers.
  return Action::none();
}

std::optional<Action> update_banner_keys(Context& c, const KeyInput& key) {
  // Ahead of every dialog, so it must step aside for all of them: a "u"
  // typed into a field is text, an Esc there is the field's own.
  if (!c.update_banner_keys_available()) return std::nullopt;
  if (key.is(KeyKind::Esc)) {
    c.update_notification.reset();
    return Action::none();
  }
  // Ctrl and Alt are not looked at here. A key that is neither Esc nor u goes on down the table,
  // so the banner never blocks the screen.
  if (key.is(U'u')) return update_install(c.update_notification->version, c.update_notification->download_url);
  return std::nullopt;
}

// Sits above the ordinary dialogs in the table, so each shortcut must itself make sure that none
// is open. Both availability checks refuse while a modal overlay is up.
std::optional<Action> global_shortcuts(Context& c, const KeyInput& key) {
  if (key.is(U'a') && key.control && !c.auth_dialog && !c.account_menu && c.account_shortcut_available()) {
    return Action(TuiActionKind::ShowAuthDialog);
  }
  // With neither a pending ping nor a queued response there is nothing to open, and p is left to
  // the screen.
  if (key.is(U'p') && !key.control && (!c.pending_pings.empty() || !c.queued_responses.empty()) &&
      !c.ping_response_dialog &&
      !c.ping_notifications_dialog && c.ping_shortcut_available()) {
    return Action(TuiActionKind::OpenPingNotificationsDialog);
  }
  return std::nullopt;
}

// Esc is taken here before the prompt layer can see it, so that the whole flow is closed and not
// just the password prompt.
std::optional<Action> encryption_keys(Context& c, const KeyInput& key) {
  if (key.is(KeyKind::Esc)) {
    c.close_encryption_flow();
    return Action::none();
  }
  // The password prompt beneath takes what is typed; without one the
  // dialog on top keeps the key from the dialogs it covers.
  if (c.prompt) return std::nullopt;
  return Action::none();
}

std::optional<Action> screen_keys(Context& c, const KeyInput& key) {
  if (c.screen == Screen::Notebook) {
    // Must come before the Ctrl+T test below: in terminal mode the same key gives the focus back,
    // and handle_terminal_input decides that.
    if (c.notebook.mode.kind == NotebookModeKind::Terminal) return Context::handle_terminal_input(key);
    if (key.is(U't') && key.control) return Action(TuiActionKind::FocusTerminal);
    return c.notebook.consume(key, c.home);
  }
  // A notebook overlay can be open over another screen, and then it takes the keys before that
  // screen does.
  if (c.notebook.mode.is_overlay()) return c.notebook.consume(key, c.home);
  switch (c.screen) {
    case Screen::Entry:
      return c.entry.consume(key);
    case Screen::Settings:
      return settings_keys(c, key);
    case Screen::Discovery:
      return c.discovery.consume(key, c.home);
    case Screen::Notebook:
      break;
  }
  return Action::none();
}

// A flag overlay that any key closes, doing nothing else.
template <auto Flag>
std::optional<Action> close_flag(Context& c, const KeyInput&) {
  // Empty braces suit both kinds of member used here: a bool becomes false and an optional becomes
  // empty.
  c.*Flag = {};
  return Action::none();
}

// Over the editor's insert mode an alert (an autosave's) takes no key: the
// letters go on into the note and Esc leaves insert mode, after which any
// key closes it.
std::optional<Action> alert_keys(Context& c, const KeyInput& key) {
  if (c.alert_over_typing()) return std::nullopt;
  // Over a field (a prompt asked again, a search) a character closes the
  // alert and is typed there: no letter is lost to it.
  const bool typed = key.kind == KeyKind::Char && !key.control && !key.alt && c.text_field_under_alert();
  const bool starts_answer = typed || c.alert_over_pending_pings(key);
  // Cleared only after both questions above are answered, since each of them returns false once
  // alert_message is empty, and the typed letter would then be swallowed.
  c.alert_message.reset();
  // Over the pending pings a letter is the first of the next answer (after
  // "Response sent", the next ping's "no"): it closes the alert and is
  // typed, not spent.
  if (starts_answer) return std::nullopt;
  return Action::none();
}

// Turns a pointer to an optional member into a plain function at compile time, so that a table row
// can name the member it depends on.
template <auto Slot>
bool filled(const Context& c) {
  return (c.*Slot).has_value();
}

template <auto Flag>
bool flag_set(const Context& c) {
  return c.*Flag;
}

// For rows that are always asked and whose handler decides by itself whether the key is its own.
bool always(const Context&) { return true; }

// The team rows stand above the note picker and shared workspaces rows in the table, yet those two
// open on top of them. Reporting not shown here lets the key fall through to the picker; otherwise
// the covered team dialog would take it.
bool team_detail_shown(const Context& c) {
  return c.team_detail_dialog && !c.shared_workspaces_dialog && !c.note_picker_dialog;
}

// Steps aside for the team detail too, so at most one of the two team dialogs is shown to the
// table, for keys and for drawing alike.
bool teams_shown(const Context& c) {
  return c.teams_dialog && !c.team_detail_dialog && !c.shared_workspaces_dialog && !c.note_picker_dialog;
}

// Rows run from the first to be offered a key to the last. The bool says whether the layer appears
// in dialogs_to_draw; it is false for the two rows that are always shown. A new dialog needs a row
// here, an enumerator at the same position, a name at the same index below, an entry in
// has_active_modal_overlay and, if it takes text, cases in field_has_keys and paste_into_field.
constexpr std::array kLayers{
    DialogLayer{Layer::UpdateBlocker, true, filled<&Context::critical_update_blocker>, update_blocker_keys},
    // Above every dialog: what a dialog's action has to say is seen, and its
    // key is not taken by the dialog under it.
    DialogLayer{Layer::Alert, true, filled<&Context::alert_message>, alert_keys},
    DialogLayer{Layer::UpdateBanner, true, filled<&Context::update_notification>, update_banner_keys},
    DialogLayer{Layer::VimKeymap, true, filled<&Context::vim_keymap>, close_flag<&Context::vim_keymap>},
    DialogLayer{Layer::EditorKeymap, true, flag_set<&Context::show_editor_keymap>,
                close_flag<&Context::show_editor_keymap>},
    DialogLayer{Layer::GlobalShortcuts, false, always, global_shortcuts},
    DialogLayer{Layer::PingResponse, true, filled<&Context::ping_response_dialog>, ping_response_keys},
    DialogLayer{Layer::PingNotifications, true, filled<&Context::ping_notifications_dialog>, ping_notifications_keys},
    DialogLayer{Layer::Help, true, flag_set<&Context::show_help>, close_flag<&Context::show_help>},
    DialogLayer{Layer::Info, true, filled<&Context::info_dialog>, info_dialog_keys},
    DialogLayer{Layer::QuitMenu, true, filled<&Context::quit_menu>, quit_menu_keys},
    DialogLayer{Layer::Confirm, true, filled<&Context::confirm>, confirm_keys},
    DialogLayer{Layer::ThemeSelector, true, filled<&Context::theme_selector>, theme_selector_keys},
    DialogLayer{Layer::Auth, true, filled<&Context::auth_dialog>, auth_dialog_keys},
    DialogLayer{Layer::AccountMenu, true, filled<&Context::account_menu>, account_menu_keys},
    DialogLayer{Layer::GitHubAuth, true, filled<&Context::github_auth_dialog>, github_auth_keys},
    DialogLayer{Layer::BugReport, true, filled<&Context::bug_report_dialog>, bug_report_keys},
    DialogLayer{Layer::Devices, true, filled<&Context::devices_dialog>, devices_dialog_keys},
    DialogLayer{Layer::Conflict, true, filled<&Context::conflict_dialog>, conflict_dialog_keys},
    DialogLayer{Layer::DuplicateId, true, filled<&Context::duplicate_id_dialog>, duplicate_id_dialog_keys},
    DialogLayer{Layer::Encryption, true, flag_set<&Context::encryption_dialog_open>, encryption_keys},
    DialogLayer{Layer::Prompt, true, filled<&Context::prompt>, prompt_keys},
    DialogLayer{Layer::VersionHistory, true, filled<&Context::version_history>, version_history_keys},
    DialogLayer{Layer::AddMethod, true, filled<&Context::add_method_dialog>, add_method_dialog_keys},
    DialogLayer{Layer::Exclusion, true, filled<&Context::exclusion_dialog>, exclusion_dialog_keys},
    DialogLayer{Layer::ObsidianImport, true, filled<&Context::obsidian_import>, obsidian_import_keys},
    DialogLayer{Layer::OrphanedPaths, true, filled<&Context::orphaned_paths_dialog>, orphaned_paths_keys},
    DialogLayer{Layer::ParseError, true, filled<&Context::parse_error_dialog>, parse_error_keys},
    DialogLayer{Layer::Invitations, true, filled<&Context::invitations_dialog>, invitations_keys},
    DialogLayer{Layer::ShareToTeam, true, filled<&Context::share_to_team_dialog>, share_to_team_keys},
    DialogLayer{Layer::TeamDetail, true, team_detail_shown, team_detail_keys},
    DialogLayer{Layer::Teams, true, teams_shown, teams_keys},
    DialogLayer{Layer::NotePicker, true, filled<&Context::note_picker_dialog>, note_picker_keys},
    DialogLayer{Layer::SharedWorkspaces, true, filled<&Context::shared_workspaces_dialog>, shared_workspaces_keys},
    DialogLayer{Layer::Mirrors, true, filled<&Context::mirrors_dialog>, mirrors_dialog_keys},
    DialogLayer{Layer::Screen, false, always, screen_keys},
};

// Matched to the rows by position alone. A name too many fails to compile, but a swapped or
// forgotten one is not caught by the check below, which compares only the rows with the enum.
constexpr std::array<std::string_view, kLayers.size()> kLayerNames{
    "UpdateBlocker",
    "Alert",
    "UpdateBanner",
    "VimKeymap",
    "EditorKeymap",
    "GlobalShortcuts",
    "PingResponse",
    "PingNotifications",
    "Help",
    "Info",
    "QuitMenu",
    "Confirm",
    "ThemeSelector",
    "Auth",
    "AccountMenu",
    "GitHubAuth",
    "BugReport",
    "Devices",
    "Conflict",
    "DuplicateId",
    "Encryption",
    "Prompt",
    "VersionHistory",
    "AddMethod",
    "Exclusion",
    "ObsidianImport",
    "OrphanedPaths",
    "ParseError",
    "Invitations",
    "ShareToTeam",
    "TeamDetail",
    "Teams",
    "NotePicker",
    "SharedWorkspaces",
    "Mirrors",
    "Screen",
};

// Compares each row's enum value with its index: the Alert row is at index 1, so Layer::Alert must
// be 1. name() depends on this, as it uses the enum value to index the names.
constexpr bool layers_in_order() {
  for (std::size_t i = 0; i < kLayers.size(); ++i) {
    if (static_cast<std::size_t>(kLayers[i].layer) != i) return false;
  }
  return true;
}
static_assert(layers_in_order(), "the layer table follows the Layer enum");

// One character may add several bytes: é (U+00E9) goes out as C3 A9.
void append_utf8(std::vector<std::uint8_t>& out, char32_t c) {
  const utf8::Encoded encoded = utf8::encode(c);
  for (const char byte : encoded.view()) out.push_back(static_cast<std::uint8_t>(byte));
}

// Copies the bytes, so the action owns them. A literal passed here ends at its first zero byte, as
// with any string_view made from a C string.
Action terminal_bytes(std::string_view bytes) {
  return make<TuiActionKind::TerminalInput>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

std::string_view name(Layer layer) noexcept {
  const auto index = static_cast<std::size_t>(layer);
  return index < kLayerNames.size() ? kLayerNames[index] : std::string_view("?");
}

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const DialogLayer> dialog_layers() noexcept { return kLayers; }

// Each shown test runs just before its handler, so a change made by an upper handler counts
// further down in the same walk. For example, alert_keys clears the alert and returns an empty
// optional for a letter, and the prompt below then receives that same letter.
RoutedKey Context::route(const KeyInput& key) {
  for (const auto& layer : kLayers) {
    if (!layer.shown(*this)) continue;
    if (auto answer = layer.handle(*this, key)) return {std::move(*answer), layer.layer};
  }
  // Reached only when the screen row, which is always shown, hands the key back as well.
  return {Action::none(), Layer::Screen};
}

// Wraps route with a guard against words typed where no field is listening. Suppose x does nothing
// and d asks for a confirmation: typing "xd" sets typing_a_word on the x, and the d then yields an
// alert in place of the confirmation. A d on its own goes through.
Action Context::consume(const KeyInput& key) {
  // Digits and punctuation count as letters here; a space does not, so it ends the word.
  const bool letter = key.kind == KeyKind::Char && !key.control && !key.alt && key.character != U' ';
  // The field is looked up before routing because the handler may open or close one, and the
  // question is who owned the key when it was pressed.
  if (!letter || text_field_has_keys()) {
    typing_a_word = false;
    return route(key).action;
  }
  Action action = route(key).action;
  const auto* tui = action.tui_action();
  if (tui && tui->kind == TuiActionKind::ShowConfirm && typing_a_word) {
    // The handler has already run by now; only its request for a confirmation is dropped. Clearing
    // the flag ends the word at this letter.
    typing_a_word = false;
    std::string said = "Not done: '";
    utf8::append(said, key.character);
    show_alert(said + "' came inside a word; type it on its own");
    return Action::none();
  }
  // Moving through a list is no word.
  typing_a_word = action == Action::none() && !keys::is_next(key) && !keys::is_previous(key);
  return action;
}

// Walks the table backwards, so the list runs from the bottom layer to the top one. With the
// encryption dialog over its password prompt the result is Prompt, then Encryption.
std::vector<Layer> Context::dialogs_to_draw() const {
  std::vector<Layer> layers;
  for (auto it = kLayers.rbegin(); it != kLayers.rend(); ++it) {
    if (it->drawn && it->shown(*this)) layers.push_back(it->layer);
  }
  return layers;
}

bool Context::alert_over_typing() const {
  if (!alert_message || screen != Screen::Notebook || notebook.mode.kind != NotebookModeKind::EditorInsert) {
    return false;
  }
  // No other dialog is up: the keys would go to the editor.
  return std::ranges::none_of(kLayers, [this](const DialogLayer& layer) {
    // The alert is known to be up and the banner passes on every key while it is, so neither
    // counts as covering the editor. Testing drawn leaves out the two rows that are always shown
    // and would otherwise make this false every time.
    return layer.drawn && layer.layer != Layer::Alert && layer.layer != Layer::UpdateBanner && layer.shown(*this);
  });
}

bool Context::alert_over_pending_pings(const KeyInput& key) const {
  // The response dialog is above the pending list and would get the key first, so the list cannot
  // be the one being answered.
  if (!alert_message || !ping_notifications_dialog || ping_response_dialog) return false;
  const auto& list = *ping_notifications_dialog;
  // Once an answer is being typed this is false, and text_field_under_alert covers the case
  // through the dialog's typing flag.
  return list.tab == 0 && !list.typing && !list.pending.empty() && key.kind == KeyKind::Char && !key.control &&
         !key.alt;
}

// Kept by hand apart from the layer table, because it also counts show_key_help and the notebook's
// own overlays, which have no row. The update notification is left out on purpose: the banner asks
// this before taking a key and would otherwise block itself. A dialog missing here would let the
// banner's and the global shortcuts' keys act over it.
bool Context::has_active_modal_overlay() const {
  return show_help || show_key_help || vim_keymap || show_editor_keymap || prompt || confirm || alert_message ||
         info_dialog || quit_menu || theme_selector || version_history || devices_dialog || conflict_dialog ||
         duplicate_id_dialog || add_method_dialog || exclusion_dialog || obsidian_import || orphaned_paths_dialog ||
         parse_error_dialog || mirrors_dialog || ping_response_dialog || ping_notifications_dialog ||
         encryption_dialog_open || auth_dialog || account_menu || bug_report_dialog || teams_dialog ||
         team_detail_dialog || invitations_dialog || share_to_team_dialog || shared_workspaces_dialog ||
         note_picker_dialog || github_auth_dialog || critical_update_blocker || notebook.mode.is_overlay();
}

namespace {

// A text field of the screen has the keys: the editor's insert mode, the
// tree search, the focused terminal panel, or discovery (whose letters are
// all the search's).
bool screen_takes_text(const Context& c) {
  switch (c.screen) {
    case Screen::Notebook:
      switch (c.notebook.mode.kind) {
        case NotebookModeKind::EditorInsert:
        case NotebookModeKind::Search:
        case NotebookModeKind::Terminal:
          return true;
        default:
          return false;
      }
    case Screen::Discovery:
      // A letter typed on the results or the preview goes on in the search.
      return true;
    case Screen::Entry:
    case Screen::Settings:
      return false;
  }
  return false;
}

}  // namespace

bool Context::update_banner_keys_available() const {
  if (has_active_modal_overlay() || screen_takes_text(*this)) return false;
  // Letters that are the screen's own keys stay its own: u undoes in the
  // editor and pages up in its preview; on discovery a letter goes on into
  // the filter.
  if (screen == Screen::Notebook) return notebook.mode.is_tree();
  // Entry and Settings get true here; discovery was already turned down by the text check above.
  return screen != Screen::Discovery;
}

bool Context::text_field_has_keys() const { return field_has_keys(false); }

bool Context::text_field_under_alert() const { return alert_message && field_has_keys(true); }

// Follows the same walk as route, but asks whether the first layer to claim the key would take it
// as text. With under_alert set it looks past the alert to what lies beneath: for a prompt under
// an alert, false gives false and true gives true. It must be kept in step with the table and the
// handlers.
bool Context::field_has_keys(bool under_alert) const {
  for (const auto& layer : kLayers) {
    if (!layer.shown(*this)) continue;
    switch (layer.layer) {
      case Layer::Alert:
        if (under_alert) continue;
        return false;
      // These take only their own few keys and hand the rest down.
      case Layer::UpdateBanner:
      case Layer::GlobalShortcuts:
        continue;
      case Layer::PingResponse:
        return ping_response_dialog->text_focused;
      case Layer::PingNotifications:
        return ping_notifications_dialog->typing;
      case Layer::Auth:
        // The auth, bug report and encryption dialogs type into the shared prompt, so without one
        // they have no field, whatever step they are on.
        return prompt && auth_dialog->takes_text();
      case Layer::BugReport:
        return prompt && bug_report_dialog->step <= 2;
      case Layer::Encryption:
      case Layer::Prompt:
        return prompt.has_value();
      case Layer::Exclusion:
        return exclusion_dialog->editing;
      case Layer::ObsidianImport:
        return obsidian_import->step == 0;
      case Layer::Screen:
        // A notebook overlay gets the keys before the screen in screen_keys, so even discovery's
        // search is not being typed into while one is open.
        return !notebook.mode.is_overlay() && screen_takes_text(*this);
      default:
        // A shown dialog without a text field ends the search: a field underneath it does not get
        // the keys either.
        return false;
    }
  }
  return false;
}

namespace {

// A paste into a text area: whole into a multi-line one, as a line within
// the limit into a one-line one.
std::size_t paste_into_area(TextArea& area, std::string_view pasted, bool multiline) {
  // The result is the number of characters left out, so a multi-line area, which is given the
  // whole paste, reports 0.
  if (multiline) {
    (void)area.insert_str(keys::pasted_text(pasted));
    return 0;
  }
  const std::string line = keys::pasted_line(pasted);
  const auto count = text::char_count(area.text());
  // Counted in characters, not bytes. If the area is 3 short of the limit and 5 are pasted, 3 go
  // in and 2 are reported. The comparison keeps the unsigned subtraction from wrapping when the
  // area is already past the limit.
  const auto room = count < keys::kPastedLineLimit ? keys::kPastedLineLimit - count : 0;
  const std::string_view kept = utf8::first_characters(line, room);
  (void)area.insert_str(kept);
  // kept is a prefix of line, so its size in bytes is exactly where the part left out begins.
  return text::char_count(std::string_view(line).substr(kept.size()));
}

}  // namespace

// An empty optional means that no field here took the paste; a number means one did, and tells how
// many characters did not fit.
std::optional<std::size_t> Context::paste_into_field(std::string_view pasted) {
  // The dereferences below rely on this check. It has found that the first layer to claim keys
  // holds a text field, so the prompt, for one, is known to exist. It also refuses a paste while
  // an alert is up.
  if (!text_field_has_keys()) return std::nullopt;
  const std::string line = keys::pasted_line(pasted);
  for (const auto& layer : kLayers) {
    if (!layer.shown(*this)) continue;
    switch (layer.layer) {
      case Layer::UpdateBanner:
      case Layer::GlobalShortcuts:
        continue;
      case Layer::PingResponse:
        return paste_into_area(ping_response_dialog->input, pasted, false);
      case Layer::PingNotifications: {
        auto& input = ping_notifications_dialog->input;
        // This field is pasted into without a stored cursor, so a throwaway position beyond any
        // text is passed and then dropped.
        std::size_t end = SIZE_MAX;
        return keys::paste_line(input, end, line, 500);
      }
      case Layer::Auth:
      case Layer::BugReport:
      case Layer::Encryption:
      case Layer::Prompt:
        return paste_into_area(prompt->text_area(), pasted, prompt->multiline());
      case Layer::Exclusion:
        return keys::paste_line(exclusion_dialog->input, exclusion_dialog->cursor, line);
      case Layer::ObsidianImport:
        // The error belonged to the path as it was before the paste.
        obsidian_import->error.reset();
        return keys::paste_line(obsidian_import->vault_path, obsidian_import->cursor, line);
      case Layer::Screen:
        if (screen == Screen::Discovery) {
          if (discovery.focus == DiscoveryFocus::PathInput) {
            return keys::paste_line(discovery.search_path, discovery.path_cursor, line);
          }
          // A paste made from the results or the preview moves the focus to the filter, just as a
          // typed letter goes on in the search.
          discovery.focus = DiscoveryFocus::FilterInput;
          return keys::paste_line(discovery.filter_text, discovery.filter_cursor, line);
        }
        if (screen == Screen::Notebook && notebook.mode.kind == NotebookModeKind::Search) {
          const auto left_out = keys::paste_line(notebook.search_query, notebook.search_cursor, line);
          // Matched once, for the whole paste.
          notebook.ensure_search_selection_visible();
          return left_out;
        }
        // The editor's insert mode and the terminal do count as text fields, but their paste is
        // not done here; the caller gets the empty answer.
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// The overlay check includes alert_message, so p does not open the pings while an alert is
// waiting.
bool Context::ping_shortcut_available() const {
  return ping_enabled && auth_state.user && screen == Screen::Notebook && notebook.mode.is_tree() &&
         !has_active_modal_overlay();
}

// Wider than the ping shortcut: it holds on Entry and Settings too, and needs no signed-in user.
bool Context::account_shortcut_available() const {
  if (has_active_modal_overlay()) return false;
  switch (screen) {
    case Screen::Entry:
    case Screen::Settings:
      return true;
    case Screen::Discovery:
      return false;
    case Screen::Notebook:
      return notebook.mode.is_tree();
  }
  return false;
}

Action Context::handle_terminal_input(const KeyInput& key) {
  // Tested before the control letters below, or Ctrl+T would be sent to the terminal as a byte and
  // the panel could not be left with it. A plain Esc still goes to the program inside.
  if (key.control && (key.is(KeyKind::Esc) || key.is(U't'))) return Action(TuiActionKind::UnfocusTerminal);
  std::vector<std::uint8_t> bytes;
  if (key.kind == KeyKind::Char && key.control) {
    char32_t c = key.character;
    // Folded to lower case so that a control key reported with a capital gives the same byte.
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    if (c >= U'a' && c <= U'z') {
      // Letters map to the control codes 1 to 26: c is 99, so Ctrl+C sends 3.
      bytes.push_back(static_cast<std::uint8_t>(c - 96));
    } else {
      append_utf8(bytes, c);
    }
    return make<TuiActionKind::TerminalInput>(std::move(bytes));
  }
  switch (key.kind) {
    case KeyKind::Char:
      append_utf8(bytes, key.character);
      return make<TuiActionKind::TerminalInput>(std::move(bytes));
    case KeyKind::Backspace:
      // Terminals commonly send DEL, not the backspace code 8, for this key.
      return terminal_bytes("\x7f");
    case KeyKind::Enter:
      // A terminal's Enter key sends a carriage return; turning it into a newline is the receiving
      // side's work.
      return terminal_bytes("\r");
    case KeyKind::Left:
      // From here on the cursor keys use the usual ANSI sequences, ESC [ and a letter, or a number
      // and a tilde for Delete and the page keys.
      return terminal_bytes("\x1b[D");
    case KeyKind::Right:
      return terminal_bytes("\x1b[C");
    case KeyKind::Up:
      return terminal_bytes("\x1b[A");
    case KeyKind::Down:
      return terminal_bytes("\x1b[B");
    case KeyKind::Tab:
      return terminal_bytes("\t");
    case KeyKind::Delete:
      return terminal_bytes("\x1b[3~");
    case KeyKind::Home:
      return terminal_bytes("\x1b[H");
    case KeyKind::End:
      return terminal_bytes("\x1b[F");
    case KeyKind::PageUp:
      return terminal_bytes("\x1b[5~");
    case KeyKind::PageDown:
      return terminal_bytes("\x1b[6~");
    case KeyKind::Esc:
      return terminal_bytes("\x1b");
    case KeyKind::F:
    case KeyKind::Null:
      return Action::none();
  }
  return Action::none();
}

// Closes the prompt as it reads it, so a second call returns nothing. A prompt left blank gives an
// empty string, which is not the same as no prompt.
std::optional<std::string> ModalState::take_prompt_input() {
  if (!prompt) return std::nullopt;
  auto text = prompt->text();
  prompt.reset();
  return text;
}

std::optional<SecretString> ModalState::take_prompt_secret() {
  if (!prompt) return std::nullopt;
  // Reads the first line straight from the text area, without going through text() as
  // take_prompt_input does; further lines are ignored. It must come before the reset, which
  // destroys the area.
  auto secret = SecretString::copy_of(prompt->text_area().line(0));
  prompt.reset();
  return secret;
}

// Clears the step, the pending password and the prompt together, so that the next opening starts
// at step 0 with nothing left over from this one.
void Context::close_encryption_flow() {
  encryption_dialog_open = false;
  encryption_step = 0;
  encryption_pending_password.reset();  // the secret wipes itself
  prompt.reset();
}

Result<std::string> Context::decrypt_content(std::string_view stored) const {
  // Without a key the content is not looked at, and the caller can tell a locked vault from
  // damaged data by the error.
  if (!encryption_key) return std::unexpected(Error::vault_locked());
  auto sealed = security::base64_decode(stored);
  if (!sealed) return std::unexpected(Error::encryption("Invalid base64: " + sealed.error().describe()));
  auto plain = encryption::decrypt(*encryption_key, *sealed);
  if (!plain) return std::unexpected(std::move(plain.error()));
  std::string text(plain->begin(), plain->end());
  // Checks the whole text before any of it is returned, stepping one sequence at a time: a
  // two-byte é at 0 moves on to 2. An empty text passes. The error gives the position of the first
  // bad sequence, never the content.
  for (std::size_t at = 0; at < text.size();) {
    const auto point = utf8::decode(text, at);
    if (!point.well_formed()) {
      return std::unexpected(Error::encryption("Invalid UTF-8: invalid utf-8 sequence of " +
                                               std::to_string(point.size) + " bytes from index " + std::to_string(at)));
    }
    at = point.end();
  }
  return text;
}

// Logs first, so that a failure to log can be added to the text before it reaches the status line.
// Without a store nothing is logged and the status line alone carries the message.
void Context::report_background_failure(std::string text) {
  // The log's own failure has nowhere else to go: the status line says both.
  if (settings_store != nullptr) {
    if (auto logged = logger::log(*settings_store, text); !logged) text += " (not logged: " + logged.error().display() + ")";
  }
  // Without a clock the message gets a default-constructed time.
  status_message.emplace(std::move(text), clock != nullptr ? clock->wall_now() : platform::Clock::Time{});
}

// The store to write to is passed in, but a failure is logged through settings_store. The caller
// gets no result: the failure shows on the status line and work goes on.
void Context::store_setting_in(const config::platform::Store* store, std::string_view key, std::string_view value) {
  if (store == nullptr) return;
  if (auto stored = store->update(key, value); !stored) {
    report_background_failure("Setting not saved: " + std::string(key) + ": " + stored.error().display());
  }
}

// An empty result may mean that there is no store or that reading failed; only the failed read is
// reported to the user.
std::optional<std::string> Context::stored_setting(std::string_view key) {
  if (settings_store == nullptr) return std::nullopt;
  auto value = settings_store->get(key);
  if (!value) {
    report_background_failure("Setting not read: " + std::string(key) + ": " + value.error().display());
    return std::nullopt;
  }
  return std::move(*value);
}

}  // namespace mw::tui
