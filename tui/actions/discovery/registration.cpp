// Adding the files chosen on the discovery screen: the add method dialog,
// writing an id into each file, registering files under the ids they
// carry, and registering a tracked directory's files as they are.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "core/backend/mapped_files.hpp"
#include "core/error/os_error.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/safe_read.hpp"

#include "core/config/project_root.hpp"
#include "tui/actions/directories/directories.hpp"
#include "tui/actions/discovery/discovery.hpp"
#include "tui/actions/discovery/discovery_actions.hpp"
#include "tui/actions/settings/exclusions.hpp"
#include "tui/app/app.hpp"
#include "tui/app/background_tasks.hpp"
#include "tui/app/services.hpp"
#include "tui/util/log_result.hpp"

namespace mw::tui {
namespace actions::discovery {

// A clause appears only when its count is above zero. With 3 successes, 1 migrated and 2 errors
// through Frontmatter the text is "Added 3 files via frontmatter (1 migrated), 2 failed".
std::string injection_alert(const RegistrationResult& result, InjectionMethod method) {
  const std::string_view name = method == InjectionMethod::Frontmatter ? "frontmatter" : "HTML comment";
  std::string text = fmt::format("Added {} files via {}", result.success_count, name);
  if (result.migrated_count > 0) text += fmt::format(" ({} migrated)", result.migrated_count);
  if (!result.errors.empty()) text += fmt::format(", {} failed", result.errors.size());
  return text;
}

// Four wordings, picked by which of the skipped and regenerated counts are zero, so a plain
// success stays short. With 5 registered, 1 regenerated and 2 skipped the last one applies:
// "Registered 5 files (1 regenerated), 2 skipped".
std::string registration_alert(const RegistrationResult& result) {
  const auto ok = result.success_count;
  const auto skipped = result.skipped_count;
  const auto regenerated = result.regenerated_count;
  if (skipped == 0 && regenerated == 0) return fmt::format("Registered {} files", ok);
  if (skipped == 0) return fmt::format("Registered {} files ({} with regenerated IDs)", ok, regenerated);
  if (regenerated == 0) return fmt::format("Registered {} files, {} skipped (no metadata)", ok, skipped);
  return fmt::format("Registered {} files ({} regenerated), {} skipped", ok, regenerated, skipped);
}

// Callers here run this after a success count above zero, so an attempt that added nothing leaves
// the tree and the cloud-only marks alone.
void refresh_after_registration(NotebookSteps& steps, DirectoryActions& directories) {
  // The new notes have their files here: no cloud-only mark.
  steps.recalculate_cloud_only_ids();
  directories.refresh_tree();
}

}  // namespace actions::discovery

namespace {

// The registrar over the open notebook; none (with the alert set) when no
// notebook or no back end is open.
std::optional<FileRegistrar> registrar_for(const DiscoveryParts& p, bool alert) {
  // Two layers can be empty here, the outer result and the notebook inside it. Both are tested
  // before the root directory id is read through them below.
  auto notebook = p.store.get_inner();
  if (!notebook || !*notebook) {
    if (alert) Feedback::alert(p.context, "Not in notebook state - cannot add files");
    return std::nullopt;
  }
  CoreBackend* backend = p.store.backend();
  if (!backend) {
    if (alert) Feedback::alert(p.context, "No backend available");
    return std::nullopt;
  }
  // The registrar holds the address of the clock in `p`, so it must not outlive those parts. The
  // device id is passed on as found; register_untracked_files tests it for being absent or empty
  // before using it.
  return FileRegistrar{.backend = *backend,
                       .root_directory_id = (*notebook)->root.directory.id,
                       .device_id = backend->current_device_id(),
                       .clock = &p.clock};
}

}  // namespace

// Marked files win over the highlighted one, which is used only when nothing is marked. The dialog
// takes copies of the paths, so it does not depend on the result list afterwards.
void DiscoveryActions::open_add_method_dialog() {
  const DiscoveryContext& d = p_.context.discovery;
  // A running search is about to replace the results that the choice below is made from.
  if (d.searching) {
    Feedback::alert(p_.context, "Search in progress. Wait for results.");
    return;
  }
  // These point into d.results, so that list must not change until the paths have been copied into
  // the dialog.
  std::vector<const discovery::DiscoveredFile*> chosen;
  if (!d.selected_paths.empty()) {
    for (const auto& file : d.results) {
      // Walking the results rather than the marks gives the files in screen order and drops a
      // marked path that is no longer listed.
      if (d.selected_paths.contains(file.path)) chosen.push_back(&file);
    }
  } else if (const auto* file = d.selected_result()) {
    chosen.push_back(file);
  }
  // Reached with nothing highlighted, or with marks that match no result. It also guarantees that
  // front() below has an element.
  if (chosen.empty()) {
    Feedback::alert(p_.context, "No files selected");
    return;
  }
  AddMethodDialogContext dialog;
  for (const auto* file : chosen) {
    dialog.files.push_back(file->path);
    // One tracked file among the chosen is enough to make the whole dialog an update.
    dialog.is_update = dialog.is_update || file->is_tracked;
  }
  // The first file alone decides which project configuration is offered. A bare name such as
  // "note.md" has an empty parent, so project_config stays unset and add_files_to_project_toml
  // answers with an alert.
  const std::filesystem::path parent = dialog.files.front().parent_path();
  if (!parent.empty()) dialog.project_config = mw::config::project_root::find_or_suggest_config_path(parent);
  p_.context.add_method_dialog = std::move(dialog);
}

// True means that the registrar ran, not that each file succeeded: failures show up as a count in
// the alert. The caller closes the dialog on true and keeps it open on false, which here means no
// notebook or no back end.
bool DiscoveryActions::inject_and_register_files(const std::vector<std::filesystem::path>& paths,
                                                 InjectionMethod method) {
  auto registrar = registrar_for(p_, true);
  if (!registrar) return false;
  const RegistrationResult result = registrar->inject_and_register(paths, method);
  if (result.success_count > 0) actions::discovery::refresh_after_registration(p_.steps, *p_.directories);
  Feedback::alert(p_.context, actions::discovery::injection_alert(result, method));
  return true;
}

// False when there is no registrar or the configuration could not be written, which leaves the
// dialog open for another try. Skipped or failed files still give true and are told in the alert.
bool DiscoveryActions::track_files_in_config(const std::filesystem::path& config_file,
                                             const std::vector<std::filesystem::path>& paths) {
  auto registrar = registrar_for(p_, true);
  if (!registrar) return false;
  auto tracked = registrar->track_via_config(config_file, paths, ConfigTracking::CarriedIds);
  if (!tracked) {
    Feedback::alert(p_.context, (tracked.error().creating ? "Failed to create config: " : "Failed to update config: ") +
                                    tracked.error().error.display());
    return false;
  }
  if (tracked->success_count > 0) actions::discovery::refresh_after_registration(p_.steps, *p_.directories);
  // A file without metadata is tracked as it is, as a tracked folder's are:
  // a note with nothing written to it.
  // Each file that is a note now counts as registered, as one that carries
  // its note's id does when it is listed again.
  RegistrationResult said = *tracked;
  // The call has to be the left operand: with the operands swapped, a skipped count above zero
  // would short-circuit the test and the files without metadata would not be registered.
  if (register_untracked_files(paths) > 0 || said.skipped_count > 0) {
    std::set<std::filesystem::path> notes;
    // Read from the back end after the call above, so the notes it has just made are included.
    for (const auto& file : mapped_note_files(registrar->backend)) notes.insert(file.lexically_normal());
    std::set<std::filesystem::path> counted;
    for (const auto& file : paths) {
      // Both sides are normalized, so "a/./b.md" matches "a/b.md", and the set counts a path given
      // twice once.
      if (notes.contains(file.lexically_normal())) counted.insert(file.lexically_normal());
    }
    // Taking the larger value keeps the registrar's own count from shrinking when fewer of the
    // paths are found among the mapped files.
    said.success_count = std::max<std::uint64_t>(said.success_count, counted.size());
    const std::uint64_t handled = said.success_count + said.errors.size();
    // The counts are unsigned, so the comparison keeps the subtraction from wrapping. With 5
    // paths, 3 successes and 1 error, handled is 4 and 1 is skipped; with handled at 5 or more the
    // result is 0.
    said.skipped_count = paths.size() > handled ? paths.size() - handled : 0;
  }
  Feedback::alert(p_.context, actions::discovery::registration_alert(said));
  return true;
}

// Stays silent without a notebook or back end, because track_directory has already shown its own
// alert by the time it calls this.
void DiscoveryActions::register_tracked_directory_files(const std::filesystem::path& directory,
                                                        const std::filesystem::path& config_file) {
  auto registrar = registrar_for(p_, false);
  if (!registrar) return;
  // What the configuration will track: its extensions and exclusions.
  auto config = mw::config::MarblewickConfig::from_file(config_file);
  // A configuration that cannot be read falls back to a default one, so the folder's files are
  // still looked for.
  const auto files = registration::tracked_directory_files(directory, config ? *config : mw::config::MarblewickConfig{},
                                                           p_.paths);
  if (files.empty()) return;
  if (registrar->register_path_only(files).success_count > 0) {
    actions::discovery::refresh_after_registration(p_.steps, *p_.directories);
  }
}

namespace {

// Whether `path` is `root` or lies below it, component by component.
bool lies_in(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto at = path.begin();
  for (auto part = root.begin(); part != root.end(); ++part, ++at) {
    // Iterating "/a/b/" yields an empty last component. This test must come before the end check
    // below, since for the path "/a/b" `at` has already reached its end here.
    if (part->empty() && std::next(part) == root.end()) return true;  // a trailing "/"
    if (at == path.end() || *at != *part) return false;
  }
  return true;
}

// The id a file carries, when it carries one.
std::optional<std::string> carried_id(const std::filesystem::path& file) {
  auto text = security::read_to_string_no_follow(file);
  if (!text) return std::nullopt;
  auto document = ParsedDocument::parse(*text);
  return document ? document->marblewick_id() : std::nullopt;
}

}  // namespace

// With no list, every file tracked by the user's configuration is considered; with a list, just
// those of its files that some configuration tracks. It gathers the tracked paths, drops those
// that are notes already, registers the rest by path and returns how many succeeded.
std::uint64_t DiscoveryActions::register_untracked_files(const std::optional<std::vector<std::filesystem::path>>& only) {
  namespace fs = std::filesystem;
  if (only && only->empty()) return 0;
  auto registrar = registrar_for(p_, false);
  // The lookup of a carried id further down is made per device, so without a device id a moved
  // note could not be told from a new file.
  if (!registrar || !registrar->device_id || registrar->device_id->empty()) return 0;
  // The configurations that track folders: the user's, and the project's
  // of each file asked about.
  struct Tracking {
    mw::config::MarblewickConfig config;
    fs::path dir;
  };
  std::vector<Tracking> trackings;
  std::error_code ec;
  if (auto user = actions::settings::user_config_path(p_.paths); user && fs::exists(*user, ec)) {
    if (auto read = mw::config::MarblewickConfig::from_file(*user)) trackings.push_back({*read, user->parent_path()});
  }
  if (only) {
    std::set<fs::path> asked;
    for (const fs::path& file : *only) {
      auto found = mw::config::MarblewickConfig::discover_from(file.parent_path());
      // The set holds configuration paths, so ten files of one project add its configuration once:
      // from the second on, the insertion reports false.
      if (!found || !*found || !asked.insert((*found)->path).second) continue;
      trackings.push_back({(*found)->config, (*found)->path.parent_path()});
    }
  }
  // What those configurations track, each root walked once.
  std::set<fs::path> roots_seen;
  std::set<fs::path> tracked;
  for (const Tracking& tracking : trackings) {
    for (const fs::path& listed : tracking.config.root_directories(tracking.dir, p_.paths)) {
      const fs::path root = listed.lexically_normal();
      // Spares the walk of a root that holds none of the files asked about.
      if (only && std::ranges::none_of(*only, [&](const fs::path& f) { return lies_in(f.lexically_normal(), root); })) {
        continue;
      }
      // The first configuration to list a root supplies the extensions and exclusions for it, and
      // the user's is placed before the projects'.
      if (!roots_seen.insert(root).second) continue;
      // A root can be a single file, as when the add method dialog lists files in a configuration.
      // It is taken as it is, without the folder walk.
      if (fs::is_regular_file(root, ec)) {
        tracked.insert(root);
        continue;
      }
      for (const fs::path& file : registration::tracked_directory_files(root, tracking.config, p_.paths)) {
        tracked.insert(file.lexically_normal());
      }
    }
  }
  // A file that is a note already, or that carries the id of one this
  // device has a file for (moved here from where nothing watched), is no
  // new note.
  std::set<fs::path> mapped;
  for (const fs::path& file : mapped_note_files(registrar->backend)) mapped.insert(file.lexically_normal());
  // The two tests on the name come first because carried_id has to read the file.
  const auto is_new = [&](const fs::path& file) {
    // A conflict copy keeps another program's text beside its note; it is
    // no note of its own.
    if (mapped.contains(file) || metadata::is_conflict_copy_name(file.filename().native())) return false;
    const auto id = carried_id(file);
    if (!id) return true;
    auto path = registrar->backend.fetch_note_path({.device_id = *registrar->device_id, .note_id = *id});
    // New only if the lookup worked and found no path. A failed lookup gives false, so an error
    // does not turn a possibly known note into a second one.
    return path && !*path;
  };
  std::vector<fs::path> files;
  if (only) {
    for (const fs::path& file : *only) {
      const fs::path normal = file.lexically_normal();
      // "a.md" and "./a.md" normalize to the same path, and the search through `files` keeps the
      // second out. is_new stands last so that it reads only files that passed the cheaper tests.
      if (tracked.contains(normal) && std::ranges::find(files, normal) == files.end() && is_new(normal)) {
        files.push_back(normal);
      }
    }
  } else {
    for (const fs::path& file : tracked) {
      if (is_new(file)) files.push_back(file);
    }
  }
  if (files.empty()) return 0;
  const RegistrationResult result = registrar->register_path_only(files);
  // Failures go to the log and are left out of the returned count; this method itself raises no
  // alert.
  for (const auto& [file, error] : result.errors) {
    spdlog::warn("A file of a tracked folder did not become a note path={} error={}", display_path(file), error);
  }
  if (result.success_count > 0) actions::discovery::refresh_after_registration(p_.steps, *p_.directories);
  return result.success_count;
}

namespace {

// A count of zero returns early so that a pass that found nothing does not replace the status
// message on screen.
void say_registered(const DiscoveryParts& p, std::uint64_t count) {
  if (count == 0) return;
  p.context.status_message.emplace(count == 1 ? std::string("1 file of a tracked folder became a note")
                                              : std::to_string(count) + " files of tracked folders became notes",
                                   p.clock.wall_now());
}

}  // namespace

void DiscoveryActions::watch_tracked_folder(const std::filesystem::path& folder) {
  queue_bg_action(*p_.queues, make<TuiActionKind::WatchTrackedFolder>(display_path(folder)));
}

// Passing no list limits this to what the user's configuration tracks, since project
// configurations are looked up from the files asked about.
void DiscoveryActions::register_tracked_folder_files() { say_registered(p_, register_untracked_files(std::nullopt)); }

void DiscoveryActions::register_added_files(const std::vector<std::filesystem::path>& added) {
  say_registered(p_, register_untracked_files(added));
}

// Run after an add that returned true. Closing goes back to the screen that discovery was opened
// from.
void DiscoveryActions::finish_discovery_add_method_flow() {
  p_.context.add_method_dialog.reset();
  p_.context.discovery.selected_paths.clear();
  close_discovery();
}

namespace {

void add_by_injection(DiscoveryActions& self, const Context& context, InjectionMethod method) {
  if (!context.add_method_dialog) return;
  // A copy, because finishing the flow resets the dialog that owns the list.
  const auto paths = context.add_method_dialog->files;
  if (self.inject_and_register_files(paths, method)) self.finish_discovery_add_method_flow();
}

}  // namespace

void DiscoveryActions::add_files_via_frontmatter() {
  add_by_injection(*this, p_.context, InjectionMethod::Frontmatter);
}
void DiscoveryActions::add_files_via_html_comment() {
  add_by_injection(*this, p_.context, InjectionMethod::HtmlComment);
}

}  // namespace mw::tui
