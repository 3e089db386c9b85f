/*
 * Holds the alias and filename choice being edited for one note, and saves them through an action
 * its owner supplies. Edits change only this object, not its copy of the note. A save hands both
 * values over and waits, then either shows the error and stays open or asks the owner to dismiss
 * the sheet. While it waits, the saving flag turns away a second save and a cancel.
 */
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"

#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"

namespace mw::views::sheets {

using state::bound;

NoteAliasSheet::NoteAliasSheet(models::Note note, const NoteDisplayPreferences& preferences, SaveAction on_save,
                               std::function<void()> on_dismiss, QObject* parent)
    : QObject(parent), note_(std::move(note)), on_save_(std::move(on_save)), on_dismiss_(std::move(on_dismiss)) {
  alias_ = note_.alias ? QString::fromStdString(*note_.alias) : QString();
  show_filename_ = preferences.show_filename(note_id());
}

void NoteAliasSheet::set_alias(const QString& alias) {
  // Setting the same text again emits nothing, so a two-way binding settles. The preview is
  // computed from the alias, hence the second signal.
  if (alias == alias_) return;
  alias_ = alias;
  emit aliasChanged();
  emit previewChanged();
}

void NoteAliasSheet::set_show_filename(bool show) {
  if (show == show_filename_) return;
  show_filename_ = show;
  emit showFilenameChanged();
  emit previewChanged();
}

// With the alias "Plan" and a note name of "a.md" this gives Shows: "Plan (a.md)", or Shows:
// "Plan" when the filename is off.
QString NoteAliasSheet::preview() const {
  QString shown = QStringLiteral("Shows: \"") + alias_;
  if (show_filename_) shown += QStringLiteral(" (") + note_name() + QLatin1Char(')');
  return shown + QLatin1Char('"');
}

QString NoteAliasSheet::subtitle() const { return QStringLiteral("Set a display name for \"%1\"").arg(note_name()); }

void NoteAliasSheet::save() { (void)save_task(); }

QCoro::Task<void> NoteAliasSheet::save_task() { return save_run(QPointer<NoteAliasSheet>(this)); }

QCoro::Task<void> NoteAliasSheet::save_run(QPointer<NoteAliasSheet> self) {
  // Runs at once up to the wait, so a second submit finds the save running.
  if (!self || self->is_saving_) co_return;
  self->set_is_saving(true);
  self->set_error_message(std::nullopt);
  // Only the value sent is trimmed; the field keeps what was typed. " Plan " is sent as "Plan",
  // and a blank field as no alias at all.
  const QString trimmed = self->alias_.trimmed();
  std::optional<std::string> alias;
  if (!trimmed.isEmpty()) alias = trimmed.toStdString();
  // The sheet may go while the owner saves.
  const SaveAction on_save = self->on_save_;
  // Starts out as success, so a sheet without a save action goes straight on to dismissal.
  state::ProviderResult<void> saved;
  if (on_save) {
    auto running = on_save(std::move(alias), self->show_filename_);
    saved = co_await bound(self, std::move(running));
  }
  if (!saved) {
    self->set_error_message(QString::fromUtf8(kit::UserFriendlyError::message(saved.error())));
    self->set_is_saving(false);
    co_return;
  }
  self->set_is_saving(false);
  // The owner may let go of the sheet here.
  if (self->on_dismiss_) {
    // Called through a copy, because the call may destroy the sheet and the member function object
    // with it. Nothing may use the sheet afterwards.
    const auto dismiss = self->on_dismiss_;
    dismiss();
  }
}

void NoteAliasSheet::cancel() {
  // The sheet has to stay until the save answers, so that a failure can still be shown in it.
  if (is_saving_) return;
  if (on_dismiss_) {
    const auto dismiss = on_dismiss_;
    dismiss();
  }
}

void NoteAliasSheet::set_is_saving(bool saving) {
  if (saving == is_saving_) return;
  is_saving_ = saving;
  emit isSavingChanged();
}

void NoteAliasSheet::set_error_message(std::optional<QString> message) {
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace mw::views::sheets
