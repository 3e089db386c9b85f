#pragma once

// The program's error report: what failed, and the chain of underlying
// causes, outermost first. Every mode ends with success or one report.

#include <expected>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/error/error.hpp"

namespace mw::cli {

class Report {
 public:
  explicit Report(std::string message) : message_(std::move(message)) {}
  Report(std::string message, std::string cause) : message_(std::move(message)), causes_{std::move(cause)} {}
  // Wraps `inner` as the cause of a new outer message.
  Report(std::string message, const Report& inner);

  // A core error, its display text unchanged as the message.
  [[nodiscard]] static Report from(const Error& error) { return Report(error.display()); }

  // The report's own text, without its causes.
  const std::string& message() const noexcept { return message_; }
  const std::vector<std::string>& causes() const noexcept { return causes_; }

  // "message", then for causes "\n\nCaused by:\n    cause" lines.
  std::string to_string() const;
  // "message: cause: cause", for a report inside one line of text.
  std::string one_line() const;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

using Outcome = std::expected<void, Report>;

}  // namespace mw::cli
