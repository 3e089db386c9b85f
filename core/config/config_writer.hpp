#pragma once

// Changing "marblewick.toml" files on the program's behalf: creating a
// project's file, adding roots and tracked directories, removing a path from
// the lists that name it, and finding the files that cover a path.
//
// Edits keep the file as its author wrote it (see toml_edit.hpp): only the
// array being changed is rewritten, or one `key = [...]` line is added to
// the `[settings]` table, or a `[settings]` table is appended; comments,
// blank lines, other keys, spacing, line endings and a byte order mark stay
// byte for byte. An edit that would not read back as intended is refused
// before anything is written, and every write replaces the whole file
// atomically, so a reader never sees a partly written file.
//
// Paths are stored in their stored form: make_relative against the file's
// directory, as UTF-8 text with undecodable bytes replaced by U+FFFD
// ("./docs/a.md" for a path below the file's directory, the path as given
// otherwise).
//
// Nothing is kept between calls and no lock is taken: two calls that change
// one file at the same time may lose one of the changes (the later rename
// wins). Every function may run on any thread.

#include <filesystem>
#include <span>
#include <vector>

#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::config {

class ConfigWriter {
 public:
  // Writes a new file at `config_path`: `version = 1`, then a `[settings]`
  // table with `explicit_only = false`, `roots` (the stored forms of
  // `roots`, in order) and `exclude` ("node_modules/**", ".git/**",
  // "target/**"), one array per line. Missing directories above the file
  // are created first. Never replaces anything: the file is written under a
  // temporary name and hard-linked into place, and the temporary file is
  // removed whatever happens. Failures, all Error::Config but the first:
  //   the link test's Security error when a root is a symbolic link
  //                                        (nothing is written);
  //   "config path has no parent";
  //   "failed to create directory: {error}";
  //   "config file already exists: {config_path}";
  //   "failed to write config: {error's display text}" for every other
  //     write failure, a symbolic link at `config_path` included.
  [[nodiscard]] static Result<void> create_config(const std::filesystem::path& config_path,
                                                  std::span<const std::filesystem::path> roots);

  // Appends the stored forms of `paths` to `settings.roots`, skipping those
  // already listed in the same stored form (a path given twice in one call
  // is appended twice). A missing `settings` table or `roots` key is added.
  // The file is rewritten even when nothing was appended. Failures:
  //   the read error unchanged (missing file, symbolic link, not UTF-8);
  //   Config "failed to parse TOML: {description}";
  //   Config "config path has no parent";
  //   Config "settings is not a table" (a value, an inline table);
  //   Config "roots is not an array" (a string, `[[settings.roots]]`);
  //   the link test's Security error when a path is a symbolic link;
  //   Config "failed to write config: {error}" (the edit or the write).
  // The file is unchanged after every failure.
  [[nodiscard]] static Result<void> add_roots(const std::filesystem::path& config_path,
                                              std::span<const std::filesystem::path> paths);

  // add_roots for `settings.tracked_directories` ("tracked_directories is
  // not an array").
  [[nodiscard]] static Result<void> add_tracked_directories(const std::filesystem::path& config_path,
                                                            std::span<const std::filesystem::path> paths);

  // Removes from `settings.roots`, `settings.files` and
  // `settings.tracked_directories` every string entry that names `path`: it
  // equals the path's stored form or the path's own text, or, resolved
  // against the file's directory, it is the path component by component
  // (repeated and trailing "/" and "." components aside). Entries are not
  // expanded ("~/notes" stays) and nothing is canonicalized. Keys that are
  // not arrays are passed over. The file is rewritten even when nothing was
  // removed. Failures: as add_roots up to the parent test, then Config
  // "settings table not found", Config "failed to write config: {error}".
  [[nodiscard]] static Result<void> remove_roots(const std::filesystem::path& config_path,
                                                 const std::filesystem::path& path);

  // Whether a string entry of `roots`, `files` or `tracked_directories`,
  // expanded (toml_config::expand_path with `paths`), resolved against the
  // file's directory and best-effort canonicalized, is `path` (best-effort
  // canonicalized) or one of its ancestors. Any failure gives false.
  [[nodiscard]] static bool config_contains_path(const std::filesystem::path& config_path,
                                                 const std::filesystem::path& path, const platform::UserPaths& paths);

  // The files that cover `path`, in this order: the user's file
  // ("marblewick.toml" in the home data directory of `paths`, none without
  // a home), then the project file (project_root::find_or_suggest_config_path
  // of the path's parent); each only when it exists and config_contains_path
  // holds, and a file that is both only once. Never fails.
  [[nodiscard]] static std::vector<std::filesystem::path> find_configs_containing_path(
      const std::filesystem::path& path, const platform::UserPaths& paths);

  // remove_roots of `path` on each file of find_configs_containing_path, in
  // that order; answers the files rewritten. A file that covers the path
  // through a listed ancestor directory is rewritten and answered too, with
  // nothing removed. The first failure is returned; files rewritten before
  // it stay rewritten.
  [[nodiscard]] static Result<std::vector<std::filesystem::path>> remove_path_from_all_configs(
      const std::filesystem::path& path, const platform::UserPaths& paths);

  // Rewrites, in `config_path`, every entry of `roots`, `files` and
  // `tracked_directories` that names `from` (as remove_roots decides) to the
  // stored form of `to`, each where it stood. Answers whether anything was
  // replaced; the file is written only then.
  // Fails with: the read error; Config "failed to parse TOML: ...";
  // "config path has no parent"; "settings table not found"; "failed to
  // write config: ...".
  [[nodiscard]] static Result<bool> rename_path(const std::filesystem::path& config_path,
                                                const std::filesystem::path& from, const std::filesystem::path& to);

  // rename_path for each configuration that find_configs_containing_path
  // names for `from`, in order. The first failure ends it; configurations
  // rewritten before stay rewritten.
  [[nodiscard]] static Result<void> rename_path_in_all_configs(const std::filesystem::path& from,
                                                               const std::filesystem::path& to,
                                                               const platform::UserPaths& paths);
};

namespace config_writer {

// The canonical form of `path` (absolute, links resolved) when it exists;
// else, when its last component is a name and its parent exists, the
// parent's canonical form joined with that name; else `path` unchanged.
[[nodiscard]] std::filesystem::path best_effort_canonicalize(const std::filesystem::path& path);

// `path` relative to `base` when, both best-effort canonicalized, it lies
// below it: "./" for the base itself, "./docs/a.md" below it. An empty or
// relative `path`, or one outside `base`, comes back unchanged.
[[nodiscard]] std::filesystem::path make_relative(const std::filesystem::path& path,
                                                  const std::filesystem::path& base);

}  // namespace config_writer

}  // namespace mw::config
