#pragma once

// Where a cloud note's file is on this device: this device's path mapping
// of the note in the cloud, accepted only inside the allowed roots.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/supabase/client.hpp"

namespace mw::native {

// The validated path of the first of this device's mappings whose note id
// is `note_id` (ASCII case ignored), in the cloud's order; none, without a
// request, when the client has no current device; none after DEBUG "Failed
// to fetch device mappings for note {id}: {error}" when the mappings cannot
// be read; none without a mapping; none after WARN "Rejected cloud path for
// note {id}: {path} ({error})" when the allowed roots refuse its path.
// Nothing is cached; the path need not exist. Blocks on the network.
[[nodiscard]] std::optional<std::filesystem::path> get_local_path_for_note(
    supabase::SupabaseClient& client, std::string_view note_id,
    std::span<const std::filesystem::path> allowed_roots);

}  // namespace mw::native
