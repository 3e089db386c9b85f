#pragma once

// The kit gallery's editor page: a note opened by its id in the note editor
// screen, over the application state, until the main window shows the
// editor in its detail area.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"

class QQmlApplicationEngine;
class QQuickWindow;
class QSettings;

namespace mw::shell {

class EditorGallery final : public QObject {
  Q_OBJECT
  // The open note's controller; null before a note opened and while one
  // screen gives way to the next.
  Q_PROPERTY(QObject* editor READ editor NOTIFY editorChanged)
  // Empty, "Opening…", or a sentence saying what went wrong.
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  // The sheet a note action asked for, which the gallery does not show: its title
  // ("Tags", "Version History", …) and the note's name; empty when none
  // shows.
  Q_PROPERTY(QString standInTitle READ stand_in_title NOTIFY standInChanged)
  Q_PROPERTY(QString standInNote READ stand_in_note NOTIFY standInChanged)

 public:
  static constexpr const char* opening_status = "Opening…";
  static constexpr const char* deleted_status = "The note was deleted.";

  // `preferences` holds the editor's settings (none: their defaults);
  // `config_dir` the recovery folder of saves that failed.
  EditorGallery(state::AppState& state, QSettings* preferences, std::filesystem::path config_dir,
                QObject* parent = nullptr);
  ~EditorGallery() override;
  EditorGallery(const EditorGallery&) = delete;
  EditorGallery& operator=(const EditorGallery&) = delete;

  [[nodiscard]] QObject* editor() const { return editor_.data(); }
  [[nodiscard]] views::editor::NoteEditorController* controller() const { return editor_.data(); }
  [[nodiscard]] QString status() const { return status_; }
  [[nodiscard]] QString stand_in_title() const { return stand_in_title_; }
  [[nodiscard]] QString stand_in_note() const { return stand_in_note_; }
  Q_INVOKABLE void close_stand_in();
  // The alias sheet's file-name choices; must outlive the editors.
  void set_display_preferences(views::sheets::NoteDisplayPreferences* preferences) {
    display_preferences_ = preferences;
  }

  // Loads the note, then shows it in a new editor in place of the current
  // one. An id that names no note leaves the current editor as it is.
  Q_INVOKABLE void open(const QString& note_id);
  // The application quits: the open editor writes what it holds unsaved,
  // while the notebook is still there.
  void close_editor();

 signals:
  void editorChanged();
  void statusChanged();
  void standInChanged();

 private:
  static QCoro::Task<void> run_open(QPointer<EditorGallery> self, state::AppState* state, std::uint64_t generation,
                                    std::string id);
  void opened(std::uint64_t generation, const state::ProviderResult<models::Note>& note,
              const std::filesystem::path& folder);
  void replace_editor(models::Note note);
  void notebook_changed();
  // Why no note can be opened: the notebook is held elsewhere or did not
  // open.
  [[nodiscard]] std::optional<QString> notebook_problem() const;
  [[nodiscard]] views::editor::NoteEditorCallbacks editor_callbacks();
  void set_status(QString status);
  void dismiss_editor();
  void show_stand_in(QString title, const models::Note& note);
  [[nodiscard]] std::function<void(const models::Note&)> stand_in(const char* title);

  state::AppState& state_;
  QSettings* preferences_;
  std::filesystem::path config_dir_;
  // A child of this object.
  QPointer<views::editor::NoteEditorController> editor_;
  QString status_;
  QString stand_in_title_;
  QString stand_in_note_;
  views::sheets::NoteDisplayPreferences* display_preferences_ = nullptr;
  // The status says why the notebook is not there.
  bool showing_notebook_problem_ = false;
  // Only the latest open is shown; an earlier one that ends later is
  // dropped.
  std::uint64_t open_generation_ = 0;
};

// The kit gallery's window on `engine`, with the kit's and the editor's
// types registered and `gallery` as its "editorGallery"; null when it could
// not be built.
QQuickWindow* load_kit_gallery(QQmlApplicationEngine& engine, EditorGallery& gallery);

}  // namespace mw::shell
