/*
 * Holds the state of the rename sheet and runs its save. Typing goes through set_name; save()
 * trims the name, checks it, marks the sheet as saving and waits for the owner's save action, then
 * either shows the error or dismisses the sheet. The saving flag ties these together: while it is
 * set, a second save and cancel do nothing and the Rename button is off. Both owner callbacks are
 * copied before they are called, because the sheet may be destroyed meanwhile.
 */
#include "desktop/views/sheets/rename_sheet_controller.hpp"

#include "desktop/state/bound.hpp"
#include "desktop/views/sheets/item_name_rules.hpp"

#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/providers/note_providers.hpp"

namespace mw::views::sheets {

using state::bound;

RenameSheetController::RenameSheetController(const models::Note& note, SaveAction on_save,
                                             std::function<void()> on_dismiss, QObject* parent)
    : RenameSheetController(false, QString::fromStdString(note.name), QString::fromStdString(note.display_name()),
                            std::move(on_save), std::move(on_dismiss), parent) {}

// A folder has no alias, so the field and the subtitle start from the same name.
RenameSheetController::RenameSheetController(const models::Directory& directory, SaveAction on_save,
                                             std::function<void()> on_dismiss, QObject* parent)
    : RenameSheetController(true, QString::fromStdString(directory.name), QString::fromStdString(directory.name),
                            std::move(on_save), std::move(on_dismiss), parent) {}

RenameSheetController::RenameSheetController(bool is_folder, QString current_name, QString shown_name,
                                             SaveAction on_save, std::function<void()> on_dismiss, QObject* parent)
    : QObject(parent),
      is_folder_(is_folder),
      shown_name_(std::move(shown_name)),
      on_save_(std::move(on_save)),
      on_dismiss_(std::move(on_dismiss)),
      name_(std::move(current_name)) {}

RenameSheetController::SaveAction RenameSheetController::note_rename(state::NoteDataProvider& provider,
                                                                     std::string note_id) {
  state::NoteDataProvider* renamer = &provider;
  // The closure holds its own copy of the id but only a pointer to the provider, and it can be
  // called again after a failed save, so the id is copied into each call rather than moved out.
  return [renamer, note_id = std::move(note_id)](std::string name) {
    return renamer->rename_note(note_id, std::move(name));
  };
}

RenameSheetController::SaveAction RenameSheetController::folder_rename(state::NoteDataProvider& provider,
                                                                       std::string directory_id) {
  state::NoteDataProvider* renamer = &provider;
  return [renamer, directory_id = std::move(directory_id)](std::string name) {
    // A static coroutine does the waiting because its parameters are copied into its own frame. A
    // lambda that awaited by itself would read its captures through the closure, which may be gone
    // by the time it resumes.
    return folder_rename_run(renamer, directory_id, std::move(name));
  };
}

QCoro::Task<state::ProviderResult<void>> RenameSheetController::folder_rename_run(state::NoteDataProvider* provider,
                                                                                  std::string directory_id,
                                                                                  std::string name) {
  auto renamed = co_await provider->rename_directory(std::move(directory_id), std::move(name));
  // The provider's result is reduced to success or error, which is all a SaveAction can report.
  if (!renamed) co_return std::unexpected(std::move(renamed.error()));
  co_return state::ProviderResult<void>{};
}

std::optional<QString> RenameSheetController::refusal(const QString& trimmed) {
  if (auto refused = item_name_refusal(trimmed.toStdString())) return QString::fromStdString(*refused);
  return std::nullopt;
}

void RenameSheetController::set_name(const QString& name) {
  if (name == name_) return;
  // Taken before the name changes, so the button's signal goes out only when its state flips: ""
  // to "a" emits it, "a" to "ab" does not, nor does "" to a lone space. The name is stored
  // untrimmed, and an old error stays until the next save.
  const bool could_rename = can_rename();
  name_ = name;
  emit nameChanged();
  if (can_rename() != could_rename) emit canRenameChanged();
}

QString RenameSheetController::title() const {
  return is_folder_ ? QStringLiteral("Rename Folder") : QStringLiteral("Rename Note");
}

QString RenameSheetController::subtitle() const {
  return QStringLiteral("Enter a new name for \"") + shown_name_ + QLatin1Char('"');
}

QString RenameSheetController::placeholder() const {
  return is_folder_ ? QStringLiteral("Folder name") : QStringLiteral("Filename");
}

QString RenameSheetController::field_hint() const {
  return is_folder_ ? QStringLiteral("Enter the new folder name") : QStringLiteral("Enter the new filename");
}

// Dropping a QCoro task does not stop its coroutine; the save runs on without a holder.
void RenameSheetController::save() { (void)save_task(); }

QCoro::Task<void> RenameSheetController::save_task() { return save_run(QPointer<RenameSheetController>(this)); }

// Static, with a guarded pointer instead of this, because the coroutine can outlive the sheet.
QCoro::Task<void> RenameSheetController::save_run(QPointer<RenameSheetController> self) {
  // Runs at once up to the wait, so a second submit finds the save running.
  if (!self || self->is_saving_) co_return;
  const QString trimmed = self->name_.trimmed();
  if (trimmed.isEmpty()) co_return;
  // Clears the last attempt's error first, so a retry does not run beneath a stale message.
  self->set_error_message(std::nullopt);
  if (auto refused = refusal(trimmed)) {
    self->set_error_message(std::move(refused));
    co_return;
  }
  // Has to be set before the owner's action starts, since this flag is what turns a second submit
  // away.
  self->set_is_saving(true);
  // The sheet may go while the owner renames.
  const SaveAction on_save = self->on_save_;
  // Starts out as success, so a sheet without a save action simply closes.
  state::ProviderResult<void> saved;
  if (on_save) {
    auto running = on_save(trimmed.toStdString());
    // The lines after this wait use self without testing it again, which is why the task is
    // awaited through bound.
    saved = co_await bound(self, std::move(running));
  }
  if (!saved) {
    // The error's own sentence, as the rename put it.
    self->set_error_message(QString::fromStdString(saved.error().description()));
    self->set_is_saving(false);
    co_return;
  }
  self->set_is_saving(false);
  // The owner may let go of the sheet here.
  if (self->on_dismiss_) {
    const auto dismiss = self->on_dismiss_;
    dismiss();
  }
}

void RenameSheetController::cancel() {
  if (is_saving_) return;
  if (on_dismiss_) {
    // Called through a copy because the callback may destroy this object, and with it the
    // on_dismiss_ member that would still be running.
    const auto dismiss = on_dismiss_;
    dismiss();
  }
}

void RenameSheetController::set_is_saving(bool saving) {
  if (saving == is_saving_) return;
  is_saving_ = saving;
  emit isSavingChanged();
  // can_rename() depends on the flag too. The signal goes out even if the name is blank and the
  // value stays false.
  emit canRenameChanged();
}

void RenameSheetController::set_error_message(std::optional<QString> message) {
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace mw::views::sheets
