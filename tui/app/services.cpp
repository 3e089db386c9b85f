/*
 * Turns errors into words for the user and sets or clears the alert. The kind of an error decides
 * whether its own text is shown or goes to the log behind a general message, and restoring an
 * alert goes through the same call as raising one.
 */
#include "tui/app/services.hpp"

#include "tui/context/slices.hpp"

namespace mw::tui {

void Feedback::alert(ModalState& modal, std::string message) { modal.show_alert(std::move(message)); }

void Feedback::report_failure(const Error& error) {
  switch (error.kind()) {
    case ErrorKind::Todo:
    case ErrorKind::NotImplemented:
      log("Not done here: " + error.display());
      report_error("That cannot be done here; nothing was changed.");
      return;
    default:
      report_error("Operation failed: " + error.display());
  }
}

void Feedback::restore_alert(ModalState& modal, std::optional<std::string> taken) {
  if (taken) {
    alert(modal, *std::move(taken));
  } else {
    modal.alert_message.reset();
  }
}

}  // namespace mw::tui
