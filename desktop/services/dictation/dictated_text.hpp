#pragma once

// What a finished transcription does once it is typed: the spoken commands
// the settings allow (a new line, "delete that", ...) taken
// out of it, and its text formatted by the rule of the application it goes
// to (fillers removed, sentences capitalised, a closing period), each
// switch of the settings doing what it says. Pure logic over the core's
// command table and formatter; the injector carries the steps out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictation/daemon.hpp"
#include "desktop/models/dictation.hpp"

namespace mw::services {

struct DictatedStep {
  enum class Kind : std::uint8_t { type, erase, undo, redo };
  Kind kind = Kind::type;
  std::string text;       // type
  std::size_t count = 0;  // erase: characters before the caret

  friend bool operator==(const DictatedStep&, const DictatedStep&) = default;
};

struct DictatedEdit {
  std::vector<DictatedStep> steps;
};

class DictatedTextShaper {
 public:
  // The steps for `transcript` in the application `bundle_id` (none when
  // it is not known). What they type is remembered for later "delete that"
  // commands as if typed.
  [[nodiscard]] DictatedEdit shape(const models::DictationSettings& settings, std::string_view transcript,
                                   std::optional<std::string_view> bundle_id);

  // The formatting alone, for one piece of text.
  [[nodiscard]] static std::string format(const models::DictationSettings& settings, std::string_view text,
                                          std::optional<std::string_view> bundle_id);

 private:
  dictation::VoiceCommandProcessor commands_;
};

}  // namespace mw::services
