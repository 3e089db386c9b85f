#pragma once

// The reading half of the Obsidian import: whether a folder
// is a vault and how big it is, which of its files can be imported and what
// they contain, and which wiki links and embeds a text holds. Also the
// outcome record that the importing front ends fill. Everything here only
// reads the file system and nothing fails: problems are reported inside
// the results or left out silently.
//
// Definitions used here and in syntax.hpp:
//   extension of a path  the text after the last "." of its file name; a
//                        name without a dot, one whose only dot is its first
//                        character (".bashrc") and ".." have none; "note."
//                        has the empty one. Compared ignoring ASCII case.
//   dot name             a path component whose first character is ".".
//
// All functions may run on several threads at once; the compiled link
// patterns are the only shared data, read-only after their one-time set-up.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "core/error/error.hpp"

namespace mw::obsidian {

struct VaultInfo {
  std::filesystem::path path;  // as the caller gave it
  bool is_valid = false;
  std::uint64_t file_count = 0;      // markdown files; 0 when not valid
  std::uint64_t folder_count = 0;    // folders below the vault; 0 when not valid
  std::optional<std::string> error;  // present exactly when not valid

  bool operator==(const VaultInfo&) const = default;
};

struct ScanOptions {
  std::vector<std::string> extensions;        // without a leading dot
  std::vector<std::string> exclude_patterns;  // globs on the vault-relative path
  std::uint64_t max_file_size = 0;            // bytes, inclusive
  std::uint64_t preview_length = 0;           // characters

  // What both front ends pass: "md" and "mdx"; ".obsidian/**" and
  // ".trash/**"; 10,485,760 bytes; 200 characters.
  [[nodiscard]] static ScanOptions front_end_defaults();
};

struct ObsidianFile {
  std::filesystem::path path;           // the vault path joined with `relative_path`
  std::filesystem::path relative_path;  // below the vault folder
  std::uint64_t size_bytes = 0;
  std::string preview;
  std::uint64_t wiki_link_count = 0;
  std::uint64_t embed_count = 0;
  bool has_comments = false;         // holds "%%"
  bool has_callouts = false;         // holds "> [!"
  bool has_marblewick_meta = false;  // holds "marblewick:"

  bool operator==(const ObsidianFile&) const = default;
};

struct WikiLink {
  std::string raw;                     // from "[[" to "]]"
  std::string target;                  // trimmed of white space; may be empty
  std::optional<std::string> heading;  // after "#", trimmed; may hold "#"
  std::optional<std::string> alias;    // after "|", trimmed
  bool is_block_ref = false;           // heading present, non-empty, starting with "^"

  bool operator==(const WikiLink&) const = default;
};

struct Embed {
  std::string raw;
  std::string target;
  std::optional<std::string> heading;
  std::optional<std::string> alias;
  bool is_image = false;  // png, jpg, jpeg, gif, svg, webp, bmp, ico, avif

  bool operator==(const Embed&) const = default;
};

// The outcome of one import run, filled by the importing front end; a plain
// value, copied deeply.
struct ImportResult {
  std::uint64_t success_count = 0;
  std::uint64_t warning_count = 0;
  std::vector<std::pair<std::string, std::string>> errors;    // (path, message)
  std::vector<std::pair<std::string, std::string>> warnings;  // (path, message)
  std::uint64_t links_converted = 0;
  std::uint64_t embeds_converted = 0;

  // Adds a conversion's counts, saturating.
  void add_converted(std::uint64_t links, std::uint64_t embeds) noexcept;

  bool operator==(const ImportResult&) const = default;
};

// Whether `path` is a vault (a directory holding a ".obsidian" directory,
// links followed), and its markdown files (".md" or ".mdx") and folders,
// counted without dot names. Not valid, with zero counts and error:
//   "Path does not exist", "Path is not a directory",
//   "No .obsidian folder found - not an Obsidian vault".
// A vault whose listing fails is valid with zero counts. Declared fallible;
// never fails.
[[nodiscard]] Result<VaultInfo> detect_vault(const std::filesystem::path& path);

// Directories already listed by one count, by device and inode.
using VisitedFolders = std::set<std::pair<dev_t, ino_t>>;

// The recursive part of detect_vault over the listing of `directory` (which
// is `vault` or below it): a dot name is skipped; a directory (links
// followed) adds its vault-relative path to `folders` and is listed in turn;
// a regular file (links followed) with extension "md" or "mdx" adds one to
// `file_count` (saturating). Entries and listings that cannot be read are
// skipped. Symbolic links to folders are followed, but a folder already in
// `visited` is not listed again (its path still counts as a folder), so a
// cycle of links ends and each folder's files count once.
void count_recursive(const std::filesystem::path& vault, const std::filesystem::path& directory,
                     std::uint64_t& file_count, std::set<std::filesystem::path>& folders, VisitedFolders& visited);

// The importable files of the vault folder, sorted by relative path
// (component by component, each by its bytes). Walks with the ignore-aware
// walker (".ignore" files; ".gitignore" files only inside a git working
// tree; the repository's info/exclude and the global excludes file not
// used; links not followed), then leaves out: directories; paths with a
// dot name anywhere below the vault; paths matching an exclude glob (see
// core/matcher/patterns.hpp; invalid globs are dropped); other extensions;
// files over `max_file_size`; links, vanished files and files that are not
// UTF-8. Declared fallible; never fails.
[[nodiscard]] Result<std::vector<ObsidianFile>> walk_vault(const std::filesystem::path& vault,
                                                           const ScanOptions& options);

// The vault's other files a note may link to (pictures, PDFs, ...): the
// regular files the walk of walk_vault reaches, without links, dot names
// or ".md" and ".mdx" files; below the vault, sorted. Never fails: what
// cannot be listed is left out.
[[nodiscard]] std::vector<std::filesystem::path> list_attachments(const std::filesystem::path& vault);
// The files of the vault list_attachments leaves out as symbolic links:
// a link may name them, though they are never copied. Below the vault.
[[nodiscard]] std::vector<std::filesystem::path> list_linked_attachments(const std::filesystem::path& vault);

// The preview of a file's content: the body after a front-matter block
// ("---" lines), white space, leading "#" and white space again trimmed at
// its start, cut to `preview_length` characters; a longer text is cut again
// at its last space when that lies past half the length (in bytes), and
// gets "...".
[[nodiscard]] std::string make_preview(std::string_view content, std::uint64_t preview_length);

// Every wiki link of `content` in text order ("[[target#heading|alias]]"),
// except those right after "!" (embeds). Code is not excluded.
[[nodiscard]] std::vector<WikiLink> extract_wiki_links(std::string_view content);
// Every embed ("![[target#heading|alias]]") in text order.
[[nodiscard]] std::vector<Embed> extract_embeds(std::string_view content);

// The extension of `path` per the definition above, lower-cased (ASCII);
// nothing when it has none.
[[nodiscard]] std::optional<std::string> lower_extension(std::string_view path);
// Whether `path`'s extension is one of the nine image extensions.
[[nodiscard]] bool has_image_extension(std::string_view path);

}  // namespace mw::obsidian
