#pragma once

// The account menu: the signed-in e-mail in its title, an optional warning,
// and the account commands.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::account_menu {

enum class AccountMenuItem : std::uint8_t { LogOut };

struct MenuEntry {
  AccountMenuItem item;
  std::string_view icon;
  std::string_view label;
  std::string_view description;
};

// The entries in display order.
[[nodiscard]] std::span<const MenuEntry> entries() noexcept;

// The entry at `index`; none past the end.
[[nodiscard]] std::optional<AccountMenuItem> item_at_index(const AccountMenuContext& menu, std::size_t index);

// The entries into `area`, the selected one (clamped to the last)
// highlighted.
void draw_menu_list(Frame& frame, Rect area, const AccountMenuContext& menu);

// The whole menu: its frame, the warning and the entries.
void draw(Frame& frame, const AccountMenuContext& menu);

}  // namespace mw::tui::views::dialog::account_menu
