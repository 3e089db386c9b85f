#pragma once

// The key maps of the dialogs and screens that `Context::consume` asks in
// turn. Each answers the key's `Action`, or none to let it go on (only the
// update banner, the sign-in dialog, the bug report's input steps, the
// encryption dialog and an absent prompt ever let a key go on).

#include "tui/context/context.hpp"

#include <optional>

namespace mw::tui {

#define MW_DIALOG_KEYS(name) [[nodiscard]] std::optional<Action> name(Context& context, const KeyInput& key);
MW_DIALOG_KEYS(ping_response_keys)
MW_DIALOG_KEYS(ping_notifications_keys)
MW_DIALOG_KEYS(info_dialog_keys)
MW_DIALOG_KEYS(quit_menu_keys)
MW_DIALOG_KEYS(confirm_keys)
MW_DIALOG_KEYS(theme_selector_keys)
MW_DIALOG_KEYS(auth_dialog_keys)
MW_DIALOG_KEYS(account_menu_keys)
MW_DIALOG_KEYS(github_auth_keys)
MW_DIALOG_KEYS(bug_report_keys)
MW_DIALOG_KEYS(devices_dialog_keys)
MW_DIALOG_KEYS(conflict_dialog_keys)
MW_DIALOG_KEYS(duplicate_id_dialog_keys)
MW_DIALOG_KEYS(prompt_keys)
MW_DIALOG_KEYS(version_history_keys)
MW_DIALOG_KEYS(add_method_dialog_keys)
MW_DIALOG_KEYS(exclusion_dialog_keys)
MW_DIALOG_KEYS(obsidian_import_keys)
MW_DIALOG_KEYS(orphaned_paths_keys)
MW_DIALOG_KEYS(parse_error_keys)
MW_DIALOG_KEYS(invitations_keys)
MW_DIALOG_KEYS(share_to_team_keys)
MW_DIALOG_KEYS(team_detail_keys)
MW_DIALOG_KEYS(teams_keys)
MW_DIALOG_KEYS(note_picker_keys)
MW_DIALOG_KEYS(shared_workspaces_keys)
MW_DIALOG_KEYS(mirrors_dialog_keys)
#undef MW_DIALOG_KEYS

// The settings and discovery screens' key maps (never none).
[[nodiscard]] Action settings_keys(Context& context, const KeyInput& key);

// The prompt's own keys: none when no prompt is open.
[[nodiscard]] std::optional<Action> handle_prompt(std::optional<ContextPrompt>& prompt, const KeyInput& key);

}  // namespace mw::tui
