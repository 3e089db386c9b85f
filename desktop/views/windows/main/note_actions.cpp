#include "desktop/views/windows/main/note_actions.hpp"

#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <variant>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/tree/model/tree_edits.hpp"

namespace mw::views::main_window {

using state::bound;

namespace {

// Made when used (seldom: on failures), so it writes wherever the default
// logger writes at that moment.
std::shared_ptr<spdlog::logger> actions_log() { return spdlog::default_logger()->clone("MainWindow"); }

}  // namespace

NoteActions::NoteActions(state::AppState& state, OpenWindow open_window, std::function<void()> bump_tree_refresh,
                         sheets::NoteDisplayPreferences* preferences, QObject* parent)
    : QObject(parent),
      state_(state),
      open_window_(std::move(open_window)),
      bump_tree_refresh_(std::move(bump_tree_refresh)),
      own_preferences_(preferences == nullptr ? std::make_unique<sheets::NoteDisplayPreferences>(nullptr, nullptr)
                                              : nullptr),
      preferences_(preferences == nullptr ? own_preferences_.get() : preferences) {}

NoteActions::~NoteActions() = default;

views::editor::NoteEditorCallbacks NoteActions::editor_callbacks() {
  // A closing editor's save can end after this object is gone.
  const QPointer<NoteActions> self(this);
  views::editor::NoteEditorCallbacks callbacks;
  callbacks.on_dismiss = [self] {
    if (self) self->state_.set_selected_note_id(std::nullopt);
  };
  callbacks.on_note_updated = [self](const models::Note& /*note*/) {
    if (self) run_tree_reload(&self->state_);
  };
  callbacks.on_manage_tags = [self](const models::Note& note) {
    if (self) self->manage_tags(note);
  };
  callbacks.on_manage_workspaces = [self](const models::Note& note) {
    if (self) self->manage_workspaces(note);
  };
  // The editor's own way in: its edits are written by now.
  callbacks.on_view_version_history = [self](const models::Note& /*note*/) {
    if (self) self->open_window("version-history");
  };
  callbacks.on_view_info = [self](const models::Note& /*note*/) {
    if (self) self->open_window("note-info");
  };
  callbacks.on_share_to_team = [self](const models::Note& note) {
    if (self) self->share_from_editor(note);
  };
  callbacks.on_move_note = [self](const models::Note& note) {
    if (self) self->show_move_sheet(note);
  };
  callbacks.on_editing_state_changed = [self](bool has_unsaved_changes) {
    if (self) self->state_.set_editor_has_unsaved_edits(has_unsaved_changes);
  };
  // Also from a closing save, after the editor is gone: the typed text is
  // in the conflict, which the window's notice offers to show.
  callbacks.on_conflict_detected = [self](const std::string& conflict_id, const std::string& note_name) {
    actions_log()->warn("Saving the note met a conflict conflict_id={}", conflict_id);
    if (self && self->conflict_met_) self->conflict_met_(note_name);
  };
  callbacks.on_closing_save_failed = [self](const std::string& note_name, const std::string& message,
                                            const std::filesystem::path& recovery_file) {
    // A note deleted here with unsaved edits: the text becomes a note of
    // its own rather than stay in the recovery folder.
    if (self && !recovery_file.empty()) {
      const auto& deleted = self->state_.edited_note().deleted_with_edits();
      // The recovery file is named after its note.
      if (deleted && recovery_file.filename().string().find(deleted->id) != std::string::npos) {
        keep_as_new_note(self, *self->state_.edited_note().take_deleted_with_edits(), recovery_file);
        return;
      }
    }
    // The open note deleted on another device: the alert that says so
    // offers this text, to save as a new note or let go.
    if (self && !recovery_file.empty() && self->state_.take_text_of_remotely_deleted_note(recovery_file)) return;
    // The reason is a sentence of its own, or what follows a colon.
    std::string said = "Your last changes to \"" + note_name + "\" could not be saved" +
                       (message.ends_with('.') ? ". " + message : ": " + message + ".");
    if (recovery_file.empty()) {
      actions_log()->error("The closed note's edits could not be saved nor kept: {}", message);
    } else {
      said += " They are kept in " + recovery_file.string() + ".";
      actions_log()->warn("The closed note's edits could not be saved: {} kept={}", message, recovery_file.string());
    }
    if (self) self->state_.set_error_message(std::move(said));
  };
  return callbacks;
}

views::tree::TreeOwnerCallbacks NoteActions::tree_callbacks() {
  const QPointer<NoteActions> self(this);
  views::tree::TreeOwnerCallbacks callbacks;
  callbacks.on_select_note = [self](const models::Note& note) {
    if (self) self->open_note(note.id);
  };
  callbacks.on_manage_tags = [self](const models::Note& note) {
    if (self) self->manage_tags(note);
  };
  callbacks.on_manage_workspaces = [self](const models::Note& note) {
    if (self) self->manage_workspaces(note);
  };
  // The window or sheet shows at once; the selection follows when the
  // note has loaded.
  callbacks.on_view_info = [self](const models::Note& note) {
    if (!self) return;
    self->open_note(note.id);
    self->open_window("note-info");
  };
  callbacks.on_view_version_history = [self](const models::Note& note) {
    if (!self) return;
    if (self->state_.selected_note_id() == note.id) {
      self->open_version_history();
      return;
    }
    // Another note: the open one's edits are written as its editor closes.
    self->open_note(note.id);
    self->open_window("version-history");
  };
  callbacks.on_share_to_team = [self](const models::Note& note) {
    if (!self) return;
    self->open_note(note.id);
    self->share_from_tree(note);
  };
  callbacks.on_edit_alias = [self](const models::Note& note) {
    if (!self) return;
    self->open_note(note.id);
    self->edit_alias(note);
  };
  return callbacks;
}

void NoteActions::open_note(const std::string& note_id) { run_open(QPointer<NoteActions>(this), &state_, note_id); }

void NoteActions::open_version_history() {
  views::editor::NoteEditorController* editor = open_editor_ ? open_editor_() : nullptr;
  if (editor != nullptr && state_.selected_note_id() == editor->current_note().id) {
    // Its callback opens the window once the edits are written.
    editor->open_version_history();
    return;
  }
  open_window("version-history");
}

QCoro::Task<void> NoteActions::run_open(QPointer<NoteActions> self, state::AppState* state, std::string note_id) {
  if (!self) co_return;
  co_await state->open_note(std::move(note_id));
}

QCoro::Task<void> NoteActions::keep_as_new_note(QPointer<NoteActions> self, state::EditedNote::DeletedWithEdits deleted,
                                                std::filesystem::path recovery_file) {
  state::AppState& state = self->state_;
  const std::string kept_name = deleted.name + " (unsaved changes)";
  std::string failure;
  std::optional<std::string> text;
  {
    std::ifstream in(recovery_file, std::ios::binary);
    if (in) text = std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!text || in.bad()) failure = "it could not be read back";
  }
  if (failure.empty() && !state.root_directory()) failure = "the notebook has no root folder";
  if (failure.empty()) {
    auto made = co_await bound(self, state.create_note(state.root_directory()->id, kept_name, *text));
    if (made) {
      std::error_code removed;
      std::filesystem::remove(recovery_file, removed);
      self->state_.set_error_message("\"" + deleted.name +
                                     "\" was deleted with unsaved changes. They are kept in the new note \"" +
                                     made->display_name() + "\".");
      co_await self->state_.open_note(made->id);
      co_return;
    }
    failure = kit::UserFriendlyError::message(made.error());
  }
  actions_log()->warn("The deleted note's unsaved edits stay in the recovery folder: {} kept={}", failure,
                      recovery_file.string());
  state.set_error_message("\"" + deleted.name + "\" was deleted with unsaved changes. They could not be made a note (" +
                          failure + ") and are kept in " + recovery_file.string() + ".");
}

QCoro::Task<void> NoteActions::run_tree_reload(state::AppState* state) {
  // A failed reload leaves the tree as it was.
  auto reloaded = co_await state->load_tree();
  static_cast<void>(reloaded);
}

void NoteActions::open_window(const char* identifier) {
  if (open_window_) open_window_(QString::fromUtf8(identifier));
}

void NoteActions::manage_tags(const models::Note& note) {
  state_.set_editing_tags_for_note_id(note.id);
  open_window("tags");
}

void NoteActions::manage_workspaces(const models::Note& note) {
  state_.set_editing_workspaces_for_note_id(note.id);
  open_window("workspaces");
}

void NoteActions::share_from_editor(const models::Note& note) { show_share(ShareOrigin::editor, note); }

void NoteActions::share_from_tree(const models::Note& note) { show_share(ShareOrigin::tree, note); }

void NoteActions::show_share(ShareOrigin origin, const models::Note& note) {
  // A share under way finishes for its own note; the sheet stays.
  if (share_sheet_ && share_sheet_->is_saving()) return;
  if (share_sheet_) share_sheet_->deleteLater();
  share_origin_ = origin;
  share_note_ = note;
  state::AppState* state = &state_;
  teams::NoteSyncSwitch sync{
      .is_enabled = [state](std::string id) { return state->is_note_sync_enabled(std::move(id)); },
      .set = [state](std::string id, bool enabled) { return state->set_note_sync(std::move(id), enabled); }};
  const QPointer<NoteActions> self(this);
  share_sheet_ = new teams::ShareToTeamSheetController(
      state_.teams(), std::move(sync), note, {},
      [self] {
        if (self) self->closeShareSheet();
      },
      this);
  emit shareSheetChanged();
}

void NoteActions::closeShareSheet() {
  if (share_origin_ == ShareOrigin::none && !share_note_) return;
  share_origin_ = ShareOrigin::none;
  share_note_.reset();
  // Not at once: the sheet may be telling its dismissal from inside a call.
  if (share_sheet_) share_sheet_->deleteLater();
  share_sheet_.clear();
  emit shareSheetChanged();
}

QString NoteActions::share_sheet_note_id() const {
  return share_note_ ? QString::fromStdString(share_note_->id) : QString();
}

QString NoteActions::share_sheet_note_name() const {
  return share_note_ ? QString::fromStdString(share_note_->display_name()) : QString();
}

void NoteActions::edit_alias(const models::Note& note) {
  if (alias_sheet_) {
    // A save under way finishes for its own note; the sheet stays.
    if (alias_sheet_->is_saving()) return;
    close_alias_sheet();
  }
  const QPointer<NoteActions> self(this);
  const std::string note_id = note.id;
  sheets::NoteAliasSheet::SaveAction save = [self, note_id](
                                                std::optional<std::string> alias,
                                                bool show_filename) -> QCoro::Task<state::ProviderResult<void>> {
    if (!self) {
      return []() -> QCoro::Task<state::ProviderResult<void>> { co_return state::ProviderResult<void>{}; }();
    }
    return self->save_alias(note_id, std::move(alias), show_filename);
  };
  alias_sheet_ = new sheets::NoteAliasSheet(
      note, *preferences_, std::move(save),
      [self] {
        if (self) self->close_alias_sheet();
      },
      this);
  emit aliasSheetChanged();
}

void NoteActions::close_alias_sheet() {
  if (!alias_sheet_) return;
  // The sheet's own save or cancel may be what runs now.
  alias_sheet_->deleteLater();
  alias_sheet_ = nullptr;
  emit aliasSheetChanged();
}

QCoro::Task<state::ProviderResult<void>> NoteActions::save_alias(std::string note_id, std::optional<std::string> alias,
                                                                 bool show_filename) {
  const QPointer<NoteActions> self(this);
  auto saved = co_await state_.set_note_alias(note_id, std::move(alias));
  if (!saved) co_return saved;
  if (!self) co_return saved;
  // The announcement of the choice rebuilds the tree once; this is the
  // second rebuild, with the alias in place.
  preferences_->set_show_filename(show_filename, QString::fromStdString(note_id));
  if (bump_tree_refresh_) bump_tree_refresh_();
  co_return saved;
}

void NoteActions::show_move_sheet(const models::Note& note) {
  move_note_ = note;
  emit moveSheetChanged();
}

void NoteActions::closeMoveSheet() {
  if (!move_note_) return;
  move_note_.reset();
  emit moveSheetChanged();
}

QString NoteActions::move_sheet_note_id() const {
  return move_note_ ? QString::fromStdString(move_note_->id) : QString();
}

QString NoteActions::move_sheet_note_name() const {
  return move_note_ ? QString::fromStdString(move_note_->display_name()) : QString();
}

QVariantList NoteActions::move_directories() const {
  const auto& root = state_.root_directory();
  std::vector<models::Directory> others;
  std::set<std::string> listed;
  if (root) listed.insert(root->id);
  const auto add = [&](const models::Directory& directory) {
    if (!directory.is_deleted() && listed.insert(directory.id).second) others.push_back(directory);
  };
  // The folders as the tree lists them, then any the state lists besides.
  for (const auto& item : state_.tree_items()->rows()) {
    if (const auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value)) add(row->directory);
  }
  for (const auto& directory : state_.directories()->rows()) add(directory);
  QVariantList folders;
  const std::optional<models::Directory> shown_root = root && !root->is_deleted() ? root : std::nullopt;
  for (const auto& directory : tree::move_destinations(others, shown_root, std::nullopt)) {
    const bool is_root = shown_root && directory.id == shown_root->id;
    folders.append(QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(directory.id)},
        {QStringLiteral("name"), QString::fromStdString(directory.name)},
        {QStringLiteral("path"), is_root ? QString() : QString::fromStdString(tree::folder_path(directory, others))},
        {QStringLiteral("isRoot"), is_root},
    });
  }
  return folders;
}

void NoteActions::moveNoteTo(const QString& directory_id) {
  if (!move_note_) return;
  const std::string note_id = move_note_->id;
  closeMoveSheet();
  run_move(QPointer<NoteActions>(this), note_id, directory_id.toStdString());
}

QCoro::Task<void> NoteActions::run_move(QPointer<NoteActions> self, std::string note_id, std::string directory_id) {
  if (!self) co_return;
  co_await self->move_note(std::move(note_id), std::move(directory_id));
}

QCoro::Task<void> NoteActions::move_note(std::string note_id, std::string directory_id) {
  const QPointer<NoteActions> self(this);
  state::AppState* state = &state_;
  auto moved = co_await state->move_note(std::move(note_id), std::move(directory_id));
  // Gone with the window, the state may be gone too.
  if (!self) co_return;
  if (!moved) {
    state->set_error_message("Failed to move note: " + std::string(kit::UserFriendlyError::message(moved.error())));
  }
  // The tree shows the notebook as it is, moved or not.
  auto reloaded = co_await state->load_tree();
  static_cast<void>(reloaded);
}

}  // namespace mw::views::main_window
