#include "tui/app/handlers.hpp"

#include "tui/actions/settings/exclusions.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

constexpr std::size_t at(TuiActionKind kind) { return static_cast<std::size_t>(kind); }

// A handler of an action without a payload that never ends the application.
template <void (App::*Handler)()>
bool plain(App& app, const TuiAction&, const std::optional<KeyInput>&) {
  (app.*Handler)();
  return false;
}

// The payload's first text; empty when it carries none.
std::string first_text(const TuiAction& action) {
  return action.payload.texts.empty() ? std::string() : action.payload.texts.front();
}

// The payload's boxed action; none when it carries none.
Action boxed(const TuiAction& action) {
  const Action* inner = action.payload.action.get();
  return inner ? *inner : Action::none();
}

Confirmation confirmation(const TuiAction& action) { return Confirmation{first_text(action), boxed(action)}; }

// Title lines in the default style, the initial text, Enter's action.
ContextPrompt prompt(const TuiAction& action) {
  std::vector<Line> title;
  title.reserve(action.payload.texts.size());
  for (const std::string& line : action.payload.texts) title.emplace_back(line);
  const auto& initial = action.payload.optional_text;
  return ContextPrompt::with_mask(std::move(title), boxed(action),
                                  initial ? std::optional<std::string_view>(*initial) : std::nullopt, std::nullopt,
                                  false);
}

// Closes every slot named.
template <class... Slot>
void clear(Slot&... slots) {
  (slots.reset(), ...);
}

// The first text is the title, the others its lines.
InfoDialog info(const TuiAction& action) {
  const auto& texts = action.payload.texts;
  if (texts.empty()) return InfoDialog{};
  return InfoDialog{texts.front(), std::vector<std::string>(texts.begin() + 1, texts.end())};
}

TuiHandlerTable build() {
  TuiHandlerTable table{};

  // ---- the application ----
  table[at(TuiActionKind::Quit)] = [](App&, const TuiAction&, const std::optional<KeyInput>&) { return true; };

  // ---- the embedded terminal ----
  table[at(TuiActionKind::ToggleTerminal)] = plain<&App::handle_toggle_terminal>;
  table[at(TuiActionKind::FocusTerminal)] = plain<&App::handle_focus_terminal>;
  table[at(TuiActionKind::UnfocusTerminal)] = plain<&App::handle_unfocus_terminal>;
  table[at(TuiActionKind::TerminalInput)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    app.handle_terminal_input(action.payload.bytes);
    return false;
  };
  table[at(TuiActionKind::ToggleTerminalPosition)] = plain<&App::handle_toggle_terminal_position>;
  table[at(TuiActionKind::IncreaseTerminalSize)] = plain<&App::handle_increase_terminal_size>;
  table[at(TuiActionKind::DecreaseTerminalSize)] = plain<&App::handle_decrease_terminal_size>;

  // ---- the editor's keys that save first ----
  // Tab in the editor: the open notes saved, then the key goes on to the
  // store (which focuses the tree).
  table[at(TuiActionKind::SaveAndPassThrough)] = [](App& app, const TuiAction&, const std::optional<KeyInput>& key) {
    app.save();
    if (key) app.handle_pass_through(*key);
    return false;
  };

  // ---- settings and encryption ----
  using Kind = TuiActionKind;
  // Each runs on the App and never ends it.
#define MW_SETTINGS_HANDLER(kind, body)                                                \
  table[at(Kind::kind)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) { \
    (void)action;                                                                    \
    body;                                                                            \
    return false;                                                                    \
  }
  MW_SETTINGS_HANDLER(ToggleLineNumbers, actions::settings::toggle_line_numbers(app.settings_environment()));
  MW_SETTINGS_HANDLER(ToggleEditorToolbar, actions::settings::toggle_editor_toolbar(app.settings_environment()));
  MW_SETTINGS_HANDLER(ToggleDisplayFilename, actions::settings::toggle_display_filename(app.settings_environment()));
  MW_SETTINGS_HANDLER(ToggleAutosave, actions::settings::toggle_autosave(app.settings_environment()));
  MW_SETTINGS_HANDLER(ToggleAutoStartDaemon, actions::settings::toggle_auto_start_daemon(app.settings_environment()));
  MW_SETTINGS_HANDLER(IncreaseAutosaveDuration,
                      actions::settings::increase_autosave_duration(app.settings_environment()));
  MW_SETTINGS_HANDLER(DecreaseAutosaveDuration,
                      actions::settings::decrease_autosave_duration(app.settings_environment()));
  MW_SETTINGS_HANDLER(TogglePreview, actions::settings::toggle_preview(app.context));
  MW_SETTINGS_HANDLER(ConfigureGitRemote, actions::settings::configure_git_remote(app.settings_environment()));
  MW_SETTINGS_HANDLER(ConfigureGitBranch, actions::settings::configure_git_branch(app.settings_environment()));
  MW_SETTINGS_HANDLER(SaveGitRemote, actions::settings::save_git_remote(app.settings_environment()));
  MW_SETTINGS_HANDLER(SaveGitBranch, actions::settings::save_git_branch(app.settings_environment()));
  MW_SETTINGS_HANDLER(OpenSettings, app.open_settings_at_section(0, app.settings_origin_for_state()));
  MW_SETTINGS_HANDLER(OpenMirrorsSettings, app.open_settings_at_section(4, app.settings_origin_for_state()));
  MW_SETTINGS_HANDLER(OpenPingSettings, app.open_settings_at_section(1, app.settings_origin_for_state(),
                                                                     app.context.auth_state.user ? 14 : 15));
  MW_SETTINGS_HANDLER(CloseSettings, app.context.screen = app.context.settings.origin);
  MW_SETTINGS_HANDLER(EncryptionAction, {
    if (!action.payload.numbers.empty()) {
      app.handle_encryption_action(static_cast<EncryptionAction>(action.payload.numbers.front()));
    }
  });
  MW_SETTINGS_HANDLER(OpenExclusionDialog, {
    const auto kind = action.payload.numbers.empty() ? 0 : action.payload.numbers.front();
    actions::settings::open_exclusion_dialog(app.settings_environment(), static_cast<ExclusionKind>(kind));
  });
  MW_SETTINGS_HANDLER(CloseExclusionDialog, actions::settings::close_exclusion_dialog(
                                                app.settings_environment(), [&app] { app.load_exclusion_counts(); }));
  MW_SETTINGS_HANDLER(AddExclusion, {
    if (!action.payload.texts.empty()) actions::settings::add_exclusion(app.context, action.payload.texts.front());
  });
  MW_SETTINGS_HANDLER(RemoveExclusion, actions::settings::remove_exclusion(app.context));
  MW_SETTINGS_HANDLER(CloseOrphanedPathsDialog, app.context.orphaned_paths_dialog.reset());
  MW_SETTINGS_HANDLER(RemoveOrphanedPath, {
    if (action.payload.texts.size() >= 2) {
      actions::settings::remove_orphaned_path(app.context, action.payload.texts[0], action.payload.texts[1],
                                              app.clock().wall_now());
    }
  });
  MW_SETTINGS_HANDLER(CloseParseErrorDialog, app.context.parse_error_dialog.reset());
  MW_SETTINGS_HANDLER(RepairFrontmatter, {
    if (!action.payload.texts.empty()) {
      actions::settings::repair_frontmatter(app.context, action.payload.texts.front(), app.clock().wall_now());
    }
  });
#undef MW_SETTINGS_HANDLER
  // ---- end of settings and encryption ----

  // ---- the dispatcher's inline arms, opening and leaving a notebook ----
  {
    using K = TuiActionKind;
    // Each changes the Context or the App and never ends it.
#define MW_INLINE(kind, body)                                                                  \
  table[at(K::kind)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>& key) { \
    (void)action;                                                                            \
    (void)key;                                                                               \
    body;                                                                                    \
    return false;                                                                            \
  }
    MW_INLINE(ShowAlert, app.context.alert_message = first_text(action));
    MW_INLINE(ShowConfirm, app.context.confirm = confirmation(action));
    MW_INLINE(Save, {
      app.save();
      app.context.confirm = confirmation(action);
    });
    MW_INLINE(OpenPrompt, app.context.prompt = prompt(action));
    MW_INLINE(ShowHelp, app.context.show_help = true);
    MW_INLINE(ShowEditorKeymap, app.context.show_editor_keymap = true);
    MW_INLINE(ShowInfo, app.context.info_dialog = info(action));
    MW_INLINE(SaveAndPassThrough, app.handle_save_and_pass_through(key));
    MW_INLINE(OpenQuitMenu, app.handle_open_quit_menu(action.payload.flag));
    MW_INLINE(ReturnToEntry, app.handle_return_to_entry());
    MW_INLINE(OpenFiles, app.handle_open_files());
    MW_INLINE(OpenAdvancedInstant, app.handle_open_advanced_instant());
    MW_INLINE(CloseVersionHistory, app.context.version_history.reset());
    MW_INLINE(CloseAddMethodDialog, app.context.add_method_dialog.reset());
    MW_INLINE(CloseObsidianImport, app.context.obsidian_import.reset());
    MW_INLINE(CloseDevicesDialog, app.context.devices_dialog.reset());
    MW_INLINE(ClosePingResponseDialog, app.context.ping_response_dialog.reset());
    MW_INLINE(ClosePingNotificationsDialog, app.context.ping_notifications_dialog.reset());
    MW_INLINE(CloseMirrorsDialog, app.context.mirrors_dialog.reset());
    MW_INLINE(CloseAccountMenu, app.context.account_menu.reset());
    MW_INLINE(CloseInvitations, app.context.invitations_dialog.reset());
    MW_INLINE(CloseShareToTeamDialog, app.context.share_to_team_dialog.reset());
    MW_INLINE(CloseNotePicker, app.context.note_picker_dialog.reset());
    MW_INLINE(UpdateCheckFinished, app.context.update_check_running = false);
    MW_INLINE(CloseAuthDialog, clear(app.context.auth_dialog, app.context.prompt));
    MW_INLINE(CloseBugReport, clear(app.context.bug_report_dialog, app.context.prompt));
    MW_INLINE(CloseSharedWorkspacesDialog, clear(app.context.shared_workspaces_dialog, app.context.note_picker_dialog));
    MW_INLINE(CloseTeamDetail,
              clear(app.context.team_detail_dialog, app.context.shared_workspaces_dialog, app.context.note_picker_dialog));
    MW_INLINE(CloseTeamsDialog, clear(app.context.teams_dialog, app.context.team_detail_dialog, app.context.invitations_dialog,
                                      app.context.share_to_team_dialog, app.context.shared_workspaces_dialog,
                                      app.context.note_picker_dialog));
#undef MW_INLINE
  }
  // ---- end of the inline arms ----

  return table;
}

}  // namespace

const TuiHandlerTable& tui_handlers() {
  static const TuiHandlerTable table = build();
  return table;
}

}  // namespace mw::tui
