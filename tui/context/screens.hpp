#pragma once

// The screens of the terminal UI and the state each keeps for its keys.
// The notebook and terminal records start with what key routing reads;
// their key maps and drawing fill them in.

#include "core/data/mirror.hpp"
#include "core/discovery/file_discovery.hpp"
#include "tui/context/action.hpp"
#include "tui/context/key_input.hpp"
#include "tui/context/notebook.hpp"
#include "tui/terminal/grid.hpp"
#include "tui/terminal/shell.hpp"
#include "tui/toolkit/list.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mw::tui {

enum class Screen : std::uint8_t { Entry, Notebook, Settings, Discovery };

// ---- embedded terminal panel ----------------------------------------------
enum class TerminalPosition : std::uint8_t { Right, Bottom };

// The terminal panel: the emulator's screen, the shell while one runs, and
// where and how large the panel is drawn. The grid, its scrollback and its
// title outlive the shell.
struct TerminalContext {
  terminal::TerminalGrid grid;
  std::optional<terminal::TerminalShell> shell;         // absent until the panel starts one
  bool enabled = false;                                 // shown; its output is read only then
  TerminalPosition position = TerminalPosition::Right;  // beside the editor, else below it
  std::uint16_t size = 50;                              // rows below, columns beside
  bool focused = false;                                 // keys go to the shell
  // The pane size the view last laid the grid out at.
  bool laid_out = false;
  std::uint16_t last_width = 0;
  std::uint16_t last_height = 0;
  // ---- the panel's drawing
  std::size_t scroll_offset = 0;     // the first grid row shown
  std::optional<std::string> error;  // of the last failed window-size request

  // The grid and the pseudo-terminal sized to the panel's grid area of
  // `columns` by `rows`, only when it changed; a failed window-size request
  // is kept as `error` and the drawing goes on.
  void fit_grid(std::uint16_t columns, std::uint16_t rows);
};
// ---- end of the embedded terminal panel ------------------------------------

inline constexpr std::array<std::string_view, 5> kEntryMenuItems{"[f] Files", "[s] Settings", "[m] Mirrors", "[p] Ping",
                                                                 "[q] Quit"};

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

enum class DiscoverySource : std::uint8_t { Entry, Settings, Notebook };
enum class DiscoveryFocus : std::uint8_t { PathInput, FilterInput, Results, Preview };

// The file discovery screen: a directory to search, a filter, the results
// with their ticks, and the mirror status of the selected one. Paths are
// compared component-wise.
struct DiscoveryContext {
  ListState results_state;
  std::string search_path = ".";
  std::size_t path_cursor = 1;
  std::string filter_text;
  std::size_t filter_cursor = 0;
  std::vector<discovery::DiscoveredFile> results;
  std::optional<discovery::DiscoveryStats> stats;
  std::set<std::filesystem::path> selected_paths;
  std::optional<std::filesystem::path> mirror_status_path;
  std::optional<MirrorPathStatus> mirror_status;
  std::uint64_t search_generation = 0;
  bool searching = false;
  std::uint16_t preview_scroll = 0;
  DiscoverySource source = DiscoverySource::Entry;
  DiscoveryFocus focus = DiscoveryFocus::Results;

  // Starting in `home` (invalid UTF-8 replaced), or "." without one.
  [[nodiscard]] static DiscoveryContext starting_in(const std::optional<std::filesystem::path>& home);

  void set_search_path(std::string path);
  // A new visit: everything but the search path starts over.
  void reset_with_source(DiscoverySource from);
  // A finished search: the selection kept by path, ticks on files gone
  // dropped.
  void apply_search_results(std::vector<discovery::DiscoveredFile> found,
                            std::optional<discovery::DiscoveryStats> counts);
  void set_results_selection(bool select, std::size_t index);
  void toggle_selection();
  void select_all();
  [[nodiscard]] const discovery::DiscoveredFile* selected_result() const;
  [[nodiscard]] bool needs_mirror_status_fetch() const;
  [[nodiscard]] Action fetch_mirror_status_action() const;
  void set_mirror_status(std::filesystem::path path, std::optional<MirrorPathStatus> status);
  // Stores a fetched status only while its file is still the selected
  // result; answers whether it did.
  bool offer_mirror_status(const std::filesystem::path& path, std::optional<MirrorPathStatus> status);

  // The screen's keys; `home` expands "~" in the directory it registers.
  [[nodiscard]] Action consume(const KeyInput& key, const std::optional<std::filesystem::path>& home);
};

}  // namespace mw::tui
