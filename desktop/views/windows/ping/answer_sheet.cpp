/*
 * Picks the answer form for a ping and carries one response at a time from that form to the
 * respond action. AnswerSheet::show maps the input type to a kind, makes the matching form as its
 * child and announces both with one signal. A form's send control ends in start_send, which marks
 * the form as responding and hands the text to the deliver coroutine; deliver clears the mark once
 * the action returns. The sheet gives each form copies of its two actions and a reference to the
 * same clock.
 */
#include "desktop/views/windows/ping/answer_sheet.hpp"

#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/windows/ping/answer_rules.hpp"
#include "desktop/views/windows/ping/choice_answer.hpp"
#include "desktop/views/windows/ping/confirmation_answer.hpp"
#include "desktop/views/windows/ping/multi_select_answer.hpp"
#include "desktop/views/windows/ping/plain_answer.hpp"
#include "desktop/views/windows/ping/questions_answer.hpp"
#include "desktop/views/windows/ping/text_answer.hpp"

namespace mw::views::ping {

using state::bound;

// There is no default label, so a compiler that checks switches can point out a kind added to the
// enum but not handled here.
AnswerKind answer_kind_for(const models::AgentNotification& notification) {
  const auto input = notification.input_kind();
  if (!input) return AnswerKind::plain;
  switch (*input) {
    case models::AgentInputType::confirmation:
      return AnswerKind::confirmation;
    case models::AgentInputType::choice:
      return AnswerKind::choice;
    case models::AgentInputType::multi_select:
      return AnswerKind::multi_select;
    case models::AgentInputType::text:
      return AnswerKind::text;
    case models::AgentInputType::secure_text:
      return AnswerKind::secure_text;
    case models::AgentInputType::questions:
      return AnswerKind::questions;
  }
  // Reached only by a value outside the named enumerators; such a ping still gets a form.
  return AnswerKind::plain;
}

QString answer_kind_name(AnswerKind kind) {
  switch (kind) {
    case AnswerKind::plain:
      return QStringLiteral("plain");
    case AnswerKind::confirmation:
      return QStringLiteral("confirmation");
    case AnswerKind::choice:
      return QStringLiteral("choice");
    case AnswerKind::multi_select:
      return QStringLiteral("multi_select");
    case AnswerKind::text:
      return QStringLiteral("text");
    case AnswerKind::secure_text:
      return QStringLiteral("secure_text");
    case AnswerKind::questions:
      return QStringLiteral("questions");
  }
  return QStringLiteral("plain");
}

std::vector<std::string> listed_options(const models::AgentNotification& notification) {
  // A ping without options gives an empty list, so the forms need not tell "none" from "empty".
  return notification.effective_options().value_or(std::vector<std::string>{});
}

QStringList to_qt(const std::vector<std::string>& texts) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(texts.size()));
  for (const auto& text : texts) out.push_back(QString::fromStdString(text));
  return out;
}

// ---- AnswerForm ----

AnswerForm::AnswerForm(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
                       DismissAction dismiss, QString idle_send_label, QObject* parent)
    : QObject(parent),
      notification_(std::move(notification)),
      clock_(clock),
      respond_(std::move(respond)),
      dismiss_(std::move(dismiss)),
      idle_send_label_(std::move(idle_send_label)) {}

bool AnswerForm::is_expired() const { return answer_expired(notification_, clock_); }

QString AnswerForm::send_label() const { return is_responding_ ? QStringLiteral("Sending...") : idle_send_label_; }

void AnswerForm::dismiss() {
  // The action may be an empty std::function, and calling that would throw.
  if (dismiss_) dismiss_();
}

bool AnswerForm::start_send(std::string response) {
  // Expiry is checked again at the press because time passing emits no signal: a control drawn as
  // enabled may belong to a ping that has expired since.
  if (is_responding_ || is_expired() || !respond_) return false;
  // Set before the coroutine starts, so a second press meanwhile is refused by the check above.
  set_responding(true);
  // The action is copied into the task: it runs to its end even when the
  // form goes meanwhile.
  deliver(QPointer<AnswerForm>(this), respond_, std::move(response));
  return true;
}

// Static, with its arguments taken by value: the coroutine frame then owns the action and the
// text, and holds the form only through a guarded pointer that becomes null when the form is
// destroyed.
QCoro::Task<void> AnswerForm::deliver(QPointer<AnswerForm> self, RespondAction respond, std::string response) {
  co_await bound(self, respond(std::move(response)));
  // The mark is cleared first, so an override of response_delivered() finds the form idle and can
  // start another send.
  self->set_responding(false);
  self->response_delivered();
}

void AnswerForm::set_responding(bool responding) {
  // Both signals go out only on a real change. changed() is needed too, because properties such as
  // canSend depend on the responding state but are notified through it.
  if (is_responding_ == responding) return;
  is_responding_ = responding;
  emit isRespondingChanged();
  emit changed();
}

// ---- AnswerSheet ----

AnswerSheet::AnswerSheet(const platform::Clock& clock, RespondAction respond, DismissAction dismiss, QObject* parent)
    : QObject(parent), clock_(clock), respond_(std::move(respond)), dismiss_(std::move(dismiss)) {}

void AnswerSheet::show(const models::AgentNotification& notification) {
  // Only the id is compared: a ping shown again with the same id but other texts keeps the copy
  // its form was made with.
  if (form_ && form_->notification().id == notification.id) return;
  drop_form();
  const AnswerKind kind = answer_kind_for(notification);
  AnswerForm* made = nullptr;
  switch (kind) {
    case AnswerKind::plain:
      made = new PlainAnswer(notification, clock_, respond_, dismiss_, this);
      break;
    case AnswerKind::confirmation:
      made = new ConfirmationAnswer(notification, clock_, respond_, dismiss_, this);
      break;
    case AnswerKind::choice:
      made = new ChoiceAnswer(notification, clock_, respond_, dismiss_, this);
      break;
    case AnswerKind::multi_select:
      made = new MultiSelectAnswer(notification, clock_, respond_, dismiss_, this);
      break;
    case AnswerKind::text:
      // Both text kinds share one form class; the flag is true for the secure one.
      made = new TextAnswer(notification, false, clock_, respond_, dismiss_, this);
      break;
    case AnswerKind::secure_text:
      made = new TextAnswer(notification, true, clock_, respond_, dismiss_, this);
      break;
    case AnswerKind::questions:
      made = new QuestionsAnswer(notification, clock_, respond_, dismiss_, this);
      break;
  }
  form_ = made;
  kind_ = kind;
  // Emitted after form and kind are both set, so a listener never sees the new form with the old
  // kind.
  emit formChanged();
}

void AnswerSheet::clear() {
  if (!form_) return;
  drop_form();
  emit formChanged();
}

QString AnswerSheet::kind() const { return kind_ ? answer_kind_name(*kind_) : QString(); }

// Emits nothing itself; the callers signal once their own change is complete.
void AnswerSheet::drop_form() {
  // A view may still be bound to the old form until the event loop turns.
  if (form_) form_->deleteLater();
  form_ = nullptr;
  kind_.reset();
}

}  // namespace mw::views::ping
