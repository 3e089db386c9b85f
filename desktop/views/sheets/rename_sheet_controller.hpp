#pragma once

// The small sheet that gives a note's file or a folder a new name. The
// sheet edits only its own state: the rename itself is its owner's save
// action, which gets the name without white space or line breaks at
// either end. A failed save keeps the sheet open with the typed name and
// the error's own message.
//
// A name that is a path rather than a name ("." and "..", or one holding
// "/" or a NUL) never reaches the owner: the sheet says why in its error
// line, whatever the rename behind it would have done with it.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::state {
class NoteDataProvider;
}

namespace mw::views::sheets {

class RenameSheetController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE set_name NOTIFY nameChanged)
  Q_PROPERTY(bool isSaving READ is_saving NOTIFY isSavingChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  // The Rename button: on unless a save runs or the trimmed name is empty.
  Q_PROPERTY(bool canRename READ can_rename NOTIFY canRenameChanged)
  Q_PROPERTY(QString renameButtonText READ rename_button_text NOTIFY isSavingChanged)
  Q_PROPERTY(bool isFolder READ is_folder CONSTANT)
  // Only a note's sheet warns that its file is renamed.
  Q_PROPERTY(bool showsInfoLine READ shows_info_line CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString fieldHint READ field_hint CONSTANT)
  Q_PROPERTY(QString infoText READ info_text CONSTANT)
  Q_PROPERTY(QString cancelText READ cancel_text CONSTANT)

 public:
  // Renames to the name given; an error becomes the sheet's error line.
  using SaveAction = std::function<QCoro::Task<state::ProviderResult<void>>(std::string name)>;

  // The note's sheet: the field starts with its file name, the subtitle
  // names it by its alias when it has one.
  RenameSheetController(const models::Note& note, SaveAction on_save, std::function<void()> on_dismiss,
                        QObject* parent = nullptr);
  // The folder's sheet.
  RenameSheetController(const models::Directory& directory, SaveAction on_save, std::function<void()> on_dismiss,
                        QObject* parent = nullptr);

  // The owners' saves: the provider's rename of the note or the folder.
  // `provider` must outlive every save started with them.
  [[nodiscard]] static SaveAction note_rename(state::NoteDataProvider& provider, std::string note_id);
  [[nodiscard]] static SaveAction folder_rename(state::NoteDataProvider& provider, std::string directory_id);

  // Why `trimmed` cannot be a name; none when it can.
  [[nodiscard]] static std::optional<QString> refusal(const QString& trimmed);

  [[nodiscard]] QString name() const { return name_; }
  void set_name(const QString& name);
  [[nodiscard]] bool is_saving() const noexcept { return is_saving_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] bool can_rename() const { return !is_saving_ && !name_.trimmed().isEmpty(); }
  [[nodiscard]] QString rename_button_text() const {
    return is_saving_ ? QStringLiteral("Renaming...") : QStringLiteral("Rename");
  }
  [[nodiscard]] bool is_folder() const noexcept { return is_folder_; }
  [[nodiscard]] bool shows_info_line() const noexcept { return !is_folder_; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] QString subtitle() const;
  [[nodiscard]] QString placeholder() const;
  [[nodiscard]] QString field_hint() const;
  // The notebook renames the note, not its file: the line says so rather
  // than promise a rename on disk.
  [[nodiscard]] static QString info_text() { return QStringLiteral("The note's file on disk keeps its name."); }
  [[nodiscard]] static QString cancel_text() { return QStringLiteral("Cancel"); }

  // Rename, and Return in the field or the sheet. A blank name does
  // nothing; while a save runs a second one is ignored.
  Q_INVOKABLE void save();
  [[nodiscard]] QCoro::Task<void> save_task();
  // Cancel and Escape; nothing while a save runs.
  Q_INVOKABLE void cancel();

 signals:
  void nameChanged();
  void isSavingChanged();
  void errorMessageChanged();
  void canRenameChanged();

 private:
  RenameSheetController(bool is_folder, QString current_name, QString shown_name, SaveAction on_save,
                        std::function<void()> on_dismiss, QObject* parent);
  static QCoro::Task<void> save_run(QPointer<RenameSheetController> self);
  static QCoro::Task<state::ProviderResult<void>> folder_rename_run(state::NoteDataProvider* provider,
                                                                    std::string directory_id, std::string name);
  void set_is_saving(bool saving);
  void set_error_message(std::optional<QString> message);

  bool is_folder_ = false;
  // The subtitle's name: the note's alias or file name, the folder's name.
  QString shown_name_;
  SaveAction on_save_;
  std::function<void()> on_dismiss_;
  QString name_;
  bool is_saving_ = false;
  std::optional<QString> error_message_;
};

}  // namespace mw::views::sheets
