/*
 * Runs a demo page around a NoteListController: a clicked note comes back through a callback, is
 * kept as a copy, and feeds the status line and the rename sheet. Adding samples and renaming are
 * static coroutines that take the application state as a plain pointer and the host as a QPointer,
 * so their calls can finish after the page is gone. The state must therefore outlive both.
 */
#include "desktop/views/tree/rows/note_list_gallery_host.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/kit/view_timers.hpp"

namespace mw::views::tree {

using state::bound;

NoteListGalleryHost::NoteListGalleryHost(state::AppState& state, QObject* parent) : QObject(parent), state_(state) {
  const QPointer<NoteListGalleryHost> self(this);
  controller_ =
      std::make_unique<NoteListController>(state_, kit::QtViewTimers::shared(), [self](const models::Note& note) {
        if (self) self->selected(note);
      });
}

NoteListGalleryHost::~NoteListGalleryHost() = default;

void NoteListGalleryHost::addSampleNotes() {
  // One set per press.
  if (adding_) return;
  // Set before the coroutine starts: a QCoro task runs at once up to its first real wait, and it
  // clears this flag itself when it ends.
  adding_ = true;
  set_status(QString::fromUtf8(adding_status));
  run_add_samples(QPointer<NoteListGalleryHost>(this), &state_);
}

QCoro::Task<void> NoteListGalleryHost::run_add_samples(QPointer<NoteListGalleryHost> self, state::AppState* state) {
  auto root = co_await bound(self, state->fetch_root_directory());
  // Each later step runs only while this is empty, and what was made before a failure stays. If
  // setting the alias fails, "Welcome" and "Plan" exist, the pin and "Ideas" are skipped, and the
  // status tells of the alias.
  std::optional<models::MarblewickError> failure;
  if (!root) failure = root.error();
  if (!failure) {
    auto welcome = co_await state->create_note(root->id, "Welcome", "# Welcome\n");
    if (!welcome) failure = welcome.error();
  }
  if (!failure) {
    auto plan = co_await state->create_note(root->id, "Plan", "# Plan\n");
    if (plan) {
      auto aliased = co_await state->set_note_alias(plan->id, std::string("Project Plan"));
      if (!aliased) failure = aliased.error();
      if (!failure) {
        auto pinned = co_await state->toggle_note_pin(plan->id);
        if (!pinned) failure = pinned.error();
      }
    } else {
      failure = plan.error();
    }
  }
  if (!failure) {
    auto ideas = co_await state->create_note(root->id, "Ideas", "# Ideas\n");
    if (!ideas) failure = ideas.error();
  }
  // The host may have been destroyed during a wait; no member of it is touched before this check.
  if (!self) co_return;
  self->adding_ = false;
  if (failure) {
    self->set_status(kit::qt_text(kit::UserFriendlyError::message(*failure)));
  } else {
    self->set_status(QString::fromUtf8(added_status));
  }
  // Also after a failure, since some of the notes may exist by then.
  self->controller_->reload();
}

void NoteListGalleryHost::selected(const models::Note& note) {
  const bool had = selected_.has_value();
  selected_ = note;
  set_status(QStringLiteral("Selected: %1").arg(QString::fromStdString(note.display_name())));
  // Only the first click changes the property, as nothing here empties the selection again.
  if (!had) emit hasSelectionChanged();
}

void NoteListGalleryHost::renameSelected() {
  if (!selected_) return;
  // Must come before the new sheet is stored, or the old one would lose its only pointer here and
  // never be scheduled for deletion.
  close_rename_sheet();
  const QPointer<NoteListGalleryHost> self(this);
  rename_sheet_ = new sheets::RenameSheetController(
      *selected_,
      [self, state = &state_, id = selected_->id](std::string name) {
        return run_rename(self, state, id, std::move(name));
      },
      [self] {
        if (!self) return;
        self->close_rename_sheet();
        self->controller_->reload();
      },
      this);
  emit renameSheetChanged();
}

QCoro::Task<state::ProviderResult<void>> NoteListGalleryHost::run_rename(QPointer<NoteListGalleryHost> self,
                                                                         state::AppState* state, std::string id,
                                                                         std::string name) {
  auto renamed = co_await state->rename_note(std::move(id), std::move(name));
  if (renamed && self) self->set_status(QString::fromUtf8(renamed_status));
  co_return renamed;
}

void NoteListGalleryHost::close_rename_sheet() {
  // The member is emptied before the signal, so whoever reads renameSheet in answer gets null. The
  // local QPointer turns null should a handler delete the sheet meanwhile.
  if (QPointer<sheets::RenameSheetController> old = std::exchange(rename_sheet_, nullptr)) {
    emit renameSheetChanged();
    // Its save may still be finishing on the stack.
    if (old) old->deleteLater();
  }
}

void NoteListGalleryHost::set_status(QString status) {
  if (status == status_) return;
  status_ = std::move(status);
  emit statusChanged();
}

}  // namespace mw::views::tree
