// The settings screen: sections on the left, the rows of the current one
// on the right.

#include "tui/context/dialog_keys.hpp"
#include "tui/context/key_helpers.hpp"

#include <chrono>

namespace mw::tui {

namespace {

Action encryption(EncryptionAction step) { return make<TuiActionKind::EncryptionAction>(step); }

Action exclusions(ExclusionKind kind) { return make<TuiActionKind::OpenExclusionDialog>(kind); }

// Maps a row of the current section to its action. The numbers are indexes into item_list, so a
// row added or moved here needs the same change in SettingsContext::item_count and in the row
// tests of settings_keys. Rows without a case, such as 1 and 13 of section 1, answer none.
Action activate(Context& c, std::size_t item) {
  auto& s = c.settings;
  const bool in = s.signed_in;
  const auto lock_or_unlock = [&] {
    return encryption(s.vault_unlocked ? EncryptionAction::Lock : EncryptionAction::StartUnlock);
  };
  using K = TuiActionKind;
  switch (s.section) {
    case 0:
      return make<K::AccountSettingsSelect>(item);
    case 1:
      switch (item) {
        case 0:
          return K::ToggleAutosave;
        case 2:
          return K::ConfigureNotesDirectory;
        case 3:
          return K::ConfigureDiscoveryDefaultPath;
        case 4:
          return K::ToggleDiscoveryShowAllFiles;
        case 5:
          return K::OpenDiscovery;
        case 6:
          return exclusions(ExclusionKind::Directories);
        case 7:
          return exclusions(ExclusionKind::Extensions);
        case 8:
          return exclusions(ExclusionKind::Patterns);
        case 9:
          return K::ToggleWorkspacesSectionVisibility;
        case 10:
          return K::PromptNewWorkspace;
        case 11:
          return K::ToggleTerminal;
        case 12:
          return K::ToggleTerminalPosition;
        case 14:
          return in ? Action(K::TogglePingEnabled) : Action::none();
        case 15:
          // Signed out, the row leads to the sign-in dialog instead, with the reason on the status
          // line; this is the one place where activate itself writes to the context.
          if (in) return K::SendTestPing;
          c.status_message = {"Sign in to use Ping", std::chrono::system_clock::now()};
          return K::ShowAuthDialog;
        case 16:
          return K::OpenObsidianImport;
        case 17:
          return K::OpenAdvancedInstant;
        case 18:
          return K::OpenAdvancedProxy;
        case 19:
          return K::ConfigureGitRemote;
        case 20:
          return K::ConfigureGitBranch;
        case 21:
          return K::ToggleAutoStartDaemon;
        default:
          return Action::none();
      }
    case 2: {
      static constexpr std::array kAppearance{K::SettingsOpenTheme, K::ToggleLineNumbers, K::ToggleEditorToolbar,
                                              K::ToggleDisplayFilename};
      return item < kAppearance.size() ? Action(kAppearance[item]) : Action::none();
    }
    case 3:
      // The rows: status, set-up, and lock or unlock once a key file exists;
      // none of them needs an account.
      if (item == 1) return encryption(EncryptionAction::StartSetup);
      // Row 2 is counted by item_count only while a key file exists, and the same condition is
      // repeated here.
      if (item == 2 && s.key_file_exists) return lock_or_unlock();
      return Action::none();
    case 4: {
      static constexpr std::array kMirrors{K::ToggleMirrorAutoSync, K::OpenMirrorsDialog,
                                           K::StartCreateMirrorFromSettings};
      return item < kMirrors.size() ? Action(kMirrors[item]) : Action::none();
    }
    case 5:
      if (in) {
        switch (item) {
          case 0:
            return K::ToggleAutoSync;
          case 1:
            return K::ToggleSettingsSync;
          case 3:
            return K::SyncNow;
          case 4:
            return K::OpenConflictsDialog;
          case 9:
            return K::GithubConnectDisconnect;
          default:
            return Action::none();
        }
      }
      // Signed out, the section has four rows with a numbering of their own: row 1 opens the
      // conflicts, which signed in is row 4.
      if (item == 0 || item == 3) return K::ShowAuthDialog;
      return item == 1 ? Action(K::OpenConflictsDialog) : Action::none();
    case 6:
      if (in) return item == 0 ? Action(K::OpenTeamsDialog) : item == 1 ? Action(K::ViewInvitations) : Action::none();
      return item == 1 ? Action(K::ShowAuthDialog) : Action::none();
    case 7: {
      static constexpr std::array kAbout{K::CheckForUpdates, K::OpenWebsite,       K::OpenDocumentation,
                                         K::OpenBugReport,   K::OpenPrivacyPolicy, K::OpenTerms};
      // Row 0 has no action, so the table is shifted by one: row 1 gives kAbout[0] and row 6 gives
      // kAbout[5]. Testing item >= 1 first keeps item - 1 from wrapping round at zero.
      return item >= 1 && item - 1 < kAbout.size() ? Action(kAbout[item - 1]) : Action::none();
    }
    default:
      return Action::none();
  }
}

void focus_items(SettingsContext& s) {
  s.items_focused = true;
  s.item_list.select(0);
}

// Keeps section, which activate and item_count go by, in step with the highlighted entry of
// section_list. The row goes back to 0 because the old one may lie past the end of a shorter
// section.
void select_section(SettingsContext& s, std::uint8_t section) {
  s.section = section;
  s.section_list.select(section);
  s.item_list.select(0);
}

}  // namespace

// The row count depends on signed_in and key_file_exists as well as on the section, so it can
// shrink while a row is selected; clamp_item_selection repairs that. An unknown section has 0
// rows, which callers must allow for before taking count - 1.
std::size_t SettingsContext::item_count(std::uint8_t which) const noexcept {
  switch (which) {
    case 0:
      return signed_in ? 4 : 1;
    case 1:
      return 23;
    case 2:
      return 4;
    case 3:
      return key_file_exists ? 3 : 2;
    case 4:
      return 3;
    case 5:
      return signed_in ? 10 : 4;
    case 6:
      return 2;
    case 7:
      return 7;
    default:
      return 0;
  }
}

// Brings the selected row back into range after the count has changed: with row 9 of section 5
// selected, signing out cuts the rows from 10 to 4 and the selection moves to 3.
void SettingsContext::clamp_item_selection() {
  if (!items_focused) return;
  const auto count = item_count(section);
  if (!item_list.selected) {
    item_list.select(0);
  } else if (count > 0 && *item_list.selected >= count) {
    item_list.select(count - 1);
  }
}

Action settings_keys(Context& c, const KeyInput& key) {
  auto& s = c.settings;
  // Two g in a row jump to the top. The pending flag has to be read before the next line clears it
  // for other keys; the first g sets it, the second uses it up, and a key in between starts the
  // pair afresh.
  const bool second_g = s.pending_g && key.is(U'g');
  if (!key.is(U'g')) s.pending_g = false;
  const auto count = s.item_count(s.section);
  const auto last_section = static_cast<std::uint8_t>(SettingsContext::kSections - 1);

  if (key.is(U'q')) return TuiActionKind::CloseSettings;
  if (key.is(U'?')) return TuiActionKind::ShowHelp;

  if (s.items_focused) {
    const auto item = s.item_list.selected;
    if (keys::is_next(key)) {
      // Wraps from the last row to the first. No selection counts as row 0, so the step goes to
      // row 1 if there is one.
      s.item_list.select(!item ? (count >= 2 ? 1 : 0) : (*item + 1 >= count ? 0 : *item + 1));
    } else if (keys::is_previous(key)) {
      // Wraps from the first row to the last; the test for an empty section keeps count - 1 from
      // wrapping round.
      s.item_list.select(!item || *item == 0 || count == 0 ? (count == 0 ? 0 : count - 1) : *item - 1);
    } else if (key.is(U'G')) {
      s.item_list.select(count == 0 ? 0 : count - 1);
    } else if (key.is(U'g')) {
      if (second_g) s.item_list.select(0);
      s.pending_g = !second_g;
    } else if (key.is(U'h') || key.is(KeyKind::Left) || key.is(KeyKind::Tab) || key.is(KeyKind::Esc)) {
      s.items_focused = false;
    } else if (key.is(U'l') || key.is(KeyKind::Right) || key.is(KeyKind::Enter)) {
      return item ? activate(c, *item) : Action::none();
    } else if (key.is(U'+') || key.is(U'=') || key.is(U'-') || key.is(U'_')) {
      const bool up = key.is(U'+') || key.is(U'=');
      // These two rows hold an amount rather than a switch, so they answer to plus and minus and
      // not to Enter. An empty selection compares unequal to both numbers.
      if (s.section == 1 && item == 1u) {
        return up ? TuiActionKind::IncreaseAutosaveDuration : TuiActionKind::DecreaseAutosaveDuration;
      }
      if (s.section == 1 && item == 13u) {
        return up ? TuiActionKind::IncreaseTerminalSize : TuiActionKind::DecreaseTerminalSize;
      }
    }
    // Returning here keeps keys meant for the rows from also moving the section list below.
    return Action::none();
  }

  const auto section = s.section_list.selected;
  if (keys::is_next(key)) {
    // Moving the highlight changes the section at once, with no Enter needed, and wraps at both
    // ends as the rows do.
    select_section(s, !section ? 1 : (*section >= last_section ? 0 : static_cast<std::uint8_t>(*section + 1)));
  } else if (keys::is_previous(key)) {
    select_section(s, !section || *section == 0 ? last_section : static_cast<std::uint8_t>(*section - 1));
  } else if (key.is(U'G')) {
    select_section(s, last_section);
  } else if (key.is(U'g')) {
    if (second_g) select_section(s, 0);
    s.pending_g = !second_g;
  } else if (key.is(U'l') || key.is(KeyKind::Right) || key.is(KeyKind::Enter) || key.is(KeyKind::Tab)) {
    focus_items(s);
  } else if (key.is(KeyKind::Esc)) {
    return TuiActionKind::CloseSettings;
  }
  return Action::none();
}

}  // namespace mw::tui
