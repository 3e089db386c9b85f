/*
 * Builds the chain of causes when one report wraps another, and writes it out as a block or on one
 * line.
 */
#include "cli/report.hpp"

namespace mw::cli {

// Flattens the inner report: wrapping "b" with cause "c" under "a" gives the causes "b", "c", and
// one_line yields "a: b: c".
Report::Report(std::string message, const Report& inner) : message_(std::move(message)) {
  causes_.push_back(inner.message_);
  causes_.insert(causes_.end(), inner.causes_.begin(), inner.causes_.end());
}

std::string Report::to_string() const {
  std::string out = message_;
  if (!causes_.empty()) {
    out += "\n\nCaused by:";
    for (const std::string& cause : causes_) out += "\n    " + cause;
  }
  return out;
}

std::string Report::one_line() const {
  std::string out = message_;
  for (const std::string& cause : causes_) out += ": " + cause;
  return out;
}

}  // namespace mw::cli
