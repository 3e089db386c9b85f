#pragma once

// Several questions answered at once, stepped (one at a time) or as an
// accordion (all in one form). Each question keeps one answer text under
// its id; the response is one compact JSON object, question id to answer
// text. A multi-select question's answer is a JSON array text of its
// ticked options in the options' order, as the multi-select form sends.

#include <map>
#include <string>
#include <vector>

#include "desktop/views/windows/ping/answer_sheet.hpp"

namespace mw::views::ping {

class QuestionsAnswer final : public AnswerForm {
  Q_OBJECT
  // clang-format off
  // "empty" (no questions), "stepped" or "accordion".
  Q_PROPERTY(QString layout READ layout CONSTANT)
  Q_PROPERTY(QString navigationTitle READ navigation_title CONSTANT)
  Q_PROPERTY(int questionCount READ question_count CONSTANT)
  Q_PROPERTY(int currentStep READ current_step NOTIFY changed)
  Q_PROPERTY(bool showsProgress READ shows_progress CONSTANT)
  // "<step> of <count>".
  Q_PROPERTY(QString progressText READ progress_text NOTIFY changed)
  Q_PROPERTY(bool showsMessage READ shows_message NOTIFY changed)
  Q_PROPERTY(bool showsBack READ shows_back NOTIFY changed)
  Q_PROPERTY(bool showsNext READ shows_next NOTIFY changed)
  Q_PROPERTY(bool canGoNext READ can_go_next NOTIFY changed)
  Q_PROPERTY(bool showsSubmit READ shows_submit NOTIFY changed)
  Q_PROPERTY(bool canSubmit READ can_submit NOTIFY changed)
  // clang-format on

 public:
  QuestionsAnswer(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
                  DismissAction dismiss, QObject* parent = nullptr);

  [[nodiscard]] QString layout() const;
  [[nodiscard]] QString navigation_title() const;
  [[nodiscard]] int question_count() const noexcept { return static_cast<int>(questions_.size()); }
  [[nodiscard]] int current_step() const noexcept { return current_step_; }
  [[nodiscard]] bool shows_progress() const noexcept { return is_stepped() && questions_.size() >= 2; }
  [[nodiscard]] QString progress_text() const;
  [[nodiscard]] bool shows_message() const noexcept { return !is_stepped() || current_step_ == 0; }
  [[nodiscard]] bool shows_back() const noexcept { return is_stepped() && current_step_ > 0; }
  [[nodiscard]] bool shows_next() const noexcept;
  [[nodiscard]] bool can_go_next() const;
  [[nodiscard]] bool shows_submit() const noexcept;
  [[nodiscard]] bool can_submit() const;
  [[nodiscard]] const std::map<std::string, std::string>& answers() const noexcept { return answers_; }

  // The question at `index`: its id, label, options and kind, one of
  // "single_choice", "multi_choice", "confirmation" and "text".
  Q_INVOKABLE QString questionId(int index) const;
  Q_INVOKABLE QString questionLabel(int index) const;
  Q_INVOKABLE QStringList questionOptions(int index) const;
  Q_INVOKABLE QString questionKind(int index) const;

  // The answer stored for the question (empty when none).
  Q_INVOKABLE QString answer(int index) const;
  // Stores `text` as the question's answer, replacing the one before.
  Q_INVOKABLE void setAnswer(int index, const QString& text);
  // A multi-select question's option: ticked or unticked.
  Q_INVOKABLE void toggleOption(int index, const QString& option);
  Q_INVOKABLE bool isOptionSelected(int index, const QString& option) const;
  Q_INVOKABLE bool isAnswered(int index) const;

  Q_INVOKABLE void back();
  Q_INVOKABLE void next();
  // Sends every answer as one JSON object.
  Q_INVOKABLE void submit();

 private:
  [[nodiscard]] bool is_stepped() const noexcept { return !questions_.empty() && !notification().is_accordion(); }
  [[nodiscard]] const models::NotificationQuestion* question_at(int index) const;

  std::vector<models::NotificationQuestion> questions_;
  std::map<std::string, std::string> answers_;
  int current_step_ = 0;
};

}  // namespace mw::views::ping
