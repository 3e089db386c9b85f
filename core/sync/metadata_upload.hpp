#pragma once

// Pushing the labels a note file carries to the note's cloud row and link
// tables: its alias, workspaces and tags. Labels are named in the file and
// known by id in the cloud; a name the cloud lacks is created there. Only
// links are added and the alias set: nothing is removed or cleared, so a
// label taken out of the file stays in the cloud.
//
// Names compare exactly (bytes, case-sensitive, untrimmed); a name listed
// twice is handled once. Every failure is logged and the next item goes on.

#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"

namespace mw::supabase {
class SupabaseClient;
}

namespace mw::sync {

class CloudSnapshot;

// The alias (WARN "Failed to update alias for {id}: {error}"), then each
// workspace (WARN "Failed to get/create workspace '{name}': {error}"), then
// each tag (WARN "Failed to get/create tag '{name}': {error}"), each
// request awaited before the next; a failed link is ignored. Without a
// snapshot every name costs one list fetch, perhaps a creation, and one
// link. With one, the scan's lists stand in for the fetches, and an alias
// already held or a link already there sends nothing; what is created or
// linked is entered into it.
void sync_metadata_to_cloud(supabase::SupabaseClient& client, std::string_view note_id,
                            const ParsedDocument& document, CloudSnapshot* snapshot = nullptr);

// Whether sync_metadata_to_cloud with `snapshot` would send nothing: the
// alias absent or already held, every label known and linked.
[[nodiscard]] bool labels_in_step(const CloudSnapshot& snapshot, std::string_view note_id,
                                  const ParsedDocument& document);

// The id of the first cloud tag (workspace) of exactly that name, created
// (no description, colour or icon) when there is none. The list is fetched
// anew on each call unless a snapshot holds it.
[[nodiscard]] Result<std::string> get_or_create_tag_cloud(supabase::SupabaseClient& client, const std::string& name,
                                                          CloudSnapshot* snapshot = nullptr);
[[nodiscard]] Result<std::string> get_or_create_workspace_cloud(supabase::SupabaseClient& client,
                                                                const std::string& name,
                                                                CloudSnapshot* snapshot = nullptr);

}  // namespace mw::sync
