#pragma once

// One short, fixed sentence a person can act on for any error that reaches
// a view, never the error's own text (that goes to the log).
//
// An error is judged by what it is before what it says: the application's
// error case, the core's error kind, the HTTP status of a network failure.
// Only a text that comes with none of these is read for keywords, since an
// error's text holds paths, names and parser positions ("conflict" in a
// folder's name, "Invalid token" from a JSON reader) that say nothing about
// what failed.

#include <string_view>

#include "core/error/error.hpp"
#include "desktop/models/error.hpp"

namespace spdlog {
class logger;
}

namespace mw::kit {

struct UserFriendlyError {
  UserFriendlyError() = delete;

  [[nodiscard]] static std::string_view message(const models::MarblewickError& error);
  [[nodiscard]] static std::string_view message(const Error& error);
  // A plain description that carries no kind: its keywords decide.
  [[nodiscard]] static std::string_view message(std::string_view description);
};

// Where the original texts go ("UserFriendlyError", debug level).
[[nodiscard]] spdlog::logger& user_friendly_error_log();

}  // namespace mw::kit
