#pragma once

// How the terminal UI reports and swallows failures of work that has no
// screen of its own: one line on standard error, then the program goes on.
//
//   if (auto text = log_err(store.get("last_theme"))) ...
//   log_none(note, "No note opened");

#include <concepts>
#include <expected>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace mw::tui {

// An error type with a display text: a display() member (the core Error,
// KeychainError) or an output operator.
template <class E>
concept Displayable = requires(const E& error) {
  { error.display() } -> std::convertible_to<std::string>;
} || requires(std::ostream& out, const E& error) { out << error; };

template <Displayable E>
[[nodiscard]] std::string display_text(const E& error) {
  if constexpr (requires { error.display(); }) {
    return std::string(error.display());
  } else {
    std::ostringstream text;
    text << error;
    return std::move(text).str();
  }
}

// Writes `line` and a line feed in one piece, so that lines of two threads
// never interleave within a line. A stream that cannot take it loses it.
inline void write_line(std::ostream& out, std::string line) {
  line += '\n';
  out << line << std::flush;
}

// The value of a success, as present (std::monostate for a Result<void>).
// A failure writes "ERROR: Operation failed: " and its display text as one
// line to `out` and gives nothing.
template <class T, Displayable E>
std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> log_err(std::expected<T, E> result,
                                                                                std::ostream& out = std::cerr) {
  if (result) {
    if constexpr (std::is_void_v<T>) {
      return std::monostate{};
    } else {
      return std::move(*result);
    }
  }
  write_line(out, "ERROR: Operation failed: " + display_text(result.error()));
  return std::nullopt;
}

// `value` as it is; when it is absent, first writes "ERROR: " and `message`
// as one line to `out`.
template <class T>
std::optional<T> log_none(std::optional<T> value, std::string_view message, std::ostream& out = std::cerr) {
  if (!value) write_line(out, "ERROR: " + std::string(message));
  return value;
}

}  // namespace mw::tui
