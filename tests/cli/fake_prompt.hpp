#pragma once

// A secret prompt that answers one fixed line, as if it had been pasted.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "cli/terminal_prompt.hpp"

namespace mw::cli::test_support {

class FakePrompt final : public SecretPrompt {
 public:
  explicit FakePrompt(std::string line) : line_(std::move(line)) {}
  std::expected<SecretString, Report> read_secret(std::string_view) override { return SecretString(line_); }

 private:
  std::string line_;
};

}  // namespace mw::cli::test_support
