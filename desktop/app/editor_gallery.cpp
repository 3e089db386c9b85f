/*
 * Opens a note by its id in an editor controller, one at a time, and keeps a status line saying
 * how that went. open() checks the notebook, run_open() loads the note and its folder as a
 * coroutine, and opened() swaps the controller in unless a newer open has begun meanwhile. The
 * editor calls back through closures holding a QPointer to the gallery, so a call that comes after
 * the gallery is gone does nothing. Changes in the application state can also rewrite the status.
 */
#include "desktop/app/editor_gallery.hpp"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>

#include <utility>

#include "core/platform/clock.hpp"
#include "desktop/app/view_modules.hpp"
#include "desktop/models/error.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/kit/view_timers.hpp"

namespace mw::shell {

using state::bound;

namespace {

// The path is added only when there is one: "Disk full." with /c/n.md gives "Disk full. The text
// is kept in /c/n.md."
QString closing_save_failure_line(const std::string& message, const std::filesystem::path& recovery_file) {
  QString line = QString::fromStdString(message);
  if (!recovery_file.empty()) {
    line += QStringLiteral(" The text is kept in %1.").arg(QString::fromStdString(recovery_file.string()));
  }
  return line;
}

}  // namespace

EditorGallery::EditorGallery(state::AppState& state, QSettings* preferences, std::filesystem::path config_dir,
                             QObject* parent)
    : QObject(parent), state_(state), preferences_(preferences), config_dir_(std::move(config_dir)) {
  // All three signals lead to the same slot because notebook_problem() reads all three values.
  connect(&state_, &state::AppState::errorMessageChanged, this, &EditorGallery::notebook_changed);
  connect(&state_, &state::AppState::databaseLockedMessageChanged, this, &EditorGallery::notebook_changed);
  connect(&state_, &state::AppState::isInitializedChanged, this, &EditorGallery::notebook_changed);
  // A state that was locked or had failed before these connections sends no signal for it now, so
  // the status is worked out once here.
  notebook_changed();
}

EditorGallery::~EditorGallery() = default;

std::optional<QString> EditorGallery::notebook_problem() const {
  // Asked first, so a lock is reported even when an error message is set too.
  if (const auto& held = state_.database_locked_message()) return QString::fromStdString(*held);
  // Later errors belong to whatever failed then, not to the notebook.
  if (state_.is_initialized()) return std::nullopt;
  if (const auto& failed = state_.error_message()) return QString::fromStdString(*failed);
  // Neither initialized nor failed counts as no problem, so open() goes on to the load.
  return std::nullopt;
}

// The flag guards the clearing: while it is false, a status set for another reason, such as the
// deleted note's, survives a change in the state.
void EditorGallery::notebook_changed() {
  if (const auto problem = notebook_problem()) {
    showing_notebook_problem_ = true;
    set_status(*problem);
  } else if (std::exchange(showing_notebook_problem_, false)) {
    // Opened on a later try.
    set_status({});
  }
}

void EditorGallery::open(const QString& note_id) {
  const QString id = note_id.trimmed();
  // Counted before the checks, so a refused or blank open also overtakes a load still running:
  // with load 1 under way, open("") makes this 2 and load 1's result is dropped in opened().
  const std::uint64_t generation = ++open_generation_;
  if (const auto problem = notebook_problem()) {
    showing_notebook_problem_ = true;
    set_status(*problem);
    return;
  }
  // The status is about to say something else; with the flag left true, the next change in the
  // state would wipe it.
  showing_notebook_problem_ = false;
  if (id.isEmpty()) {
    set_status(kit::qt_text(kit::UserFriendlyError::message(
        models::MarblewickError{models::MarblewickErrorKind::validation, "no note id"})));
    return;
  }
  set_status(QString::fromUtf8(opening_status));
  run_open(QPointer<EditorGallery>(this), &state_, generation, id.toStdString());
}

// The parameters are taken by value so that they live in the coroutine's frame while it is
// suspended; a reference to the caller's string could dangle by then.
QCoro::Task<void> EditorGallery::run_open(QPointer<EditorGallery> self, state::AppState* state,
                                          std::uint64_t generation, std::string id) {
  // The id is not moved here, as the path lookup below still needs it.
  auto note = co_await bound(self, state->load_note(id));
  // The note's images are read from its folder; without a recorded file
  // none are.
  std::filesystem::path folder;
  if (note) {
    auto path = co_await bound(self, state->note_details().note_path(std::move(id)));
    // Two checks: the lookup may fail, or succeed with no path. Either leaves the folder empty and
    // the note still opens. /n/a/b.md gives /n/a.
    if (path && *path) folder = std::filesystem::path(**path).parent_path();
  }
  self->opened(generation, note, folder);
}

void EditorGallery::opened(std::uint64_t generation, const state::ProviderResult<models::Note>& note,
                           const std::filesystem::path& folder) {
  // An overtaken load returns before touching the status, which by now belongs to the newer open.
  if (generation != open_generation_) return;
  if (!note) {
    set_status(kit::qt_text(kit::UserFriendlyError::message(note.error())));
    return;
  }
  replace_editor(*note);
  // Set after the swap, since the folder is meant for the new controller's model and not the old
  // one's.
  if (editor_) editor_->rendered_model()->set_note_folder(QString::fromStdString(folder.string()));
  set_status({});
}

void EditorGallery::replace_editor(models::Note note) {
  // The page's screen lets go of the old controller before the controller
  // itself goes. Its unsaved edits are written whatever the screen does.
  if (QPointer<views::editor::NoteEditorController> old = std::exchange(editor_, nullptr)) {
    // The member is already null here, so whoever reads the property on this signal gets null. The
    // pointer is checked again afterwards because a slot may have deleted the controller.
    emit editorChanged();
    if (old) {
      old->closing();
      old->deleteLater();
    }
  }
  // The display preferences are read at this moment: a later set_display_preferences() reaches the
  // next editor, not this one.
  views::editor::NoteEditorEnvironment environment{.provider = &state_,
                                                   .timers = &kit::QtViewTimers::shared(),
                                                   .clock = &platform::machine_clock(),
                                                   .settings = preferences_,
                                                   .config_dir = config_dir_,
                                                   .display_preferences = display_preferences_,
                                                   .notes_folder = state_.notes_folder()};
  editor_ = new views::editor::NoteEditorController(std::move(environment), std::move(note), editor_callbacks(),
                                                    std::nullopt, this);
  emit editorChanged();
}

views::editor::NoteEditorCallbacks EditorGallery::editor_callbacks() {
  // A closing save can end after this object is gone.
  const QPointer<EditorGallery> self(this);
  return {.on_conflict_detected =
              [self](const std::string& /*conflict_id*/, const std::string& /*note_name*/) {
                if (self) {
                  self->set_status(kit::qt_text(
                      models::MarblewickError{models::MarblewickErrorKind::conflictDetected, {}}.description()));
                }
              },
          .on_view_version_history = stand_in("Version History"),
          .on_dismiss =
              [self] {
                if (self) self->dismiss_editor();
              },
          .on_manage_tags = stand_in("Tags"),
          .on_manage_workspaces = stand_in("Workspaces"),
          .on_share_to_team = stand_in("Share to Team"),
          .on_view_info = stand_in("Info"),
          .on_move_note = stand_in("Move to..."),
          .on_closing_save_failed =
              [self](const std::string& /*note_name*/, const std::string& message,
                     const std::filesystem::path& recovery_file) {
                if (self) self->set_status(closing_save_failure_line(message, recovery_file));
              }};
}

std::function<void(const models::Note&)> EditorGallery::stand_in(const char* title) {
  // The closure keeps the title as a bare pointer, so it has to be a string that outlives the
  // editor, as the literals in editor_callbacks() do.
  const QPointer<EditorGallery> self(this);
  return [self, title](const models::Note& note) {
    if (self) self->show_stand_in(QString::fromUtf8(title), note);
  };
}

void EditorGallery::show_stand_in(QString title, const models::Note& note) {
  stand_in_title_ = std::move(title);
  stand_in_note_ = QString::fromStdString(note.display_name());
  emit standInChanged();
}

void EditorGallery::close_stand_in() {
  // An empty title means nothing shows, so closing twice signals once.
  if (stand_in_title_.isEmpty()) return;
  stand_in_title_.clear();
  stand_in_note_.clear();
  emit standInChanged();
}

// Unlike replace_editor(), this does not call closing(), so no last save is asked for a note the
// status reports as deleted.
void EditorGallery::dismiss_editor() {
  // Called from inside the controller's own work: it goes on the next turn.
  if (QPointer<views::editor::NoteEditorController> old = std::exchange(editor_, nullptr)) {
    emit editorChanged();
    if (old) old->deleteLater();
  }
  close_stand_in();
  set_status(QString::fromUtf8(deleted_status));
}

// The controller is kept, not deleted. The caller has to keep the event loop turning until
// closing_saves_in_flight() reaches zero, as run_kit_gallery() does for up to 30 seconds.
void EditorGallery::close_editor() {
  if (editor_) editor_->closing();
}

void EditorGallery::set_status(QString status) {
  // Repeated state changes with the same message end here and send no signal.
  if (status == status_) return;
  status_ = std::move(status);
  emit statusChanged();
}

// The types and the context property come before the load, because the QML is evaluated during it.
// The engine keeps a bare pointer to the gallery, so the engine has to go first.
QQuickWindow* load_kit_gallery(QQmlApplicationEngine& engine, EditorGallery& gallery) {
  register_view_modules(engine);
  engine.rootContext()->setContextProperty(QStringLiteral("editorGallery"), &gallery);
  engine.load(QUrl(QStringLiteral("qrc:/views/kit/Gallery.qml")));
  for (QObject* root : engine.rootObjects()) {
    if (auto* window = qobject_cast<QQuickWindow*>(root)) return window;
  }
  // A failed load leaves no root objects, so it ends here too.
  return nullptr;
}

}  // namespace mw::shell
