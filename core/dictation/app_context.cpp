/*
 * Works out which application owns the active X11 window and answers the dictation permission
 * queries. frontmost_application opens a display connection, asks it for the active window and
 * then for that window's class, which bundle_id_for_x11_class translates through two constant
 * tables. A failure at any of those three steps gives the same error. No state is kept between
 * calls.
 */
#include "core/dictation/app_context.hpp"

#include <array>

#include "core/dictation/x11_connection.hpp"
#include "core/security/validation.hpp"

namespace mw::dictation {
namespace {

constexpr std::string_view terminal_bundle_id = "com.apple.Terminal";

struct X11ClassAlias {
  std::string_view wm_class;  // lower case
  std::string_view bundle_id;
};

// Compared whole against a lowered class, so keys must be lower case, and gnome-terminal-server
// needs its own row although gnome-terminal is a prefix of it.
constexpr std::array<X11ClassAlias, 15> x11_class_aliases{{
    {"kitty", "net.kovidgoyal.kitty"},
    {"alacritty", "io.alacritty"},
    {"org.wezfurlong.wezterm", "com.github.wez.wezterm"},
    {"wezterm", "com.github.wez.wezterm"},
    {"gnome-terminal", terminal_bundle_id},
    {"gnome-terminal-server", terminal_bundle_id},
    {"xterm", terminal_bundle_id},
    {"konsole", terminal_bundle_id},
    {"tilix", terminal_bundle_id},
    {"terminator", terminal_bundle_id},
    {"foot", terminal_bundle_id},
    {"code", "com.microsoft.VSCode"},
    {"sublime_text", "com.sublimetext.4"},
    {"gvim", "org.vim.MacVim"},
    {"google-chrome", "com.google.Chrome"},
}};

// JetBrains windows are classed "jetbrains-<product>[-ce]".
struct JetBrainsProduct {
  std::string_view prefix;  // of the lower-cased product part
  std::string_view bundle_id;
};

constexpr std::array<JetBrainsProduct, 6> jetbrains_products{{
    {"webstorm", "com.jetbrains.WebStorm"},
    {"clion", "com.jetbrains.CLion"},
    {"pycharm", "com.jetbrains.pycharm"},
    {"rubymine", "com.jetbrains.rubymine"},
    {"goland", "com.jetbrains.goland"},
    {"phpstorm", "com.jetbrains.PhpStorm"},
}};

Error no_frontmost_application() { return Error::daemon("No frontmost application found"); }

}  // namespace

std::string bundle_id_for_x11_class(std::string_view wm_class) {
  const std::string lower = security::ascii_lower(wm_class);
  for (const auto& alias : x11_class_aliases) {
    if (lower == alias.wm_class) return std::string(alias.bundle_id);
  }
  // "jetbrains-pycharm-ce" leaves "pycharm-ce", which the pycharm prefix accepts whatever the
  // edition suffix. A product without a row, such as "jetbrains-idea", gets the IntelliJ id below.
  constexpr std::string_view jetbrains = "jetbrains-";
  if (lower.starts_with(jetbrains)) {
    const std::string_view product = std::string_view(lower).substr(jetbrains.size());
    for (const auto& known : jetbrains_products) {
      if (product.starts_with(known.prefix)) return std::string(known.bundle_id);
    }
    return "com.jetbrains.intellij";
  }
  // The caller's spelling goes back, not the lowered copy: "Firefox" stays "Firefox".
  return std::string(wm_class);
}

Result<AppContext> frontmost_application(std::string_view display_name) {
  auto connection = X11Connection::open(display_name);
  if (!connection) return std::unexpected(no_frontmost_application());
  const auto window = connection->active_window();
  if (!window) return std::unexpected(no_frontmost_application());
  const auto wm_class = connection->window_class(*window);
  if (!wm_class) return std::unexpected(no_frontmost_application());
  // A window without a pid still gives a context, with -1.
  return AppContext{
      .bundle_id = bundle_id_for_x11_class(*wm_class),
      .name = connection->window_name(*window),
      .pid = connection->window_pid(*window).value_or(-1),
  };
}

// An empty function counts as denied and is not called.
std::uint32_t microphone_authorization_status(const std::function<bool()>& default_source_opens) {
  return default_source_opens && default_source_opens() ? 3 : 2;
}

Result<void> request_microphone_access() { return {}; }

bool accessibility_trusted(std::string_view display_name) {
  return X11Connection::open(display_name).has_value();
}

}  // namespace mw::dictation
