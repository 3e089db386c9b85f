#pragma once

// The project configuration file "marblewick.toml": its record, reading one
// file, finding the nearest file above a directory, and the expansion of
// configured paths.
//
// Every function here keeps no state: each call reads the file system (and,
// for `${NAME}` references, the process environment) afresh, so any of them
// may run on any thread.
// Reading never writes the file; edits that keep the author's formatting
// belong to the configuration writer.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::config {

// The name every project configuration file has.
inline constexpr std::string_view config_file_name = "marblewick.toml";

namespace toml_config {

// "md", "mdx": the note extensions when `settings.extensions` is absent.
[[nodiscard]] std::vector<std::string> default_extensions();

// `text` with every `${NAME}` replaced by the value of the environment
// variable NAME. A reference to a variable that is unset, whose value is not
// valid UTF-8, or whose name could not name a variable (it holds "=" or a
// NUL) stays as written and logs the warning
// "Undefined environment variable in config: ${NAME}", once per reference.
// Values are copied in and not scanned again. "$NAME" without braces, a lone
// or trailing "$", an unclosed "${..." and the empty reference "${}" are all
// copied unchanged. Never fails.
[[nodiscard]] std::string expand_env_vars(std::string_view text);

// expand_env_vars, then a leading "~/" becomes the home directory of
// `paths` followed by "/" when it has one that is valid UTF-8. A lone "~",
// "~user" and a "~" past the start are left alone; without a home directory
// a leading "~/" stays. The result may still be relative; it is not
// resolved against any directory. Never fails.
[[nodiscard]] std::string expand_path(std::string_view text, const platform::UserPaths& paths);

}  // namespace toml_config

// The `[settings]` table. Path entries (`roots`, `tracked_directories`) are
// held exactly as written; users expand them with toml_config::expand_path
// and take a relative result against the directory of the file. The
// table's `files` key is accepted but not kept here.
struct Settings {
  bool explicit_only = false;
  std::vector<std::string> roots;
  std::vector<std::string> tracked_directories;
  std::vector<std::string> exclude;
  std::vector<std::string> extensions = toml_config::default_extensions();

  bool operator==(const Settings&) const = default;
};

// The `[sync]` table: how the git auto-commit after a save behaves.
struct SyncSettings {
  bool git_auto_commit = false;
  std::string commit_message = "marblewick: auto-save";
  std::string git_remote = "origin";

  // The values an absent `[sync]` table gives (the same as `SyncSettings{}`).
  [[nodiscard]] static SyncSettings defaults() { return {}; }

  bool operator==(const SyncSettings&) const = default;
};

// One entry of `[workspaces.NAME]`: the note paths (relative to the indexed
// root) that match an `include` pattern and no `exclude` pattern belong to
// it. This is a configuration entry, not a stored workspace row.
struct Workspace {
  std::optional<std::string> description;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const Workspace&) const = default;
};

// One entry of `[tags.NAME]`, with the fields and meaning of a Workspace.
struct TagConfig {
  std::optional<std::string> description;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const TagConfig&) const = default;
};

struct DiscoveredConfig;

// The whole file. A default-constructed value is the configuration callers
// use when no file exists: version 0, every setting at its default, no
// workspaces, no tags.
struct MarblewickConfig {
  std::uint32_t version = 0;
  Settings settings;
  SyncSettings sync;
  std::map<std::string, Workspace> workspaces;
  std::map<std::string, TagConfig> tags;

  // Reads and parses the file at `path`. It is read without following a
  // final symbolic link and must be valid UTF-8; a leading UTF-8 byte order
  // mark is skipped. `version` is required (an integer from 0 to
  // 4294967295); every other key takes its default when absent, keys this
  // record does not know are passed over, and a present key of the wrong
  // type refuses the file. Path entries are neither expanded nor looked up.
  //
  // Failures are Error::Config with one of two texts:
  //   "failed to read config: " + the read error's display text;
  //   "invalid config: " + the reader's description. A problem with a place
  //     in the text reads "TOML parse error at line L, column C", then the
  //     line quoted with a caret under column C, then what is wrong; a
  //     missing `version` has no place and reads "missing key `version`".
  [[nodiscard]] static Result<MarblewickConfig> from_file(const std::filesystem::path& path);

  // Walks up from `start` (used as given: not made absolute, links not
  // resolved) to the first directory whose "marblewick.toml" exists when
  // links are followed, and reads that file with from_file. The walk stops
  // at the first such entry whatever reading it gives, so an unreadable or
  // invalid file, a directory of that name or a symbolic link to a file
  // (which from_file refuses) hides any file further up; a dangling link is
  // passed over. For a relative start the last candidate is
  // "marblewick.toml" in the working directory.
  //
  // Result: nullopt when no candidate exists; the record with the path read;
  // or from_file's error for the first existing candidate.
  [[nodiscard]] static Result<std::optional<DiscoveredConfig>> discover_from(
      const std::filesystem::path& start);
  // The candidate discover_from stops at, read or not; nullopt when none
  // exists. Tells which file an error of discover_from is about.
  [[nodiscard]] static std::optional<std::filesystem::path> find_from(const std::filesystem::path& start);

  // `settings.roots`, each passed through toml_config::expand_path with
  // `paths`, in the order written. Duplicates, missing directories and
  // relative results stay; nothing is resolved against a base directory.
  [[nodiscard]] std::vector<std::filesystem::path> expanded_roots(const platform::UserPaths& paths) const;

  // The directories whose files the notebook tracks: each of
  // expanded_roots, then each tracked directory (expanded the same way)
  // that is not equal, component by component, to one already listed; a
  // relative one joined to `project_dir`, without "." steps. Duplicate
  // roots and missing directories stay. Never fails.
  [[nodiscard]] std::vector<std::filesystem::path> root_directories(const std::filesystem::path& project_dir,
                                                                    const platform::UserPaths& paths) const;

  bool operator==(const MarblewickConfig&) const = default;
};

// A file found by discover_from and what it holds.
struct DiscoveredConfig {
  MarblewickConfig config;
  // The directory the walk stopped at, joined with "marblewick.toml".
  std::filesystem::path path;
};

}  // namespace mw::config
