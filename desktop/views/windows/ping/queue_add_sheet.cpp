/*
 * Guards a sheet's add and cancel actions and trims text by Unicode white space. Submitting marks
 * the sheet as adding, awaits the window's action and then clears the mark. While the mark is set,
 * neither a second add nor a cancel gets through.
 */
#include "desktop/views/windows/ping/queue_add_sheet.hpp"

#include <unicode/uchar.h>

#include <utility>

#include "core/text/utf8.hpp"

namespace mw::views::ping {
namespace queue_add_sheet_steps {

bool is_blank(const utf8::CodePoint& c) { return c.well_formed() && u_isUWhiteSpace(c.value) != 0; }

}  // namespace queue_add_sheet_steps

// Steps by whole code points from each end while keeping byte offsets. An ill-formed sequence
// counts as text and stops the trimming. For an all-blank text the first loop reaches the end, so
// the result is empty.
std::string trimmed_message(const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto c = utf8::decode(text, begin);
    if (!queue_add_sheet_steps::is_blank(c)) break;
    begin = c.end();
  }
  std::size_t end = text.size();
  while (end > begin) {
    const auto c = utf8::decode_before(text, end);
    if (!queue_add_sheet_steps::is_blank(c)) break;
    end = c.offset;
  }
  return text.substr(begin, end - begin);
}

QueueAddSheetState::QueueAddSheetState(AddAction on_add, std::function<void()> on_dismiss, QObject* parent)
    : QObject(parent), on_add_(std::move(on_add)), on_dismiss_(std::move(on_dismiss)) {}

void QueueAddSheetState::set_message(const QString& message) {
  std::string text = message.toStdString();
  if (text == message_) return;
  message_ = std::move(text);
  emit messageChanged();
  emit stateChanged();
}

void QueueAddSheetState::submit() { (void)submit_task(); }

QCoro::Task<void> QueueAddSheetState::submit_task() { return add_run(QPointer<QueueAddSheetState>(this), on_add_); }

// Static, with a guarded pointer and its own copy of the action, because the sheet may be
// destroyed during the await; `self` is therefore tested again before the mark is cleared.
QCoro::Task<void> QueueAddSheetState::add_run(QPointer<QueueAddSheetState> self, AddAction on_add) {
  if (!self || !self->can_add() || self->is_adding_) co_return;
  self->set_is_adding(true);
  if (on_add) {
    auto running = on_add();
    co_await std::move(running);
  }
  if (self) self->set_is_adding(false);
}

void QueueAddSheetState::cancel() {
  if (is_adding_) return;
  if (on_dismiss_) on_dismiss_();
}

void QueueAddSheetState::set_is_adding(bool adding) {
  if (adding == is_adding_) return;
  is_adding_ = adding;
  emit isAddingChanged();
  emit stateChanged();
}

}  // namespace mw::views::ping
