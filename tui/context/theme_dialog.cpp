// The theme dialog: a theme is applied at once, remembered for the next
// run, and pushed to the cloud settings.

#include "tui/context/dialog_keys.hpp"
#include "tui/context/key_helpers.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui {

namespace {

Action apply(Context& c, std::size_t row) {
  const auto id = theme::themes[row].id;
  theme::set_current_theme(id);
  // A failed write keeps the theme for this run; it is only reported.
  c.store_setting("last_theme", id.stored_name());
  c.theme_selector.reset();
  return TuiActionKind::PushSettingsToCloud;
}

}  // namespace

std::optional<std::size_t> ThemeSelector::select_by_key(char32_t key) {
  for (std::size_t row = 0; row < theme::themes.size(); ++row) {
    if (static_cast<char32_t>(theme::themes[row].key) == key) {
      list.select(static_cast<std::size_t>(theme::ThemeId::Value(theme::themes[row].id)));
      return row;
    }
  }
  return std::nullopt;
}

std::optional<Action> theme_selector_keys(Context& c, const KeyInput& key) {
  auto& selector = *c.theme_selector;
  if (keys::is_next(key)) selector.list.select_next();
  if (keys::is_previous(key)) selector.list.select_previous();
  if (key.kind == KeyKind::Char && !key.is(U'j') && !key.is(U'k')) {
    if (const auto row = selector.select_by_key(key.character)) return apply(c, *row);
  }
  if (key.is(KeyKind::Enter)) {
    const auto row = selector.list.selected.value_or(0);
    return apply(c, row < theme::themes.size() ? row : 0);
  }
  if (key.is(KeyKind::Esc)) c.theme_selector.reset();
  return Action::none();
}

}  // namespace mw::tui
