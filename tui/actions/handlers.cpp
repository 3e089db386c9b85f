#include "tui/app/handlers.hpp"

#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui {
namespace {

constexpr std::size_t at(TuiActionKind kind) { return static_cast<std::size_t>(kind); }

// A handler of an action without a payload that never ends the application.
template <void (App::*Handler)()>
bool plain(App& app, const TuiAction&, const std::optional<KeyInput>&) {
  (app.*Handler)();
  return false;
}

// The payload's text at `i`; empty when it carries fewer.
const std::string& text_at(const TuiAction& action, std::size_t i) {
  static const std::string none;
  return i < action.payload.texts.size() ? action.payload.texts[i] : none;
}

const std::string& first_text(const TuiAction& action) { return text_at(action, 0); }

// A handler of an action whose payload is one text (an id, a path, a name).
template <auto Handler>
bool with_text(App& app, const TuiAction& action, const std::optional<KeyInput>&) {
  (app.*Handler)(first_text(action));
  return false;
}

// An arm whose body changes the Context or the App and never ends it.
#define MW_ARM(kind, body)                                                                                  \
  table[at(TuiActionKind::kind)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>& key) { \
    (void)action;                                                                                           \
    (void)key;                                                                                              \
    body;                                                                                                   \
    return false;                                                                                           \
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
  return InfoDialog::from_texts(texts.front(), std::vector<std::string>(texts.begin() + 1, texts.end()));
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
  table[at(Kind::OpenSettings)] = plain<&App::handle_open_settings>;
  table[at(Kind::OpenMirrorsSettings)] = plain<&App::handle_open_mirrors_settings>;
  table[at(Kind::OpenPingSettings)] = plain<&App::handle_open_ping_settings>;
  table[at(Kind::CloseSettings)] = plain<&App::handle_close_settings>;
  table[at(Kind::ToggleLineNumbers)] = plain<&App::handle_toggle_line_numbers>;
  table[at(Kind::ToggleEditorToolbar)] = plain<&App::handle_toggle_editor_toolbar>;
  table[at(Kind::ToggleDisplayFilename)] = plain<&App::handle_toggle_display_filename>;
  table[at(Kind::ToggleAutosave)] = plain<&App::handle_toggle_autosave>;
  table[at(Kind::ToggleAutoStartDaemon)] = plain<&App::handle_toggle_auto_start_daemon>;
  table[at(Kind::IncreaseAutosaveDuration)] = plain<&App::handle_increase_autosave_duration>;
  table[at(Kind::DecreaseAutosaveDuration)] = plain<&App::handle_decrease_autosave_duration>;
  table[at(Kind::TogglePreview)] = plain<&App::handle_toggle_preview>;
  table[at(Kind::ConfigureGitRemote)] = plain<&App::handle_configure_git_remote>;
  table[at(Kind::ConfigureGitBranch)] = plain<&App::handle_configure_git_branch>;
  table[at(Kind::SaveGitRemote)] = plain<&App::handle_save_git_remote>;
  table[at(Kind::SaveGitBranch)] = plain<&App::handle_save_git_branch>;
  table[at(Kind::CloseExclusionDialog)] = plain<&App::handle_close_exclusion_dialog>;
  table[at(Kind::RemoveExclusion)] = plain<&App::handle_remove_exclusion>;
  table[at(Kind::EncryptionAction)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    if (!action.payload.numbers.empty()) {
      app.handle_encryption_action(static_cast<EncryptionAction>(action.payload.numbers.front()));
    }
    return false;
  };
  table[at(Kind::OpenExclusionDialog)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    const auto kind = action.payload.numbers.empty() ? 0 : action.payload.numbers.front();
    app.handle_open_exclusion_dialog(static_cast<ExclusionKind>(kind));
    return false;
  };
  table[at(Kind::AddExclusion)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    if (!action.payload.texts.empty()) app.handle_add_exclusion(action.payload.texts.front());
    return false;
  };
  table[at(Kind::CloseOrphanedPathsDialog)] = [](App& app, const TuiAction&, const std::optional<KeyInput>&) {
    app.context.orphaned_paths_dialog.reset();
    return false;
  };
  table[at(Kind::RemoveOrphanedPath)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    if (action.payload.texts.size() >= 2)
      app.handle_remove_orphaned_path(action.payload.texts[0], action.payload.texts[1]);
    return false;
  };
  table[at(Kind::CloseParseErrorDialog)] = [](App& app, const TuiAction&, const std::optional<KeyInput>&) {
    app.context.parse_error_dialog.reset();
    return false;
  };
  table[at(Kind::RepairFrontmatter)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    if (!action.payload.texts.empty()) app.handle_repair_frontmatter(action.payload.texts.front());
    return false;
  };
  // ---- end of settings and encryption ----

  // ---- teams, sharing and bug reports ----
  {
    MW_ARM(OpenTeamsDialog, app.handle_open_teams_dialog());
    MW_ARM(CreateTeam, app.handle_create_team(text_at(action, 0)));
    MW_ARM(ViewTeamDetail, app.handle_view_team_detail(text_at(action, 0)));
    MW_ARM(LeaveTeam, app.handle_leave_team(text_at(action, 0)));
    MW_ARM(DeleteTeam, app.handle_delete_team(text_at(action, 0)));
    MW_ARM(RemoveTeamMember, app.handle_remove_team_member(text_at(action, 0), text_at(action, 1)));
    MW_ARM(EditTeam, app.handle_edit_team(text_at(action, 0), text_at(action, 1)));
    MW_ARM(ChangeMemberRole, {
      const auto& numbers = action.payload.numbers;
      const auto role = numbers.empty() ? 2 : numbers.front();
      if (role >= 0 && role <= 2) {
        app.handle_change_member_role(text_at(action, 0), text_at(action, 1), static_cast<TeamRole>(role));
      }
    });
    MW_ARM(ViewInvitations, app.handle_view_invitations());
    MW_ARM(AcceptInvitation, {
      if (action.payload.secret) app.handle_accept_invitation(*action.payload.secret);
    });
    MW_ARM(DeclineInvitation, {
      if (action.payload.secret) app.handle_decline_invitation(*action.payload.secret);
    });
    MW_ARM(SendTeamInvitation, app.handle_send_team_invitation(text_at(action, 0), text_at(action, 1)));
    MW_ARM(CancelInvitation, app.handle_cancel_invitation(text_at(action, 0)));
    MW_ARM(ViewTeamWorkspaces, app.handle_view_team_workspaces(text_at(action, 0)));
    MW_ARM(SelectSharedWorkspace, app.handle_select_shared_workspace(text_at(action, 0), text_at(action, 1)));
    MW_ARM(CreateSharedWorkspace, app.handle_create_shared_workspace(text_at(action, 0), text_at(action, 1)));
    MW_ARM(OpenShareToTeamDialog, app.handle_open_share_to_team_dialog(text_at(action, 0)));
    MW_ARM(SelectShareTeam, app.handle_select_share_team(text_at(action, 0), text_at(action, 1)));
    MW_ARM(ShareNoteToTeam, app.handle_share_note_to_team(text_at(action, 0), text_at(action, 1)));
    MW_ARM(OpenAddNoteToSharedWorkspace, app.handle_open_add_note_to_shared_workspace(text_at(action, 0)));
    // The picker names the workspace first.
    MW_ARM(AddNoteToSharedWorkspace, app.handle_add_note_to_shared_workspace(text_at(action, 1), text_at(action, 0)));
    MW_ARM(EnterSharedWorkspace, app.handle_enter_shared_workspace(text_at(action, 0)));
    MW_ARM(OpenBugReport, app.handle_open_bug_report());
    MW_ARM(BugReportSubmitEmail, app.handle_bug_report_submit_email());
    MW_ARM(BugReportSubmitSubject, app.handle_bug_report_submit_subject());
    MW_ARM(BugReportSubmitDescription, app.handle_bug_report_submit_description());
    MW_ARM(BugReportBack, app.handle_bug_report_back());
    MW_ARM(BugReportSubmit, app.handle_bug_report_submit());
  }
  // ---- end of teams, sharing and bug reports ----

  // ---- notes and directories ----
  {
    using K = TuiActionKind;
    table[at(K::AddNote)] = plain<&App::handle_add_note>;
    table[at(K::AddFileNotePath)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_add_file_note_path(text_at(action, 0));
      return false;
    };
    table[at(K::CreateFileNote)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_create_file_note(text_at(action, 0), text_at(action, 1));
      return false;
    };
    table[at(K::AddDirectory)] = plain<&App::handle_add_directory>;
    table[at(K::RenameDirectory)] = plain<&App::handle_rename_directory>;
    table[at(K::RemoveDirectory)] = plain<&App::handle_remove_directory>;
    table[at(K::RefreshDirectory)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_refresh_directory(text_at(action, 0));
      return false;
    };
    table[at(K::RefreshTree)] = plain<&App::handle_refresh_tree>;
    table[at(K::RefreshTreeItems)] = plain<&App::handle_refresh_tree_items>;
    table[at(K::AddNoteToTree)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_add_note_to_tree(text_at(action, 0), text_at(action, 1));
      return false;
    };
    table[at(K::AddDirectoryToTree)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_add_directory_to_tree(text_at(action, 1));
      return false;
    };
  }
  // ---- end of notes and directories ----
  // ---- account ----
  {
    using K = TuiActionKind;
    table[at(K::ShowAuthDialog)] = plain<&App::handle_show_auth_dialog>;
    table[at(K::AuthSubmitEmail)] = plain<&App::handle_auth_submit_email>;
    table[at(K::AuthSubmitPassword)] = plain<&App::handle_auth_submit_password>;
    table[at(K::AuthSubmitConfirmPassword)] = plain<&App::handle_auth_submit_confirm_password>;
    table[at(K::AuthSubmitOtp)] = plain<&App::handle_auth_submit_otp>;
    table[at(K::AuthSubmitNewPassword)] = plain<&App::handle_auth_submit_new_password>;
    table[at(K::AuthAcceptTerms)] = plain<&App::handle_auth_accept_terms>;
    table[at(K::AuthToggleMagicLink)] = plain<&App::handle_auth_toggle_login_method>;
    table[at(K::AuthToggleMode)] = plain<&App::handle_auth_toggle_mode>;
    table[at(K::AuthResendOtp)] = plain<&App::handle_auth_resend_otp>;
    table[at(K::AuthForgotPassword)] = plain<&App::handle_auth_forgot_password>;
    table[at(K::AuthGoBack)] = plain<&App::handle_auth_go_back>;
    table[at(K::AuthLogout)] = plain<&App::handle_auth_logout>;
    table[at(K::AuthRestoreSession)] = plain<&App::handle_auth_restore_session>;
    table[at(K::ShowAccountMenu)] = plain<&App::handle_show_account_menu>;
    table[at(K::OpenWebsite)] = plain<&App::handle_open_website>;
    table[at(K::OpenDocumentation)] = plain<&App::handle_open_documentation>;
    table[at(K::OpenTerms)] = plain<&App::handle_auth_open_terms>;
    table[at(K::AuthOpenTerms)] = plain<&App::handle_auth_open_terms>;
    table[at(K::OpenPrivacyPolicy)] = plain<&App::handle_auth_open_privacy>;
    table[at(K::AuthOpenPrivacy)] = plain<&App::handle_auth_open_privacy>;
    table[at(K::OpenDevicesDialog)] = plain<&App::handle_open_devices_dialog>;
    table[at(K::RemoveDevice)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      if (!action.payload.texts.empty()) app.handle_remove_device(action.payload.texts.front());
      return false;
    };
    table[at(K::AccountSettingsSelect)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      const auto row = action.payload.numbers.empty() ? 0 : action.payload.numbers.front();
      if (row >= 0) app.handle_account_settings_select(static_cast<std::size_t>(row));
      return false;
    };
    // The outcomes: e-mail and user id, or one text.
    table[at(K::AuthLoginSuccess)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_auth_login_success(first_text(action), text_at(action, 1));
      return false;
    };
    table[at(K::AuthVerificationSuccess)] = table[at(K::AuthLoginSuccess)];
    table[at(K::AuthLoginFailed)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_auth_login_failed(first_text(action));
      return false;
    };
    table[at(K::AuthNeedsVerification)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_auth_needs_verification(first_text(action));
      return false;
    };
    table[at(K::AuthVerificationFailed)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_auth_verification_failed(first_text(action));
      return false;
    };
  }
  // ---- end of account ----

  // ---- the dispatcher's inline arms, opening and leaving a notebook ----
  {
    using K = TuiActionKind;
    MW_ARM(ShowAlert, app.context.alert_message = first_text(action));
    MW_ARM(ShowConfirm, app.context.confirm = confirmation(action));
    MW_ARM(Save, {
      app.save();
      app.context.confirm = confirmation(action);
    });
    MW_ARM(OpenPrompt, app.context.prompt = prompt(action));
    MW_ARM(ShowHelp, app.context.show_help = true);
    // The selector opens on the current theme's row (rows in theme order).
    MW_ARM(OpenThemeDialog, {
      app.context.theme_selector.emplace();
      app.context.theme_selector->list.select(static_cast<std::size_t>(theme::ThemeId::Value(theme::CURRENT_THEME_ID)));
    });
    table[at(K::SettingsOpenTheme)] = table[at(K::OpenThemeDialog)];
    // The entry screen's shortcuts into the settings screen.
    table[at(K::OpenSettingsMirrors)] = table[at(K::OpenMirrorsSettings)];
    table[at(K::OpenSettingsPing)] = table[at(K::OpenPingSettings)];
    MW_ARM(ShowEditorKeymap, app.context.show_editor_keymap = true);
    MW_ARM(ShowInfo, app.context.info_dialog = info(action));
    MW_ARM(OpenQuitMenu, app.handle_open_quit_menu(action.payload.flag));
    MW_ARM(ReturnToEntry, app.handle_return_to_entry());
    MW_ARM(OpenFiles, app.handle_open_files());
    MW_ARM(OpenSingleFile, app.handle_open_single_file());
    MW_ARM(OpenGit, app.handle_open_git(action));
    MW_ARM(OpenAdvancedInstant, app.handle_open_advanced_instant());
    MW_ARM(CloseVersionHistory, app.context.version_history.reset());
    MW_ARM(CloseAddMethodDialog, app.context.add_method_dialog.reset());
    MW_ARM(CloseObsidianImport, app.context.obsidian_import.reset());
    MW_ARM(CloseDevicesDialog, app.context.devices_dialog.reset());
    MW_ARM(ClosePingResponseDialog, app.context.ping_response_dialog.reset());
    MW_ARM(ClosePingNotificationsDialog, app.context.ping_notifications_dialog.reset());
    MW_ARM(CloseMirrorsDialog, app.context.mirrors_dialog.reset());
    MW_ARM(CloseAccountMenu, app.context.account_menu.reset());
    MW_ARM(CloseInvitations, app.context.invitations_dialog.reset());
    MW_ARM(CloseShareToTeamDialog, app.context.share_to_team_dialog.reset());
    MW_ARM(CloseNotePicker, app.context.note_picker_dialog.reset());
    MW_ARM(UpdateCheckFinished, app.context.update_check_running = false);
    MW_ARM(CloseAuthDialog, clear(app.context.auth_dialog, app.context.prompt));
    MW_ARM(CloseBugReport, clear(app.context.bug_report_dialog, app.context.prompt));
    MW_ARM(CloseSharedWorkspacesDialog, clear(app.context.shared_workspaces_dialog, app.context.note_picker_dialog));
    MW_ARM(CloseTeamDetail,
              clear(app.context.team_detail_dialog, app.context.shared_workspaces_dialog, app.context.note_picker_dialog));
    MW_ARM(CloseTeamsDialog, clear(app.context.teams_dialog, app.context.team_detail_dialog, app.context.invitations_dialog,
                                      app.context.share_to_team_dialog, app.context.shared_workspaces_dialog,
                                      app.context.note_picker_dialog));
  }
  // ---- end of the inline arms ----

  // ---- tags, workspaces, versions and mirrors ----
  {
    using K = TuiActionKind;
    table[at(K::OpenTagPicker)] = plain<&App::handle_open_tag_picker>;
    table[at(K::CloseTagPicker)] = plain<&App::handle_close_tag_picker>;
    table[at(TuiActionKind::AssignNoteToTag)] = with_text<&App::handle_assign_note_to_tag>;
    table[at(TuiActionKind::RemoveNoteFromTag)] = with_text<&App::handle_remove_note_from_tag>;
    table[at(K::ShowTagColorPicker)] = plain<&App::handle_show_tag_color_picker>;
    table[at(K::CreateTagWithColor)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_create_tag_with_color(action.payload.optional_text);
      return false;
    };
    table[at(K::CancelTagColorPicker)] = plain<&App::handle_cancel_tag_color_picker>;
    table[at(TuiActionKind::RenameTag)] = with_text<&App::handle_rename_tag>;
    table[at(TuiActionKind::DeleteTag)] = with_text<&App::handle_delete_tag>;
    table[at(K::CreateTag)] = plain<&App::handle_create_tag>;
    table[at(K::LoadNoteTagsCache)] = plain<&App::handle_load_note_tags_cache>;
    table[at(K::OpenTagFilter)] = plain<&App::handle_open_tag_filter>;

    table[at(K::PromptNewWorkspace)] = [](App& app, const TuiAction&, const std::optional<KeyInput>&) {
      actions::prompt_kit::open(app.context,
                                actions::prompt_kit::NamePrompt::titled("Enter new workspace name:", K::CreateWorkspace));
      return false;
    };
    table[at(K::CreateWorkspace)] = plain<&App::handle_create_workspace>;
    table[at(TuiActionKind::RenameWorkspace)] = with_text<&App::handle_rename_workspace>;
    table[at(TuiActionKind::DeleteWorkspace)] = with_text<&App::handle_delete_workspace>;
    table[at(K::OpenWorkspacePicker)] = plain<&App::handle_open_workspace_picker>;
    table[at(K::OpenManageWorkspaces)] = plain<&App::handle_open_manage_workspaces>;
    table[at(K::CloseWorkspacePicker)] = plain<&App::handle_close_workspace_picker>;
    table[at(K::CloseManageWorkspaces)] = plain<&App::handle_close_workspace_picker>;
    table[at(TuiActionKind::AssignNoteToWorkspace)] = with_text<&App::handle_assign_note_to_workspace>;
    table[at(TuiActionKind::RemoveNoteFromWorkspace)] = with_text<&App::handle_remove_note_from_workspace>;
    table[at(TuiActionKind::EnterWorkspace)] = with_text<&App::handle_enter_workspace>;
    table[at(K::ExitWorkspace)] = plain<&App::handle_exit_workspace>;
    table[at(K::ToggleWorkspacesSection)] = plain<&App::handle_toggle_workspaces_section>;
    table[at(K::ToggleWorkspacesSectionVisibility)] = plain<&App::handle_toggle_workspaces_section_visibility>;
    table[at(K::OpenWorkspaceFilter)] = plain<&App::handle_open_workspace_filter>;
    table[at(K::ClearFilter)] = plain<&App::handle_clear_filter>;
    table[at(K::LoadWorkspacesCache)] = plain<&App::handle_load_workspaces_cache>;

    // The note id is the text; the version number, or the diff's from and
    // to, the numbers.
    table[at(K::OpenVersionHistory)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_open_version_history(first_text(action));
      return false;
    };
    table[at(K::PreviewVersion)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      if (!action.payload.numbers.empty()) app.handle_preview_version(first_text(action), action.payload.numbers[0]);
      return false;
    };
    table[at(K::ShowVersionDiff)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      const auto& n = action.payload.numbers;
      if (n.size() >= 2) app.handle_show_version_diff(first_text(action), n[0], n[1]);
      return false;
    };
    table[at(K::RestoreVersion)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      if (!action.payload.numbers.empty()) app.handle_restore_version(first_text(action), action.payload.numbers[0]);
      return false;
    };

    table[at(K::CreateMirrorForNote)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_create_mirror_for_note(first_text(action));
      return false;
    };
    table[at(K::ExecuteMirrorCreation)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      if (!action.payload.texts.empty()) {
        app.handle_execute_mirror_creation(first_text(action), text_at(action, 1), action.payload.flag);
      }
      return false;
    };
    table[at(K::CloseMirrorPathPicker)] = plain<&App::handle_close_mirror_path_picker>;
    table[at(K::StartCreateMirrorFromSettings)] = plain<&App::handle_start_create_mirror_from_settings>;
    table[at(TuiActionKind::CreateMirrorSourceEntered)] = with_text<&App::handle_create_mirror_source_entered>;
    table[at(K::AddFilesViaMirror)] = plain<&App::handle_add_files_via_mirror>;
    table[at(K::OpenMirrorsDialog)] = plain<&App::handle_open_mirrors_dialog>;
    table[at(TuiActionKind::ToggleMirror)] = with_text<&App::handle_toggle_mirror>;
    table[at(TuiActionKind::RemoveMirror)] = with_text<&App::handle_remove_mirror>;
    table[at(TuiActionKind::SyncMirror)] = with_text<&App::handle_sync_mirror>;
    table[at(K::SyncAllMirrors)] = [](App& app, const TuiAction&, const std::optional<KeyInput>& key) {
      app.handle_sync_all_mirrors(key.has_value());
      return false;
    };
    table[at(TuiActionKind::AutoSyncMirrorSource)] = with_text<&App::handle_auto_sync_mirror_source>;
    table[at(K::ToggleMirrorAutoSync)] = plain<&App::handle_toggle_mirror_auto_sync>;
  }
  // ---- end of tags, workspaces, versions and mirrors ----

  // ---- notes, note information, the proxy flow and pings ----
  table[at(TuiActionKind::OpenProxy)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    app.handle_open_proxy(action);
    return false;
  };
  table[at(TuiActionKind::OpenAdvancedProxy)] = plain<&App::handle_open_advanced_proxy>;
  table[at(TuiActionKind::RenameNote)] = plain<&App::handle_rename_note>;
  table[at(TuiActionKind::SetNoteAlias)] = plain<&App::handle_set_note_alias>;
  table[at(TuiActionKind::RemoveNote)] = plain<&App::handle_remove_note>;
  table[at(TuiActionKind::DismissPing)] = plain<&App::handle_dismiss_ping>;
  table[at(TuiActionKind::ToggleNotePin)] = with_text<&App::handle_toggle_note_pin>;
  table[at(TuiActionKind::ToggleNoteSync)] = with_text<&App::handle_toggle_note_sync>;
  table[at(TuiActionKind::RegenerateId)] = with_text<&App::handle_regenerate_id>;
  table[at(TuiActionKind::OpenNoteInfo)] = with_text<&App::handle_open_note_info>;
  // ---- end of notes, note information, the proxy flow and pings ----

  // ---- the cloud notebook ----
  {
    MW_ARM(MaterializeSyncedNote, {
      const auto& t = action.payload.texts;
      if (t.size() >= 3) app.handle_materialize_synced_note(t[0], t[1], t[2]);
    });
    MW_ARM(UpdateNoteFromRemote, {
      const auto& t = action.payload.texts;
      if (t.size() >= 3) app.handle_update_note_from_remote(t[0], t[1], t[2]);
    });
    MW_ARM(RemoveNoteFromRemote, app.handle_remove_note_from_remote(first_text(action)));
    MW_ARM(RemoveDirectoryFromRemote, app.handle_remove_directory_from_remote());
    MW_ARM(OpenConflictsDialog, app.handle_open_conflicts_dialog());
    MW_ARM(ShowRemoteConflictDialog, app.handle_show_remote_conflict_dialog(first_text(action)));
    MW_ARM(ResolveConflict, {
      const auto& numbers = action.payload.numbers;
      const auto choice = numbers.empty() ? 0 : numbers.front();
      if (choice >= 0 && choice <= 2) {
        app.handle_resolve_conflict(first_text(action), static_cast<ConflictResolution>(choice));
      }
    });
    MW_ARM(RefreshUnresolvedConflictsCount, app.handle_refresh_unresolved_conflicts_count());
    MW_ARM(SyncNow, app.handle_sync_now());
    MW_ARM(ToggleAutoSync, app.handle_toggle_auto_sync());
    MW_ARM(ToggleSettingsSync, app.handle_toggle_settings_sync());
    MW_ARM(PushSettingsToCloud, app.handle_push_settings_to_cloud());
    MW_ARM(PullSettingsFromCloud, app.handle_pull_settings_from_cloud());
    MW_ARM(OpenDownloadDialog, app.handle_open_download_dialog(first_text(action)));
    MW_ARM(CloseDownloadDialog, app.handle_close_download_dialog());
    MW_ARM(ExecuteDownload, {
      const auto& t = action.payload.texts;
      app.handle_execute_download(t.empty() ? std::string() : t[0], t.size() < 2 ? std::string() : t[1]);
    });
    MW_ARM(CheckRealtimeHealth, app.handle_check_realtime_health());
    MW_ARM(RealtimeHealthResult, {
      const auto& numbers = action.payload.numbers;
      const auto missed = numbers.empty() ? 0 : numbers.front();
      app.handle_realtime_health_result(action.payload.flag, static_cast<std::uint32_t>(missed),
                                        action.payload.optional_text);
    });
    MW_ARM(RealtimeHealthTimeout, app.handle_realtime_health_timeout());
    MW_ARM(RealtimeReconnectRequested, app.handle_realtime_reconnect_requested());
    MW_ARM(RealtimeReconnectFinished,
             app.handle_realtime_reconnect_finished(action.payload.optional_text, action.payload.flag));
  }
  // ---- end of the cloud notebook ----
  // ---- discovery, registration and the vault import ----
  {
    using K = TuiActionKind;
    // The payload's first number as a generation or ticket; 0 without one.
    static constexpr auto ticket = [](const TuiAction& action) {
      return action.payload.numbers.empty() ? std::uint64_t{0}
                                            : static_cast<std::uint64_t>(action.payload.numbers.front());
    };
    table[at(K::OpenDiscovery)] = [](App& app, const TuiAction&, const std::optional<KeyInput>&) {
      app.handle_open_discovery(false);
      return false;
    };
    table[at(K::OpenFileDiscovery)] = [](App& app, const TuiAction&, const std::optional<KeyInput>&) {
      app.handle_open_discovery(true);
      return false;
    };
    table[at(K::CloseDiscovery)] = plain<&App::handle_close_discovery>;
    table[at(K::ExecuteDiscoverySearch)] = plain<&App::handle_execute_discovery_search>;
    table[at(K::ApplyDiscoverySearchResults)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_apply_discovery_search_results(ticket(action));
      return false;
    };
    table[at(K::DiscoverySearchFailed)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_discovery_search_failed(first_text(action), ticket(action));
      return false;
    };
    table[at(K::OpenAddMethodDialog)] = plain<&App::handle_open_add_method_dialog>;
    table[at(K::AddFilesViaFrontmatter)] = plain<&App::handle_add_files_via_frontmatter>;
    table[at(K::AddFilesViaHtmlComment)] = plain<&App::handle_add_files_via_html_comment>;
    table[at(K::AddFilesToUserToml)] = plain<&App::handle_add_files_to_user_toml>;
    table[at(K::AddFilesToProjectToml)] = plain<&App::handle_add_files_to_project_toml>;
    table[at(K::AddTrackedDirectoryUserToml)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_add_tracked_directory_user_toml(first_text(action));
      return false;
    };
    table[at(K::AddTrackedDirectoryProjectToml)] = [](App& app, const TuiAction& action,
                                                      const std::optional<KeyInput>&) {
      app.handle_add_tracked_directory_project_toml(first_text(action));
      return false;
    };
    table[at(K::FetchDiscoveryMirrorStatus)] = plain<&App::handle_fetch_discovery_mirror_status>;
    table[at(K::ToggleDiscoveryShowAllFiles)] = plain<&App::handle_toggle_discovery_show_all_files>;
    table[at(K::ConfigureDiscoveryDefaultPath)] = plain<&App::handle_configure_discovery_default_path>;
    table[at(K::SaveDiscoveryDefaultPath)] = plain<&App::handle_save_discovery_default_path>;
    table[at(K::ConfigureNotesDirectory)] = plain<&App::handle_configure_notes_directory>;
    table[at(K::SaveNotesDirectory)] = plain<&App::handle_save_notes_directory>;
    table[at(K::OpenObsidianImport)] = [](App& app, const TuiAction&, const std::optional<KeyInput>&) {
      app.context.obsidian_import = ObsidianImportContext::make();
      return false;
    };
    table[at(K::ObsidianImportNextStep)] = plain<&App::handle_obsidian_import_next_step>;
    table[at(K::ObsidianImportPreviousStep)] = plain<&App::handle_obsidian_import_previous_step>;
    table[at(K::ObsidianImportScanVault)] = plain<&App::handle_obsidian_import_scan_vault>;
    table[at(K::ObsidianImportStart)] = plain<&App::handle_obsidian_import_start>;
    // The toggles act only while the wizard is open; a change of selection
    // answers the refusal of an empty one.
    table[at(K::ObsidianImportToggleSelectedFile)] = [](App& app, const TuiAction&, const std::optional<KeyInput>&) {
      if (auto& d = app.context.obsidian_import) {
        d->toggle_selected_file();
        d->error.reset();
      }
      return false;
    };
    table[at(K::ObsidianImportToggleSelectAll)] = [](App& app, const TuiAction&, const std::optional<KeyInput>&) {
      if (auto& d = app.context.obsidian_import) {
        d->toggle_select_all();
        d->error.reset();
      }
      return false;
    };
    table[at(K::ObsidianImportToggleCurrentOption)] = [](App& app, const TuiAction&,
                                                         const std::optional<KeyInput>&) {
      if (auto& d = app.context.obsidian_import) d->toggle_current_option();
      return false;
    };
    table[at(K::ObsidianImportRegistration)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
      app.handle_obsidian_import_registration(ticket(action));
      return false;
    };
  }
  // ---- end of discovery, registration and the vault import ----

  return table;
}

}  // namespace

#undef MW_ARM

const TuiHandlerTable& tui_handlers() {
  static const TuiHandlerTable table = build();
  return table;
}

}  // namespace mw::tui
