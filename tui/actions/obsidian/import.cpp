// The vault import wizard's actions: moving between its steps, checking
// and scanning the vault, reading and copying the chosen files on a task of
// their own, and once the task reports registering what it names and
// converting the vault's own files in place.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "core/import/obsidian/import_run.hpp"
#include "core/security/path.hpp"
#include "tui/actions/discovery/discovery.hpp"
#include "tui/actions/obsidian/import.hpp"
#include "tui/app/app.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

namespace fs = std::filesystem;

// The typed folder, "~" expanded, absolute and normal: ".", ".." and "/"
// name the folder they stand for, so its name is known and the checks below
// compare like with like.
fs::path typed_vault(const platform::UserPaths& paths, const ObsidianImportContext& dialog) {
  return security::absolute_normal(path_utils::expand_user_home_path(dialog.vault_path, paths.home));
}

std::optional<fs::path> import_notes_folder(const std::string& notes_directory, const platform::UserPaths& paths) {
  return path_utils::effective_notes_directory_path(notes_directory, paths.home, paths.config_dir);
}

}  // namespace

VaultImportActions& VaultImportActions::of(App& app) { return app.vault_import(); }

void VaultImportActions::next_step() {
  if (!dialog_) return;
  ObsidianImportContext& d = *dialog_;
  switch (d.step) {
    case 0:
      if (!d.vault || !d.vault->is_valid) {
        d.error = "Please enter a valid Obsidian vault path";
        return;
      }
      d.error.reset();
      d.step = 1;
      d.selected_files.clear();
      for (std::size_t i = 0; i < d.files.size(); ++i) d.selected_files.insert(i);
      d.list.select(d.files.empty() ? std::nullopt : std::optional<std::size_t>(0));
      return;
    case 1:
      if (d.selected_files.empty()) {
        d.error = "Please select at least one file to import";
        return;
      }
      d.error.reset();
      d.step = 2;
      return;
    case 2:
      d.step = 3;
      return;
    case 3:
      d.step = 4;
      start_import();
      return;
    default:
      dialog_.reset();
      return;
  }
}

void VaultImportActions::previous_step() {
  if (!dialog_) return;
  std::uint8_t& step = dialog_->step;
  if (step >= 1 && step <= 4) --step;
}

void VaultImportActions::scan_vault() {
  if (!dialog_) return;
  ObsidianImportContext& d = *dialog_;
  d.error.reset();
  d.scan_error.reset();
  d.vault.reset();
  d.files.clear();
  d.selected_files.clear();
  d.list.select(std::nullopt);
  const fs::path vault = typed_vault(paths_, d);
  auto detected = obsidian::detect_vault(vault);
  if (!detected) {
    d.error = "Failed to detect vault: " + detected.error().display();
    return;
  }
  d.vault = std::move(*detected);
  if (!d.vault->is_valid) return;
  if (auto refusal = obsidian::vault_refusal(vault, import_notes_folder(notes_directory_, paths_), paths_.config_dir)) {
    d.vault->is_valid = false;
    d.vault->file_count = d.vault->folder_count = 0;
    d.vault->error = std::move(refusal);
    return;
  }
  auto files = obsidian::walk_vault(vault, obsidian::ScanOptions::front_end_defaults());
  if (!files) {
    d.scan_error = "Failed to scan vault: " + files.error().display();
    return;
  }
  d.files = std::move(*files);
}

void VaultImportActions::start_import() {
  if (!dialog_ || dialog_->importing) return;
  ObsidianImportContext& d = *dialog_;
  obsidian::ImportRun run;
  run.vault = typed_vault(paths_, d);
  const auto notes = import_notes_folder(notes_directory_, paths_);
  std::optional<std::string> refusal = obsidian::vault_refusal(run.vault, notes, paths_.config_dir);
  // Files written while no notebook is open would be registered by none:
  // notes in name only.
  if (const auto notebook = store_.get_inner(); !refusal && (!notebook || !*notebook)) {
    refusal = "Not in notebook state - cannot import the vault";
  }
  if (!refusal && !d.import_in_place) {
    run.copy_folder = obsidian::copy_folder_for(run.vault, notes);
    // Without a folder for the copies, nothing is written: never the vault.
    if (!run.copy_folder) refusal = "No notes folder to copy the vault into";
  }
  if (refusal) {
    d.error = std::move(refusal);
    d.step = 3;
    return;
  }
  d.importing = true;
  d.error.reset();
  for (std::size_t i = 0; i < d.files.size(); ++i) {
    if (d.selected_files.contains(i)) run.files.push_back(d.files[i]);
  }
  for (const auto& file : d.files) run.known.push_back(file.relative_path);
  run.convert_wiki_links = d.convert_wiki_links;
  run.preserve_structure = d.preserve_structure;
  const bool html_comment = d.html_comment_method;
  tasks_.spawn([run = std::move(run), html_comment, queues = queues_](std::stop_token stop) mutable {
    auto ran = obsidian::run_import(run, stop);
    queue_bg_action(*queues, make<TuiActionKind::ObsidianImportRegistration>(
                                 std::move(ran.result), run.vault, std::move(ran.imported), html_comment,
                                 run.copy_folder, run.preserve_structure, std::move(ran.pending)));
  });
}

void VaultImportActions::apply_registration(const payload::ImportRegistration& outcome) {
  obsidian::ImportResult result = outcome.result;
  auto notebook = store_.get_inner();
  CoreBackend* backend = store_.backend();
  std::uint64_t registered = 0;
  if (!notebook || !*notebook || !backend) {
    obsidian::leave_unconverted(outcome.pending, result);
  } else if (!outcome.imported.empty()) {
    // The folder the configuration tracks: the copies' or the vault itself.
    obsidian::track_import_folder(outcome.copy_folder.value_or(outcome.vault));
    const FileRegistrar registrar{.backend = *backend,
                                  .root_directory_id = (*notebook)->root.directory.id,
                                  .device_id = backend->current_device_id(),
                                  .clock = &clock_};
    const InjectionMethod method = outcome.html_comment ? InjectionMethod::HtmlComment : InjectionMethod::Frontmatter;
    // Kept folders become the notebook's directories; else every note goes
    // to the root.
    const std::optional<fs::path> folders =
        outcome.preserve_structure ? std::optional<fs::path>(outcome.copy_folder.value_or(outcome.vault))
                                   : std::nullopt;
    registered = obsidian::register_imported(registrar, method, folders, outcome.imported, outcome.pending, result);
  }
  // What the dialog shows once the files are notes and converted.
  if (dialog_) {
    dialog_->result = std::move(result);
    dialog_->step = 5;
    dialog_->importing = false;
  }
  if (registered > 0) actions::discovery::refresh_after_registration(steps_, *directories_);
}

}  // namespace mw::tui
