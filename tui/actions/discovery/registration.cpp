// Adding the files chosen on the discovery screen: the add method dialog,
// writing an id into each file, registering files under the ids they
// carry, and registering a tracked directory's files as they are.

#include <fmt/format.h>

#include "core/config/project_root.hpp"
#include "tui/actions/directories/directories.hpp"
#include "tui/actions/discovery/discovery.hpp"
#include "tui/actions/discovery/discovery_actions.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/util/log_result.hpp"

namespace mw::tui {
namespace actions::discovery {

std::string injection_alert(const RegistrationResult& result, InjectionMethod method) {
  const std::string_view name = method == InjectionMethod::Frontmatter ? "frontmatter" : "HTML comment";
  std::string text = fmt::format("Added {} files via {}", result.success_count, name);
  if (result.migrated_count > 0) text += fmt::format(" ({} migrated)", result.migrated_count);
  if (!result.errors.empty()) text += fmt::format(", {} failed", result.errors.size());
  return text;
}

std::string registration_alert(const RegistrationResult& result) {
  const auto ok = result.success_count;
  const auto skipped = result.skipped_count;
  const auto regenerated = result.regenerated_count;
  if (skipped == 0 && regenerated == 0) return fmt::format("Registered {} files", ok);
  if (skipped == 0) return fmt::format("Registered {} files ({} with regenerated IDs)", ok, regenerated);
  if (regenerated == 0) return fmt::format("Registered {} files, {} skipped (no metadata)", ok, skipped);
  return fmt::format("Registered {} files ({} regenerated), {} skipped", ok, regenerated, skipped);
}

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
  return FileRegistrar{.backend = *backend,
                       .root_directory_id = (*notebook)->root.directory.id,
                       .device_id = backend->current_device_id(),
                       .clock = &p.clock};
}

}  // namespace

void DiscoveryActions::open_add_method_dialog() {
  const DiscoveryContext& d = p_.context.discovery;
  if (d.searching) {
    Feedback::alert(p_.context, "Search in progress. Wait for results.");
    return;
  }
  std::vector<const discovery::DiscoveredFile*> chosen;
  if (!d.selected_paths.empty()) {
    for (const auto& file : d.results) {
      if (d.selected_paths.contains(file.path)) chosen.push_back(&file);
    }
  } else if (const auto* file = d.selected_result()) {
    chosen.push_back(file);
  }
  if (chosen.empty()) {
    Feedback::alert(p_.context, "No files selected");
    return;
  }
  AddMethodDialogContext dialog;
  for (const auto* file : chosen) {
    dialog.files.push_back(file->path);
    dialog.is_update = dialog.is_update || file->is_tracked;
  }
  const std::filesystem::path parent = dialog.files.front().parent_path();
  if (!parent.empty()) dialog.project_config = mw::config::project_root::find_or_suggest_config_path(parent);
  p_.context.add_method_dialog = std::move(dialog);
}

bool DiscoveryActions::inject_and_register_files(const std::vector<std::filesystem::path>& paths,
                                                 InjectionMethod method) {
  auto registrar = registrar_for(p_, true);
  if (!registrar) return false;
  const RegistrationResult result = registrar->inject_and_register(paths, method);
  if (result.success_count > 0) actions::discovery::refresh_after_registration(p_.steps, *p_.directories);
  Feedback::alert(p_.context, actions::discovery::injection_alert(result, method));
  return true;
}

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
  Feedback::alert(p_.context, actions::discovery::registration_alert(*tracked));
  return true;
}

void DiscoveryActions::register_tracked_directory_files(const std::filesystem::path& directory,
                                                        const std::filesystem::path& config_file) {
  auto registrar = registrar_for(p_, false);
  if (!registrar) return;
  // What the configuration will track: its extensions and exclusions.
  auto config = mw::config::MarblewickConfig::from_file(config_file);
  const auto files = registration::tracked_directory_files(directory, config ? *config : mw::config::MarblewickConfig{},
                                                           p_.paths);
  if (files.empty()) return;
  if (registrar->register_path_only(files).success_count > 0) {
    actions::discovery::refresh_after_registration(p_.steps, *p_.directories);
  }
}

void DiscoveryActions::finish_discovery_add_method_flow() {
  p_.context.add_method_dialog.reset();
  p_.context.discovery.selected_paths.clear();
  close_discovery();
}

namespace {

void add_by_injection(DiscoveryActions& self, const Context& context, InjectionMethod method) {
  if (!context.add_method_dialog) return;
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
