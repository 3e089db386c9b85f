/*
 * Creates and edits the program's TOML configuration files, and finds the ones whose lists cover a
 * path. An edit runs through one pipeline: open_config reads and parses the file into a
 * TomlEditor, shapes are tested, the editor is changed in memory, and save renders it and replaces
 * the file. Since save comes last, a failure before it leaves the file as it was. Creation is
 * separate and goes through write_new_file. The calls that work on several files first collect
 * them with find_configs_containing_path and then make one edit per file.
 */
#include "core/config/config_writer.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/config/marblewick_config.hpp"
#include "core/config/project_root.hpp"
#include "core/config/toml_edit.hpp"
#include "core/error/os_error.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"

namespace mw::config {

namespace fs = std::filesystem;

namespace {

// The `settings` lists that can name a path; remove_roots, rename_path and config_contains_path
// walk them in this order. A list left out here would keep its old entries after a rename and
// would not make its file count as covering a path.
constexpr std::array<std::string_view, 3> path_keys = {"roots", "files", "tracked_directories"};
// Used by new_config_text for new files only; changing it does not alter files that exist.
constexpr std::array<std::string_view, 3> default_excludes = {"node_modules/**", ".git/**", "target/**"};
// Tries for a free temporary name before giving up; a taken name is left
// behind only by a writer that died.
constexpr int max_temp_names = 8;

// ---- paths -----------------------------------------------------------------

// A path read by its components: repeated "/" and "." components do not
// count, ".." is kept as a name. The names are views into the text read.
struct Components {
  // Kept apart from the names, because "/p/a" and "p/a" have the same names but are different
  // paths.
  bool absolute = false;
  // Valid only while the text given to components() lives, so that text must be kept for as long
  // as the result is compared.
  std::vector<std::string_view> names;
  bool operator==(const Components&) const = default;
};

// Works on the text alone, without touching the file system. "/p//docs/./a.md/" gives an absolute
// path with the names p, docs and a.md. An empty text gives no names and is not absolute.
Components components(std::string_view text) {
  Components out;
  out.absolute = text.starts_with('/');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view name = text.substr(i, end - i);
    if (!name.empty() && name != ".") out.names.push_back(name);
    i = end + 1;
  }
  return out;
}

// Whether `path` is `base` or lies below it.
bool within(const Components& path, const Components& base) {
  // The size test must come before std::equal, which reads as many names from `path` as `base`
  // has, unchecked. Whole names are compared, so "/p/docs2" is not within "/p/docs".
  return path.absolute == base.absolute && path.names.size() >= base.names.size() &&
         std::equal(base.names.begin(), base.names.end(), path.names.begin());
}

// Follows links, so a dangling link counts as absent. Any other stat failure, such as a directory
// that may not be searched, gives false too.
bool path_exists(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// The directory a configuration file lives in ("" for a bare file name,
// meaning the working directory); nothing for "/" and "".
std::optional<fs::path> directory_of(const fs::path& config_path) {
  auto parent = security::lexical_parent(config_path.native());
  if (!parent) return std::nullopt;
  return fs::path(std::string(*parent));
}

// Both the text written to a file and the text that existing entries are compared with come from
// here, so a change of form would stop old entries from matching by text.
std::string stored_form(const fs::path& path, const fs::path& directory) {
  return display_lossy(config_writer::make_relative(path, directory).native());
}

Error no_parent() { return Error::config("config path has no parent"); }

Error write_failed(const Error& error) { return Error::config("failed to write config: " + error.display()); }

// The editor's own errors are all Config ones; their text reads better
// without a second "config: ".
Error edit_failed(const Error& error) {
  return Error::config("failed to write config: " + (error.text() != nullptr ? *error.text() : error.display()));
}

// ---- writing ---------------------------------------------------------------

std::string array_text(std::span<const std::string> values) {
  // Each value is quoted before joining, so a comma inside a path is not taken for a separator. No
  // values give "[]".
  std::vector<std::string> quoted;
  quoted.reserve(values.size());
  for (const std::string& value : values) quoted.push_back(TomlEditor::quote(value));
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

std::string new_config_text(std::span<const std::string> roots) {
  const std::vector<std::string> excludes(default_excludes.begin(), default_excludes.end());
  return fmt::format("version = 1\n\n[settings]\nexplicit_only = false\nroots = {}\nexclude = {}\n",
                     array_text(roots), array_text(excludes));
}

// Writes `bytes` to `target` only if nothing is there: the complete file is
// linked into place, so the name never shows a partial file and an entry
// made meanwhile by anyone else is never replaced.
Result<void> write_new_file(const fs::path& target, std::string_view bytes) {
  // Tested before a temporary file exists, so a refused target leaves nothing to clean up.
  if (auto checked = security::validate_no_symlinks(target); !checked) return checked;
  // The temporary file goes beside the target because a hard link cannot cross file systems.
  const fs::path directory = target.parent_path();
  fs::path temp;
  for (int attempt = 0; attempt < max_temp_names; ++attempt) {
    const std::string name = security::generate_temp_name(target.filename().native());
    temp = directory.empty() ? fs::path(name) : directory / name;
    struct stat status {};
    // lstat rather than stat, so a dangling link also counts as a taken name. Any lstat failure
    // ends the search, not just a missing name; other problems are left to the write below.
    if (::lstat(temp.c_str(), &status) != 0) break;
  }
  auto written = security::write_temp_file(temp, bytes);
  if (!written) {
    // When the name was taken after all, the file there is not ours to
    // remove.
    const std::string* text = written.error().text();
    if (text == nullptr || !text->starts_with("create temp file")) ::unlink(temp.c_str());
    return written;
  }
  Result<void> linked;
  // link() fails with EEXIST when the name is in use, where rename() would replace the entry. Test
  // and creation are thus one step, with no gap in which another process could put a file there.
  if (::link(temp.c_str(), target.c_str()) != 0) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    linked = std::unexpected(error == EEXIST ? Error::already_exists(display_path(target))
                                             : Error::file_write("hard link to " + display_path(target) + ": " +
                                                                 os_error_message(error)));
  }
  ::unlink(temp.c_str());
  // After a successful link the file had two names, so removing the temporary one left the
  // contents in place under `target`.
  return linked;
}

// ---- editing ---------------------------------------------------------------

struct OpenConfig {
  // Changes made through this stay in memory until save.
  TomlEditor editor;
  // Where the file's relative entries start from; empty for a bare file name.
  fs::path directory;
};

// Failures come in a fixed order: reading, parsing, then the parent test. Read and parse errors
// pass through unchanged, without the "failed to write config" wording of later steps.
Result<OpenConfig> open_config(const fs::path& config_path) {
  auto text = security::read_to_string_no_follow(config_path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto editor = TomlEditor::parse(std::move(*text));
  if (!editor) return std::unexpected(std::move(editor.error()));
  auto directory = directory_of(config_path);
  if (!directory) return std::unexpected(no_parent());
  return OpenConfig{std::move(*editor), std::move(*directory)};
}

// open_config of a file whose `settings` must already be a table.
Result<OpenConfig> open_settings(const fs::path& config_path) {
  auto config = open_config(config_path);
  if (!config) return config;
  const TomlShape settings = config->editor.settings_shape();
  // An inline table is accepted here but refused by add_entries: removing and replacing work on
  // arrays that are already there, while adding may need a new key line.
  if (settings != TomlShape::Table && settings != TomlShape::InlineTable) {
    return std::unexpected(Error::config("settings table not found"));
  }
  return config;
}

// Rendering comes first, so an edit that render() refuses never reaches the disk.
Result<void> save(const fs::path& config_path, const TomlEditor& editor) {
  auto text = editor.render();
  if (!text) return std::unexpected(edit_failed(text.error()));
  if (auto written = security::atomic_write(config_path, *text); !written) {
    return std::unexpected(write_failed(written.error()));
  }
  return {};
}

// Works in stages: shape tests, collecting the new entries, then one append and one save. A
// refused path late in the list therefore does not leave the earlier ones added.
Result<void> add_entries(const fs::path& config_path, std::string_view key, std::span<const fs::path> paths) {
  auto config = open_config(config_path);
  if (!config) return std::unexpected(std::move(config.error()));
  TomlEditor& editor = config->editor;
  const TomlShape settings = editor.settings_shape();
  // Missing is allowed, for the table here and for the key below, because the append adds what is
  // absent. A value of another shape is refused rather than replaced.
  if (settings != TomlShape::Missing && settings != TomlShape::Table) {
    return std::unexpected(Error::config("settings is not a table"));
  }
  const TomlShape entry = editor.settings_entry_shape(key);
  if (entry != TomlShape::Missing && entry != TomlShape::Array) {
    return std::unexpected(Error::config(fmt::format("{} is not an array", key)));
  }
  const std::vector<std::optional<std::string>> listed = editor.settings_strings(key);
  std::vector<std::string> added;
  for (const fs::path& path : paths) {
    if (auto checked = security::validate_no_symlinks(path); !checked) return std::unexpected(std::move(checked.error()));
    std::string stored = stored_form(path, config->directory);
    // Compares text only. With the file in "/p", the path "/p/docs" is stored as "./docs" and
    // skipped when "./docs" is listed, but an entry spelt "/p/docs" does not count as the same.
    if (std::find(listed.begin(), listed.end(), stored) != listed.end()) continue;
    added.push_back(std::move(stored));
  }
  if (auto appended = editor.append_strings(key, added); !appended) {
    return std::unexpected(edit_failed(appended.error()));
  }
  return save(config_path, editor);
}

// The entries of a settings array that name one path: its stored form, its
// own text, or any entry that resolved against the configuration's
// directory is the path component by component. Entries are not expanded.
class EntryNames {
 public:
  EntryNames(const fs::path& path, const fs::path& directory)
      : stored_(stored_form(path, directory)),
        own_(display_path(path)),
        target_(components(path.native())),
        directory_(directory) {}

  // Answers ascending indexes into the whole array: entries without a string are passed over but
  // still take up a position. With the directory "/p" and the path "/p/docs", the entries
  // "./docs", "docs/" and "/p//docs" all match, giving 0, 1 and 2.
  std::vector<std::size_t> positions_in(const std::vector<std::optional<std::string>>& entries) const {
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i]) continue;
      const std::string& entry = *entries[i];
      const fs::path resolved = entry.starts_with('/') ? fs::path(entry) : directory_ / entry;
      if (entry == stored_ || entry == own_ || components(resolved.native()) == target_) named.push_back(i);
    }
    return named;
  }

 private:
  std::string stored_;
  std::string own_;
  // Views into the `path` given to the constructor, which has to outlive this object; the other
  // members are copies.
  Components target_;
  fs::path directory_;
};

}  // namespace

// ---- paths -----------------------------------------------------------------

namespace config_writer {

// Copes with a file not made yet or already moved away, as long as its directory exists. If "/p"
// links to "/q" and "/p/new.md" is missing, the answer is "/q/new.md". With two missing levels the
// path comes back as given.
fs::path best_effort_canonicalize(const fs::path& path) {
  std::error_code error;
  if (path_exists(path)) {
    // A failure here, say because the file vanished after the test, falls through to the parent
    // instead of being reported.
    fs::path canonical = fs::canonical(path, error);
    if (!error) return canonical;
  }
  const std::string_view text = path.native();
  auto name = security::lexical_file_name(text);
  auto parent = security::lexical_parent(text);
  if (name && parent && !parent->empty()) {
    const fs::path directory{std::string(*parent)};
    if (path_exists(directory)) {
      fs::path canonical = fs::canonical(directory, error);
      if (!error) return canonical / std::string(*name);
    }
  }
  return path;
}

// The canonical forms serve to compare and to build the relative text; a path outside the base
// keeps the caller's spelling. For the base "/p" and the path "/p/docs/a.md", the names after the
// first are docs and a.md, giving "./docs/a.md".
fs::path make_relative(const fs::path& path, const fs::path& base) {
  if (!path.native().starts_with('/')) return path;
  const fs::path path_form = best_effort_canonicalize(path);
  const fs::path base_form = best_effort_canonicalize(base);
  const Components inside = components(path_form.native());
  const Components outside = components(base_form.native());
  if (!within(inside, outside)) return path;
  // `inside` is known to lie within `outside` here, so equal counts mean the same directory.
  if (inside.names.size() == outside.names.size()) return fs::path("./");
  std::string relative = ".";
  for (std::size_t i = outside.names.size(); i < inside.names.size(); ++i) {
    relative += '/';
    relative += inside.names[i];
  }
  return fs::path(std::move(relative));
}

}  // namespace config_writer

// ---- the writer ------------------------------------------------------------

Result<void> ConfigWriter::create_config(const fs::path& config_path, std::span<const fs::path> roots) {
  auto directory = directory_of(config_path);
  if (!directory) return std::unexpected(no_parent());
  std::vector<std::string> stored;
  stored.reserve(roots.size());
  for (const fs::path& root : roots) {
    // All roots are tested before a directory or file is made, so one refused root leaves the disk
    // unchanged.
    if (auto checked = security::validate_no_symlinks(root); !checked) return checked;
    stored.push_back(stored_form(root, *directory));
  }
  if (!directory->empty() && !path_exists(*directory)) {
    std::error_code error;
    fs::create_directories(*directory, error);
    if (error) return std::unexpected(Error::config("failed to create directory: " + os_error_message(error.value())));
  }
  // Whether the file exists is decided by the link step in write_new_file; an answer obtained here
  // beforehand could be outdated by the time of writing.
  if (auto written = write_new_file(config_path, new_config_text(stored)); !written) {
    // Decided by the kind, not by the words: a path may well contain
    // "already exists".
    if (written.error().kind() == ErrorKind::AlreadyExists) {
      return std::unexpected(Error::config("config file already exists: " + display_path(config_path)));
    }
    return std::unexpected(write_failed(written.error()));
  }
  return {};
}

Result<void> ConfigWriter::add_roots(const fs::path& config_path, std::span<const fs::path> paths) {
  return add_entries(config_path, "roots", paths);
}

Result<void> ConfigWriter::add_tracked_directories(const fs::path& config_path, std::span<const fs::path> paths) {
  return add_entries(config_path, "tracked_directories", paths);
}

Result<void> ConfigWriter::remove_roots(const fs::path& config_path, const fs::path& path) {
  auto config = open_settings(config_path);
  if (!config) return std::unexpected(std::move(config.error()));
  TomlEditor& editor = config->editor;
  const EntryNames names(path, config->directory);
  for (std::string_view key : path_keys) {
    // Passes over missing keys as well as values of another type, so a file without `files` is no
    // error.
    if (editor.settings_entry_shape(key) != TomlShape::Array) continue;
    if (auto removed = editor.remove_elements(key, names.positions_in(editor.settings_strings(key))); !removed) {
      return std::unexpected(edit_failed(removed.error()));
    }
  }
  // One save after the loop writes the changes to all three lists together; a failure inside the
  // loop writes none of them.
  return save(config_path, editor);
}

Result<bool> ConfigWriter::rename_path(const fs::path& config_path, const fs::path& from, const fs::path& to) {
  auto config = open_settings(config_path);
  if (!config) return std::unexpected(std::move(config.error()));
  TomlEditor& editor = config->editor;
  const EntryNames names(from, config->directory);
  // Depends on the directory of this file, so one rename can store "./b.md" in one configuration
  // and a full path in another.
  const std::string renamed = stored_form(to, config->directory);
  bool changed = false;
  for (std::string_view key : path_keys) {
    if (editor.settings_entry_shape(key) != TomlShape::Array) continue;
    const std::vector<std::size_t> named = names.positions_in(editor.settings_strings(key));
    // Without this, `changed` would be set by lists that do not name the path, and the file would
    // be rewritten for nothing.
    if (named.empty()) continue;
    if (auto replaced = editor.replace_elements(key, named, renamed); !replaced) {
      return std::unexpected(edit_failed(replaced.error()));
    }
    changed = true;
  }
  if (!changed) return false;
  if (auto saved = save(config_path, editor); !saved) return std::unexpected(std::move(saved.error()));
  return true;
}

Result<void> ConfigWriter::rename_path_in_all_configs(const fs::path& from, const fs::path& to,
                                                      const platform::UserPaths& paths) {
  // The search is finished before the first rewrite, so changing one file does not affect which
  // others are visited. For a file that covers `from` only through an ancestor entry, rename_path
  // answers false and leaves it alone.
  for (const fs::path& config_path : find_configs_containing_path(from, paths)) {
    if (auto renamed = rename_path(config_path, from, to); !renamed) return std::unexpected(std::move(renamed.error()));
  }
  return {};
}

// Looser than EntryNames: with the home "/home/u", the entry "~/notes" covers
// "/home/u/notes/a.md", though remove_roots matches neither the expansion nor the ancestor.
bool ConfigWriter::config_contains_path(const fs::path& config_path, const fs::path& path,
                                        const platform::UserPaths& paths) {
  auto config = open_config(config_path);
  if (!config) return false;
  const TomlShape settings = config->editor.settings_shape();
  if (settings != TomlShape::Table && settings != TomlShape::InlineTable) return false;
  // Kept in a variable because `target` holds views into it.
  const fs::path canonical = config_writer::best_effort_canonicalize(path);
  const Components target = components(canonical.native());
  for (std::string_view key : path_keys) {
    for (const std::optional<std::string>& entry : config->editor.settings_strings(key)) {
      if (!entry) continue;
      const std::string expanded = toml_config::expand_path(*entry, paths);
      const fs::path resolved = expanded.starts_with('/') ? fs::path(expanded) : config->directory / expanded;
      const fs::path listed = config_writer::best_effort_canonicalize(resolved);
      if (within(target, components(listed.native()))) return true;
    }
  }
  return false;
}

std::vector<fs::path> ConfigWriter::find_configs_containing_path(const fs::path& path,
                                                                 const platform::UserPaths& paths) {
  std::vector<fs::path> candidates;
  if (auto data_dir = paths.home_data_dir()) {
    candidates.push_back(*data_dir / config_file_name);
  }
  if (auto parent = security::lexical_parent(path.native())) {
    candidates.push_back(project_root::find_or_suggest_config_path(fs::path(std::string(*parent))));
  }
  std::vector<fs::path> found;
  for (fs::path& candidate : candidates) {
    if (!path_exists(candidate) || !config_contains_path(candidate, path, paths)) continue;
    // The user's file can also be the nearest project file; one file, one
    // answer, however its two paths are spelt.
    const bool seen = std::any_of(found.begin(), found.end(), [&](const fs::path& other) {
      std::error_code error;
      // Compares the files themselves, so links and other spellings are caught. On an error it
      // gives false and the candidate is kept.
      return other == candidate || fs::equivalent(other, candidate, error);
    });
    if (!seen) found.push_back(std::move(candidate));
  }
  return found;
}

Result<std::vector<fs::path>> ConfigWriter::remove_path_from_all_configs(const fs::path& path,
                                                                         const platform::UserPaths& paths) {
  std::vector<fs::path> rewritten;
  for (fs::path& config_path : find_configs_containing_path(path, paths)) {
    if (auto removed = remove_roots(config_path, path); !removed) return std::unexpected(std::move(removed.error()));
    // Moved into the answer only once remove_roots has used the path and succeeded, so the list
    // holds just files that were written.
    rewritten.push_back(std::move(config_path));
  }
  return rewritten;
}

}  // namespace mw::config
