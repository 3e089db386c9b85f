#pragma once

// A note's menu of actions, as the editor's More Options popover and the
// tree's right-click menu both list it: the rows top to bottom, shaped by
// the note's pin, its cloud-sync flag (none while it loads) and its
// origin. The menus only report the chosen action; their owners act.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/note.hpp"

namespace mw::views::sheets {

struct NoteMenuAction {
  enum class Kind : std::uint8_t {
    ToggleSync,
    TogglePin,
    Tags,
    Workspaces,
    ShareToTeam,
    VersionHistory,
    Info,
    Rename,
    EditAlias,
    MoveTo,
    Delete,
  };

  Kind kind = Kind::TogglePin;
  // ToggleSync: the note's sync flag the menu showed when it was chosen.
  bool currently_enabled = false;

  [[nodiscard]] static NoteMenuAction toggle_sync(bool currently_enabled) {
    return {Kind::ToggleSync, currently_enabled};
  }
  friend bool operator==(const NoteMenuAction&, const NoteMenuAction&) = default;
};

// The action's name as QML passes it ("toggleSync", "togglePin", "tags",
// "workspaces", "shareToTeam", "versionHistory", "info", "rename",
// "editAlias", "moveTo", "delete").
[[nodiscard]] std::string_view note_menu_action_name(NoteMenuAction::Kind kind);
// None for a name not in that list.
[[nodiscard]] std::optional<NoteMenuAction> note_menu_action_named(std::string_view name, bool currently_enabled);

struct NoteMenuRow {
  enum class Kind : std::uint8_t {
    Action,
    // Shown greyed, chooses nothing: the sync flag is still loading.
    Unavailable,
    Divider,
  };

  Kind kind = Kind::Action;
  std::string label;
  // The system symbol's name.
  std::string icon;
  // Set for an Action row.
  std::optional<NoteMenuAction> action;
  bool destructive = false;

  // What a screen reader says: the label, and ", unavailable" after an
  // unavailable row's.
  [[nodiscard]] std::string accessible_name() const;
};

struct NoteMenuInputs {
  bool is_pinned = false;
  models::NoteOrigin origin = models::NoteOrigin::created;
  // None while the caller is still reading it.
  std::optional<bool> is_sync_enabled;
  bool is_sync_globally_enabled = false;
};

[[nodiscard]] std::vector<NoteMenuRow> note_menu_rows(const NoteMenuInputs& inputs);

}  // namespace mw::views::sheets
