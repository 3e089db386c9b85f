#pragma once

// Builds an event's debug form, `Name { field: value, ... }`: each value in
// its record debug form (which redacts every SecretString), a path as the
// text it displays as.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/error/debug_text.hpp"
#include "core/error/os_error.hpp"

namespace mw {

class DebugFields {
 public:
  explicit DebugFields(std::string_view name) : out_(name) {}

  template <class T>
  void add(std::string_view field, const T& value) {
    begin(field);
    json::Codec<T>::debug(value, out_);
  }
  void add(std::string_view field, const std::filesystem::path& path) {
    begin(field);
    out_ += quote_debug(display_path(path));
  }

  std::string finish() && {
    if (any_) out_ += " }";
    return std::move(out_);
  }

 private:
  void begin(std::string_view field) {
    out_ += any_ ? ", " : " { ";
    any_ = true;
    out_ += field;
    out_ += ": ";
  }

  std::string out_;
  bool any_ = false;
};

}  // namespace mw
