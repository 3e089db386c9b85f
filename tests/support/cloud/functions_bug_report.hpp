#pragma once

// Answers of the "send-bug-report" function beyond the standard one's
// success: a test installs one with `CloudEmulator::set_function` to see
// how the client judges each.

#include <optional>

#include <nlohmann/json.hpp>

#include "tests/support/cloud/emulator.hpp"

namespace mw::test::cloud {

// Records every report it receives, as the standard function does, then
// answers `status` with `body` as JSON (no body: an empty one).
[[nodiscard]] Handler bug_report_answering(int status, std::optional<nlohmann::ordered_json> body);

// `{"success": <success>}`, with `"error": <error>` when one is given.
[[nodiscard]] nlohmann::ordered_json bug_report_reply(bool success, std::optional<std::string> error = std::nullopt);

}  // namespace mw::test::cloud
