/*
 * Gathers one answer text per question id and sends them together. setAnswer and toggleOption
 * write into the same map, isAnswered judges an entry, and that verdict gates both next and
 * submit. Moving between steps changes only the zero-based index, so answers survive going back.
 * Each change of an answer or step emits changed, on which QML reads the derived properties again.
 * Questions with the same id share one answer.
 */
#include "desktop/views/windows/ping/questions_answer.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/data/json/map_codec.hpp"
#include "desktop/views/windows/ping/multi_select_answer.hpp"

namespace mw::views::ping {
namespace questions_detail {

// The multi-select flag counts only for the type "choice", and a missing flag means single choice.
bool is_multi_choice(const models::NotificationQuestion& question) {
  return question.type == "choice" && question.multi_select.value_or(false);
}

// A multi-select answer's ticked options; none when the text is no JSON
// array of texts.
std::optional<std::vector<std::string>> ticked_options(const std::string& answer) {
  auto read = json::read<std::vector<std::string>>(answer);
  if (!read) return std::nullopt;
  return std::move(*read);
}

// Without the white space and line breaks at either end.
std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

}  // namespace questions_detail

// A ping without a question list is treated as one with an empty list, which the layout reports as
// "empty" and which can never be submitted.
QuestionsAnswer::QuestionsAnswer(models::AgentNotification notification, const platform::Clock& clock,
                                 RespondAction respond, DismissAction dismiss, QObject* parent)
    : AnswerForm(std::move(notification), clock, std::move(respond), std::move(dismiss), QStringLiteral("Submit"),
                 parent),
      questions_(this->notification().questions.value_or(std::vector<models::NotificationQuestion>{})) {}

QString QuestionsAnswer::layout() const {
  if (questions_.empty()) return QStringLiteral("empty");
  return notification().is_accordion() ? QStringLiteral("accordion") : QStringLiteral("stepped");
}

QString QuestionsAnswer::navigation_title() const { return has_title() ? title() : QStringLiteral("Questions"); }

QString QuestionsAnswer::progress_text() const {
  return QStringLiteral("%1 of %2").arg(current_step_).arg(questions_.size());
}

// With three questions this holds at steps 0 and 1. The size is cast to int before the
// subtraction, so an empty list would give -1 instead of wrapping round.
bool QuestionsAnswer::shows_next() const noexcept {
  return is_stepped() && current_step_ < static_cast<int>(questions_.size()) - 1;
}

bool QuestionsAnswer::can_go_next() const { return shows_next() && isAnswered(current_step_); }

// In the stepped layout Submit appears on the last step, just where Next disappears; an accordion
// shows it throughout.
bool QuestionsAnswer::shows_submit() const noexcept {
  if (questions_.empty()) return false;
  return !is_stepped() || current_step_ >= static_cast<int>(questions_.size()) - 1;
}

// Checks all the questions, not just the current one, because submit relies on an answer being
// stored for each.
bool QuestionsAnswer::can_submit() const {
  if (questions_.empty() || is_responding() || is_expired()) return false;
  for (int i = 0; i < question_count(); ++i) {
    if (!isAnswered(i)) return false;
  }
  return true;
}

// Turns an index from QML into a question, or null when it is out of range; the callers then
// return an empty value or do nothing. The pointer stays valid because the list is not changed
// after construction.
const models::NotificationQuestion* QuestionsAnswer::question_at(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= questions_.size()) return nullptr;
  return &questions_[static_cast<std::size_t>(index)];
}

QString QuestionsAnswer::questionId(int index) const {
  const auto* question = question_at(index);
  return question ? QString::fromStdString(question->id) : QString();
}

QString QuestionsAnswer::questionLabel(int index) const {
  const auto* question = question_at(index);
  return question ? QString::fromStdString(question->label) : QString();
}

QStringList QuestionsAnswer::questionOptions(int index) const {
  const auto* question = question_at(index);
  if (!question) return {};
  return to_qt(question->options.value_or(std::vector<std::string>{}));
}

// A type other than "choice" or "confirmation" falls back to "text", so the question can still be
// answered.
QString QuestionsAnswer::questionKind(int index) const {
  const auto* question = question_at(index);
  if (!question) return {};
  if (question->type == "choice") {
    return questions_detail::is_multi_choice(*question) ? QStringLiteral("multi_choice")
                                                        : QStringLiteral("single_choice");
  }
  if (question->type == "confirmation") return QStringLiteral("confirmation");
  return QStringLiteral("text");
}

QString QuestionsAnswer::answer(int index) const {
  const auto* question = question_at(index);
  if (!question) return {};
  const auto found = answers_.find(question->id);
  return found == answers_.end() ? QString() : QString::fromStdString(found->second);
}

void QuestionsAnswer::setAnswer(int index, const QString& text) {
  const auto* question = question_at(index);
  if (!question) return;
  answers_.insert_or_assign(question->id, text.toStdString());
  emit changed();
}

// With options A, B, C and `["C"]` stored, toggling A stores `["A","C"]`, and toggling A again
// restores `["C"]`. A stored text that is no JSON array counts as nothing ticked and is replaced.
// Texts that are not among the options are dropped on storing.
void QuestionsAnswer::toggleOption(int index, const QString& option) {
  const auto* question = question_at(index);
  if (!question) return;
  const std::vector<std::string> options = question->options.value_or(std::vector<std::string>{});
  const std::string text = option.toStdString();
  std::set<std::string> ticked;
  if (const auto found = answers_.find(question->id); found != answers_.end()) {
    if (auto before = questions_detail::ticked_options(found->second)) ticked.insert(before->begin(), before->end());
  }
  if (!ticked.erase(text)) ticked.insert(text);
  // Stored in the options' order, so the answer does not follow the order
  // of ticking.
  answers_.insert_or_assign(question->id, json::to_string(ticked_in_list_order(options, ticked)));
  emit changed();
}

bool QuestionsAnswer::isOptionSelected(int index, const QString& option) const {
  const auto* question = question_at(index);
  if (!question) return false;
  const auto found = answers_.find(question->id);
  if (found == answers_.end()) return false;
  const auto ticked = questions_detail::ticked_options(found->second);
  return ticked && std::ranges::find(*ticked, option.toStdString()) != ticked->end();
}

// Unticking the last option leaves "[]" in the map, which is not blank, so a multi-select answer
// must also parse to at least one entry.
bool QuestionsAnswer::isAnswered(int index) const {
  const auto* question = question_at(index);
  if (!question) return false;
  const auto found = answers_.find(question->id);
  if (found == answers_.end()) return false;
  const std::string answer = questions_detail::trimmed(found->second);
  if (answer.empty()) return false;
  if (!questions_detail::is_multi_choice(*question)) return true;
  const auto ticked = questions_detail::ticked_options(answer);
  return ticked && !ticked->empty();
}

void QuestionsAnswer::back() {
  if (!shows_back()) return;
  --current_step_;
  emit changed();
}

void QuestionsAnswer::next() {
  if (!can_go_next()) return;
  ++current_step_;
  emit changed();
}

// The `at` lookups cannot throw, since can_submit has just found an entry for each question.
// Answers are sent as stored, untrimmed; trimming serves only the check for blanks.
void QuestionsAnswer::submit() {
  if (!can_submit()) return;
  std::map<std::string, std::string> response;
  for (const auto& question : questions_) response.insert_or_assign(question.id, answers_.at(question.id));
  start_send(json::to_string(response));
}

}  // namespace mw::views::ping
