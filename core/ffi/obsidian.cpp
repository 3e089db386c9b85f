// An Obsidian vault taken over: checked and listed without a notebook, then
// imported into the open one. Off "in place", the chosen files are copied
// into a folder of their own under the notes folder and the vault is only
// read; on, they are registered where they lie and then converted. Either
// way the files written are what is registered.
#include "core/ffi/bodies.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/import/obsidian/import_run.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/security/private_directory.hpp"
#include "core/security/path.hpp"
#include "core/sync/local_writes.hpp"

namespace mw::ffi::bodies {
namespace {

namespace fs = std::filesystem;

void add_import_error(obsidian::ImportResult& result, const fs::path& path, std::string message) {
  result.errors.emplace_back(display_path(path), std::move(message));
}

fs::path canonical_or(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// The chosen files as the run takes them: each once, and only those inside
// the vault (links resolved where they can be, else the path as written);
// the others are error entries.
std::vector<obsidian::ObsidianFile> selected_vault_files(const fs::path& vault,
                                                         const std::vector<std::string>& selected,
                                                         obsidian::ImportResult& result) {
  const fs::path canonical_vault = canonical_or(vault);
  const fs::path lexical_vault = vault.lexically_normal();
  std::set<fs::path> seen;
  std::vector<obsidian::ObsidianFile> files;
  for (const std::string& text : selected) {
    const fs::path given(text);
    const fs::path joined = given.is_absolute() ? given : vault / given;
    std::error_code ec;
    const fs::path canonical = fs::canonical(joined, ec);
    const bool resolved = !ec;
    if (!seen.insert(resolved ? canonical : joined).second) continue;
    const fs::path& judged = resolved ? canonical : joined.lexically_normal();
    const fs::path& within = resolved ? canonical_vault : lexical_vault;
    if (!own_files::path_is_within(judged, within)) {
      add_import_error(result, joined, "File is outside selected vault");
      continue;
    }
    files.push_back({.path = joined, .relative_path = judged.lexically_relative(within)});
  }
  return files;
}

// Every file of the vault a link may name, so that a link to a file not
// chosen is no broken one.
std::vector<fs::path> known_vault_files(const fs::path& vault) {
  std::vector<fs::path> known;
  auto files = obsidian::walk_vault(vault, obsidian::ScanOptions::front_end_defaults());
  if (files) {
    for (auto& file : *files) known.push_back(std::move(file.relative_path));
  }
  return known;
}

}  // namespace

std::expected<FfiVaultInfo, FfiError> detect_obsidian_vault(MarblewickCore&, std::string vault_path) {
  auto detected = obsidian::detect_vault(fs::path(vault_path));
  if (!detected) return std::unexpected(FfiError::from(detected.error()));
  FfiVaultInfo info = to_ffi(std::move(*detected));
  info.path = std::move(vault_path);
  return info;
}

std::expected<std::vector<FfiObsidianFile>, FfiError> scan_obsidian_vault(MarblewickCore&, std::string vault_path,
                                                                          FfiScanOptions options) {
  auto files = obsidian::walk_vault(fs::path(vault_path), from_ffi(std::move(options)));
  if (!files) return std::unexpected(FfiError::from(files.error()));
  return to_ffi(std::move(*files));
}

std::shared_ptr<CoreFuture> import_obsidian_vault(const std::shared_ptr<MarblewickCore>& core, std::string vault_path,
                                                  std::vector<std::string> selected_file_paths,
                                                  FfiImportOptions options) {
  return core->notebook_call([core, vault = fs::path(std::move(vault_path)), selected = std::move(selected_file_paths),
                              options](local::LocalBackend& notebook) -> CallOutcome {
    obsidian::ImportResult refused;
    const auto& config_dir = core->paths().config_dir;
    // The first import may come before anything made the configuration
    // directory the notes folder lives in.
    const bool config_ready = config_dir && !security::create_private_directories(*config_dir);
    const std::optional<fs::path> notes = config_ready ? sync::get_notes_directory(*config_dir) : std::nullopt;
    std::optional<std::string> refusal = obsidian::vault_refusal(security::absolute_normal(vault), notes, config_dir);
    obsidian::ImportRun run{.vault = vault,
                            .files = {},
                            .known = {},
                            .convert_wiki_links = options.convert_wiki_links,
                            .preserve_structure = options.preserve_structure,
                            .copy_folder = std::nullopt};
    if (!refusal && !options.in_place) {
      run.copy_folder = obsidian::copy_folder_for(security::absolute_normal(vault), notes);
      // Without a folder for the copies nothing is written: never the vault.
      if (!run.copy_folder) refusal = "No notes folder to copy the vault into";
    }
    if (refusal) {
      add_import_error(refused, vault, std::move(*refusal));
      return outcome_of(std::expected<FfiImportResult, FfiError>(to_ffi(std::move(refused))));
    }
    run.files = selected_vault_files(vault, selected, refused);
    run.known = known_vault_files(vault);
    obsidian::ImportRunOutcome ran = obsidian::run_import(run, std::stop_token());
    obsidian::ImportResult& result = ran.result;
    result.errors.insert(result.errors.begin(), std::make_move_iterator(refused.errors.begin()),
                         std::make_move_iterator(refused.errors.end()));

    obsidian::track_import_folder(run.copy_folder.value_or(vault));
    const FileRegistrar registrar{
        .backend = notebook, .root_directory_id = notebook.root_id(), .device_id = notebook.current_device_id()};
    // Kept folders become the notebook's directories; else every note goes
    // to the root.
    const std::optional<fs::path> folders =
        options.preserve_structure ? std::optional<fs::path>(run.copy_folder.value_or(vault)) : std::nullopt;
    (void)obsidian::register_imported(registrar, from_ffi(options.tracking_method), folders, ran.imported, ran.pending,
                                      result);
    return outcome_of(std::expected<FfiImportResult, FfiError>(to_ffi(std::move(result))));
  });
}

}  // namespace mw::ffi::bodies
