#pragma once

// The screens of the terminal UI and the state each keeps for its keys.
// The notebook and terminal records start with what key routing reads;
// their key maps and drawing fill them in.

#include "tui/context/action.hpp"
#include "tui/context/key_input.hpp"
#include "tui/toolkit/list.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace mw::tui {

enum class Screen : std::uint8_t { Entry, Notebook, Settings, Discovery };

enum class NotebookModeKind : std::uint8_t {
  NoteTree,
  Numbering,
  Gateway,
  NoteActions,
  DirectoryActions,
  Filter,
  MoveMode,
  ReorderMode,
  Search,
  WorkspacePicker,
  TagPicker,
  TagColorPicker,
  Download,
  MirrorPath,
  EditorNormal,
  EditorInsert,
  Preview,
  Terminal,
};

struct NotebookMode {
  NotebookModeKind kind = NotebookModeKind::NoteTree;
  bool idle = true;  // EditorNormal: no count or operator pending

  NotebookMode() = default;
  NotebookMode(NotebookModeKind k) : kind(k) {}  // NOLINT: most modes carry nothing

  // The menus and pickers drawn over any screen; they keep the keys even
  // when another screen is active.
  [[nodiscard]] bool is_overlay() const noexcept;
  // The tree itself, without a menu open.
  [[nodiscard]] bool is_tree() const noexcept;

  friend bool operator==(const NotebookMode&, const NotebookMode&) = default;
};

struct NotebookContext {
  NotebookMode mode;

  // The notebook screen's key map. Until its own map lands every key goes
  // to the notebook store unchanged.
  [[nodiscard]] Action consume(const KeyInput& key);
};

struct TerminalContext {
  bool enabled = false;
  bool focused = false;
};

inline constexpr std::array<std::string_view, 5> kEntryMenuItems{"[f] Files", "[s] Settings", "[m] Mirrors",
                                                                  "[p] Ping", "[q] Quit"};

struct EntryContext {
  ListState list;

  // Keys it does not use go on to the notebook store's entry state.
  [[nodiscard]] Action consume(const KeyInput& key);
};

struct SettingsContext {
  ListState section_list;
  ListState item_list;
  bool items_focused = false;
  Screen origin = Screen::Entry;
  bool signed_in = false;
  bool key_file_exists = false;
  bool vault_unlocked = false;
  bool pending_g = false;
  std::uint8_t section = 0;

  static constexpr std::uint8_t kSections = 8;

  // The rows of `section` as the user's state shows them.
  [[nodiscard]] std::size_t item_count(std::uint8_t section) const noexcept;
  // With the items focused: an item selected, and inside the section.
  void clamp_item_selection();
};

struct DiscoveryContext {
  Screen source = Screen::Entry;
};

}  // namespace mw::tui
