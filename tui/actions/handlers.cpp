/*
 * Builds the constant table that maps each action kind to one function, and the factories for the
 * handler objects the App owns. The rows of tui_actions.def expand through the MW_HANDLER macros:
 * an Inline row becomes an arm written here, an Immediate or Awaited row becomes a call to a
 * member of the App or of a handler object. An entry returns true only to end the application. The
 * factories wire each object to references into the one App, so the App must stay in place and
 * outlive them. The last functions start and poll those objects.
 */
#include "tui/app/handlers.hpp"

#include "tui/actions/account/account.hpp"
#include "tui/actions/account/github.hpp"
#include "tui/actions/account/pings.hpp"
#include "tui/actions/account/updates.hpp"
#include "tui/actions/bug_report/bug_report_actions.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/cloud/teams.hpp"
#include "tui/actions/directories/directories.hpp"
#include "tui/actions/discovery/discovery_actions.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/mirrors/mirrors.hpp"
#include "tui/actions/notes/notes.hpp"
#include "tui/actions/obsidian/import.hpp"
#include "tui/actions/open/open.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/actions/settings/app_settings.hpp"
#include "tui/actions/tags/tags.hpp"
#include "tui/actions/terminal/terminal_actions.hpp"
#include "tui/actions/versions/versions.hpp"
#include "tui/actions/workspaces/workspaces.hpp"
#include "tui/app/app.hpp"
#include "tui/theme/theme.hpp"

#include <array>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

namespace mw::tui {
namespace {

using K = TuiActionKind;
using Key = std::optional<KeyInput>;

// The fields a handler is given: a shape's own, or the shape itself.
template <class Shape>
auto fields_of(const Shape& shape) {
  // Either way the result is a tuple for std::apply. A shape without fields() becomes a tuple of
  // one reference, so the handler gets the whole payload as a single argument. That reference
  // points into the action, which has to live until the handler returns.
  if constexpr (requires { shape.fields(); }) {
    return shape.fields();
  } else {
    return std::tie(shape);
  }
}

// The class a member function belongs to.
template <class Member>
struct OwnerOf;
// Matches only plain member functions. A handler declared const or noexcept has another type,
// finds no definition of OwnerOf and stops the build, so such a handler needs a specialization of
// its own here.
template <class Owner, class R, class... Args>
struct OwnerOf<R (Owner::*)(Args...)> {
  using type = Owner;
};

// The object that handles a member's actions: a concern's handler object,
// which the App owns and hands out by its `of`, or the App itself.
template <class Owner>
Owner& handler_object(App& app) {
  // The branch is chosen at compile time, so the App needs no `of` itself, while any other owner
  // must have a static one that takes the App.
  if constexpr (std::is_same_v<Owner, App>) {
    return app;
  } else {
    return Owner::of(app);
  }
}

// A kind routed to a member: the member is given the kind's payload fields
// in order and, when it takes one, the key that produced the action.
template <TuiActionKind Kind, auto Member>
bool call(App& app, const TuiAction& action, const Key& key) {
  using Owner = typename OwnerOf<decltype(Member)>::type;
  // The owner is looked up on each action and not stored in the table, which is why the table can
  // be a compile-time constant that serves any App.
  Owner& owner = handler_object<Owner>(app);
  std::apply(
      [&](const auto&... field) {
        // Decided at compile time from the member's signature: if it can be called with the fields
        // followed by the key, it gets the key, otherwise the fields alone. A member that fits
        // neither form does not compile. A handler can therefore start or stop taking the key
        // without a change to its row.
        if constexpr (std::is_invocable_v<decltype(Member), Owner&, decltype(field)..., const Key&>) {
          (owner.*Member)(field..., key);
        } else {
          (owner.*Member)(field...);
        }
      },
      fields_of(action.get<PayloadOf<Kind>>()));
  // What the member returns is dropped, so a handler reached this way cannot end the application
  // through its return value.
  return false;
}

// The dispatcher's own arm of a kind routed inline; every such kind
// defines one below, and a missing one does not compile.
template <TuiActionKind Kind>
bool arm(App& app, const TuiAction& action, const Key& key) = delete;

// An arm whose body changes the Context or the App and never ends it.
#define MW_ARM(kind, body)                                                     \
  template <>                                                                  \
  bool arm<K::kind>(App & app, const TuiAction& action, const Key& key) {      \
    (void)app;                                                                 \
    (void)action;                                                              \
    (void)key;                                                                 \
    body;                                                                      \
    return false;                                                              \
  }

// Serves both ShowConfirm and Save. The action must carry a Confirmation payload, and its `then`
// must hold the action that follows a yes. Save stores first and only then shows the question.
Confirmation confirmation(const TuiAction& action) {
  const auto& asked = action.get<payload::Confirmation>();
  return Confirmation{asked.message, asked.then.value()};
}

// Title lines in the default style, the initial text, Enter's action.
ContextPrompt prompt(const TuiAction& action) {
  // No mask is passed, so the text shows as typed, unlike the password prompts, which pass an
  // asterisk. A missing initial text stays nullopt and is not turned into an empty string, so
  // with_mask can tell the two apart.
  const auto& asked = action.get<payload::Prompt>();
  std::vector<Line> title;
  title.reserve(asked.title.size());
  for (const std::string& line : asked.title) title.emplace_back(line);
  return ContextPrompt::with_mask(std::move(title), asked.on_enter.value(),
                                  asked.initial ? std::optional<std::string_view>(*asked.initial) : std::nullopt,
                                  std::nullopt, false);
}

// The wizard's selection changed while it is open; a change of selection
// answers the refusal of an empty one.
void change_import_selection(App& app, void (ObsidianImportContext::*toggle)()) {
  // Does nothing when the wizard is closed, so a late action is harmless to the empty slot. The
  // toggle comes in as a member pointer, which lets the single-file and select-all actions share
  // the clearing of the error.
  if (auto& d = app.context.obsidian_import) {
    ((*d).*toggle)();
    // ObsidianImportToggleCurrentOption does not come through here, so changing an option leaves a
    // shown error standing.
    d->error.reset();
  }
}

// Closes every slot named.
template <class... Slot>
void clear(Slot&... slots) {
  (slots.reset(), ...);
}

// ---- the application ----
template <>
bool arm<K::Quit>(App&, const TuiAction&, const Key&) {
  // True is the signal to end the application. These two arms are written out by hand because
  // MW_ARM ends its body with false.
  return true;
}
// Gives the same result as Quit: neither arm saves or asks anything, so a save or a question has
// to come before either action is sent.
template <>
bool arm<K::QuitUnsaved>(App&, const TuiAction&, const Key&) {
  return true;
}

// ---- the dispatcher's inline arms ----
MW_ARM(ShowAlert, Feedback::alert(app.context, action.get<payload::Text>().text))
MW_ARM(ShowConfirm, app.context.confirm = confirmation(action))
MW_ARM(Save, {
  app.save();
  app.context.confirm = confirmation(action);
})
MW_ARM(OpenPrompt, app.context.prompt = prompt(action))
MW_ARM(RewriteNoteFile, app.rewrite_note_file(action.get<payload::Text>().text))
MW_ARM(WriteNoteFileAt, app.write_note_file_at(action.get<payload::Text>().text))
MW_ARM(WatchTrackedFolder, app.watch_tracked_folder(action.get<payload::Text>().text))
MW_ARM(ShowHelp, app.context.show_help = true)
// The selector opens on the current theme's row (rows in theme order).
MW_ARM(OpenThemeDialog, {
  app.context.theme_selector.emplace();
  app.context.theme_selector->list.select(static_cast<std::size_t>(theme::ThemeId::Value(theme::CURRENT_THEME_ID)));
})
MW_ARM(SettingsOpenTheme, arm<K::OpenThemeDialog>(app, action, key))
MW_ARM(ShowEditorKeymap, app.context.show_editor_keymap = true)
MW_ARM(ShowInfo, {
  const auto& info = action.get<payload::TitledLines>();
  app.context.info_dialog = InfoDialog::from_texts(info.title, info.lines);
})
MW_ARM(CloseVersionHistory, app.context.version_history.reset())
MW_ARM(CloseAddMethodDialog, app.context.add_method_dialog.reset())
MW_ARM(CloseObsidianImport, app.context.obsidian_import.reset())
MW_ARM(CloseOrphanedPathsDialog, app.context.orphaned_paths_dialog.reset())
MW_ARM(CloseParseErrorDialog, app.context.parse_error_dialog.reset())
MW_ARM(CloseDevicesDialog, app.context.devices_dialog.reset())
MW_ARM(ClosePingResponseDialog, app.context.ping_response_dialog.reset())
MW_ARM(ClosePingNotificationsDialog, app.context.ping_notifications_dialog.reset())
MW_ARM(CloseMirrorsDialog, app.context.mirrors_dialog.reset())
MW_ARM(CloseAccountMenu, app.context.account_menu.reset())
MW_ARM(CloseInvitations, app.context.invitations_dialog.reset())
MW_ARM(CloseShareToTeamDialog, app.context.share_to_team_dialog.reset())
MW_ARM(CloseNotePicker, app.context.note_picker_dialog.reset())
MW_ARM(UpdateCheckFinished, app.context.update_check_running = false)
MW_ARM(CloseAuthDialog, clear(app.context.auth_dialog, app.context.prompt))
MW_ARM(AuthToggleMagicLink, AccountActions::of(app).auth_toggle_login_method())
MW_ARM(CloseBugReport, clear(app.context.bug_report_dialog, app.context.prompt))
MW_ARM(CloseSharedWorkspacesDialog, clear(app.context.shared_workspaces_dialog, app.context.note_picker_dialog))
MW_ARM(CloseTeamDetail,
       clear(app.context.team_detail_dialog, app.context.shared_workspaces_dialog, app.context.note_picker_dialog))
MW_ARM(CloseTeamsDialog, clear(app.context.teams_dialog, app.context.team_detail_dialog, app.context.invitations_dialog,
                               app.context.share_to_team_dialog, app.context.shared_workspaces_dialog,
                               app.context.note_picker_dialog))
MW_ARM(UnfocusTerminal, TerminalPanelActions::of(app).unfocus_terminal())
MW_ARM(DismissPing, PingActions::of(app).dismiss_current())
// A workspace is a notebook's: without one open nothing is asked for.
MW_ARM(PromptNewWorkspace, {
  if (app.store.backend() == nullptr) {
    // The body is pasted into the arm by the macro, so this return leaves the arm itself: the
    // alert shows, the name prompt is never opened and the application goes on.
    Feedback::alert(app.context, "Workspaces belong to a notebook: open one first (f: Files on the entry screen).");
    return false;
  }
  actions::prompt_kit::open(app.context,
                            actions::prompt_kit::NamePrompt::titled("Enter new workspace name:", K::CreateWorkspace));
})

// ---- settings ----
MW_ARM(OpenSettings, SettingsActions::of(app).open_settings())
MW_ARM(OpenMirrorsSettings, SettingsActions::of(app).open_mirrors_settings())
MW_ARM(OpenPingSettings, SettingsActions::of(app).open_ping_settings())
MW_ARM(CloseSettings, SettingsActions::of(app).close_settings())
// The entry screen's shortcuts into the settings screen.
MW_ARM(OpenSettingsMirrors, SettingsActions::of(app).open_mirrors_settings())
MW_ARM(OpenSettingsPing, SettingsActions::of(app).open_ping_settings())

// ---- discovery and the vault import ----
MW_ARM(OpenDiscovery, DiscoveryActions::of(app).open_discovery(false))
MW_ARM(OpenFileDiscovery, DiscoveryActions::of(app).open_discovery(true))
MW_ARM(CloseDiscovery, DiscoveryActions::of(app).close_discovery())
MW_ARM(ApplyDiscoverySearchResults,
       DiscoveryActions::of(app).apply_discovery_search_results(action.get<payload::DiscoveryResults>()))
MW_ARM(DiscoverySearchFailed, {
  const auto& failed = action.get<payload::SearchFailure>();
  DiscoveryActions::of(app).discovery_search_failed(failed.message, failed.generation);
})
MW_ARM(SetDiscoveryMirrorStatus, {
  const auto& found = action.get<payload::MirrorStatus>();
  DiscoveryActions::of(app).set_discovery_mirror_status(found.path, found.status);
})
MW_ARM(OpenObsidianImport, app.context.obsidian_import = ObsidianImportContext::make())
MW_ARM(ObsidianImportPreviousStep, VaultImportActions::of(app).previous_step())
MW_ARM(ObsidianImportToggleSelectedFile, change_import_selection(app, &ObsidianImportContext::toggle_selected_file))
MW_ARM(ObsidianImportToggleSelectAll, change_import_selection(app, &ObsidianImportContext::toggle_select_all))
MW_ARM(ObsidianImportToggleCurrentOption, {
  if (auto& d = app.context.obsidian_import) d->toggle_current_option();
})
MW_ARM(ObsidianImportRegistration,
       VaultImportActions::of(app).apply_registration(action.get<payload::ImportRegistration>()))

// ---- the GitHub account link ----
MW_ARM(CloseGitHubAuthDialog, GitHubLinkActions::of(app).close_dialog())

// ---- agent pings ----
MW_ARM(PingNotificationsNextTab, PingActions::of(app).next_tab())
MW_ARM(PingNotificationsSelectNext, PingActions::of(app).select(true))
MW_ARM(PingNotificationsSelectPrevious, PingActions::of(app).select(false))
MW_ARM(PingNotificationsAddResponse, PingActions::of(app).start_queue_input())
MW_ARM(PingNotificationsCancelResponse, PingActions::of(app).cancel_queue_input())

#undef MW_ARM

#define MW_HANDLER_Inline(kind, handler) &arm<K::kind>
#define MW_HANDLER_Immediate(kind, handler) &call<K::kind, &handler>
#define MW_HANDLER_Awaited(kind, handler) &call<K::kind, &handler>

// Listed with its length deduced: a table short of an action would leave
// that action a null handler. (Comparing the entries with null instead is
// not a constant expression once the sanitizers instrument it.)
constexpr TuiHandler kHandlerList[] = {
#define MW_TUI_ACTION(kind, shape, route, handler) MW_HANDLER_##route(kind, handler),
#include "tui/app/services.hpp"
#include "tui/context/tui_actions.def"
};

#undef MW_HANDLER_Inline
#undef MW_HANDLER_Immediate
#undef MW_HANDLER_Awaited

// Checks the number of entries, not their order. The order is that of the rows in tui_actions.def,
// so a lookup by kind relies on the kinds being numbered in that same order.
static_assert(std::size(kHandlerList) == kTuiActionCount, "every action has exactly one handler");
// Copies the plain array into the table type once its length is known to be right. This happens at
// compile time, so the table is ready before any code runs.
constexpr TuiHandlerTable kHandlers = std::to_array(kHandlerList);

}  // namespace

// The table has static storage, so the reference stays valid for the whole run and callers may
// keep it.
const TuiHandlerTable& tui_handlers() { return kHandlers; }

// Each is given the App's parts it works on, named here, or the App.
template <class T, class... Part>
HandlerObject<T> made(Part&... parts) {
  // The parts bind as lvalues only, which is why the factories below name each push, peer or
  // callback in a local first. Those locals end when the factory returns, so T must keep its own
  // copies of them; references are fine for what the App owns. The delete is written here, where T
  // is a complete type and its destructor is known.
  return HandlerObject<T>(new T(parts...), [](T* object) { delete object; });
}

// Settings written as the App's Context writes them.
StoreSetting setting_writer(App& app) {
  // Holds a reference to the Context, not a copy, so each write lands in the live one and the
  // writer must not be used after the App is gone.
  return [&context = app.context](std::string_view key, std::string_view value) { context.store_setting(key, value); };
}

// The App's handler object of another concern, reached when an action runs.
template <class T, T& (App::*Accessor)() noexcept>
Peer<T> peer(App& app) {
  // The accessor runs on each use and not here. AccountActions is given a peer of PingActions and
  // PingActions one of AccountActions, so resolving them at once would make each factory need the
  // other's object first.
  return Peer<T>([&app]() -> T& { return (app.*Accessor)(); });
}

HandlerObject<TagActions> make_tag_actions(App& app) {
  // The casts pass one App and one Context under the base class that each parameter works with.
  // Nothing is copied, so a change made through one view is seen through the others. Every factory
  // below relies on this.
  return made<TagActions>(app.context.notebook, static_cast<ModalState&>(app.context), app.store,
                          static_cast<NotebookSteps&>(app), static_cast<Feedback&>(app));
}
HandlerObject<WorkspaceActions> make_workspace_actions(App& app) {
  PushSettings push = actions::settings_push(app);
  // The account is asked each time the cloud is wanted, so a sign-in or sign-out after this object
  // was made is respected, and making it does not need the account object yet.
  SignedInCloud cloud = [&app] { return app.account().account_cloud_if_signed_in(); };
  return made<WorkspaceActions>(app.context, app.store, static_cast<NotebookSteps&>(app), static_cast<Feedback&>(app),
                                app.services.settings_store, push, cloud);
}
HandlerObject<GitHubLinkActions> make_github_link_actions(App& app) {
  StoreSetting store_setting = setting_writer(app);
  Peer<AccountActions> account = peer<AccountActions, &App::account>(app);
  // The background queues are dereferenced here, so app.background must be set before this factory
  // runs. make_account_actions has the same need, while factories that pass app.background itself
  // do not dereference it.
  return made<GitHubLinkActions>(static_cast<GitHubLinkState&>(app.context), static_cast<ModalState&>(app.context),
                                 app.services, store_setting, app.clock(), static_cast<Feedback&>(app),
                                 *app.background, account);
}
HandlerObject<PingActions> make_ping_actions(App& app) {
  PushSettings push_settings = actions::settings_push(app);
  // Lets the object send a key down the path of a typed one: the Context turns it into an action,
  // and the App handles that action together with the key. The result is dropped, as the object
  // has no use for it.
  PingActions::TypeKey type_key = [&app](const KeyInput& key) {
    (void)app.handle_action(app.context.consume(key), key);
  };
  Peer<AccountActions> account = peer<AccountActions, &App::account>(app);
  // The sign-in state is passed as const, so this object can read it but not change it through
  // that reference. What it needs done to the account goes through the peer.
  return made<PingActions>(static_cast<PingState&>(app.context), static_cast<ModalState&>(app.context),
                           std::as_const(app.context.auth_state), app.services, app.clock(),
                           static_cast<Feedback&>(app), push_settings, type_key, account);
}
HandlerObject<MirrorActions> make_mirror_actions(App& app) {
  PushSettings push = actions::settings_push(app);
  Peer<OpenActions> opening = peer<OpenActions, &App::opening>(app);
  // app.background is passed as it stands and as const: the object can look at it but not replace
  // it, and this factory can run before it is set.
  return made<MirrorActions>(app.context, app.store, static_cast<NotebookSteps&>(app), static_cast<Feedback&>(app),
                             app.services.paths, app.clock(), app.services.settings_store,
                             std::as_const(app.background), push, opening);
}
HandlerObject<VersionHistoryActions> make_version_history_actions(App& app) {
  return made<VersionHistoryActions>(app.context, app.store, static_cast<NotebookSteps&>(app),
                                     static_cast<EditorSaves&>(app));
}

HandlerObject<SettingsActions> make_settings_actions(App& app) {
  PushSettings push = actions::settings_push(app);
  // Asked on each use, as in make_workspace_actions, so the settings screen does not keep the
  // cloud of an account that has signed out.
  SignedInCloud cloud = [&app] { return app.account().account_cloud_if_signed_in(); };
  return made<SettingsActions>(app.context, app.store, static_cast<Feedback&>(app), static_cast<EditorSaves&>(app),
                               app.services.paths, app.clock(), app.services.settings_store, push, cloud);
}

HandlerObject<AccountActions> make_account_actions(App& app) {
  // Designated initializers must follow the order in which AccountParts declares its members, so a
  // new part goes in at its declared place. The Context fills state, modal and ping_state at once,
  // which means these overlap in one object and are not separate copies.
  AccountParts parts{.state = app.context,
                     .modal = app.context,
                     .settings_screen = app.context.settings,
                     .ping_state = app.context,
                     .services = app.services,
                     .backend_url = app.backend_url,
                     .backend_key = app.backend_key,
                     .store = app.store,
                     .feedback = app,
                     .queues = *app.background,
                     .open_url = app.open_url,
                     .clock = app.clock(),
                     .pings = peer<PingActions, &App::pings>(app)};
  // `parts` is a local and ends with this function, so the object must take over its members and
  // not hold on to the struct by reference.
  return made<AccountActions>(parts);
}

HandlerObject<UpdateActions> make_update_actions(App& app) {
  // Takes app.background without dereferencing it, unlike the account and GitHub link factories,
  // so an unset one is passed on to the object to deal with.
  return made<UpdateActions>(static_cast<UpdateState&>(app.context), static_cast<ModalState&>(app.context),
                             app.services, app.update_source, app.backend_key, app.tasks, app.background);
}

HandlerObject<TeamActions> make_team_actions(App& app) {
  Peer<AccountActions> account = peer<AccountActions, &App::account>(app);
  Peer<WorkspaceActions> workspaces = peer<WorkspaceActions, &App::workspaces>(app);
  // The screen and info_dialog slots are named one by one because the object is given only the
  // TeamState and ModalState parts of the Context and not the whole of it.
  return made<TeamActions>(static_cast<TeamState&>(app.context), static_cast<ModalState&>(app.context),
                           std::as_const(app.context.auth_state), app.context.notebook, app.store,
                           static_cast<NotebookSteps&>(app), static_cast<Feedback&>(app), account, workspaces,
                           app.context.screen, app.context.info_dialog);
}

HandlerObject<CloudNotebookActions> make_cloud_notebook_actions(App& app) {
  // Runs an action that no key press produced, so a handler that takes the key receives nullopt
  // and has to cope with that. The result is dropped: a Quit sent this way would not pass its true
  // on to anyone.
  RunAction run_action = [&app](const TuiAction& action) { (void)app.handle_tui_action(action, std::nullopt); };
  // realtime_enabled and realtime_status are the App's own members and go to OpenActions as well,
  // so the two objects work on shared state and a change to how one uses them affects the other.
  return made<CloudNotebookActions>(app.context, app.store, app.services, static_cast<NotebookSteps&>(app),
                                    static_cast<EditorSaves&>(app), static_cast<Feedback&>(app), run_action,
                                    app.clock(), app.background, app.realtime_enabled, app.realtime_status);
}

HandlerObject<DiscoveryActions> make_discovery_actions(App& app) {
  // The App itself fills `steps` and its Context fills `context`. The directories peer is resolved
  // on use, so the two objects can be made in either order.
  DiscoveryParts parts{.context = app.context,
                       .store = app.store,
                       .steps = app,
                       .paths = app.services.paths,
                       .clock = app.clock(),
                       .settings_store = app.services.settings_store,
                       .tasks = app.tasks,
                       .queues = app.background,
                       .push_settings = actions::settings_push(app),
                       .directories = peer<DirectoryActions, &App::directories>(app)};
  return made<DiscoveryActions>(parts);
}

HandlerObject<VaultImportActions> make_vault_import_actions(App& app) {
  Peer<DirectoryActions> directories = peer<DirectoryActions, &App::directories>(app);
  // The import slot is passed, not the wizard inside it: CloseObsidianImport empties the slot
  // while this object lives on, so the object must check the slot each time, above all when a
  // background task reports back.
  return made<VaultImportActions>(app.context.obsidian_import, std::as_const(app.context.notes_directory),
                                  app.services.paths, app.clock(), app.store, static_cast<NotebookSteps&>(app),
                                  app.tasks, std::as_const(app.background), directories);
}

HandlerObject<NoteActions> make_note_actions(App& app) {
  return made<NoteActions>(app.context, app.store, static_cast<NotebookSteps&>(app), static_cast<Feedback&>(app),
                           app.services.paths, app.clock());
}

HandlerObject<DirectoryActions> make_directory_actions(App& app) {
  return made<DirectoryActions>(app.context, app.store, static_cast<NotebookSteps&>(app), static_cast<Feedback&>(app));
}

HandlerObject<OpenActions> make_open_actions(App& app) {
  // steps, saves and feedback are three roles of the same App. The health check time is the App's
  // member too, so it keeps its value between one open and the next.
  OpenParts parts{.context = app.context,
                  .store = app.store,
                  .steps = app,
                  .saves = app,
                  .feedback = app,
                  .paths = app.services.paths,
                  .clock = app.clock(),
                  .indexer = app.indexer,
                  .realtime_enabled = app.realtime_enabled,
                  .realtime_status = app.realtime_status,
                  .last_realtime_health_check = app.last_realtime_health_check,
                  .cloud = peer<CloudNotebookActions, &App::cloud>(app)};
  return made<OpenActions>(parts);
}

HandlerObject<TerminalPanelActions> make_terminal_panel_actions(App& app) {
  StoreSetting store_setting = setting_writer(app);
  PushSettings push = actions::settings_push(app);
  // The object gets the terminal and notebook parts but not the whole Context, so a setting it
  // wants kept goes through store_setting, which calls back into the Context.
  return made<TerminalPanelActions>(app.context.terminal, app.context.notebook, static_cast<ModalState&>(app.context),
                                    app.services.stdout_is_terminal, store_setting, push);
}

HandlerObject<BugReportActions> make_bug_report_actions(App& app) {
  Peer<AccountActions> account = peer<AccountActions, &App::account>(app);
  // The dialog slot is passed, not its content, since CloseBugReport empties it together with the
  // prompt. Sign-in state, address and key are const here, so a report can read them but not alter
  // them.
  return made<BugReportActions>(app.context.bug_report_dialog, static_cast<ModalState&>(app.context),
                                std::as_const(app.context.auth_state), app.services.paths,
                                std::as_const(app.backend_url), std::as_const(app.backend_key), account);
}

// Reaches each object through its accessor, so the App must be able to hand them all out by the
// time this runs.
void start_handler_objects(App& app, bool mirror_auto_sync) {
  // Off also forgets the last pass, so switching it on later syncs at once.
  app.mirrors().set_auto_sync(mirror_auto_sync);
  app.github_link().load();
  // A value from the environment wins; the built-in address is used only when the lookup returns
  // none.
  app.account().website_url =
      app.services.environment("MARBLEWICK_WEBSITE_URL").value_or(std::string(default_website_url));
}

// Separate from start_handler_objects, so an App can be started without bringing back a stored
// session.
void restore_signed_in_user(App& app) { app.account().auth_restore_session(); }

void poll_handler_objects(App& app) {
  // The Context is passed in because PingActions was given only its ping, modal and sign-in parts
  // when it was made.
  app.pings().poll(app.context);
  app.github_link().poll();
  // Comes last, so terminal input caused by the two polls above goes out in this pass and does not
  // wait for the next.
  app.terminal_panel().flush_terminal_input();
}

void schedule_periodic_mirror_pass(App& app) { app.mirrors().schedule_periodic_sync(); }

}  // namespace mw::tui
