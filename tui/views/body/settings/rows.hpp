#pragma once

// The rows of each settings section: a label, ": " and a value, built
// afresh for every draw from the values record. The row order and counts
// are what the settings keys address by index
// (`SettingsContext::item_count`).

#include <array>
#include <string_view>
#include <vector>

#include "tui/toolkit/list.hpp"
#include "tui/views/body/settings/values.hpp"

namespace mw::tui::views::body::settings {

enum class SettingsSection : std::uint8_t { Account, General, Appearance, Security, Mirrors, Sync, Teams, About };

inline constexpr std::array<std::string_view, 8> kSectionNames{"Account", "General", "Appearance", "Security",
                                                               "Mirrors", "Sync",    "Teams",      "About"};

// The product's web site; the About section shows its host.
inline constexpr std::string_view kWebsiteUrl = "https://marblewick.app";

[[nodiscard]] std::string_view display_name(SettingsSection section) noexcept;

// The label cut to 24 characters in `fg_primary`, ": ", then the value cut
// to 46 in `fg_secondary`.
[[nodiscard]] ListItem make_item(std::string_view label, std::string_view value);

[[nodiscard]] std::vector<ListItem> get_section_items(SettingsSection section, const SettingsValues& values);

}  // namespace mw::tui::views::body::settings
