/*
 * Makes notes, folders, workspaces and tags for the main window and turns a failed creation into
 * text in the state's error message. The free functions do the note and folder work with the state
 * alone; CreationFlows wraps them and holds what its two sheets bind to. A save passes from the
 * invokable to a save coroutine, which raises the saving flag, hands copies of the name and colour
 * to a submit coroutine, lowers the flag and closes the sheet only on true. The state or the flows
 * may be destroyed during an await, so the creating coroutines test weak pointers after it.
 */
#include "desktop/views/windows/main/creation_flows.hpp"

#include <QVariantMap>

#include <optional>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/models/label_palette.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/labels/label_name_rule.hpp"
#include "desktop/views/tree/model/tree_item_names.hpp"

namespace mw::views::main_window {

using state::bound;

namespace {

constexpr std::string_view creation_new_folder_name = "New Folder";

// Both sheets start from this colour and return to it on closing. Pointer and length go together,
// so the text needs no null at its end.
QString creation_default_color() {
  return QString::fromUtf8(models::default_label_color.data(), models::default_label_color.size());
}

// The workspace told to the cloud; what it answers is dropped. It holds the
// state only weakly, so a window closed meanwhile keeps nothing alive.
QCoro::Task<void> push_new_workspace(QPointer<state::AppState> state, bridge::MarblewickCoreProtocol* core,
                                     std::string workspace_id) {
  if (!state) co_return;
  auto pushed = co_await core->sync_workspace_to_cloud(std::move(workspace_id));
  (void)pushed;
}

}  // namespace

// Both parts must be found: "File already exists" does not count, for it lacks "name", while "a
// name already exists" does.
bool is_duplicate_name_error(const models::MarblewickError& error) {
  const std::string shown = error.description();
  const auto holds = [&shown](std::string_view part) { return shown.find(part) != std::string::npos; };
  // The notebook's own store words its refusal "... name already exists".
  return holds("name") && (holds("duplicate entry") || holds("already exists"));
}

// Returns a string of its own, so the result outlives the temporary that callers pass in.
std::string trimmed_label_name(std::string_view typed) { return std::string(tree::trimmed_name(typed)); }

// The selection is read before anything is awaited, so it is the one the user had when asking.
QCoro::Task<NewNote> create_new_note(state::AppState& state) {
  co_return co_await create_new_note(state, state.selected_note_id());
}

QCoro::Task<NewNote> create_new_note(state::AppState& state, std::optional<std::string> before) {
  const auto& root = state.root_directory();
  if (!root) co_return NewNote{};
  QPointer<state::AppState> alive(&state);
  // Always in the root folder, whatever is selected.
  auto made = co_await state.create_untitled_note(root->id);
  // `state` is a plain reference that may name a destroyed object after the await; only `alive`
  // can tell, so it is tested before the error is written.
  if (!alive) co_return NewNote{};
  if (!made) {
    state.set_error_message("Failed to create note: " +
                            std::string(kit::UserFriendlyError::message(bridge::to_model(made.error()))));
    co_return NewNote{};
  }
  // A note the user chose while the new one was being made is the one
  // shown: the choice came last. The new note waits in the sidebar.
  if (state.selected_note_id() != before) co_return NewNote{.id = made->id};
  co_await state.open_note(made->id);
  // Read from the selection, not assumed, since it may have moved during the opening. `alive`
  // comes first so that a destroyed state is not read.
  co_return NewNote{.id = made->id, .opened = alive && state.selected_note_id() == made->id};
}

QCoro::Task<void> create_new_folder(state::AppState& state) {
  const auto& root = state.root_directory();
  if (!root) co_return;
  QPointer<state::AppState> alive(&state);
  auto made = co_await state.create_directory(root->id, std::string(creation_new_folder_name));
  // Success needs no message, and the new folder is not opened here.
  if (!alive || made) co_return;
  if (is_duplicate_name_error(made.error())) {
    state.set_error_message("A folder named 'New Folder' already exists");
  } else {
    state.set_error_message("Failed to create folder: " + std::string(kit::UserFriendlyError::message(made.error())));
  }
}

// The colours must be set here: opening a sheet leaves its colour alone, so the first one would
// otherwise show none.
CreationFlows::CreationFlows(state::AppState& state, bridge::MarblewickCoreProtocol& core, QObject* parent)
    : QObject(parent),
      state_(&state),
      core_(core),
      new_workspace_color_(creation_default_color()),
      new_tag_color_(creation_default_color()) {}

// Like the setters below, it signals only a real change, so a two-way binding that writes the same
// value back ends here.
void CreationFlows::set_show_create_workspace_sheet(bool value) {
  if (show_create_workspace_sheet_ == value) return;
  show_create_workspace_sheet_ = value;
  emit showCreateWorkspaceSheetChanged();
}

// The value is stored before the signal, because newWorkspaceNameProblem is notified by it too and
// is worked out again from the stored name.
void CreationFlows::set_new_workspace_name(const QString& value) {
  if (new_workspace_name_ == value) return;
  new_workspace_name_ = value;
  emit newWorkspaceNameChanged();
}

void CreationFlows::set_new_workspace_color(const QString& value) {
  if (new_workspace_color_ == value) return;
  new_workspace_color_ = value;
  emit newWorkspaceColorChanged();
}

void CreationFlows::set_saving_workspace(bool value) {
  if (saving_workspace_ == value) return;
  saving_workspace_ = value;
  emit savingWorkspaceChanged();
}

void CreationFlows::set_show_create_tag_sheet(bool value) {
  if (show_create_tag_sheet_ == value) return;
  show_create_tag_sheet_ = value;
  emit showCreateTagSheetChanged();
}

QString CreationFlows::new_workspace_name_problem() const {
  // Judged as it is sent: trimmed.
  return QString::fromStdString(sheets::workspace_name_problem(trimmed_label_name(new_workspace_name_.toStdString())));
}

QString CreationFlows::new_tag_name_problem() const {
  return QString::fromStdString(sheets::tag_name_problem(trimmed_label_name(new_tag_name_.toStdString())));
}

void CreationFlows::set_new_tag_name(const QString& value) {
  if (new_tag_name_ == value) return;
  new_tag_name_ = value;
  emit newTagNameChanged();
}

void CreationFlows::set_new_tag_color(const QString& value) {
  if (new_tag_color_ == value) return;
  new_tag_color_ = value;
  emit newTagColorChanged();
}

void CreationFlows::set_saving_tag(bool value) {
  if (saving_tag_ == value) return;
  saving_tag_ = value;
  emit savingTagChanged();
}

QVariantList CreationFlows::palette() {
  QVariantList swatches;
  for (const models::PaletteColor& color : models::label_palette()) {
    QVariantMap swatch;
    swatch.insert(QStringLiteral("name"), QString::fromUtf8(color.name.data(), color.name.size()));
    swatch.insert(QStringLiteral("hex"), QString::fromUtf8(color.hex.data(), color.hex.size()));
    swatches.append(swatch);
  }
  return swatches;
}

// Dropping the task does not cancel it: a QCoro task starts when called and runs on without its
// handle.
void CreationFlows::createNewNote() { (void)create_note(); }
void CreationFlows::createNewFolder() { (void)create_folder(); }
void CreationFlows::saveWorkspace() { (void)save_workspace(); }
void CreationFlows::saveTag() { (void)save_tag(); }

// The sheet is told to hide before its fields are reset, so it is not emptied while still shown.
void CreationFlows::close_workspace_sheet() {
  set_show_create_workspace_sheet(false);
  set_new_workspace_name(QString());
  set_new_workspace_color(creation_default_color());
}

void CreationFlows::close_tag_sheet() {
  set_show_create_tag_sheet(false);
  set_new_tag_name(QString());
  set_new_tag_color(creation_default_color());
}

void CreationFlows::cancelWorkspace() { close_workspace_sheet(); }
void CreationFlows::cancelTag() { close_tag_sheet(); }

// The name is emptied here as well, since a sheet hidden through its property alone keeps what was
// typed.
void CreationFlows::open_workspace_sheet() {
  set_new_workspace_name(QString());
  set_show_create_workspace_sheet(true);
}

void CreationFlows::open_tag_sheet() {
  set_new_tag_name(QString());
  set_show_create_tag_sheet(true);
}

QCoro::Task<void> CreationFlows::create_note() {
  if (!state_) co_return;
  (void)co_await create_new_note(*state_);
}

QCoro::Task<void> CreationFlows::create_folder() {
  if (!state_) co_return;
  co_await create_new_folder(*state_);
}

QCoro::Task<void> CreationFlows::save_workspace() {
  // No await lies between this test and the raising of the flag, so a second call on the same
  // thread cannot slip in between.
  if (saving_workspace_) co_return;
  QPointer<CreationFlows> self(this);
  set_saving_workspace(true);
  // The name and colour are copied now; typing during the save does not change what is sent.
  const bool created =
      co_await bound(self, submit_new_workspace(new_workspace_name_.toStdString(), new_workspace_color_.toStdString()));
  // Lowered after a refusal too, or Save would stay off and the user could not try again.
  set_saving_workspace(false);
  if (created) close_workspace_sheet();
}

QCoro::Task<void> CreationFlows::save_tag() {
  if (saving_tag_) co_return;
  QPointer<CreationFlows> self(this);
  set_saving_tag(true);
  const bool created = co_await bound(self, submit_new_tag(new_tag_name_.toStdString(), new_tag_color_.toStdString()));
  set_saving_tag(false);
  if (created) close_tag_sheet();
}

QCoro::Task<bool> CreationFlows::submit_new_workspace(std::string name, std::string color) {
  const std::string trimmed = trimmed_label_name(name);
  // A blank name is refused without a message; the sheet just stays open.
  if (trimmed.empty() || !state_) co_return false;
  QPointer<CreationFlows> self(this);
  auto made = co_await core_.create_workspace(trimmed, std::nullopt, std::move(color), std::nullopt);
  if (!self || !state_) co_return false;
  if (!made) {
    // The core answers with the bridge's error, converted once for both the test and the text. The
    // tag's error below needs no conversion.
    const models::MarblewickError error = bridge::to_model(made.error());
    if (is_duplicate_name_error(error)) {
      state_->set_error_message("A workspace named '" + trimmed + "' already exists");
    } else {
      state_->set_error_message("Failed to create workspace: " + std::string(kit::UserFriendlyError::message(error)));
    }
    co_return false;
  }
  // Started and not awaited, so a slow cloud does not hold the sheet open.
  if (state_->is_supabase_connected()) (void)push_new_workspace(state_, &core_, made->id);
  // A failed reload still counts as success: the workspace exists, and an open sheet would invite
  // a second save under a name now taken.
  auto reloaded = co_await state_->load_workspaces();
  (void)reloaded;
  co_return static_cast<bool>(self);
}

QCoro::Task<bool> CreationFlows::submit_new_tag(std::string name, std::string color) {
  const std::string trimmed = trimmed_label_name(name);
  if (trimmed.empty() || !state_) co_return false;
  QPointer<CreationFlows> self(this);
  // The state tells the cloud of the new tag itself.
  auto made = co_await state_->labels().create_tag(trimmed, std::move(color));
  // Either object may have gone while the tag was made; without the state there is nowhere to
  // report to.
  if (!self || !state_) co_return false;
  if (!made) {
    if (is_duplicate_name_error(made.error())) {
      state_->set_error_message("A tag named '" + trimmed + "' already exists");
    } else {
      state_->set_error_message("Failed to create tag: " + std::string(kit::UserFriendlyError::message(made.error())));
    }
    co_return false;
  }
  // As with workspaces, the tag exists by now, so the reload's outcome does not decide whether the
  // sheet closes.
  auto reloaded = co_await state_->load_tags();
  (void)reloaded;
  co_return static_cast<bool>(self);
}

}  // namespace mw::views::main_window
