#pragma once

// One vault import as the front ends run it: each chosen file read,
// converted when asked, and written back in place or copied into a folder
// of its own under the notes directory, between files checking whether it
// must stop; and the folder the imported files lie in listed as tracked.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/import/obsidian/vault.hpp"

namespace mw::obsidian {

struct ImportRun {
  std::filesystem::path vault;
  std::vector<ObsidianFile> files;
  // Every scanned file's path below the vault, to resolve links against.
  std::vector<std::filesystem::path> known;
  bool convert_wiki_links = true;
  // Copies at their path below the vault (else all in the folder itself).
  bool preserve_structure = true;
  // Where copies go; none converts the vault's own files in place.
  std::optional<std::filesystem::path> copy_folder;
};

struct ImportRunOutcome {
  ImportResult result;
  // The files written: the vault's own, or the copies.
  std::vector<std::filesystem::path> imported;
};

// Why `vault` (absolute and normal) cannot be imported: it holds the notes
// folder or the data directory, whose own files an import would read back
// and write into ("Cannot import a vault that contains {folder}").
[[nodiscard]] std::optional<std::string> vault_refusal(const std::filesystem::path& vault,
                                                       const std::optional<std::filesystem::path>& notes_directory,
                                                       const std::optional<std::filesystem::path>& data_directory);

// The folder named after the vault under `notes_directory`; none without a
// notes directory or a vault name.
[[nodiscard]] std::optional<std::filesystem::path> copy_folder_for(
    const std::filesystem::path& vault, const std::optional<std::filesystem::path>& notes_directory);

// Every name a link may give a known file: its path below the vault and
// its file name, each with and without its extension, ASCII lower-cased.
using LinkNames = std::set<std::string>;
[[nodiscard]] LinkNames link_names(const std::vector<std::filesystem::path>& known);

// The wiki link targets of `content` outside code, in text order, that
// name no known file and no file in the vault (with or without ".md"); a
// link to the note itself ("[[#heading]]") resolves.
[[nodiscard]] std::vector<std::string> broken_links(std::string_view content, const std::filesystem::path& vault,
                                                    const LinkNames& names);
// The same for the targets of embeds ("![[photo.jpg]]", "![[Other note]]").
[[nodiscard]] std::vector<std::string> broken_embeds(std::string_view content, const std::filesystem::path& vault,
                                                     const LinkNames& names);

// Stops before the next file once `stop` is requested; what was done
// stays. A copy never replaces an entry at its place ("File already
// exists: {copy}" as the file's error).
[[nodiscard]] ImportRunOutcome run_import(const ImportRun& run, std::stop_token stop);

// The "marblewick.toml" in `folder`, created when nothing is there, lists
// `folder` among its tracked directories, so that the imported files stay
// tracked where they lie. A failure is logged as a warning: the files are
// imported all the same.
void track_import_folder(const std::filesystem::path& folder);

}  // namespace mw::obsidian
