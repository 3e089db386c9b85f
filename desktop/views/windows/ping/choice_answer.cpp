/*
 * Offers the ping's options as rows and sends the text of the one chosen. The choice is kept as an
 * index into the option list, which is fixed when the form is made.
 */
#include "desktop/views/windows/ping/choice_answer.hpp"

#include <algorithm>
#include <utility>

namespace mw::views::ping {

std::optional<std::string> option_description(const models::AgentNotification& notification, std::size_t index) {
  // The descriptions may be fewer than the options; a row past their end simply has none.
  if (!notification.descriptions || index >= notification.descriptions->size()) return std::nullopt;
  return (*notification.descriptions)[index];
}

ChoiceAnswer::ChoiceAnswer(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
                           DismissAction dismiss, QObject* parent)
    : AnswerForm(std::move(notification), clock, std::move(respond), std::move(dismiss), QStringLiteral("Send"),
                 parent),
      options_(listed_options(this->notification())) {
  if (const auto& wanted = this->notification().default_selection) {
    // With equal texts the first row wins: options "a", "b", "b" and default "b" choose index 1.
    const auto found = std::ranges::find(options_, *wanted);
    if (found != options_.end()) selected_ = static_cast<std::size_t>(found - options_.begin());
  }
}

QString ChoiceAnswer::navigation_title() const { return has_title() ? title() : QStringLiteral("Choose"); }

bool ChoiceAnswer::hasDescription(int index) const {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  return index >= 0 && option_description(notification(), static_cast<std::size_t>(index)).has_value();
}

QString ChoiceAnswer::description(int index) const {
  if (index < 0) return {};
  return QString::fromStdString(option_description(notification(), static_cast<std::size_t>(index)).value_or(""));
}

// Without the first test, -1 would count as selected while nothing is chosen, since
// selected_index() is -1 then.
bool ChoiceAnswer::isSelected(int index) const { return index >= 0 && selected_index() == index; }

void ChoiceAnswer::select(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= options_.size()) return;
  selected_ = static_cast<std::size_t>(index);
  emit changed();
}

void ChoiceAnswer::send() {
  // Only the missing choice is handled here; start_send() refuses an expired ping or a second
  // send.
  if (!selected_) return;
  start_send(options_[*selected_]);
}

}  // namespace mw::views::ping
