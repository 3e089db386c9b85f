// The cloud's tags and workspaces, and its notes' links to them, pulled
// into the notebook. Labels are only added and updated. A link goes where
// the cloud removed it since this device last had the note's links in step
// with the cloud (its link base); one made or removed here since stays as
// it is, for this device's next push.
//
// Labels pair by id, never by name; `TagPullKind` and `WorkspacePullKind`
// name what differs between the two tables. A link pull finds the local
// note by id, else by the cloud note's exact name; `NoteTagPullKind` and
// `NoteWorkspacePullKind` keep the differences between the two link pulls
// (what a missing client answers, whether an empty map ends the run, the
// texts). A name that several local notes bear matches none of them: a
// link on the wrong note would be worse than none.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/metadata_base.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::bodies {
namespace {

using cloud::add_saturating;
using cloud::ClientTurn;

struct TagPullKind {
  using Data = TagData;
  static constexpr std::string_view noun = "tag";
  static constexpr std::string_view title = "Tag";

  static Result<std::vector<Data>> fetch_all(supabase::SupabaseClient& client) { return client.fetch_tags({}); }
  static Result<Data> read(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_tag({.tag_id = id});
  }
  static Result<Data> create(local::LocalBackend& notebook, const Data& label) {
    return local::add_tag_with_id(notebook, label.id, label.name, label.color);
  }
  static Result<Data> update(local::LocalBackend& notebook, const std::string& id, std::optional<std::string> name,
                             const Data& label, bool with_color) {
    return notebook.update_tag(
        {id, std::move(name), label.description, with_color ? label.color : std::nullopt, label.icon});
  }
};

struct WorkspacePullKind {
  using Data = WorkspaceData;
  static constexpr std::string_view noun = "workspace";
  static constexpr std::string_view title = "Workspace";

  static Result<std::vector<Data>> fetch_all(supabase::SupabaseClient& client) {
    return client.fetch_workspaces({});
  }
  static Result<Data> read(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_workspace({.workspace_id = id});
  }
  static Result<Data> create(local::LocalBackend& notebook, const Data& label) {
    return local::add_workspace_with_id(notebook, label.id, label.name, label.color);
  }
  static Result<Data> update(local::LocalBackend& notebook, const std::string& id, std::optional<std::string> name,
                             const Data& label, bool with_color) {
    return notebook.update_workspace(
        {id, std::move(name), label.description, with_color ? label.color : std::nullopt, label.icon});
  }
};

// A label made under its cloud id gets the description and icon its
// creation cannot take. A failure is only warned about: the label is
// there, and the next label pull sets them.
template <class Kind>
void finish_created_label(local::LocalBackend& notebook, const typename Kind::Data& label) {
  if (!label.description && !label.icon) return;
  if (auto set = Kind::update(notebook, label.id, std::nullopt, label, false); !set) {
    spdlog::warn("{} created but failed to set description/icon {}_id={} error={}", Kind::title, Kind::noun, label.id,
                 set.error().display());
  }
}

// The client slot taken again by a pull; `gone` when it was emptied since.
std::expected<ClientTurn, FfiError> retake_client_for_pull(MarblewickCore& core, const FfiError& gone) {
  ClientTurn turn(core);
  if (!turn) return std::unexpected(gone);
  return turn;
}

FfiError pull_disconnected() { return {FfiErrorKind::NetworkError, "Supabase disconnected"}; }

enum class LabelPullStep { skipped, synced, failed };

// One cloud label applied to the notebook: made, updated or left alone.
template <class Kind>
LabelPullStep apply_cloud_label(local::LocalBackend& notebook, const typename Kind::Data& label,
                                std::vector<std::string>& errors) {
  // Any failed read is taken for a missing label: the creation then says
  // what is wrong.
  if (auto local = Kind::read(notebook, label.id)) {
    if (local->name == label.name && local->description == label.description && local->color == label.color &&
        local->icon == label.icon) {
      return LabelPullStep::skipped;
    }
    // An absent cloud field is not sent, so the local value stays.
    if (auto updated = Kind::update(notebook, label.id, label.name, label, true); !updated) {
      spdlog::warn("Failed to update {} from cloud {}_id={} error={}", Kind::noun, Kind::noun, label.id,
                   updated.error().display());
      errors.push_back(fmt::format("Failed to update {} '{}': {}", Kind::noun, label.name, updated.error().display()));
      return LabelPullStep::failed;
    }
    spdlog::debug("Updated existing {} from cloud {}_id={} name={}", Kind::noun, Kind::noun, label.id, label.name);
    return LabelPullStep::synced;
  }
  if (auto created = Kind::create(notebook, label); !created) {
    errors.push_back(fmt::format("Failed to add {} '{}': {}", Kind::noun, label.name, created.error().display()));
    spdlog::warn("Failed to pull {} from cloud {}_id={} error={}", Kind::noun, Kind::noun, label.id,
                 created.error().display());
    return LabelPullStep::failed;
  }
  finish_created_label<Kind>(notebook, label);
  spdlog::debug("Pulled {} from cloud {}_id={} name={}", Kind::noun, Kind::noun, label.id, label.name);
  return LabelPullStep::synced;
}

template <class Kind>
std::expected<FfiSyncAllResult, FfiError> pull_labels(MarblewickCore& core) {
  if (!ClientTurn(core)) {
    spdlog::debug("pull_all_{}s_from_cloud: Supabase not connected", Kind::noun);
    return std::unexpected(FfiError{FfiErrorKind::NetworkError, "Supabase not connected"});
  }
  std::vector<typename Kind::Data> labels;
  {
    auto client = retake_client_for_pull(core, pull_disconnected());
    if (!client) return std::unexpected(std::move(client.error()));
    auto fetched = Kind::fetch_all(**client);
    if (!fetched) {
      return std::unexpected(
          FfiError{FfiErrorKind::NetworkError,
                   fmt::format("Failed to fetch {}s from Supabase: {}", Kind::noun, fetched.error().display())});
    }
    labels = std::move(*fetched);
  }
  spdlog::info("Pulling {}s from cloud {}s_count={}", Kind::noun, Kind::noun, labels.size());

  FfiSyncAllResult result;
  for (const auto& label : labels) {
    auto step = cloud::on_notebook(
        core, [&](local::LocalBackend& notebook) { return apply_cloud_label<Kind>(notebook, label, result.errors); });
    if (!step) return std::unexpected(std::move(step.error()));
    switch (*step) {
      case LabelPullStep::skipped: add_saturating(result.skipped); break;
      case LabelPullStep::synced: add_saturating(result.synced); break;
      case LabelPullStep::failed: add_saturating(result.failed); break;
    }
  }
  spdlog::info("Completed pulling {}s from cloud synced={} skipped={} failed={}", Kind::noun, result.synced,
               result.skipped, result.failed);
  return result;
}

// ---- the link pulls ----

struct NoteTagPullKind {
  using Label = TagPullKind;
  static constexpr std::string_view method = "pull_all_note_tags_from_cloud";
  static constexpr std::string_view link = "note-tag";
  // Without a client the tag link pull fails; the workspace one answers
  // all zeros.
  static constexpr bool not_connected_fails = true;
  static constexpr bool empty_map_ends_run = false;
  static constexpr std::string_view links_failed = "Failed to fetch note tags from Supabase: ";
  static constexpr std::string_view notes_failed = "Failed to fetch notes from Supabase: ";
  static constexpr std::string_view note_missing = "Skipping note tags - note not found locally by ID or name";
  static constexpr std::string_view note_ambiguous = "Skipping note tags - note name matches several local notes";
  static constexpr std::string_view matched = "Matched cloud note to local note by name";

  static FfiError gone() { return pull_disconnected(); }
  static auto fetch_links(supabase::SupabaseClient& client) { return client.fetch_all_note_tags({}); }
  static Result<std::vector<TagData>> linked(local::LocalBackend& notebook, const std::string& note_id) {
    return notebook.fetch_note_tags({.note_id = note_id});
  }
  static Result<void> add_link(local::LocalBackend& notebook, const std::string& note_id, const std::string& id) {
    return notebook.add_note_tag({.note_id = note_id, .tag_id = id});
  }
  static Result<void> remove_link(local::LocalBackend& notebook, const std::string& note_id, const std::string& id) {
    return notebook.remove_note_tag({.note_id = note_id, .tag_id = id});
  }
  static std::string create_error(std::string_view name, std::string_view error) {
    return fmt::format("Failed to create tag '{}' locally: {}", name, error);
  }
  static void log_create_failed(const TagData& tag, std::string_view error) {
    spdlog::warn("Failed to create tag for note-tag assignment tag_id={} error={}", tag.id, error);
  }
  static void log_created(const TagData&) {}
  static void log_started(const std::map<std::string, std::vector<TagData>>& links) {
    std::uint64_t total = 0;
    for (const auto& [note_id, tags] : links) add_saturating(total, tags.size());
    spdlog::info("Pulling note-tag assignments from cloud notes_with_tags={} total_assignments={}", links.size(),
                 total);
  }
};

struct NoteWorkspacePullKind {
  using Label = WorkspacePullKind;
  static constexpr std::string_view method = "pull_all_note_workspaces_from_cloud";
  static constexpr std::string_view link = "note-workspace";
  static constexpr bool not_connected_fails = false;
  static constexpr bool empty_map_ends_run = true;
  static constexpr std::string_view links_failed = "Failed to fetch note workspaces from cloud: ";
  static constexpr std::string_view notes_failed = "Failed to fetch notes from cloud: ";
  static constexpr std::string_view note_missing = "Skipping note workspaces - note not found locally";
  static constexpr std::string_view note_ambiguous =
      "Skipping note workspaces - note name matches several local notes";
  static constexpr std::string_view matched = "Matched cloud note to local by name";

  static FfiError gone() { return FfiError::not_initialized(); }
  static auto fetch_links(supabase::SupabaseClient& client) { return client.fetch_all_note_workspaces({}); }
  static Result<std::vector<WorkspaceData>> linked(local::LocalBackend& notebook, const std::string& note_id) {
    return notebook.fetch_note_workspaces({.note_id = note_id});
  }
  static Result<void> add_link(local::LocalBackend& notebook, const std::string& note_id, const std::string& id) {
    return notebook.add_note_workspace({.note_id = note_id, .workspace_id = id});
  }
  static Result<void> remove_link(local::LocalBackend& notebook, const std::string& note_id, const std::string& id) {
    return notebook.remove_note_workspace({.note_id = note_id, .workspace_id = id});
  }
  static std::string create_error(std::string_view name, std::string_view error) {
    return fmt::format("Failed to create workspace '{}': {}", name, error);
  }
  static void log_create_failed(const WorkspaceData& workspace, std::string_view error) {
    spdlog::warn("Failed to create workspace locally workspace_id={} workspace_name={} error={}", workspace.id,
                 workspace.name, error);
  }
  static void log_created(const WorkspaceData& workspace) {
    spdlog::debug("Created workspace locally from cloud workspace_id={} workspace_name={}", workspace.id,
                  workspace.name);
  }
  static void log_started(const std::map<std::string, std::vector<WorkspaceData>>& links) {
    spdlog::info("Pulling note-workspace assignments from cloud note_count={}", links.size());
  }
};

// The cloud notes' names, and the notebook's notes of each name in the
// order the walk collected them, read before any link is applied.
struct LinkPullNames {
  std::unordered_map<std::string, std::string> cloud;
  std::unordered_map<std::string, std::vector<std::string>> local;
};

// The local note a cloud note's links go to: the one under its id, else
// the one local note of its exact name. None for an unknown note and for
// a name several local notes bear.
template <class Kind>
std::optional<std::string> local_note_for_links(local::LocalBackend& notebook, const std::string& cloud_note_id,
                                                const LinkPullNames& names, std::size_t links) {
  if (local::fetch_note(notebook, cloud_note_id)) return cloud_note_id;
  const auto cloud_name = names.cloud.find(cloud_note_id);
  const bool named = cloud_name != names.cloud.end();
  const std::string_view name = named ? std::string_view(cloud_name->second) : std::string_view("unknown");
  const auto local = named ? names.local.find(cloud_name->second) : names.local.end();
  // Note names may be private: the warnings carry ids and counts only.
  if (local == names.local.end()) {
    spdlog::warn("{} cloud_note_id={} {}s_count={} local_notes_count={}", Kind::note_missing, cloud_note_id,
                 Kind::Label::noun, links, names.local.size());
    std::vector<std::string_view> local_names;
    local_names.reserve(names.local.size());
    for (const auto& entry : names.local) local_names.push_back(entry.first);
    spdlog::debug("Available local notes for matching cloud_note_id={} cloud_name={} local_note_names={}",
                  cloud_note_id, name, local_names);
    return std::nullopt;
  }
  if (local->second.size() > 1) {
    spdlog::warn("{} cloud_note_id={} local_note_ids={} {}s_count={}", Kind::note_ambiguous, cloud_note_id,
                 fmt::join(local->second, ","), Kind::Label::noun, links);
    spdlog::debug("Ambiguous cloud note name cloud_note_id={} cloud_name={}", cloud_note_id, name);
    return std::nullopt;
  }
  spdlog::debug("{} cloud_note_id={} local_note_id={} name={}", Kind::matched, cloud_note_id, local->second.front(),
                name);
  return local->second.front();
}

// The label under its cloud id, made when the notebook lacks it; false when
// it could not be made. A label the notebook has is used as it is.
template <class Kind>
bool ensure_link_label(local::LocalBackend& notebook, const typename Kind::Label::Data& label,
                       std::vector<std::string>& errors) {
  if (Kind::Label::read(notebook, label.id)) return true;
  auto created = Kind::Label::create(notebook, label);
  if (!created) {
    const std::string error = created.error().display();
    errors.push_back(Kind::create_error(label.name, error));
    Kind::log_create_failed(label, error);
    return false;
  }
  finish_created_label<typename Kind::Label>(notebook, label);
  Kind::log_created(label);
  return true;
}

// One cloud note's links applied to the notebook: a cloud link this note
// lacks is made unless this device removed it since the base, and a link
// the cloud lacks goes where the base had it (this device kept it, the
// cloud removed it). The base then holds the links both sides agree on,
// and each link still differing as it was.
template <class Kind>
void apply_note_links(MarblewickCore& core, local::LocalBackend& notebook, const std::string& cloud_note_id,
                      const std::vector<typename Kind::Label::Data>& labels, const LinkPullNames& names,
                      FfiSyncAllResult& result) {
  constexpr std::string_view noun = Kind::Label::noun;
  const auto note_id = local_note_for_links<Kind>(notebook, cloud_note_id, names, labels.size());
  if (!note_id) {
    add_saturating(result.skipped, labels.size());
    return;
  }
  // Unreadable links count as none: the store then says what it refuses.
  std::set<std::string> linked;
  if (auto current = Kind::linked(notebook, *note_id)) {
    for (const auto& label : *current) linked.insert(label.id);
  }
  const std::optional<std::set<std::string>> base = cloud::note_link_base(core, Kind::link, *note_id);
  std::set<std::string> in_cloud;
  std::set<std::string> next_base;
  for (const auto& label : labels) {
    in_cloud.insert(label.id);
    if (linked.contains(label.id)) {
      next_base.insert(label.id);
      add_saturating(result.skipped);
      continue;
    }
    if (base && base->contains(label.id)) {
      // Removed here since the base: the removal goes up with the next push.
      next_base.insert(label.id);
      add_saturating(result.skipped);
      continue;
    }
    if (!ensure_link_label<Kind>(notebook, label, result.errors)) {
      add_saturating(result.failed);
      continue;
    }
    if (auto added = Kind::add_link(notebook, *note_id, label.id); !added) {
      const std::string error = added.error().display();
      result.errors.push_back(fmt::format("Failed to assign {} '{}' to note {}: {}", noun, label.name, *note_id, error));
      spdlog::warn("Failed to pull {} assignment from cloud note_id={} {}_id={} error={}", Kind::link, *note_id, noun,
                   label.id, error);
      add_saturating(result.failed);
      continue;
    }
    next_base.insert(label.id);
    spdlog::debug("Pulled {} assignment from cloud note_id={} {}_id={} {}_name={}", Kind::link, *note_id, noun,
                  label.id, noun, label.name);
    add_saturating(result.synced);
  }
  for (const std::string& id : linked) {
    if (in_cloud.contains(id) || !base || !base->contains(id)) continue;
    if (auto removed = Kind::remove_link(notebook, *note_id, id); !removed) {
      const std::string error = removed.error().display();
      result.errors.push_back(fmt::format("Failed to remove {} {} from note {}: {}", noun, id, *note_id, error));
      spdlog::warn("Failed to remove {} assignment the cloud removed note_id={} {}_id={} error={}", Kind::link,
                   *note_id, noun, id, error);
      add_saturating(result.failed);
      next_base.insert(id);
      continue;
    }
    spdlog::debug("Removed {} assignment the cloud removed note_id={} {}_id={}", Kind::link, *note_id, noun, id);
    add_saturating(result.synced);
  }
  if (base != next_base) cloud::record_note_link_base(core, Kind::link, *note_id, next_base);
}

template <class Kind>
std::expected<FfiSyncAllResult, FfiError> pull_note_links(MarblewickCore& core) {
  if (!ClientTurn(core)) {
    spdlog::debug("{}: Supabase not connected", Kind::method);
    if constexpr (Kind::not_connected_fails) {
      return std::unexpected(FfiError{FfiErrorKind::NetworkError, "Supabase not connected"});
    } else {
      return FfiSyncAllResult{};
    }
  }
  std::map<std::string, std::vector<typename Kind::Label::Data>> links;
  {
    auto client = retake_client_for_pull(core, Kind::gone());
    if (!client) return std::unexpected(std::move(client.error()));
    auto fetched = Kind::fetch_links(**client);
    if (!fetched) {
      return std::unexpected(
          FfiError{FfiErrorKind::NetworkError, std::string(Kind::links_failed) + fetched.error().display()});
    }
    links = std::move(*fetched);
  }
  if constexpr (Kind::empty_map_ends_run) {
    if (links.empty()) {
      spdlog::debug("No {} assignments in cloud", Kind::link);
      return FfiSyncAllResult{};
    }
    Kind::log_started(links);
  }

  LinkPullNames names;
  {
    auto client = retake_client_for_pull(core, Kind::gone());
    if (!client) return std::unexpected(std::move(client.error()));
    auto notes = (*client)->fetch_all_notes();
    if (!notes) {
      return std::unexpected(
          FfiError{FfiErrorKind::NetworkError, std::string(Kind::notes_failed) + notes.error().display()});
    }
    for (auto& note : *notes) names.cloud.insert_or_assign(std::move(note.id), std::move(note.name));
  }
  auto local_notes = cloud::on_notebook(
      core, [](local::LocalBackend& notebook) { return bulk_sync_directory_step(notebook, notebook.root_id()); });
  if (!local_notes) return std::unexpected(std::move(local_notes.error()));
  for (auto& note : *local_notes) names.local[std::move(note.name)].push_back(std::move(note.id));
  if constexpr (!Kind::empty_map_ends_run) Kind::log_started(links);

  FfiSyncAllResult result;
  for (const auto& [cloud_note_id, labels] : links) {
    auto applied = cloud::on_notebook(core, [&](local::LocalBackend& notebook) {
      apply_note_links<Kind>(core, notebook, cloud_note_id, labels, names, result);
    });
    if (!applied) return std::unexpected(std::move(applied.error()));
  }
  // A note the cloud holds with no link left of this kind.
  const std::vector<typename Kind::Label::Data> none;
  for (const auto& [cloud_note_id, name] : names.cloud) {
    if (links.contains(cloud_note_id)) continue;
    auto applied = cloud::on_notebook(core, [&](local::LocalBackend& notebook) {
      if (!local::fetch_note(notebook, cloud_note_id)) return;
      apply_note_links<Kind>(core, notebook, cloud_note_id, none, names, result);
    });
    if (!applied) return std::unexpected(std::move(applied.error()));
  }
  spdlog::info("Completed pulling {} assignments from cloud synced={} skipped={} failed={}", Kind::link, result.synced,
               result.skipped, result.failed);
  return result;
}

template <class Body>
std::shared_ptr<CoreFuture> label_pull_future(const std::shared_ptr<MarblewickCore>& core, Body body) {
  return CoreFuture::make(worker_pool(), [core, body] { return outcome_of(body(*core)); });
}

}  // namespace

std::shared_ptr<CoreFuture> pull_all_tags_from_cloud(const std::shared_ptr<MarblewickCore>& core) {
  return label_pull_future(core, pull_labels<TagPullKind>);
}

std::shared_ptr<CoreFuture> pull_all_workspaces_from_cloud(const std::shared_ptr<MarblewickCore>& core) {
  return label_pull_future(core, pull_labels<WorkspacePullKind>);
}

std::shared_ptr<CoreFuture> pull_all_note_tags_from_cloud(const std::shared_ptr<MarblewickCore>& core) {
  return label_pull_future(core, pull_note_links<NoteTagPullKind>);
}

std::shared_ptr<CoreFuture> pull_all_note_workspaces_from_cloud(const std::shared_ptr<MarblewickCore>& core) {
  return label_pull_future(core, pull_note_links<NoteWorkspacePullKind>);
}

}  // namespace mw::ffi::bodies
