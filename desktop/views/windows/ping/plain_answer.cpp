/*
 * Holds a free-text answer that can be typed or filled in from a suggestion. Both paths go through
 * set_response, which emits changed only when the text differs, so writing the same value back
 * stops there. Sending trims a copy and leaves the stored text as typed.
 */
#include "desktop/views/windows/ping/plain_answer.hpp"

#include <utility>

namespace mw::views::ping {

// The suggestions are read through `this->notification()` because the parameter of that name has
// already been moved into the base class.
PlainAnswer::PlainAnswer(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
                         DismissAction dismiss, QObject* parent)
    : AnswerForm(std::move(notification), clock, std::move(respond), std::move(dismiss), QStringLiteral("Send"),
                 parent),
      suggestions_(listed_options(this->notification())) {}

QString PlainAnswer::subtitle() const { return has_title() ? title() : QStringLiteral("Respond to notification"); }

void PlainAnswer::set_response(const QString& response) {
  if (response == response_) return;
  response_ = response;
  emit changed();
}

bool PlainAnswer::can_send() const { return !response_.trimmed().isEmpty() && !is_responding() && !is_expired(); }

void PlainAnswer::chooseSuggestion(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= suggestions_.size()) return;
  set_response(QString::fromStdString(suggestions_[static_cast<std::size_t>(index)]));
}

bool PlainAnswer::isSuggestionChosen(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < suggestions_.size() &&
         response_.toStdString() == suggestions_[static_cast<std::size_t>(index)];
}

void PlainAnswer::send() {
  if (!can_send()) return;
  start_send(response_.trimmed().toStdString());
}

}  // namespace mw::views::ping
