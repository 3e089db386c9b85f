#pragma once

// One vault import as the front ends run it: each chosen file read and,
// converted when asked, copied into a folder of its own under the notes
// directory, or left where it lies, between files checking whether it must
// stop; then the files made notes, those in place converted by the one
// save, and the folder the imported files lie in listed as tracked.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/import/obsidian/syntax.hpp"
#include "core/import/obsidian/vault.hpp"

namespace mw {
struct FileRegistrar;
enum class InjectionMethod : std::uint8_t;
}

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

// The vault's own files a run converts in place, once each is a note
// (convert_in_place): their pre-import text then has a place in its
// history.
struct PendingConversions {
  std::shared_ptr<const LinkResolver> resolver;
  std::vector<ObsidianFile> files;

  bool operator==(const PendingConversions&) const = default;
};

struct ImportRunOutcome {
  ImportResult result;
  // The files to register: the vault's own, or the copies written.
  std::vector<std::filesystem::path> imported;
  // In place with links converted: the files, none written yet.
  PendingConversions pending;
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
// exists: {copy}" as the file's error). In place nothing is written: the
// files to convert are `pending`, counted once convert_in_place writes them
// (a run without conversion counts each file read).
[[nodiscard]] ImportRunOutcome run_import(const ImportRun& run, std::stop_token stop);

// Makes notes of the files a run names (`imported`) through `registrar`,
// the id written in `method`'s form: with `folders`, each in the notebook
// directory its folder below `folders` names
// (registration::inject_and_register_in_folders), else in the registrar's.
// A file that fails is an error entry "Metadata injection failed:
// {reason}". Then the pending files are converted (convert_in_place).
// Answers how many files became notes.
[[nodiscard]] std::uint64_t register_imported(const FileRegistrar& registrar, InjectionMethod method,
                                              const std::optional<std::filesystem::path>& folders,
                                              const std::vector<std::filesystem::path>& imported,
                                              const PendingConversions& pending, ImportResult& result);

// Each pending file that is a note of the registrar's notebook at its place
// (its id's note has this path on the registrar's device): its text as it
// is now, converted, is the note's new text by the one save
// (local::save_note_text), so the text it replaces is in the note's history
// first and the file is written only over what was read; an editor's save
// before is converted with it, one after is kept and the file not written.
// Each file converted (or holding nothing to convert) counts in
// `success_count` and its conversions; one that is not is an error entry
// and stays as it was: "Failed to read: ", "Failed to write: " with the
// reason (the history's refusal, another program's write among them), "Not
// converted: the file is no note" for one that is no note there, unless
// `result` holds an error for the file already (its registration's).
void convert_in_place(const FileRegistrar& registrar, const PendingConversions& pending, ImportResult& result);

// Without a notebook to make notes in, no pending file is written: each is
// the error entry "Not converted: no notebook is open".
void leave_unconverted(const PendingConversions& pending, ImportResult& result);

// The "marblewick.toml" in `folder`, created when nothing is there, lists
// `folder` among its tracked directories, so that the imported files stay
// tracked where they lie. A failure is logged as a warning: the files are
// imported all the same.
void track_import_folder(const std::filesystem::path& folder);

}  // namespace mw::obsidian
