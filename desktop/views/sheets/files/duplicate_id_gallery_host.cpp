/*
 * Plays the presenter of the duplicate id sheet. Opening makes a controller whose two callbacks
 * lead back here: a resolution runs as a coroutine that logs the call, may park on a gate, and
 * then succeeds or fails, while a dismissal logs itself and closes the sheet. Parked coroutines
 * queue in `held_` until an answer or the destructor resumes them.
 */
#include "desktop/views/sheets/files/duplicate_id_gallery_host.hpp"

#include <string_view>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/qt_text.hpp"

namespace mw::views::sheets {
DuplicateIdGalleryHost::DuplicateIdGalleryHost(QObject* parent) : QObject(parent) {}

DuplicateIdGalleryHost::~DuplicateIdGalleryHost() {
  // Set before any gate opens: the QPointer to this host is not null yet during this destructor,
  // so the flag is what makes a resumed resolution give up.
  closing_ = true;
  // The queue is emptied first, so nothing a resumed coroutine does can change the list being
  // walked.
  for (auto held = std::exchange(held_, {}); const auto& gate : held) let_go(gate);
}

void DuplicateIdGalleryHost::let_go(const std::shared_ptr<Gate>& gate) {
  gate->open = true;
  // No waiter means the coroutine has not suspended yet, as when a waitingAnswersChanged handler
  // answers at once; the open gate then makes its wait pass straight through.
  if (gate->waiter) gate->waiter.resume();
}

DuplicateIdConflict DuplicateIdGalleryHost::sample_conflict() {
  return {
      .id = "sample-conflict",
      .duplicate_id = "3F2504E0-4F89-41D3-9A0C-0305E82C3301",
      .new_owner_path =
          "/home/ada/Notes/Projects/2026 Planning/Quarterly goals and the long list of what is "
          "left over from last year.md",
      .displaced_path = "/home/ada/Notes/Archive/Old copies/Quarterly goals (copy).md",
  };
}

void DuplicateIdGalleryHost::set_fails_next_call(bool fails) {
  if (fails == fails_next_call_) return;
  fails_next_call_ = fails;
  emit failsNextCallChanged();
}

void DuplicateIdGalleryHost::set_holds_answers(bool holds) {
  if (holds == holds_answers_) return;
  holds_answers_ = holds;
  emit holdsAnswersChanged();
}

void DuplicateIdGalleryHost::open() {
  close_sheet();
  const QPointer<DuplicateIdGalleryHost> self(this);
  sheet_ = new DuplicateIdSheetController(
      sample_conflict(),
      [self](DuplicateIdConflict conflict, DuplicateIdResolution resolution) {
        auto running = run_resolve(self, std::move(conflict), resolution);
        return running;
      },
      [self] {
        if (!self) return;
        self->record(QStringLiteral("dismiss"));
        self->close_sheet();
      },
      this);
  emit sheetChanged();
}

void DuplicateIdGalleryHost::answer() {
  if (held_.empty()) return;
  const std::shared_ptr<Gate> gate = held_.front();
  held_.pop_front();
  emit waitingAnswersChanged();
  let_go(gate);
}

void DuplicateIdGalleryHost::clearCalls() {
  if (calls_.isEmpty()) return;
  calls_.clear();
  emit callsChanged();
}

state::ProviderTask<void> DuplicateIdGalleryHost::run_resolve(QPointer<DuplicateIdGalleryHost> self,
                                                              DuplicateIdConflict conflict,
                                                              DuplicateIdResolution resolution) {
  const auto closed = models::MarblewickError{models::MarblewickErrorKind::invalidState, "the gallery closed"};
  if (!self || self->closing_) co_return std::unexpected(closed);
  // Ignoring the sample conflict logs "resolve:sample-conflict:Ignore conflict".
  self->record(
      QStringLiteral("resolve:%1:%2").arg(QString::fromStdString(conflict.id), kit::qt_text(raw_value(resolution))));
  if (self->holds_answers_) {
    auto gate = std::make_shared<Gate>();
    self->held_.push_back(gate);
    emit self->waitingAnswersChanged();
    GateAwaiter until_answered{gate};
    co_await until_answered;
    if (!self || self->closing_) co_return std::unexpected(closed);
  }
  // Read after the wait, so switching it while an answer is held still decides that answer.
  if (self->fails_next_call_) {
    self->set_fails_next_call(false);
    co_return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::notFound, "the displaced file no longer carries the id"});
  }
  co_return state::ProviderResult<void>{};
}

void DuplicateIdGalleryHost::record(QString call) {
  calls_.append(std::move(call));
  emit callsChanged();
}

void DuplicateIdGalleryHost::close_sheet() {
  // The member is null before the signal goes out, so a handler reading `sheet` sees it closed.
  if (QPointer<DuplicateIdSheetController> old = std::exchange(sheet_, nullptr)) {
    emit sheetChanged();
    // Its resolution may still be finishing on the stack.
    if (old) old->deleteLater();
  }
}

}  // namespace mw::views::sheets
