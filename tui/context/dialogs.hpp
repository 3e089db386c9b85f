#pragma once

// The records of the dialogs, each held in its optional slot of the
// `Context`: the fields their keys use. The views add what they draw.

#include "core/data/conflict.hpp"
#include "core/data/note.hpp"
#include "core/import/obsidian/vault.hpp"
#include "core/security/secret_string.hpp"
#include "tui/context/action.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/text.hpp"
#include "tui/toolkit/text_area.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace mw::tui {

struct QuitMenu {
  Action quit;
  Action menu;
  std::string message;
};

struct Confirmation {
  std::string message;
  Action action;
  // A third answer beside yes and no, taken by its own ASCII letter.
  struct Other {
    char key = 0;
    std::string label;
    Action action;
  };
  std::optional<Other> other = std::nullopt;
};

// A title over styled lines (a label in the secondary colour before its
// value, a tag's dot in its colour).
struct InfoDialog {
  std::string title;
  std::vector<Line> lines;
  // The first line in view (j/k and the arrows move it) and the footer's
  // text, the usual one when empty.
  std::size_t scroll = 0;
  std::string footer;

  // Each line's text without its styles.
  [[nodiscard]] std::vector<std::string> texts() const;

  // Plain lines as "label: value": the label with its ": " in the
  // secondary colour, the value in the text colour; a line without ": "
  // in the text colour.
  [[nodiscard]] static InfoDialog from_texts(std::string title, const std::vector<std::string>& lines);
  // The label padded on the right to `width` columns and ": " in the
  // secondary colour, then the value in the text colour.
  [[nodiscard]] static Line labelled(std::string_view label, std::size_t width, std::string value);
};

// A text prompt over the toolkit's text area. A masked prompt (a password)
// keeps no undo history, and its text is wiped when the prompt goes.
class ContextPrompt {
 public:
  [[nodiscard]] static ContextPrompt with_mask(std::vector<Line> title, Action action,
                                               std::optional<std::string_view> initial_text,
                                               std::optional<char32_t> mask, bool multiline);

  ContextPrompt(ContextPrompt&&) noexcept = default;
  ContextPrompt& operator=(ContextPrompt&&) noexcept = default;
  ContextPrompt(const ContextPrompt&) = delete;
  ContextPrompt& operator=(const ContextPrompt&) = delete;
  ~ContextPrompt();

  [[nodiscard]] TextArea& text_area() noexcept { return text_area_; }
  [[nodiscard]] const TextArea& text_area() const noexcept { return text_area_; }
  [[nodiscard]] const std::vector<Line>& title() const noexcept { return title_; }
  [[nodiscard]] const Action& action() const noexcept { return action_; }
  [[nodiscard]] bool multiline() const noexcept { return multiline_; }
  [[nodiscard]] bool masked() const noexcept { return text_area_.mask_char().has_value(); }

  // The typed text: every line joined by "\n" when multi-line, else the
  // first line. For a masked prompt the caller wipes what it gets.
  [[nodiscard]] std::string text() const;

 private:
  ContextPrompt() = default;
  TextArea text_area_;
  std::vector<Line> title_;
  Action action_;
  bool multiline_ = false;
};

// The six themes in their list order: dark, light, pastel, sunrise,
// midnight, forest.
struct ThemeSelector {
  ListState list;

  // For a theme's key ("d", "l", "p", "s", "m", "f"): its row, which
  // becomes the selection; none for any other character.
  std::optional<std::size_t> select_by_key(char32_t key);
};

struct VersionEntry {
  std::int64_t version_number = 0;
  // What the dialog shows.
  std::string created_at;  // RFC 3339
  std::uint64_t content_size = 0;  // bytes
};

struct VersionHistoryContext {
  ListState list;
  std::string note_id;
  std::vector<VersionEntry> versions;
  // What the dialog shows: the note, and the highlighted version's text or
  // its diff (the text wins when both are there).
  std::string note_name;
  std::optional<std::string> diff_text;
  std::optional<std::string> preview_text;
  // The first line of that text in view (PageUp/PageDown move it).
  std::size_t detail_scroll = 0;
};

struct AddMethodDialogContext {
  std::vector<std::filesystem::path> files;
  std::optional<std::filesystem::path> project_config;
  std::uint8_t selected = 0;  // 0 to 4; 4 (a mirror) only for one file
  // One of the files is tracked already.
  bool is_update = false;
};

struct ExclusionDialogContext {
  ListState list;
  std::vector<std::string> patterns;
  std::string input;
  std::size_t cursor = 0;  // in characters
  bool editing = false;
  ExclusionKind kind = ExclusionKind::Directories;
};

struct ObsidianImportContext {
  [[nodiscard]] static ObsidianImportContext make() { return {}; }
  // Flips the option under the cursor.
  void toggle_current_option();
  // The selected file joins or leaves the selection.
  void toggle_selected_file();
  // Everything selected, or (when it already was) nothing.
  void toggle_select_all();

  ListState list;
  std::string vault_path;
  std::size_t cursor = 0;  // in characters
  // The last check and scan of the typed folder.
  std::optional<obsidian::VaultInfo> vault;
  std::vector<obsidian::ObsidianFile> files;
  std::optional<std::string> error;
  // Why a valid vault's files could not be listed; shown below the check.
  std::optional<std::string> scan_error;
  std::uint8_t option = 0;  // 0 wiki links, 1 structure, 2 in place
  bool convert_wiki_links = true;
  bool preserve_structure = true;
  bool import_in_place = false;
  std::unordered_set<std::size_t> selected_files;
  bool html_comment_method = false;
  std::uint8_t step = 0;  // 0 vault path ... 5 done
  // From the start of an import until its outcome arrives.
  bool importing = false;
  std::optional<obsidian::ImportResult> result;
};

struct OrphanedPathEntry {
  std::string path;
  std::string config_file;
};

struct OrphanedPathsDialogContext {
  ListState list;
  std::vector<OrphanedPathEntry> entries;
  bool ignore_focused = false;
};

struct ParseErrorDialogContext {
  std::filesystem::path path;
  std::string message;  // why the front matter did not parse: the parser's text
  bool ignore_focused = false;
};

struct DuplicateIdDialogContext {
  std::filesystem::path displaced;
  std::filesystem::path owner;
  std::uint8_t option = 0;  // 0 to 2
  // ---- the duplicate-id dialog ----
  std::string duplicate_id;  // the id both files carry
  // ---- end of the duplicate-id dialog ----
};

struct ConflictDialogContext {
  std::string conflict_id;
  // What the dialog shows: both sides of the conflict, under the note's name.
  ConflictInfo conflict;
  std::string note_name;
};

struct DeviceEntry {
  std::string device_id;
  // What the dialog shows.
  std::string name;
  std::string platform;
  std::string last_seen;  // RFC 3339
};

struct DevicesDialogContext {
  ListState list;
  std::vector<DeviceEntry> devices;
  std::optional<std::string> this_device_id;
  // A notebook without the cloud lists the devices its own database
  // registered, not the account's: the title says so.
  bool this_notebook_only = false;
};

struct MirrorEntry {
  std::string mirror_id;
  std::filesystem::path target;
  // What the dialog shows.
  std::filesystem::path source;
  bool enabled = true;
  std::optional<std::string> last_synced;  // RFC 3339
};

struct MirrorsDialogContext {
  ListState list;
  std::vector<MirrorEntry> mirrors;
  // The name of the note behind each source path.
  std::unordered_map<std::string, std::string> source_names;
};

struct UpdateNotification {
  std::string version;
  std::string download_url;
  bool critical = false;  // the release is marked critical
};

struct CriticalUpdateBlocker {
  std::string version;
  std::string download_url;
  // Why the update is required; once an install has ended, its outcome.
  std::string message;
  std::uint8_t progress = 0;  // percent, while the update downloads
  // How the last install ended: Enter tries again after a failure, and only
  // quitting is left after a success.
  enum class Outcome : std::uint8_t { None, Failed, Installed };
  Outcome outcome = Outcome::None;
};

// The sign-in steps, as `AuthDialogContext::step` holds them.
namespace auth_step {
inline constexpr std::uint8_t Choose = 0;
inline constexpr std::uint8_t LoginEmail = 1;
inline constexpr std::uint8_t LoginPassword = 2;
inline constexpr std::uint8_t SignupEmail = 3;
inline constexpr std::uint8_t SignupPassword = 4;
inline constexpr std::uint8_t SignupConfirm = 5;
inline constexpr std::uint8_t AcceptTerms = 6;
inline constexpr std::uint8_t VerifyCode = 7;
inline constexpr std::uint8_t Processing = 8;
inline constexpr std::uint8_t ResetEmail = 11;
inline constexpr std::uint8_t ResetCode = 12;
inline constexpr std::uint8_t ResetPassword = 13;
}  // namespace auth_step

struct AuthDialogContext {
  std::uint8_t step = 1;  // see the sign-in steps
  bool magic_link = true;
  // What the dialog shows besides the prompt's text.
  std::optional<std::string> email;
  std::optional<std::string> error;
  // From this instant of the monotonic clock a new code may be asked for.
  std::optional<std::chrono::steady_clock::time_point> resend_available_at;
  bool terms_for_login = false;  // the terms step was reached while logging in
  // The last key was a letter on a step without a field: the dialog says it
  // was not typed, so a password typed a step early is typed again.
  bool letters_refused = false;
  // ---- sign-in ----
  // `magic_link` false: log in with the password; true: with an e-mailed
  // code. Held for the flows that span steps, wiped when the dialog goes.
  std::optional<SecretString> password;  // typed at sign-up, for the confirmation and the account
  // The session a verified reset code opened, for the new password.
  std::optional<SecretString> reset_access_token;
  std::optional<SecretString> reset_refresh_token;
  std::optional<std::string> reset_user_id;
  // The awaited code came from the send-code function (else from the auth
  // service's own verification e-mail).
  bool code_sent_by_function = false;
  // ---- end of sign-in ----

  // The terms and the waiting step show no field: a letter there is no
  // text, and no command either.
  [[nodiscard]] bool takes_text() const noexcept {
    return step != auth_step::AcceptTerms && step != auth_step::Processing;
  }
};

struct AccountMenuContext {
  std::size_t selected = 0;
  std::vector<std::string> options{"Log Out"};
  std::string email;                   // the signed-in account's
  std::optional<std::string> warning;  // shown above the entries

  [[nodiscard]] std::size_t option_count() const noexcept { return options.size(); }
  // Both wrap around.
  void select_next() noexcept;
  void select_previous() noexcept;
};

struct GitHubAuthDialog {
  bool polling = false;
  // What the dialog shows: GitHub's device code and where to enter it.
  std::string user_code;
  std::string verification_uri;
  std::optional<std::string> error;  // the last failed check
  std::chrono::steady_clock::time_point started_at;
  std::uint64_t expires_in = 0;  // seconds from `started_at`
};

struct BugReportDialogContext {
  std::uint8_t step = 0;  // 0 e-mail, 1 subject, 2 description, 3 review, 4 submitting, 5 result
  // What the dialog shows; the text being typed is the prompt's.
  std::string email;
  std::string subject;
  std::string description;
  std::optional<std::string> error;
  std::size_t recent_error_count = 0;  // recent error records sent with the report
  // What the report sends besides: the device summary made at opening, and
  // the error-log excerpt read once on reaching the review, so that what
  // the review announces is what goes out.
  std::string device_info;
  std::string error_excerpt;
};

// ---- local agent pings ----------------------------------------------------
// One question of a "questions" ping.
struct PingQuestion {
  std::string id;
  std::string label;
  // "text", "choice" or "confirmation" as the file has it; "multi_select"
  // is honoured too, and anything else is answered with free text.
  std::string kind;
  std::optional<std::vector<std::string>> options;
  std::optional<bool> multi_select;  // a choice that takes several options
};

// A pending ping as the ping dialogs keep it; every text comes from the
// agent. Two records are the same ping when their ids are equal.
struct PendingPingNotification {
  std::string id;
  std::string message;
  std::optional<std::vector<std::string>> options;
  // Expired once the wall clock has reached it.
  std::chrono::system_clock::time_point expires_at;
  std::optional<std::string> title;
  // "notify", "confirmation", "choice", "multi_select", "text",
  // "secure_text" or "questions".
  std::optional<std::string> input_type;
  std::optional<std::vector<std::string>> descriptions;  // entry i describes option i
  std::optional<std::string> default_selection;
  std::optional<std::string> default_value;
  std::optional<std::string> mode;  // "wizard" or "accordion"
  std::optional<std::vector<PingQuestion>> questions;
};

// An answer the user prepared in advance.
struct QueuedResponse {
  std::string id;
  std::string message;
  std::chrono::system_clock::time_point created_at;  // whole seconds
};

struct PingNotificationsContext {
  std::vector<PendingPingNotification> pending;
  std::vector<QueuedResponse> queue;
  std::uint8_t tab = 0;  // 0 pending, 1 queue
  std::size_t selected = 0;
  ListState list;
  std::string input;
  bool typing = false;

  // To the other tab, unless it is empty and this one is not; the first
  // row selected (nothing, scrolled to the top, on an empty list).
  void next_tab();
  // The selection brought back into the shown list after the lists
  // changed; an emptied tab gives way to the other when that has rows.
  void update_list_state();
};

// The dialog that answers one ping. The effective kind, which chooses the
// keys and the answer, is the ping's `input_type`; without one "choice"
// when the ping has an options list (even an empty one), else "text".
struct PingResponseDialogContext {
  // A collected answer: a text, or the texts of the options chosen.
  using Answer = std::variant<std::string, std::vector<std::string>>;

  // The typed answer; only its first line is used. A "secure_text" ping's
  // masks with "*" and keeps no undo history.
  TextArea input;
  // An option of the ping or of the current question; for a yes/no
  // prompt 0 is yes and 1 no.
  std::optional<std::size_t> selected_option;
  PendingPingNotification notification;
  std::vector<bool> multi_selected;                     // one toggle per option of the list shown
  std::vector<std::pair<std::string, Answer>> answers;  // by question id, in order
  std::size_t current_question = 0;
  bool text_focused = false;  // keys are typed rather than moving the highlight

  PingResponseDialogContext() = default;
  // Opens on `ping`: the highlight, toggles and focus its kind asks for.
  explicit PingResponseDialogContext(PendingPingNotification ping);

  [[nodiscard]] std::string_view effective_kind() const noexcept;
  // The question being asked; none past the list or without one.
  [[nodiscard]] const PingQuestion* current() const noexcept;
  // Highlight, toggles and focus for the current question.
  void configure_question_controls();
  [[nodiscard]] const std::vector<std::string>* current_question_options() const noexcept;
  [[nodiscard]] bool current_question_is_multi_select() const noexcept;
  [[nodiscard]] bool current_question_accepts_text() const noexcept;
  void select_next();
  void select_prev();
  // Records the current question's answer and moves on; true once the
  // questionnaire is complete. Nothing changes when it answers false for
  // a missing answer.
  bool advance_question();
  // The text the send action writes: an option, "yes"/"no", the typed
  // line, or compact JSON (an array of the toggled options; for a
  // questionnaire an object keyed by question id in byte order).
  [[nodiscard]] std::string selected_response() const;
  [[nodiscard]] std::string_view typed_line() const;
};
// ---- end of local agent pings ---------------------------------------------

struct TeamEntry {
  std::string team_id;
  std::string name;
  // What the team dialogs show.
  std::optional<std::string> description;  // absent or empty: none
  std::string owner_id;
  // The signed-in user's role in it, as shown ("Admin", "Member"); none
  // when unknown.
  std::optional<std::string> role;
};

struct InvitationEntry {
  std::optional<std::string> invitation_id;
  // What the invitee answers with; never shown. Without one the invitation
  // can be neither accepted nor declined here.
  std::optional<SecretString> token;
  // What the invitation lists show.
  std::uint8_t role = 2;           // 0 owner, 1 admin, 2 member
  std::optional<std::string> invited_by;  // the inviting user's id
  std::string expires_at;          // RFC 3339
  // Who sent it, as far as the cloud says: the user's own address, the
  // team's owner or one of its members; empty when not known.
  std::string from;
};

struct TeamsDialogContext {
  ListState teams_list;
  std::vector<TeamEntry> teams;
  ListState invitations_list;
  std::vector<InvitationEntry> invitations;
  std::vector<std::string> invitation_team_names;
  bool invitations_focused = false;
  std::optional<std::string> current_user_id;  // the signed-in user's, to mark owned teams
};

struct TeamMember {
  std::string user_id;
  std::uint8_t role = 2;  // 0 owner, 1 admin, 2 member
  std::string joined_at;  // RFC 3339
  // The address the member is known by here (the signed-in user's own);
  // empty when the cloud gives none.
  std::string email;
};

struct TeamInvitation {
  std::string invitation_id;
  std::string email;
  std::string expires_at;  // RFC 3339
};

struct TeamDetailDialogContext {
  std::string team_id;
  std::string team_name;
  ListState members_list;
  std::vector<TeamMember> members;
  ListState invitations_list;
  std::vector<TeamInvitation> invitations;
  bool may_manage = false;
  bool invitations_focused = false;
  // What the dialog shows besides: whose team it is, and who is looking.
  std::string owner_id;
  std::optional<std::string> current_user_id;

  // A member row is selected and it is the user `user_id` names.
  [[nodiscard]] bool selected_is_self(const std::optional<std::string>& user_id) const;
};

struct InvitationsDialogContext {
  ListState list;
  std::vector<InvitationEntry> invitations;
  std::vector<std::string> team_names;
};

struct WorkspaceEntry {
  std::string id;
  std::string name;
  // What the workspace lists show.
  std::optional<std::string> description;
  std::optional<std::string> color;  // hexadecimal, as the team gave it
  std::optional<std::string> icon;
};

struct NoteEntry {
  std::string id;
  // What the note lists show: the alias when there is one, else the name.
  std::string name;
  std::optional<std::string> alias;
};

struct ShareToTeamDialogContext {
  std::string note_id;
  ListState teams_list;
  std::vector<TeamEntry> teams;
  bool workspace_step = false;
  ListState workspaces_list;
  std::vector<WorkspaceEntry> workspaces;
  // What the dialog shows: the note, and the team chosen in the first step.
  std::string note_name;
  std::optional<std::string> selected_team_id;
  std::optional<std::string> selected_team_name;

  void back_to_team_step();
};

struct SharedWorkspacesDialogContext {
  std::string team_id;
  ListState workspaces_list;
  std::vector<WorkspaceEntry> workspaces;
  bool detail = false;
  ListState notes_list;
  std::vector<NoteEntry> notes;
  // The cloud's records of `notes`, in the same order: what opening one reads.
  std::vector<Note> note_records;
  // What the dialog shows: the team, and the workspace whose notes are listed.
  std::string team_name;
  std::optional<std::string> selected_workspace_id;
  std::optional<std::string> selected_workspace_name;

  void back_to_workspace_list();
};

struct NotePickerDialogContext {
  ListState list;
  std::vector<NoteEntry> notes;
  std::string shared_workspace_id;
};

}  // namespace mw::tui
