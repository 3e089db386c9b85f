#pragma once

// The small sheet that gives a note an alias, a display name in place of
// its file name, and chooses whether the file name still shows after it.
// The sheet edits only its own state: storing the alias, then the choice,
// is its owner's save action. A failed save keeps the sheet open with the
// user's input and a sentence saying what went wrong.
//
// The field keeps what the user typed: only the hint, the switch and the
// stored alias go by the text without white space at either end; the
// preview shows it as typed.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::views::sheets {

class NoteDisplayPreferences;

class NoteAliasSheet final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString noteId READ note_id CONSTANT)
  Q_PROPERTY(QString noteName READ note_name CONSTANT)
  Q_PROPERTY(QString alias READ alias WRITE set_alias NOTIFY aliasChanged)
  Q_PROPERTY(bool showFilename READ show_filename WRITE set_show_filename NOTIFY showFilenameChanged)
  Q_PROPERTY(bool isSaving READ is_saving NOTIFY isSavingChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  // The switch and the preview show, in place of the hint.
  Q_PROPERTY(bool hasAlias READ has_alias NOTIFY aliasChanged)
  Q_PROPERTY(QString preview READ preview NOTIFY previewChanged)
  Q_PROPERTY(QString saveButtonText READ save_button_text NOTIFY isSavingChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString fieldHint READ field_hint CONSTANT)
  Q_PROPERTY(QString switchLabel READ switch_label CONSTANT)
  Q_PROPERTY(QString emptyHint READ empty_hint CONSTANT)
  Q_PROPERTY(QString cancelText READ cancel_text CONSTANT)

 public:
  // Stores the alias (none removes it) and then the file-name choice; a
  // failure is shown in the sheet.
  using SaveAction =
      std::function<QCoro::Task<state::ProviderResult<void>>(std::optional<std::string> alias, bool show_filename)>;

  // Opens on the note's stored alias (empty without one) and its stored
  // choice in `preferences`.
  NoteAliasSheet(models::Note note, const NoteDisplayPreferences& preferences, SaveAction on_save,
                 std::function<void()> on_dismiss, QObject* parent = nullptr);

  [[nodiscard]] const models::Note& note() const noexcept { return note_; }
  [[nodiscard]] QString note_id() const { return QString::fromStdString(note_.id); }
  [[nodiscard]] QString note_name() const { return QString::fromStdString(note_.name); }
  [[nodiscard]] QString alias() const { return alias_; }
  void set_alias(const QString& alias);
  [[nodiscard]] bool show_filename() const noexcept { return show_filename_; }
  void set_show_filename(bool show);
  [[nodiscard]] bool is_saving() const noexcept { return is_saving_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] bool has_alias() const { return !alias_.trimmed().isEmpty(); }
  [[nodiscard]] QString preview() const;
  [[nodiscard]] QString save_button_text() const {
    return is_saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save");
  }
  [[nodiscard]] static QString title() { return QStringLiteral("Edit Alias"); }
  [[nodiscard]] QString subtitle() const;
  [[nodiscard]] static QString placeholder() { return QStringLiteral("Display name"); }
  [[nodiscard]] static QString field_hint() { return QStringLiteral("Enter a display name for this note"); }
  [[nodiscard]] static QString switch_label() { return QStringLiteral("Display filename"); }
  [[nodiscard]] static QString empty_hint() { return QStringLiteral("Leave empty to use the filename."); }
  [[nodiscard]] static QString cancel_text() { return QStringLiteral("Cancel"); }

  // Save, Return in the field and the Return key. Ignored while a save
  // runs, so that Return pressed again sends nothing more.
  Q_INVOKABLE void save();
  [[nodiscard]] QCoro::Task<void> save_task();
  // Cancel and Escape; nothing while a save runs.
  Q_INVOKABLE void cancel();

 signals:
  void aliasChanged();
  void showFilenameChanged();
  void previewChanged();
  void isSavingChanged();
  void errorMessageChanged();

 private:
  static QCoro::Task<void> save_run(QPointer<NoteAliasSheet> self);
  void set_is_saving(bool saving);
  void set_error_message(std::optional<QString> message);

  models::Note note_;
  SaveAction on_save_;
  std::function<void()> on_dismiss_;
  QString alias_;
  bool show_filename_ = true;
  bool is_saving_ = false;
  std::optional<QString> error_message_;
};

}  // namespace mw::views::sheets
