#pragma once

// The embedded terminal's errors, each shown through its display text.

#include "core/platform/pty_shell.hpp"

#include <cstdint>
#include <string>

namespace mw::tui::terminal {

class TerminalError {
 public:
  enum class Kind : std::uint8_t { PtyAllocation, Spawn, Read, Write, Resize, NotInitialized, NoTty };

  static TerminalError pty_allocation(std::string text) { return {Kind::PtyAllocation, std::move(text)}; }
  static TerminalError spawn(std::string text) { return {Kind::Spawn, std::move(text)}; }
  static TerminalError read(std::string text) { return {Kind::Read, std::move(text)}; }
  static TerminalError write(std::string text) { return {Kind::Write, std::move(text)}; }
  static TerminalError resize(std::string text) { return {Kind::Resize, std::move(text)}; }
  static TerminalError not_initialized() { return {Kind::NotInitialized, {}}; }
  static TerminalError no_tty() { return {Kind::NoTty, {}}; }
  // The variant of the pseudo-terminal step that failed, with its words.
  static TerminalError from(const platform::PtyError& error);

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] const std::string& detail() const noexcept { return detail_; }
  // "failed to read from terminal: Input/output error (os error 5)"
  [[nodiscard]] std::string display() const;

  bool operator==(const TerminalError&) const = default;

 private:
  TerminalError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

}  // namespace mw::tui::terminal
