/*
 * Answers a ping with the fixed text "yes" or "no", leaving the expiry and in-flight checks to
 * start_send(), so a second press during a send is dropped.
 */
#include "desktop/views/windows/ping/confirmation_answer.hpp"

#include <utility>

namespace mw::views::ping {

ConfirmationAnswer::ConfirmationAnswer(models::AgentNotification notification, const platform::Clock& clock,
                                       RespondAction respond, DismissAction dismiss, QObject* parent)
    : AnswerForm(std::move(notification), clock, std::move(respond), std::move(dismiss), QString(), parent) {}

void ConfirmationAnswer::answerYes() { start_send("yes"); }

void ConfirmationAnswer::answerNo() { start_send("no"); }

}  // namespace mw::views::ping
