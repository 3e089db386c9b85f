#include "core/import/obsidian/import_run.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <set>
#include <string>
#include <system_error>

#include <spdlog/spdlog.h>

#include "core/config/config_writer.hpp"
#include "core/error/os_error.hpp"
#include "core/import/obsidian/syntax.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/security/atomic_write.hpp"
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
    // Links lead where the vault would take them, from where this note is
    // written: its own place in the vault, or beside the others in a flat
    // copy.
    const LinkSource source{
        .resolver = &resolver, .path = file.relative_path, .flat = run.copy_folder && !run.preserve_structure};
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
  } else if (converting) {
    // Over the text read, through the one writer of note files: an editor's
    // save meanwhile stays.
    if (auto saved = file_note::write_over_seen(file.path, content, *text); !saved) {
      add_error(result, file.path, "Failed to write: " + saved.error().display());
      if (result.warnings.size() > warnings_before) count_warning(result);
      return;
    }
  }
  // One count per file, whatever it was warned of.
  if (result.warnings.size() > warnings_before) count_warning(result);
  if (result.success_count < UINT64_MAX) ++result.success_count;
  out.imported.push_back(std::move(written));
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
  const LinkResolver resolver(std::move(vault_files));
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
