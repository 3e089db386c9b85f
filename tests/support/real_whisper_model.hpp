#pragma once

// Real speech-model weights for the recognition tests. They are too large
// for the repository and no package ships them, so a developer who has the
// published files points MARBLEWICK_TEST_WHISPER_MODELS at their folder
// (ggml-tiny.en.bin and so on, as the model repository names them). A file
// is used only when its digest is the published one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/dictation/model_size.hpp"

namespace mw::test {

inline constexpr std::string_view real_whisper_models_variable = "MARBLEWICK_TEST_WHISPER_MODELS";

// The published file for `size` and `language`, or why there is none
// (for the test's skip message).
struct RealWhisperModel {
  std::optional<std::filesystem::path> path;
  std::string missing;
};
[[nodiscard]] RealWhisperModel real_whisper_model(dictation::ModelSize size, std::string_view language);

}  // namespace mw::test
