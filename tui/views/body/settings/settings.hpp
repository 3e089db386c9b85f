#pragma once

// The settings screen: a header, the eight sections on the left, the rows
// of the selected one on the right and the key hints below. Before each
// drawing the context brings the settings context's cached flags up to
// date (sign-in, key file, unlock) and keeps the row selection inside the
// section (`Context::fit` with `fit` below), since the settings keys rely
// on both.

#include <filesystem>
#include <functional>
#include <optional>

#include "core/data/timestamp.hpp"
#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/views/body/settings/values.hpp"

namespace mw::tui::views::body::settings {

// What a draw asks of the world outside the context.
struct Probe {
  UtcTime now{};
  // Whether the default key file's metadata can be read.
  std::function<bool()> key_file_exists;
};

// The machine's clock, and the key file in `home`'s ".marblewick" (absent
// without a home).
[[nodiscard]] Probe machine_probe(const std::optional<std::filesystem::path>& home);

// The values record of one draw: copies of the context's settings.
[[nodiscard]] SettingsValues build_values(const Context& context, bool key_file_exists, UtcTime now);

// What the coming drawing needs the context fitted to: the key file's
// presence.
void fit(const Probe& probe, FrameFit& fit);

ShownLists draw(Frame& frame, Rect area, const Context& context, const Probe& probe);

}  // namespace mw::tui::views::body::settings
