#pragma once

// The plain answer form, for a ping with no answer form of its own: the
// agent's suggested answers as buttons and a free-text answer, sent trimmed.

#include "desktop/views/windows/ping/answer_sheet.hpp"

namespace mw::views::ping {

class PlainAnswer final : public AnswerForm {
  Q_OBJECT
  Q_PROPERTY(QString heading READ heading CONSTANT)
  // The ping's title, or "Respond to notification".
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QStringList suggestions READ suggestions CONSTANT)
  Q_PROPERTY(QString response READ response WRITE set_response NOTIFY changed)
  Q_PROPERTY(bool canSend READ can_send NOTIFY changed)

 public:
  PlainAnswer(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
              DismissAction dismiss, QObject* parent = nullptr);

  [[nodiscard]] static QString heading() { return QStringLiteral("Ping"); }
  [[nodiscard]] QString subtitle() const;
  [[nodiscard]] QStringList suggestions() const { return to_qt(suggestions_); }
  [[nodiscard]] QString response() const { return response_; }
  void set_response(const QString& response);
  [[nodiscard]] bool can_send() const;

  // The suggestion's text replaces what was typed.
  Q_INVOKABLE void chooseSuggestion(int index);
  // Whether the answer is exactly the suggestion's text.
  Q_INVOKABLE bool isSuggestionChosen(int index) const;
  // Sends the answer without the spaces and line breaks around it.
  Q_INVOKABLE void send();

 private:
  std::vector<std::string> suggestions_;
  QString response_;
};

}  // namespace mw::views::ping
