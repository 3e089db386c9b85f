#include "desktop/services/dictation/focused_window.hpp"

#include <fmt/format.h>

#include "core/dictation/x11_connection.hpp"
#include "desktop/services/dictation/atspi_bus.hpp"

namespace mw::services {

std::optional<std::string> X11FocusedWindow::frontmost_window() {
  auto connection = dictation::X11Connection::open(display_name_);
  if (!connection) return std::nullopt;
  const auto window = connection->focused_window();
  if (!window) return std::nullopt;
  std::string id = fmt::format("window {:#x}", *window);
  // The field is looked for in the window's application only, so that a
  // field another application still calls focused never matches.
  if (const auto field = atspi_focused_object(connection->window_pid(*window))) {
    id += fmt::format(" field {} {}", field->bus_name, field->path);
  }
  return id;
}

}  // namespace mw::services
