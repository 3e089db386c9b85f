#pragma once

// A model enumeration from its text form: the whole text, exactly, letter
// case included; none for anything else.

#include <optional>
#include <string_view>

#include "core/data/json/json.hpp"

namespace mw::models {

template <json::DescribedEnum E>
[[nodiscard]] std::optional<E> from_text(std::string_view text) {
  if (auto value = from_str<E>(text)) return *value;
  return std::nullopt;
}

}  // namespace mw::models
