/*
 * Uploads the alias, workspaces and tags of a note's document, and tells from a snapshot whether
 * such an upload is needed. One set of templates serves both label kinds, each described by a
 * struct of static calls. When a snapshot is given, it is consulted before a request and updated
 * after one succeeds, so later notes using the same snapshot see labels just made. The upload only
 * adds: nothing here unlinks a label that the document no longer names.
 */
#include "core/sync/metadata_upload.hpp"

#include <spdlog/spdlog.h>

#include <set>

#include "core/supabase/client.hpp"
#include "core/sync/cloud_snapshot.hpp"
#include "core/sync/note_file_fields.hpp"

namespace mw::sync {

namespace {

// The two label tables differ only in their calls and their word.
struct Tags {
  static constexpr std::string_view noun = "tag";
  static auto list(supabase::SupabaseClient& client) { return client.fetch_tags({}); }
  static auto add(supabase::SupabaseClient& client, const std::string& name) {
    return client.add_tag({.name = name});
  }
  static auto link(supabase::SupabaseClient& client, std::string_view note_id, const std::string& id) {
    return client.add_note_tag({.note_id = std::string(note_id), .tag_id = id});
  }
  // Null means that the snapshot holds no label of this name.
  static const std::string* known(const CloudSnapshot& snapshot, std::string_view name) {
    return snapshot.tag_id(name);
  }
  static void learn(CloudSnapshot& snapshot, const std::string& name, const std::string& id) {
    snapshot.add_tag(name, id);
  }
  static bool linked(const CloudSnapshot& snapshot, std::string_view note_id, std::string_view id) {
    return snapshot.has_tag_link(note_id, id);
  }
  static void learn_link(CloudSnapshot& snapshot, std::string_view note_id, std::string_view id) {
    snapshot.add_tag_link(note_id, id);
  }
};

// Mirrors Tags member for member, since the templates below call these names on either kind.
struct Workspaces {
  static constexpr std::string_view noun = "workspace";
  static auto list(supabase::SupabaseClient& client) { return client.fetch_workspaces({}); }
  static auto add(supabase::SupabaseClient& client, const std::string& name) {
    return client.add_workspace({.name = name});
  }
  static auto link(supabase::SupabaseClient& client, std::string_view note_id, const std::string& id) {
    return client.add_note_workspace({.note_id = std::string(note_id), .workspace_id = id});
  }
  static const std::string* known(const CloudSnapshot& snapshot, std::string_view name) {
    return snapshot.workspace_id(name);
  }
  static void learn(CloudSnapshot& snapshot, const std::string& name, const std::string& id) {
    snapshot.add_workspace(name, id);
  }
  static bool linked(const CloudSnapshot& snapshot, std::string_view note_id, std::string_view id) {
    return snapshot.has_workspace_link(note_id, id);
  }
  static void learn_link(CloudSnapshot& snapshot, std::string_view note_id, std::string_view id) {
    snapshot.add_workspace_link(note_id, id);
  }
};

// With a snapshot, its answer is final: a name it lacks is created without listing the cloud's
// labels first. Without one, every call fetches the list and takes the first exact, case-sensitive
// match.
template <class Kind>
Result<std::string> get_or_create(supabase::SupabaseClient& client, const std::string& name,
                                  CloudSnapshot* snapshot) {
  if (snapshot != nullptr) {
    if (const std::string* id = Kind::known(*snapshot, name)) return *id;
  } else {
    auto labels = Kind::list(client);
    if (!labels) return std::unexpected(std::move(labels.error()));
    for (auto& label : *labels) {
      if (label.name == name) return std::move(label.id);
    }
  }
  auto created = Kind::add(client, name);
  if (!created) return std::unexpected(std::move(created.error()));
  // Recording the new id keeps the next note that uses the same name from creating the label
  // again.
  if (snapshot != nullptr) Kind::learn(*snapshot, name, created->id);
  return std::move(created->id);
}

// Each label stands alone: one that cannot be found or created is logged and skipped, and the rest
// still go up.
template <class Kind>
void push_labels(supabase::SupabaseClient& client, std::string_view note_id, const std::vector<std::string>& names,
                 CloudSnapshot* snapshot) {
  // The set drops repeats and sorts, so the names work, home, work give two rounds, home and then
  // work.
  for (const std::string& name : std::set<std::string>(names.begin(), names.end())) {
    auto id = get_or_create<Kind>(client, name, snapshot);
    if (!id) {
      spdlog::warn("Failed to get/create {} '{}': {}", Kind::noun, name, id.error().display());
      continue;
    }
    // Without a snapshot nothing tells whether the link exists, so the link request is sent on
    // each upload.
    if (snapshot != nullptr && Kind::linked(*snapshot, note_id, *id)) continue;
    // A refused link is left for the next upload, which links again.
    if (Kind::link(client, note_id, *id) && snapshot != nullptr) Kind::learn_link(*snapshot, note_id, *id);
  }
}

// An empty list counts as linked. A name the snapshot does not know gives false, because its label
// would have to be created first.
template <class Kind>
bool all_linked(const CloudSnapshot& snapshot, std::string_view note_id, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string* id = Kind::known(snapshot, name);
    if (id == nullptr || !Kind::linked(snapshot, note_id, *id)) return false;
  }
  return true;
}

}  // namespace

// Sends no request. The conditions match those under which sync_metadata_to_cloud would send
// something, so the two must change together. Links the cloud has beyond the document's do not
// count as a difference.
bool labels_in_step(const CloudSnapshot& snapshot, std::string_view note_id, const ParsedDocument& document) {
  if (auto alias = alias_of(document)) {
    // A lookup without a value and a null state both become null, and the alias then counts as not
    // in step.
    const CloudNoteState* known = snapshot.lookup(note_id).value_or(nullptr);
    if (known == nullptr || known->alias != alias) return false;
  }
  return all_linked<Workspaces>(snapshot, note_id, workspaces_of(document)) &&
         all_linked<Tags>(snapshot, note_id, tags_of(document));
}

Result<std::string> get_or_create_tag_cloud(supabase::SupabaseClient& client, const std::string& name,
                                            CloudSnapshot* snapshot) {
  return get_or_create<Tags>(client, name, snapshot);
}

Result<std::string> get_or_create_workspace_cloud(supabase::SupabaseClient& client, const std::string& name,
                                                  CloudSnapshot* snapshot) {
  return get_or_create<Workspaces>(client, name, snapshot);
}

void sync_metadata_to_cloud(supabase::SupabaseClient& client, std::string_view note_id,
                            const ParsedDocument& document, CloudSnapshot* snapshot) {
  // A document without an alias skips this block, so removing the alias from a file leaves the
  // cloud's as it is.
  if (auto alias = alias_of(document)) {
    const CloudNoteState* known = lookup(snapshot, note_id).value_or(nullptr);
    // An unknown state sends the alias unconditionally; a known one sends it only when it differs,
    // as with draft in the snapshot and plan in the document.
    if (known == nullptr || known->alias != alias) {
      if (auto updated = client.update_note_alias({.note_id = std::string(note_id), .alias = alias}); !updated) {
        spdlog::warn("Failed to update alias for {}: {}", note_id, updated.error().display());
      } else if (known != nullptr) {
        // The state is copied, changed and stored whole because known is read-only and the other
        // fields must survive. This runs only after the request succeeded, so a refused alias
        // still differs next time and is sent again. A non-null known also implies a snapshot to
        // write to.
        CloudNoteState state = *known;
        state.alias = std::move(alias);
        snapshot->set_note(note_id, std::move(state));
      }
    }
  }
  push_labels<Workspaces>(client, note_id, workspaces_of(document), snapshot);
  push_labels<Tags>(client, note_id, tags_of(document), snapshot);
}

}  // namespace mw::sync
