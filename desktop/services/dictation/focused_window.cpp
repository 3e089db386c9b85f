/*
 * Each query opens its own X11 connection and gives nullopt as soon as a step yields nothing, so
 * no connection state is shared between calls. The window id gains the focused accessible object
 * when the accessibility bus names one, which makes two fields of the same window compare unequal.
 */
#include "desktop/services/dictation/focused_window.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/dictation/daemon.hpp"
#include "core/dictation/x11_connection.hpp"
#include "desktop/services/dictation/atspi_bus.hpp"

namespace mw::services {

std::optional<std::int32_t> focused_window_pid(const std::string& display_name) {
  auto connection = dictation::X11Connection::open(display_name);
  if (!connection) return std::nullopt;
  const auto window = connection->focused_window();
  if (!window) return std::nullopt;
  return connection->window_pid(*window);
}

std::optional<std::string> X11FocusedWindow::frontmost_window() {
  auto connection = dictation::X11Connection::open(display_name_);
  if (!connection) return std::nullopt;
  const auto window = connection->focused_window();
  if (!window) return std::nullopt;
  // Window 0x3a00007 gives "window 0x3a00007". This part stands alone when no field is found, so a
  // missing accessibility answer still leaves a usable id.
  std::string id = fmt::format("window {:#x}", *window);
  // The field is looked for in the window's application only, so that a
  // field another application still calls focused never matches.
  if (const auto field = atspi_focused_object(connection->window_pid(*window))) {
    id += fmt::format(" field {} {}", field->bus_name, field->path);
  }
  return id;
}

std::optional<std::string> X11FocusedWindow::frontmost_application() {
  auto application = dictation::frontmost_application(display_name_);
  if (!application) return std::nullopt;
  return std::move(application->bundle_id);
}

}  // namespace mw::services
