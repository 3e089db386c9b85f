#pragma once

// What the context tests share: keys from the terminal's own bytes, and a
// context with one dialog layer opened.

#include "tests/tui/support/actions.hpp"
#include "tui/context/context.hpp"
#include "tui/toolkit/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mw::tui::testing {

// The one key press `bytes` decode to (through the toolkit's decoder, so
// that the extended key reports are tested in their byte forms).
inline KeyInput key_from_bytes(std::string_view bytes) {
  KeyDecoder decoder;
  auto events = decoder.feed(bytes);
  for (auto& e : decoder.flush()) events.push_back(e);
  EXPECT_EQ(events.size(), 1u) << "bytes decode to one event";
  if (events.empty()) return {};
  const auto* key = std::get_if<KeyEvent>(&events.front());
  EXPECT_NE(key, nullptr);
  return key ? to_key_input(*key) : KeyInput{};
}

inline KeyInput ch(char32_t c) { return KeyInput::ch(c); }
inline KeyInput kind(KeyKind k) { return KeyInput::key(k); }
inline KeyInput esc() { return KeyInput::key(KeyKind::Esc); }
inline KeyInput enter() { return KeyInput::key(KeyKind::Enter); }

// The action's name and its payload, as one line to compare.
inline std::string shown(const Action& action) { return said(action, false); }

struct Step {
  KeyInput key;
  std::string expected;
};

// Presses the keys in turn on `c`, checking every answer.
inline void press(Context& c, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(shown(c.consume(steps[i].key)), steps[i].expected) << "key " << i;
  }
}

// Fills the slot or sets the flag that shows `layer`.
inline void open_layer(Context& c, Layer layer) {
  switch (layer) {
    case Layer::UpdateBlocker:
      c.critical_update_blocker = CriticalUpdateBlocker{"9.0.0", "https://updates.example.test/9.0.0", "required"};
      break;
    case Layer::UpdateBanner:
      c.update_notification = UpdateNotification{"2.0.0", "https://updates.example.test/2.0.0"};
      break;
    case Layer::VimKeymap:
      c.vim_keymap = 1;
      break;
    case Layer::EditorKeymap:
      c.show_editor_keymap = true;
      break;
    case Layer::GlobalShortcuts:
      break;
    case Layer::PingResponse:
      c.ping_response_dialog.emplace();
      break;
    case Layer::PingNotifications:
      c.ping_notifications_dialog.emplace();
      break;
    case Layer::Help:
      c.show_help = true;
      break;
    case Layer::Alert:
      c.alert_message = "Something failed";
      break;
    case Layer::Info:
      c.info_dialog = InfoDialog{"Note", {"line"}};
      break;
    case Layer::QuitMenu:
      c.quit_menu = QuitMenu{TuiActionKind::Quit, TuiActionKind::ReturnToEntry, "Leave the notebook?"};
      break;
    case Layer::Confirm:
      c.confirm = Confirmation{"Remove?", Action(TuiActionKind::RemoveNote)};
      break;
    case Layer::ThemeSelector:
      c.theme_selector.emplace();
      break;
    case Layer::Auth:
      // The terms step, which has no prompt of its own.
      c.auth_dialog = AuthDialogContext{.step = auth_step::AcceptTerms};
      break;
    case Layer::AccountMenu:
      c.account_menu.emplace();
      break;
    case Layer::GitHubAuth:
      c.github_auth_dialog.emplace();
      break;
    case Layer::BugReport:
      c.bug_report_dialog = BugReportDialogContext{3};
      break;
    case Layer::Devices:
      c.devices_dialog.emplace();
      break;
    case Layer::Conflict:
      c.conflict_dialog.emplace();
      break;
    case Layer::DuplicateId:
      c.duplicate_id_dialog.emplace();
      break;
    case Layer::Encryption:
      c.encryption_dialog_open = true;
      break;
    case Layer::Prompt:
      c.prompt = ContextPrompt::with_mask({}, TuiActionKind::RenameNote, std::nullopt, std::nullopt, false);
      break;
    case Layer::VersionHistory:
      c.version_history.emplace();
      break;
    case Layer::AddMethod:
      c.add_method_dialog.emplace();
      break;
    case Layer::Exclusion:
      c.exclusion_dialog.emplace();
      break;
    case Layer::ObsidianImport:
      c.obsidian_import.emplace();
      break;
    case Layer::OrphanedPaths:
      c.orphaned_paths_dialog.emplace();
      break;
    case Layer::ParseError:
      c.parse_error_dialog.emplace();
      break;
    case Layer::Invitations:
      c.invitations_dialog.emplace();
      break;
    case Layer::ShareToTeam:
      c.share_to_team_dialog.emplace();
      break;
    case Layer::TeamDetail:
      c.team_detail_dialog.emplace();
      break;
    case Layer::Teams:
      c.teams_dialog.emplace();
      break;
    case Layer::NotePicker:
      c.note_picker_dialog.emplace();
      break;
    case Layer::SharedWorkspaces:
      c.shared_workspaces_dialog.emplace();
      break;
    case Layer::Mirrors:
      c.mirrors_dialog.emplace();
      break;
    case Layer::Screen:
      break;
  }
}

// The layers that always keep a key they are given.
inline bool modal(Layer layer) {
  switch (layer) {
    case Layer::UpdateBanner:
    case Layer::GlobalShortcuts:
    case Layer::Auth:
    case Layer::Encryption:
    case Layer::Screen:
      return false;
    default:
      return true;
  }
}

}  // namespace mw::tui::testing
