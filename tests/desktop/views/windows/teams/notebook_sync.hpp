#pragma once

// The notebook's sync flag of each note as the Share to Team sheet reaches
// it: every call recorded by its operation's name, and any one failed or
// held as with the provider fakes. One thread.

#include <map>
#include <string>
#include <utility>

#include "desktop/state/providers/provider_result.hpp"
#include "desktop/views/windows/teams/share_to_team_sheet_controller.hpp"
#include "tests/desktop/teams/scripted_calls.hpp"

namespace mw::test {

class NotebookSync final : public ScriptedCalls {
 public:
  // A note not listed has sync off.
  std::map<std::string, bool> flags;
  // Setting answers the flag unchanged, as a notebook that cannot sync.
  bool refuses = false;

  state::ProviderTask<bool> is_enabled(std::string id) {
    return run<bool>("is_note_sync_enabled", [this, id]() -> state::ProviderResult<bool> { return flags[id]; });
  }
  state::ProviderTask<bool> set(std::string id, bool enabled) {
    return run<bool>("set_note_sync", [this, id, enabled]() -> state::ProviderResult<bool> {
      if (refuses) return flags[id];
      flags[id] = enabled;
      return enabled;
    });
  }

  // The switch over these flags; `this` outlives it.
  views::teams::NoteSyncSwitch sync_switch() {
    return {.is_enabled = [this](std::string id) { return is_enabled(std::move(id)); },
            .set = [this](std::string id, bool enabled) { return set(std::move(id), enabled); }};
  }
};

}  // namespace mw::test
