/*
 * Builds the note menu as a flat list of rows from a snapshot of the note's state, and translates
 * action kinds to and from their text names. Rows carry the action itself, while a caller that has
 * only a name gets the action back through the table, so both directions agree by construction.
 */
#include "desktop/views/sheets/notes/note_menu.hpp"

#include <array>
#include <utility>

namespace mw::views::sheets {
namespace {

using Kind = NoteMenuAction::Kind;

// The declared size must match the entries: one too many does not compile, and one too few leaves
// a trailing pair with an empty name, which a lookup of "" would then match. A kind without an
// entry has no name and cannot be found by one.
constexpr std::array<std::pair<Kind, std::string_view>, 11> note_menu_action_names{{
    {Kind::ToggleSync, "toggleSync"},
    {Kind::TogglePin, "togglePin"},
    {Kind::Tags, "tags"},
    {Kind::Workspaces, "workspaces"},
    {Kind::ShareToTeam, "shareToTeam"},
    {Kind::VersionHistory, "versionHistory"},
    {Kind::Info, "info"},
    {Kind::Rename, "rename"},
    {Kind::EditAlias, "editAlias"},
    {Kind::MoveTo, "moveTo"},
    {Kind::Delete, "delete"},
}};

NoteMenuRow action_row(std::string label, std::string icon, NoteMenuAction action, bool destructive = false) {
  return NoteMenuRow{NoteMenuRow::Kind::Action, std::move(label), std::move(icon), action, destructive};
}

NoteMenuRow divider_row() { return NoteMenuRow{NoteMenuRow::Kind::Divider, {}, {}, std::nullopt, false}; }

}  // namespace

std::string_view note_menu_action_name(NoteMenuAction::Kind kind) {
  for (const auto& [each, name] : note_menu_action_names) {
    if (each == kind) return name;
  }
  return {};
}

// Names match exactly, case included; an unknown one gives no action. The sync state is kept for
// toggleSync alone, so "rename" with true still yields false.
std::optional<NoteMenuAction> note_menu_action_named(std::string_view name, bool currently_enabled) {
  for (const auto& [kind, each] : note_menu_action_names) {
    if (each != name) continue;
    NoteMenuAction action{kind, false};
    if (kind == Kind::ToggleSync) action.currently_enabled = currently_enabled;
    return action;
  }
  return std::nullopt;
}

std::string NoteMenuRow::accessible_name() const { return kind == Kind::Unavailable ? label + ", unavailable" : label; }

std::vector<NoteMenuRow> note_menu_rows(const NoteMenuInputs& inputs) {
  std::vector<NoteMenuRow> rows;
  // Enough for the longest menu, 11 actions and 4 dividers, so the list never reallocates while it
  // is filled.
  rows.reserve(16);
  if (inputs.is_pinned) {
    rows.push_back(action_row("Unpin", "pin.slash.fill", {Kind::TogglePin}));
  } else {
    rows.push_back(action_row("Pin to Top", "pin.fill", {Kind::TogglePin}));
  }
  // The loading row shows whatever the global setting says.
  if (!inputs.is_sync_enabled) {
    rows.push_back(NoteMenuRow{NoteMenuRow::Kind::Unavailable, "Sync (loading...)", "icloud", std::nullopt, false});
  } else if (inputs.is_sync_globally_enabled) {
    // The branch above has taken the case without a value, so this read always finds one. When the
    // state is known but sync is off globally, neither branch runs and the menu has no sync row.
    const bool enabled = *inputs.is_sync_enabled;
    // The action carries the present state, not the wanted one: a synced note shows "Keep Local"
    // and passes true.
    rows.push_back(action_row(enabled ? "Keep Local" : "Sync", enabled ? "icloud.slash" : "icloud",
                              NoteMenuAction::toggle_sync(enabled)));
  }
  rows.push_back(divider_row());
  rows.push_back(action_row("Tags", "tag", {Kind::Tags}));
  rows.push_back(action_row("Workspaces", "rectangle.stack", {Kind::Workspaces}));
  rows.push_back(action_row("Share to Team", "person.3.fill", {Kind::ShareToTeam}));
  rows.push_back(divider_row());
  rows.push_back(action_row("Version History", "clock.arrow.circlepath", {Kind::VersionHistory}));
  rows.push_back(action_row("Info", "info.circle", {Kind::Info}));
  rows.push_back(divider_row());
  rows.push_back(action_row("Rename", "pencil.line", {Kind::Rename}));
  rows.push_back(action_row("Edit Alias", "textformat", {Kind::EditAlias}));
  rows.push_back(action_row("Move to...", "folder", {Kind::MoveTo}));
  rows.push_back(divider_row());
  // Only the label depends on the origin. A discovered note's "Remove Tracking" sends the same
  // Delete kind, so whoever handles it must look at the origin itself to tell the two apart.
  const bool created = inputs.origin == models::NoteOrigin::created;
  rows.push_back(action_row(created ? "Delete" : "Remove Tracking", "trash", {Kind::Delete}, true));
  return rows;
}

}  // namespace mw::views::sheets
