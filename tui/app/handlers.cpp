#include "tui/app/handlers.hpp"

#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

constexpr std::size_t at(TuiActionKind kind) { return static_cast<std::size_t>(kind); }

TuiHandlerTable build() {
  TuiHandlerTable table{};

  // ---- the application ----
  table[at(TuiActionKind::Quit)] = [](App&, const TuiAction&, const std::optional<KeyInput>&) { return true; };

  return table;
}

}  // namespace

const TuiHandlerTable& tui_handlers() {
  static const TuiHandlerTable table = build();
  return table;
}

}  // namespace mw::tui
