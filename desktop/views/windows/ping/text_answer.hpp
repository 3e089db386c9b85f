#pragma once

// A typed answer, free or secret, sent exactly as typed: at most
// max_response_length grapheme clusters, not blank. A secret is shown
// masked, is kept by the agent and the cloud account (the form says so),
// is cleared from the form once sent and is never logged.

#include <cstddef>

#include "desktop/views/windows/ping/answer_sheet.hpp"

namespace mw::views::ping {

class TextAnswer final : public AnswerForm {
  Q_OBJECT
  // clang-format off
  Q_PROPERTY(bool isSecure READ is_secure CONSTANT)
  Q_PROPERTY(QString heading READ heading CONSTANT)
  // Empty for a free text.
  Q_PROPERTY(QString secureNote READ secure_note CONSTANT)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY changed)
  Q_PROPERTY(int length READ length NOTIFY changed)
  Q_PROPERTY(int maxResponseLength READ max_length CONSTANT)
  Q_PROPERTY(bool isOverLimit READ is_over_limit NOTIFY changed)
  Q_PROPERTY(QString limitNotice READ limit_notice CONSTANT)
  Q_PROPERTY(bool canSend READ can_send NOTIFY changed)
  // clang-format on

 public:
  // The ping's default value, when it has one, fills the field.
  TextAnswer(models::AgentNotification notification, bool is_secure, const platform::Clock& clock,
             RespondAction respond, DismissAction dismiss, QObject* parent = nullptr);
  ~TextAnswer() override;

  [[nodiscard]] bool is_secure() const noexcept { return is_secure_; }
  [[nodiscard]] QString heading() const;
  [[nodiscard]] QString secure_note() const;
  [[nodiscard]] QString text() const { return text_; }
  void set_text(const QString& text);
  [[nodiscard]] int length() const noexcept { return static_cast<int>(length_); }
  [[nodiscard]] static int max_length() noexcept;
  [[nodiscard]] bool is_over_limit() const noexcept;
  [[nodiscard]] static QString limit_notice();
  [[nodiscard]] bool is_blank() const;
  [[nodiscard]] bool can_send() const;

  Q_INVOKABLE void send();

 protected:
  void response_delivered() override;

 private:
  void wipe_text();

  bool is_secure_;
  QString text_;
  std::size_t length_ = 0;
};

}  // namespace mw::views::ping
