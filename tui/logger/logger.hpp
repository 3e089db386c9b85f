#pragma once

// The terminal UI's write-only log: the table `logs` of the settings store
// (tui/config), one row per line, its time stamp set by the store's clock
// when the row is added. Nothing reads it back.

#include <string_view>

#include "core/error/error.hpp"
#include "tui/config/platform_store.hpp"

namespace mw::tui::logger {

// Creates the table `logs` when it is missing.
[[nodiscard]] Result<void> init(const config::platform::Store& store);

// Adds one row holding `message`; the failure is answered, unprinted.
[[nodiscard]] Result<void> log(const config::platform::Store& store, std::string_view message);

}  // namespace mw::tui::logger
