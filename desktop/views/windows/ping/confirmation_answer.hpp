#pragma once

// The yes-or-no card. Neither answer is bound to Return: a card that comes
// up while the user types elsewhere must not take the next Return as "yes".
// Escape dismisses (dismiss()) and answers nothing.

#include "desktop/views/windows/ping/answer_sheet.hpp"

namespace mw::views::ping {

class ConfirmationAnswer final : public AnswerForm {
  Q_OBJECT
  Q_PROPERTY(QString heading READ heading CONSTANT)
  // Both buttons; their labels stay "No" and "Yes" while sending.
  Q_PROPERTY(bool canAnswer READ can_answer NOTIFY changed)

 public:
  ConfirmationAnswer(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
                     DismissAction dismiss, QObject* parent = nullptr);

  [[nodiscard]] static QString heading() { return QStringLiteral("Confirm"); }
  [[nodiscard]] bool can_answer() const { return !is_responding() && !is_expired(); }

  // Send "yes" or "no".
  Q_INVOKABLE void answerYes();
  Q_INVOKABLE void answerNo();
};

}  // namespace mw::views::ping
