#pragma once

// File discovery: finding the markdown files below one or more roots,
// reading each and reporting what it holds, with run counters and a bounded
// list of warnings. Discovery never writes a note's file; the problems it
// meets go to the error log too (error_log_writer.hpp).
//
// A run is synchronous and single-threaded and keeps no state beyond its
// result; separate runs (of one FileDiscovery or several) may proceed on
// separate threads. Every per-file problem is logged at warning level,
// counted and turned into a warning; a run itself never fails.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/data/timestamp.hpp"
#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::discovery {

// The settings of one run; a plain record.
struct DiscoveryConfig {
  // Directories (or single files) to walk, in this order.
  std::vector<std::filesystem::path> roots;
  // gitignore-syntax patterns relative to each root; a match is skipped and
  // a matching directory is not entered. Patterns that do not compile are
  // left out.
  std::vector<std::string> exclude;
  // Accepted extensions without the dot, compared ignoring ASCII case; an
  // empty list accepts every file.
  std::vector<std::string> extensions;
  // 0 yields the root alone, 1 also its direct entries; absent: unlimited.
  std::optional<std::size_t> max_depth;
  // The run ends once this many files are accepted.
  std::optional<std::size_t> max_results;
  // Larger files are not read and are reported as too large.
  std::optional<std::uint64_t> max_file_size;
  // Where the preview is cut, in bytes.
  std::size_t preview_length = 200;
  // Honour .gitignore files, info/exclude and the global excludes file
  // inside a git working tree. `.ignore` files are honoured regardless.
  bool respect_gitignore = true;
  // Also visit entries whose names start with ".".
  bool include_hidden = false;
  // Where git's user configuration and global excludes file are found
  // (WalkOptions::paths).
  platform::UserPaths paths;

  // `path` as the only root, with the default exclusions ("node_modules/**",
  // ".git/**", "target/**", ".next/**", "dist/**"), the extensions "md" and
  // "mdx", no depth limit, at most 500 results, files up to 10 MiB, 200-byte
  // previews, git's ignore rules honoured (git's user files found by `paths`)
  // and hidden entries skipped.
  [[nodiscard]] static DiscoveryConfig for_path(std::filesystem::path path, platform::UserPaths paths);
};

// The file name, fully lower-cased (Unicode), contains `text` lower-cased
// the same way; an empty text matches every file.
struct NameContains {
  std::string text;
};

// The whole path of the entry matches `pattern` in the glob language of
// core/matcher/patterns.hpp ("*" and "?" cross "/"). A pattern that does
// not compile matches no file.
struct Glob {
  std::string pattern;
};

// An optional narrowing of one search. A file name or path that is not
// valid UTF-8 never matches.
using DiscoveryFilter = std::variant<NameContains, Glob>;

// One accepted file.
struct DiscoveredFile {
  // The root joined with the entry's path below it.
  std::filesystem::path path;
  // A short excerpt of the text: leading white space and one heading line
  // dropped, cut at a word boundary with "..." once past preview_length.
  std::string preview;
  std::optional<UtcTime> modified;
  // From the metadata read before the file was read.
  std::uint64_t size = 0;
  bool has_frontmatter = false;
  // The front matter's product block holds something (enabled, an id or
  // workspaces).
  bool has_frontmatter_metadata = false;
  // Only without front-matter metadata: the leading comment holds
  // something.
  bool has_comment_metadata = false;
  // The `enabled` flag of the block that was taken; never for a conflict
  // copy (metadata::is_conflict_copy_name), which is no note.
  bool is_tracked = false;
  // The id that block carries, as written; none for a conflict copy.
  std::optional<std::string> note_id;

  bool operator==(const DiscoveredFile&) const = default;
};

// ---- warnings: problems that did not stop the run --------------------------

struct FileTooLarge {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::uint64_t max_size = 0;
  bool operator==(const FileTooLarge&) const = default;
};
struct PermissionDenied {
  std::filesystem::path path;
  std::string message;
  bool operator==(const PermissionDenied&) const = default;
};
struct ReadError {
  std::filesystem::path path;
  std::string message;
  bool operator==(const ReadError&) const = default;
};
struct ParseError {
  std::filesystem::path path;
  std::string message;
  bool operator==(const ParseError&) const = default;
};
struct SymlinkSkipped {
  std::filesystem::path path;
  bool operator==(const SymlinkSkipped&) const = default;
};
struct WalkError {
  std::string message;
  bool operator==(const WalkError&) const = default;
};
// A file whose bytes are no note's text, so no front end opens it as a
// note: `reason` is security::note_text_fault's ("holds a NUL byte at
// offset 3").
struct NotText {
  std::filesystem::path path;
  std::string reason;
  bool operator==(const NotText&) const = default;
};

using DiscoveryWarning =
    std::variant<FileTooLarge, PermissionDenied, ReadError, ParseError, SymlinkSkipped, WalkError, NotText>;

// The counters of one run; each saturates at its maximum.
struct DiscoveryStats {
  static constexpr std::size_t max_warnings = 100;

  // At most max_warnings; later ones are dropped while counting goes on.
  std::vector<DiscoveryWarning> warnings;
  std::uint64_t files_scanned = 0;           // non-directory entries, before any filter
  std::uint64_t files_found = 0;             // accepted files
  std::uint64_t files_tracked = 0;           // accepted and is_tracked
  std::uint64_t files_with_frontmatter = 0;  // accepted and has_frontmatter
  std::uint64_t directories_scanned = 0;     // each root directory included
  std::uint64_t errors = 0;                  // walker errors, links, failures other than size or text
  std::uint64_t skipped_too_large = 0;
  std::uint64_t skipped_not_text = 0;  // files whose bytes are no note's text

  // Stores the warning while fewer than max_warnings are stored.
  void add_warning(DiscoveryWarning warning);

  bool operator==(const DiscoveryStats&) const = default;
};

// The outcome of one run: the accepted files in walk order and the counters.
struct DiscoveryResult {
  std::vector<DiscoveredFile> files;
  DiscoveryStats stats;
};

class FileDiscovery {
 public:
  // Fails with Config "discovery requires at least one search root" when
  // `config.roots` is empty.
  [[nodiscard]] static Result<FileDiscovery> create(DiscoveryConfig config);

  // `create` of `DiscoveryConfig::for_path(path, paths)`. Fails with Config
  // "discovery path does not exist: <path>" when the path's metadata cannot
  // be read (following links). The path may name a single file, which is
  // then the only one considered.
  [[nodiscard]] static Result<FileDiscovery> for_path(const std::filesystem::path& path,
                                                      const platform::UserPaths& paths);

  const DiscoveryConfig& config() const noexcept { return config_; }

  // One run over every root in order. Once max_results files are accepted
  // the list holds exactly that many and the remaining entries and roots
  // are not walked.
  [[nodiscard]] DiscoveryResult search(const std::optional<DiscoveryFilter>& filter) const;
  // `search` without a filter.
  [[nodiscard]] DiscoveryResult discover_all() const;

 private:
  explicit FileDiscovery(DiscoveryConfig config) : config_(std::move(config)) {}

  DiscoveryConfig config_;
};

}  // namespace mw::discovery
