#pragma once

// One option out of the ping's list. The choice is a row, so two options
// with the same text are two choices; either sends that text. A default
// that is not one of the options is not taken: only what the agent offered
// is ever sent.

#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/ping/answer_sheet.hpp"

namespace mw::views::ping {

// The description of the option at `index`, when the ping gives one.
[[nodiscard]] std::optional<std::string> option_description(const models::AgentNotification& notification,
                                                            std::size_t index);

class ChoiceAnswer final : public AnswerForm {
  Q_OBJECT
  Q_PROPERTY(QString navigationTitle READ navigation_title CONSTANT)
  Q_PROPERTY(QStringList options READ options CONSTANT)
  // -1 while nothing is chosen.
  Q_PROPERTY(int selectedIndex READ selected_index NOTIFY changed)
  Q_PROPERTY(bool canSend READ can_send NOTIFY changed)

 public:
  // The ping's default selection, when it names an option, is chosen.
  ChoiceAnswer(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
               DismissAction dismiss, QObject* parent = nullptr);

  [[nodiscard]] QString navigation_title() const;
  [[nodiscard]] QStringList options() const { return to_qt(options_); }
  [[nodiscard]] int selected_index() const noexcept { return selected_ ? static_cast<int>(*selected_) : -1; }
  [[nodiscard]] bool can_send() const { return selected_.has_value() && !is_responding() && !is_expired(); }

  Q_INVOKABLE bool hasDescription(int index) const;
  Q_INVOKABLE QString description(int index) const;
  Q_INVOKABLE bool isSelected(int index) const;
  // Chooses the row; an index outside the list changes nothing.
  Q_INVOKABLE void select(int index);
  // Sends the chosen option's text.
  Q_INVOKABLE void send();

 private:
  std::vector<std::string> options_;
  std::optional<std::size_t> selected_;
};

}  // namespace mw::views::ping
