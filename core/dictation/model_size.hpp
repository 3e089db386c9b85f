#pragma once

// The four speech model sizes of the dictation engine, smallest first. The
// numbers are the sizes' wire values.

#include <array>
#include <cstdint>
#include <string_view>

namespace mw::dictation {

enum class ModelSize : std::uint8_t { tiny = 1, base = 2, small = 3, medium = 4 };

inline constexpr std::array<ModelSize, 4> all_model_sizes{ModelSize::tiny, ModelSize::base, ModelSize::small,
                                                          ModelSize::medium};

// The size's lowercase word, as file and folder names and URLs spell it.
[[nodiscard]] constexpr std::string_view size_name(ModelSize size) noexcept {
  switch (size) {
    case ModelSize::tiny:
      return "tiny";
    case ModelSize::base:
      return "base";
    case ModelSize::small:
      return "small";
    case ModelSize::medium:
      return "medium";
  }
  return "base";
}

}  // namespace mw::dictation
