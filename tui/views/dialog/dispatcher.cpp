/*
 * Maps layers and notebook modes to drawing functions through two constant tables and runs them in
 * stacking order. A pass first plans the dialogs from the context, then draws the key-map panel,
 * the mode's overlay and the planned dialogs, so later drawing covers earlier. The renderers share
 * one DrawCall shape and report their list windows into a single ShownLists, which is the result
 * of the pass. An open prompt is either drawn as its own dialog or handed to a dialog that shows
 * it inside itself. The tables are fixed at compile time, and the layer table is checked there for
 * gaps and duplicates.
 */
#include "tui/views/dialog/dispatcher.hpp"

#include <algorithm>
#include <array>

#include "tui/views/dialog/account_menu.hpp"
#include "tui/views/dialog/blocker.hpp"
#include "tui/views/dialog/encryption.hpp"
#include "tui/views/dialog/exclusion.hpp"
#include "tui/views/dialog/file_problems.hpp"
#include "tui/views/dialog/help.hpp"
#include "tui/views/dialog/keymap.hpp"
#include "tui/views/dialog/auth.hpp"
#include "tui/views/dialog/bug_report.hpp"
#include "tui/views/dialog/conflict.hpp"
#include "tui/views/dialog/devices.hpp"
#include "tui/views/dialog/duplicate_id.hpp"
#include "tui/views/dialog/github_auth.hpp"
#include "tui/views/dialog/invitations.hpp"
#include "tui/views/dialog/messages.hpp"
#include "tui/views/dialog/ping_notifications.hpp"
#include "tui/views/dialog/ping_response.hpp"
#include "tui/views/dialog/prompt.hpp"
#include "tui/views/dialog/share_to_team.hpp"
#include "tui/views/dialog/shared_workspaces.hpp"
#include "tui/views/dialog/team_detail.hpp"
#include "tui/views/dialog/teams.hpp"
#include "tui/views/dialog/theme.hpp"
#include "tui/views/dialog/vim_keymap.hpp"
// ---- the note and directory menus ----
#include "tui/views/dialog/note_menus.hpp"
// ---- end of the note and directory menus ----
// Files being added: the add method dialog and the vault import.
#include "tui/views/dialog/add_method.hpp"
#include "tui/views/dialog/obsidian_import.hpp"
// Versions, mirrors, filters and pickers.
#include "tui/views/dialog/filter.hpp"
#include "tui/views/dialog/mirrors.hpp"
#include "tui/views/dialog/pickers.hpp"
#include "tui/views/dialog/version_history.hpp"

namespace mw::tui::views::dialog {
namespace {

// Adds the windows a renderer answered to those already gathered in this pass. A DrawCall without
// a place for them is allowed, and the windows are then dropped.
void keep(const DrawCall& d, ShownLists&& windows) {
  if (d.shown) d.shown->merge(std::move(windows));
}

// One entry per drawn layer, in blocks by the family that draws them; a
// family fills in its own entries.
constexpr std::array kRenderers{
    // Drawn by the layer and the dialogs beside it.
    DialogRenderer{Layer::Help, [](const DrawCall& d) { help::draw(d.frame, d.context.screen); }},
    DialogRenderer{
        Layer::Alert,
        [](const DrawCall& d) { alert::draw(d.frame, *d.context.alert_message, d.context.alert_over_typing()); }},
    DialogRenderer{Layer::Info, [](const DrawCall& d) { info::draw(d.frame, *d.context.info_dialog); }},
    DialogRenderer{Layer::QuitMenu, [](const DrawCall& d) { quit_menu::draw(d.frame, *d.context.quit_menu); }},
    DialogRenderer{Layer::Confirm, [](const DrawCall& d) { confirm::draw(d.frame, *d.context.confirm); }},
    DialogRenderer{Layer::ThemeSelector,
                   [](const DrawCall& d) { keep(d, theme::draw(d.frame, *d.context.theme_selector)); }},
    DialogRenderer{Layer::Prompt, [](const DrawCall& d) { prompt::draw(d.frame, *d.context.prompt); }},
    DialogRenderer{Layer::UpdateBlocker,
                   [](const DrawCall& d) {
                     blocker::draw(d.frame, *d.context.critical_update_blocker, d.context.update_installing);
                   }},
    DialogRenderer{Layer::VimKeymap,
                   [](const DrawCall& d) {
                     // A key map for which kind_of gives no kind draws nothing, though its layer
                     // still counts as a dialog in the plan.
                     if (const auto kind = vim_keymap::kind_of(*d.context.vim_keymap)) vim_keymap::draw(d.frame, *kind);
                   }},
    DialogRenderer{Layer::EditorKeymap, [](const DrawCall& d) { editor_keymap::draw(d.frame); }},
    DialogRenderer{Layer::AccountMenu, [](const DrawCall& d) { account_menu::draw(d.frame, *d.context.account_menu); }},
    // The banner is the body's, above the notebook screen.
    DialogRenderer{Layer::UpdateBanner, nullptr},

    // Account, ping, team, conflict and device dialogs.
    DialogRenderer{Layer::Auth,
                   [](const DrawCall& d) { auth::draw(d.frame, *d.context.auth_dialog, d.context, d.monotonic_now); },
                   true},
    DialogRenderer{Layer::BugReport,
                   [](const DrawCall& d) { bug_report::draw(d.frame, *d.context.bug_report_dialog, d.context); }, true},
    DialogRenderer{
        Layer::GitHubAuth,
        [](const DrawCall& d) { github_auth::draw(d.frame, *d.context.github_auth_dialog, d.monotonic_now); }},
    DialogRenderer{Layer::Devices,
                   [](const DrawCall& d) { keep(d, devices::draw(d.frame, *d.context.devices_dialog, d.now)); }},
    DialogRenderer{Layer::Conflict, [](const DrawCall& d) { conflict::draw(d.frame, *d.context.conflict_dialog); }},
    DialogRenderer{Layer::Teams, [](const DrawCall& d) { keep(d, teams::draw(d.frame, *d.context.teams_dialog)); }},
    DialogRenderer{
        Layer::TeamDetail,
        [](const DrawCall& d) { keep(d, team_detail::draw(d.frame, *d.context.team_detail_dialog, d.now)); }},
    DialogRenderer{
        Layer::Invitations,
        [](const DrawCall& d) { keep(d, invitations::draw(d.frame, *d.context.invitations_dialog, d.now)); }},
    DialogRenderer{Layer::ShareToTeam,
                   [](const DrawCall& d) { keep(d, share_to_team::draw(d.frame, *d.context.share_to_team_dialog)); }},
    DialogRenderer{
        Layer::SharedWorkspaces,
        [](const DrawCall& d) { keep(d, shared_workspaces::draw(d.frame, *d.context.shared_workspaces_dialog)); }},
    DialogRenderer{Layer::PingNotifications,
                   [](const DrawCall& d) {
                     keep(d, ping_notifications::draw(d.frame, *d.context.ping_notifications_dialog, d.now));
                   }},
    DialogRenderer{Layer::PingResponse,
                   [](const DrawCall& d) { ping_response::draw(d.frame, *d.context.ping_response_dialog); }},

    // Settings dialogs.
    DialogRenderer{Layer::Encryption, [](const DrawCall& d) { encryption::draw(d.frame, d.frame.area(), d.context); },
                   true},
    DialogRenderer{
        Layer::Exclusion,
        [](const DrawCall& d) { keep(d, exclusion::draw(d.frame, d.frame.area(), *d.context.exclusion_dialog)); }},
    DialogRenderer{Layer::OrphanedPaths,
                   [](const DrawCall& d) {
                     keep(d, orphaned_paths::draw(d.frame, d.frame.area(), *d.context.orphaned_paths_dialog));
                   }},
    DialogRenderer{
        Layer::ParseError,
        [](const DrawCall& d) { parse_error::draw(d.frame, d.frame.area(), *d.context.parse_error_dialog); }},
    DialogRenderer{
        Layer::ObsidianImport,
        [](const DrawCall& d) { obsidian_import::draw(d.frame, d.frame.area(), *d.context.obsidian_import); }},

    // Versions, mirrors and pickers.
    DialogRenderer{
        Layer::VersionHistory,
        [](const DrawCall& d) { keep(d, version_history::draw(d.frame, *d.context.version_history, d.now)); }},
    DialogRenderer{Layer::Mirrors,
                   [](const DrawCall& d) { keep(d, mirrors::draw(d.frame, *d.context.mirrors_dialog, d.now)); }},
    DialogRenderer{
        Layer::NotePicker,
        [](const DrawCall& d) { keep(d, note_picker::draw(d.frame, d.frame.area(), *d.context.note_picker_dialog)); }},

    // Files being added.
    // ---- the duplicate-id dialog ----
    DialogRenderer{
        Layer::DuplicateId,
        [](const DrawCall& d) { duplicate_id::draw(d.frame, d.frame.area(), *d.context.duplicate_id_dialog); }},
    // ---- end of the duplicate-id dialog ----
    DialogRenderer{Layer::AddMethod,
                   [](const DrawCall& d) { add_method::draw(d.frame, d.frame.area(), *d.context.add_method_dialog); }},
};

// Pairs a notebook mode with its renderer. Unlike the layer table, this one has no compile-time
// check: a mode without an entry simply gets a null renderer.
struct OverlayRenderer {
  NotebookModeKind mode;
  Renderer draw;
};

// The notebook's menus and pickers (every other mode draws none).
constexpr std::array kOverlays{
    // ---- the note and directory menus ----
    OverlayRenderer{
        NotebookModeKind::NoteActions,
        [](const DrawCall& d) { keep(d, note_actions::draw(d.frame, d.frame.area(), d.context.notebook)); }},
    OverlayRenderer{
        NotebookModeKind::DirectoryActions,
        [](const DrawCall& d) { keep(d, directory_actions::draw(d.frame, d.frame.area(), d.context.notebook)); }},
    // ---- end of the note and directory menus ----
    // Filters and pickers: tags unless a workspace filter was asked for.
    OverlayRenderer{NotebookModeKind::Filter,
                    [](const DrawCall& d) {
                      // No filter asked for counts as tags, and so does a filter of any kind but
                      // Workspace. The test on the pointer-like value must come first, as the kind
                      // can be read only when a filter is there.
                      const auto& asked = d.context.notebook.tree_filter;
                      const bool tags = !asked || asked->kind != TreeFilter::Kind::Workspace;
                      keep(d, filter::draw(d.frame, d.frame.area(), d.context.notebook, tags));
                    }},
    OverlayRenderer{
        NotebookModeKind::WorkspacePicker,
        [](const DrawCall& d) { keep(d, workspace_picker::draw(d.frame, d.frame.area(), d.context.notebook)); }},
    OverlayRenderer{NotebookModeKind::TagPicker,
                    [](const DrawCall& d) { keep(d, tag_picker::draw(d.frame, d.frame.area(), d.context.notebook)); }},
    OverlayRenderer{
        NotebookModeKind::TagColorPicker,
        [](const DrawCall& d) { keep(d, tag_color_picker::draw(d.frame, d.frame.area(), d.context.notebook)); }},
    OverlayRenderer{NotebookModeKind::Download,
                    [](const DrawCall& d) { keep(d, download::draw(d.frame, d.frame.area(), d.context.notebook)); }},
    OverlayRenderer{NotebookModeKind::MirrorPath,
                    [](const DrawCall& d) { keep(d, mirror_path::draw(d.frame, d.frame.area(), d.context.notebook)); }},
};

// Every layer but the shortcuts and the screen has exactly one entry.
consteval bool one_entry_per_drawn_layer() {
  // Walks the layers by number from 0 up to and including Screen. This relies on Screen being the
  // last enumerator and on the values having no gaps; a layer placed after Screen would not be
  // checked.
  for (auto i = 0U; i <= static_cast<unsigned>(Layer::Screen); ++i) {
    const auto layer = static_cast<Layer>(i);
    const bool drawn = layer != Layer::GlobalShortcuts && layer != Layer::Screen;
    // Counting, rather than finding, also catches a layer entered twice, where renderer_of would
    // only ever reach the first entry. The two layers that are not drawn must have no entry at
    // all.
    if (std::ranges::count(kRenderers, layer, &DialogRenderer::layer) != (drawn ? 1 : 0)) return false;
  }
  return true;
}
// Adding a layer before Screen without a table entry stops the build here. An entry with a null
// renderer is enough to pass, as for the update banner.
static_assert(one_entry_per_drawn_layer(), "each drawn layer has one renderer entry");

}  // namespace

// The span points at a constant table with static lifetime, so it may be kept. Many entries
// dereference their dialog's state in the context without a test, so a renderer may be called only
// while that dialog is open.
std::span<const DialogRenderer> dialog_renderers() noexcept { return kRenderers; }

// Null means the layer has no entry, as for GlobalShortcuts and Screen. An entry can itself hold a
// null draw, so a caller must test both the pointer and its draw before calling.
const DialogRenderer* renderer_of(Layer layer) noexcept {
  const auto* it = std::ranges::find(kRenderers, layer, &DialogRenderer::layer);
  return it == kRenderers.end() ? nullptr : it;
}

// Looks the mode up in the overlay table and answers the function itself, not the entry, so one
// null test is enough for the caller.
Renderer overlay_renderer(NotebookModeKind mode) noexcept {
  const auto* it = std::ranges::find(kOverlays, mode, &OverlayRenderer::mode);
  return it == kOverlays.end() ? nullptr : it->draw;
}

// Takes the layers in the order the context gives them and leaves each entry's prompt null until a
// host is found. The pointers in the result refer into the context, so the plan must not outlive
// it or a change to its prompt.
std::vector<PlannedDialog> dialogs_planned(const Context& context) {
  std::vector<PlannedDialog> planned;
  for (const Layer layer : context.dialogs_to_draw()) planned.push_back({layer});
  if (!context.prompt) return planned;
  // The topmost dialog that shows the prompt takes it in.
  const auto host = std::ranges::find_if(planned.rbegin(), planned.rend(), [](const PlannedDialog& p) {
    const DialogRenderer* r = renderer_of(p.layer);
    return r && r->shows_prompt;
  });
  // Without a host the Prompt entry stays and is drawn as a dialog of its own.
  if (host == planned.rend()) return planned;
  // The host is filled in before the erase, because erasing from the vector moves elements and can
  // leave the iterator invalid.
  host->prompt = &*context.prompt;
  std::erase_if(planned, [](const PlannedDialog& p) { return p.layer == Layer::Prompt; });
  return planned;
}

// A mode with a key map of its own replaces all other groups. Otherwise the core's groups come
// first, and the tree's screen keys are appended only on the notebook screen in a tree mode.
std::vector<KeymapGroup> panel_groups(const Context& context, const store::State& core) {
  if (auto own = NotebookContext::tui_keymap(context.notebook.mode)) return std::move(*own);
  std::vector<KeymapGroup> groups = core.keymap();
  if (context.screen == Screen::Notebook && context.notebook.mode.is_tree()) {
    groups.push_back(context.notebook.tree_screen_keys());
  }
  return groups;
}

// The order of the steps matters for both the picture and the cursor: whatever is drawn later lies
// on top, and a cursor set by a later step is the one that remains. The windows are collected
// across the overlay and all dialogs, then returned together.
ShownLists draw_dialogs(Frame& frame, const Context& context, const store::State& core, platform::Clock::Time now,
                        platform::Clock::Instant monotonic_now) {
  ShownLists shown;
  const auto planned = dialogs_planned(context);
  const bool overlay = context.notebook.mode.is_overlay();
  // The update banner does not count as modal. With only the banner planned, the cursor the body
  // set stays visible.
  const bool modal = std::ranges::any_of(planned, [](const PlannedDialog& p) { return p.layer != Layer::UpdateBanner; });
  // Must run before anything is drawn here, so that a dialog with a text field can set the cursor
  // again. Hiding it after the dialogs would take away theirs too.
  if (modal || overlay) frame.hide_cursor();
  // The key-map panel takes no keys: it lies under everything else.
  if (context.show_key_help) {
    const Rect panel = keymap::panel_area(frame.area());
    // Tested before the overlay and the dialogs are drawn, so only a cursor set earlier by the
    // body is affected. One outside the panel is left alone, as the user may still be typing
    // beside it.
    if (const auto cursor = frame.cursor_position(); cursor && panel.contains(*cursor)) frame.hide_cursor();
    keymap::draw(frame, frame.area(), panel_groups(context, core));
  }
  if (overlay) {
    // An overlay mode can lack a table entry; the cursor is hidden all the same, but nothing is
    // drawn.
    if (const Renderer draw = overlay_renderer(context.notebook.mode.kind)) {
      // An overlay is never given the prompt, since only planned dialogs can host it.
      draw({frame, context, core, now, monotonic_now, nullptr, &shown});
    }
  }
  // The plan runs from bottom to top, so the last dialog drawn is the one on top.
  for (const PlannedDialog& p : planned) {
    const DialogRenderer* r = renderer_of(p.layer);
    // The second test skips the update banner, which can be planned but has a null draw. The
    // prompt is null for every dialog but the chosen host.
    if (r && r->draw) r->draw({frame, context, core, now, monotonic_now, p.prompt, &shown});
  }
  return shown;
}

}  // namespace mw::tui::views::dialog
