#include "tui/context/screens.hpp"

namespace mw::tui {

Action EntryContext::consume(const KeyInput& key) {
  if (key.is(U'?') || key.is(U'h')) return TuiActionKind::ShowHelp;
  if (key.is(U'c') || key.is(U's')) return TuiActionKind::OpenSettings;
  if (key.is(U'f')) return TuiActionKind::OpenFiles;
  if (key.is(U'm')) return TuiActionKind::OpenSettingsMirrors;
  if (key.is(U'p')) return TuiActionKind::OpenSettingsPing;
  if (key.is(U'q')) return TuiActionKind::Quit;
  if (key.is(U't')) return TuiActionKind::OpenThemeDialog;
  if (key.is(U'j') || key.is(KeyKind::Down)) {
    list.select_next();
    return Action::none();
  }
  if (key.is(U'k') || key.is(KeyKind::Up)) {
    list.select_previous();
    return Action::none();
  }
  if (key.is(KeyKind::Enter)) {
    const auto row = list.selected.value_or(0);
    if (row >= kEntryMenuItems.size()) return Action::none();
    const auto label = kEntryMenuItems[row];
    if (label == "[f] Files") return TuiActionKind::OpenFiles;
    if (label == "[s] Settings") return TuiActionKind::OpenSettings;
    if (label == "[m] Mirrors") return TuiActionKind::OpenSettingsMirrors;
    if (label == "[p] Ping") return TuiActionKind::OpenSettingsPing;
    return TuiActionKind::Quit;
  }
  return Action::pass_through();
}

}  // namespace mw::tui
