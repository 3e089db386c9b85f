#pragma once

// A JSON text held as the RawValue a message would carry, for tests that
// hand tools their arguments directly.

#include <string>

#include "core/data/json/tape.hpp"
#include "core/data/json/raw_value.hpp"

namespace mw::test {

class RawJson {
 public:
  explicit RawJson(std::string text) : text_(std::move(text)), tape_(json::Tape::parse(text_)) {}
  RawJson(const RawJson&) = delete;
  RawJson& operator=(const RawJson&) = delete;

  json::RawValue value() const { return json::RawValue(tape_, 0, tape_.tokens().size()); }

 private:
  std::string text_;
  json::Tape tape_;
};

}  // namespace mw::test
