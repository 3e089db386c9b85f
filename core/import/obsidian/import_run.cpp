#include "core/import/obsidian/import_run.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <set>
#include <string>
#include <system_error>

#include <spdlog/spdlog.h>

#include "core/backend/core_backend.hpp"
#include "core/backend/operator_failures.hpp"
#include "core/config/config_writer.hpp"
#include "core/error/os_error.hpp"
#include "core/import/obsidian/syntax.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/note_text.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"

namespace mw::obsidian {
namespace {

namespace fs = std::filesystem;

std::string lower_ascii(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A name with its last extension dropped ("a.md" to "a"); a leading dot
// is no extension.
std::string without_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot <= slash + 1)) return name;
  return name.substr(0, dot);
}

// Every way a link may name a known file: its path below the vault and its
// name, each with and without the extension.
}  // namespace

LinkNames link_names(const std::vector<fs::path>& known) {
  LinkNames names;
  for (const fs::path& path : known) {
    const std::string relative = lower_ascii(path.generic_string());
    const std::string name = lower_ascii(path.filename().string());
    names.insert(relative);
    names.insert(without_extension(relative));
    names.insert(name);
    names.insert(without_extension(name));
  }
  return names;
}

namespace {

bool occupied(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void add_warning(ImportResult& result, const fs::path& path, std::string message) {
  result.warnings.emplace_back(display_path(path), std::move(message));
}
void add_error(ImportResult& result, const fs::path& path, std::string message) {
  result.errors.emplace_back(display_path(path), std::move(message));
}
void count_warning(ImportResult& result) {
  if (result.warning_count < UINT64_MAX) ++result.warning_count;
}
void count_success(ImportResult& result) {
  if (result.success_count < UINT64_MAX) ++result.success_count;
}

// What one run shares between its files: the vault's attachments, and
// those already copied beside the notes.
struct RunFiles {
  std::set<fs::path> attachments;
  std::set<fs::path> copied;
};

// Copies the attachments a copied note links to into the copy folder, at
// the place the note's converted links lead to, each once per run. A file
// already there with other bytes is kept and the attachment not copied.
void copy_attachments(const ImportRun& run, const ObsidianFile& note, const std::vector<fs::path>& linked,
                      RunFiles& files, ImportResult& result) {
  for (const fs::path& relative : linked) {
    if (!files.attachments.contains(relative) || !files.copied.insert(relative).second) continue;
    const fs::path source = run.vault / relative;
    const fs::path target = *run.copy_folder / (run.preserve_structure ? relative : relative.filename());
    auto bytes = security::read_to_string_no_follow(source, {.utf8 = false});
    if (!bytes) {
      add_warning(result, note.path, "Attachment not copied: " + bytes.error().display());
      continue;
    }
    if (occupied(target)) {
      auto there = security::read_to_string_no_follow(target, {.utf8 = false});
      if (!there || *there != *bytes) {
        add_warning(result, note.path,
                    "Attachment not copied, another file is already there: " + display_path(target));
      }
      continue;
    }
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      add_warning(result, note.path, "Attachment not copied: " + ec.message());
      continue;
    }
    if (auto written = security::atomic_write(target, *bytes, {.replace_existing = false}); !written) {
      add_warning(result, note.path, "Attachment not copied: " + written.error().display());
    }
  }
}

// Writes a copy only where no file is: a copy never replaces one.
bool write_copy(ImportResult& result, const fs::path& source, const fs::path& target, std::string_view text) {
  if (occupied(target)) {
    add_error(result, source, "File already exists: " + display_path(target));
    return false;
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    add_error(result, source, "Failed to write: " + ec.message());
    return false;
  }
  // The check above names the file; the rename still refuses one that
  // appeared since.
  if (auto written = security::atomic_write(target, text, {.replace_existing = false}); !written) {
    add_error(result, source, "Failed to write: " + written.error().display());
    return false;
  }
  return true;
}

// What the vault holds for links to name: its notes and attachments, and
// with them the attachments that are symbolic links, for embeds.
struct KnownNames {
  const LinkNames& names;
  const LinkNames& present;
};

void import_one(const ImportRun& run, const KnownNames& known, const LinkResolver& resolver, const ObsidianFile& file,
                RunFiles& files, ImportRunOutcome& out) {
  ImportResult& result = out.result;
  const std::size_t warnings_before = result.warnings.size();
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(file.path, ec))) {
    add_warning(result, file.path, "Skipping symlink - symlinks may point outside the vault");
    count_warning(result);
    return;
  }
  auto text = security::read_to_string_no_follow(file.path);
  if (!text) {
    add_error(result, file.path, "Failed to read: " + text.error().display());
    return;
  }
  std::string content = *text;
  const bool converting = run.convert_wiki_links;
  std::vector<fs::path> linked;
  if (converting) {
    for (const auto& target : broken_links(content, run.vault, known.names)) {
      add_warning(result, file.path, "Broken link: [[" + target + "]]");
    }
    for (const auto& target : broken_embeds(content, run.vault, known.present)) {
      add_warning(result, file.path, "Broken embed: ![[" + target + "]]");
    }
    // A file converted in place is converted once it is a note, from the
    // text it holds then (convert_in_place).
    if (!run.copy_folder) {
      if (result.warnings.size() > warnings_before) count_warning(result);
      out.pending.files.push_back(file);
      out.imported.push_back(file.path);
      return;
    }
    // Links lead where the vault would take them, from where this note is
    // written: beside the others in a flat copy, else its own place.
    const LinkSource source{.resolver = &resolver, .path = file.relative_path, .flat = !run.preserve_structure};
    auto converted = convert_content(content, ConversionOptions::all(), source);
    result.add_converted(converted.links_converted, converted.embeds_converted);
    content = std::move(converted.content);
    linked = std::move(converted.linked_files);
  }
  fs::path written = file.path;
  if (run.copy_folder) {
    written = *run.copy_folder / (run.preserve_structure ? file.relative_path : file.relative_path.filename());
    if (!write_copy(result, file.path, written, content)) {
      if (result.warnings.size() > warnings_before) count_warning(result);
      return;
    }
    copy_attachments(run, file, linked, files, result);
  }
  // One count per file, whatever it was warned of.
  if (result.warnings.size() > warnings_before) count_warning(result);
  count_success(result);
  out.imported.push_back(std::move(written));
}

// The one save of `converted` over `read`, the file's text as read: through
// the notebook where it keeps the files, else the file alone once the back
// end has kept the text it replaces. Answers the entry's message when
// nothing was written.
std::optional<std::string> save_converted(CoreBackend& backend, const fs::path& path, const std::string& note_id,
                                          const std::string& read, std::string converted) {
  const local::NoteSave save{.note_id = note_id,
                             .text = std::move(converted),
                             .seen_hash = security::compute_content_hash(read),
                             .copy_on_change = false,
                             .as_given = true};
  auto* notebook = backend.as<local::LocalBackend>();
  if (local::keeps_texts_in_memory(backend)) notebook = nullptr;
  const auto keep = [&](std::string_view replaced) -> Result<void> {
    if (!backend.supports_version_history()) return {};
    auto kept = backend.create_note_version(
        ops::CreateNoteVersion{.note_id = note_id, .content = std::string(replaced), .device_id = backend.current_device_id()});
    if (kept) return {};
    return std::unexpected(Error::file_write(std::string(history_refusal_text) + kept.error().display()));
  };
  auto saved = notebook ? local::save_note_text(*notebook, save) : local::save_note_file(save, path, keep);
  if (!saved) return "Failed to write: " + saved.error().display();
  switch (saved->outcome) {
    case local::NoteSaved::Outcome::Saved:
      return std::nullopt;
    case local::NoteSaved::Outcome::ChangedOnDisk:
      return std::string("Failed to write: changed by another program; the file is kept as it is");
    case local::NoteSaved::Outcome::Conflict:
      return std::string("Failed to write: the note changed meanwhile; the file is kept as it is");
    case local::NoteSaved::Outcome::NotFound:
      break;
  }
  return "Failed to write: " + (saved->missing ? saved->missing->display() : std::string("the note's file is gone"));
}

bool has_error(const ImportResult& result, const fs::path& path) {
  const std::string shown = display_path(path);
  return std::ranges::any_of(result.errors, [&](const auto& entry) { return entry.first == shown; });
}

// The note `note_id` has `path` as its file on the registrar's device, as
// the registrar records it.
bool is_note_here(const FileRegistrar& registrar, const std::string& note_id, const fs::path& path) {
  if (!registrar.device_id || registrar.device_id->empty()) return false;
  auto mapped = registrar.backend.fetch_note_path({.device_id = *registrar.device_id, .note_id = note_id});
  return mapped && *mapped &&
         (**mapped == display_path(security::absolute_normal(path)) || **mapped == display_path(path));
}

}  // namespace

std::optional<std::string> vault_refusal(const fs::path& vault, const std::optional<fs::path>& notes_directory,
                                         const std::optional<fs::path>& data_directory) {
  for (const auto* kept : {&notes_directory, &data_directory}) {
    if (*kept && own_files::path_is_within(security::absolute_normal(**kept), vault)) {
      return "Cannot import a vault that contains " + display_path(**kept);
    }
  }
  return std::nullopt;
}

std::optional<fs::path> copy_folder_for(const fs::path& vault, const std::optional<fs::path>& notes_directory) {
  if (!notes_directory) return std::nullopt;
  fs::path normal = vault.lexically_normal();
  if (normal.filename().empty()) normal = normal.parent_path();
  const fs::path name = normal.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return *notes_directory / name;
}

namespace {

// Code stays as it is written, so what looks like a link there is none.
std::string outside_code(std::string_view content) {
  std::string blanked(content);
  for (const CodeRegion& code : find_code_regions(content)) {
    std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(code.start),
              blanked.begin() + static_cast<std::ptrdiff_t>(code.end), ' ');
  }
  return blanked;
}

bool names_a_file(const std::string& target, const fs::path& vault, const LinkNames& names) {
  const std::string lowered = lower_ascii(target);
  return names.contains(lowered) || names.contains(lowered + ".md") || occupied(vault / target) ||
         occupied(vault / (target + ".md"));
}

}  // namespace

namespace {

// The targets of `found` (wiki links or embeds) that name no file.
template <typename Found>
std::vector<std::string> missing_targets(const Found& found, const fs::path& vault, const LinkNames& names) {
  std::vector<std::string> broken;
  for (const auto& item : found) {
    if (item.target.empty() || names_a_file(item.target, vault, names)) continue;
    broken.push_back(item.target);
  }
  return broken;
}

}  // namespace

std::vector<std::string> broken_links(std::string_view content, const fs::path& vault, const LinkNames& names) {
  return missing_targets(extract_wiki_links(outside_code(content)), vault, names);
}

std::vector<std::string> broken_embeds(std::string_view content, const fs::path& vault, const LinkNames& names) {
  return missing_targets(extract_embeds(outside_code(content)), vault, names);
}

ImportRunOutcome run_import(const ImportRun& run, std::stop_token stop) {
  ImportRunOutcome out;
  RunFiles files;
  std::vector<fs::path> vault_files = run.known;
  for (const auto& file : run.files) {
    if (std::ranges::find(vault_files, file.relative_path) == vault_files.end()) vault_files.push_back(file.relative_path);
  }
  // Links lead to pictures and other files as much as to notes.
  if (run.convert_wiki_links && !run.files.empty()) {
    for (auto& attachment : list_attachments(run.vault)) {
      vault_files.push_back(attachment);
      files.attachments.insert(std::move(attachment));
    }
  }
  const auto names = link_names(vault_files);
  // An embed of a linked file names a file that is there.
  std::vector<fs::path> present_files = vault_files;
  if (run.convert_wiki_links && !run.files.empty()) {
    for (auto& linked : list_linked_attachments(run.vault)) present_files.push_back(std::move(linked));
  }
  const auto present = link_names(present_files);
  out.pending.resolver = std::make_shared<const LinkResolver>(std::move(vault_files));
  const LinkResolver& resolver = *out.pending.resolver;
  for (const auto& file : run.files) {
    // Each write is whole, so stopping between files leaves none half done.
    if (stop.stop_requested()) break;
    try {
      import_one(run, {.names = names, .present = present}, resolver, file, files, out);
    } catch (const std::exception& failure) {
      add_error(out.result, file.path, std::string("Failed to import: ") + failure.what());
    }
  }
  return out;
}

void convert_in_place(const FileRegistrar& registrar, const PendingConversions& pending, ImportResult& result) {
  CoreBackend& backend = registrar.backend;
  for (const ObsidianFile& file : pending.files) {
    try {
      auto text = security::read_to_string_no_follow(file.path);
      if (!text) {
        add_error(result, file.path, "Failed to read: " + text.error().display());
        continue;
      }
      const auto note_id = frontmatter_injector::extract_existing_uuid(*text);
      // Written only as the note it is here: never under an id another
      // note's file holds.
      if (!note_id || !is_note_here(registrar, *note_id, file.path)) {
        if (!has_error(result, file.path)) add_error(result, file.path, "Not converted: the file is no note");
        continue;
      }
      // Links lead where the vault would take them from the note's own place.
      const LinkSource source{.resolver = pending.resolver.get(), .path = file.relative_path, .flat = false};
      auto converted = convert_content(*text, ConversionOptions::all(), source);
      if (converted.content != *text) {
        if (auto refused = save_converted(backend, file.path, *note_id, *text, std::move(converted.content))) {
          add_error(result, file.path, std::move(*refused));
          continue;
        }
      }
      result.add_converted(converted.links_converted, converted.embeds_converted);
      count_success(result);
    } catch (const std::exception& failure) {
      add_error(result, file.path, std::string("Failed to import: ") + failure.what());
    }
  }
}

void leave_unconverted(const PendingConversions& pending, ImportResult& result) {
  for (const ObsidianFile& file : pending.files) add_error(result, file.path, "Not converted: no notebook is open");
}

std::uint64_t register_imported(const FileRegistrar& registrar, InjectionMethod method,
                                const std::optional<fs::path>& folders, const std::vector<fs::path>& imported,
                                const PendingConversions& pending, ImportResult& result) {
  RegistrationResult registered;
  if (!imported.empty()) {
    registered = folders ? registration::inject_and_register_in_folders(registrar, imported, method, *folders)
                         : registrar.inject_and_register(imported, method);
  }
  for (const auto& [path, message] : registered.errors) add_error(result, path, "Metadata injection failed: " + message);
  // Converted once a note, so the text it had is in the note's history.
  convert_in_place(registrar, pending, result);
  return registered.success_count;
}

void track_import_folder(const fs::path& folder) {
  const fs::path config_file = folder / "marblewick.toml";
  if (!occupied(config_file)) {
    if (auto made = config::ConfigWriter::create_config(config_file, {}); !made) {
      spdlog::warn("Failed to create marblewick.toml in vault path={} error={}", display_path(config_file),
                   made.error().display());
    }
  }
  const fs::path tracked[] = {folder};
  if (auto added = config::ConfigWriter::add_tracked_directories(config_file, tracked); !added) {
    spdlog::warn("Failed to add vault to tracked directories path={} error={}", display_path(config_file),
                 added.error().display());
  }
}

}  // namespace mw::obsidian
