#include "tui/app/services.hpp"

#include "tui/context/slices.hpp"

namespace mw::tui {

void Feedback::alert(ModalState& modal, std::string message) { modal.show_alert(std::move(message)); }

void Feedback::restore_alert(ModalState& modal, std::optional<std::string> taken) {
  if (taken) {
    alert(modal, *std::move(taken));
  } else {
    modal.alert_message.reset();
  }
}

}  // namespace mw::tui
