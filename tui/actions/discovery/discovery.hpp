#pragma once

// What the discovery handlers share beyond the App: the glob patterns of
// the user's exclusions, the alerts of a registration run and the file
// a search path names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registration/file_registrar.hpp"

namespace mw::tui {
class DirectoryActions;
class NotebookSteps;
}  // namespace mw::tui

namespace mw::tui::actions::discovery {

// After notes were registered from their files: the cloud-only marks
// brought up to date and the tree reloaded.
void refresh_after_registration(NotebookSteps& steps, DirectoryActions& directories);

// The exclusion settings as stored: comma-separated texts, none when unset.
struct ExclusionSettings {
  std::optional<std::string> directories;
  std::optional<std::string> extensions;
  std::optional<std::string> patterns;
};

// Each piece trimmed, empty pieces dropped: "**/{dir}/**" per directory,
// "**/*.{ext}" per extension (one leading "." dropped), each pattern as it
// is; in that order, duplicates kept.
[[nodiscard]] std::vector<std::string> build_exclusion_patterns(const ExclusionSettings& settings);

// "Added {} files via {}" and its migrated and failed forms.
[[nodiscard]] std::string injection_alert(const RegistrationResult& result, InjectionMethod method);
// "Registered {} files" and its regenerated and skipped forms.
[[nodiscard]] std::string registration_alert(const RegistrationResult& result);

}  // namespace mw::tui::actions::discovery
