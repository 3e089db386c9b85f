/*
 * Reads a TOML configuration file into typed records, finds the nearest such file from a directory
 * upwards, and turns its path entries into directories. from_file hands the text to parse, where
 * toml++ builds a table and a Reader copies it into a MarblewickConfig. The first problem stops
 * the reading and becomes a Config error, with the offending line quoted where its position is
 * known. Entries are kept as written: variables and "~/" are expanded only when expanded_roots or
 * root_directories is called.
 */
#include "core/config/marblewick_config.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <toml++/toml.h>
#include <utility>

#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"

namespace mw::config {

namespace fs = std::filesystem;

namespace {

// ---- messages --------------------------------------------------------------

std::string_view kind_of(const toml::node& node) {
  // The answers carry their article because they end the sentence "must be ..., found ..." in
  // Reader::wrong.
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// Tests for the characters TOML allows in an unquoted key. An empty key has to be quoted, so it is
// not bare.
bool is_bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A dotted key as a reader would write it back, so a workspace named
// "a.b" is not mistaken for a nested table in a message.
std::string key_path(std::string_view parent, std::string_view key) {
  // Only `key` is quoted; `parent` is taken as already rendered, so paths can be built up step by
  // step. The parent "workspaces" and the key "a.b" give `workspaces."a.b"`.
  std::string part;
  if (is_bare_key(key)) {
    part = key;
  } else {
    part.push_back('"');
    for (char c : key) {
      if (c == '"' || c == '\\') part.push_back('\\');
      part.push_back(c);
    }
    part.push_back('"');
  }
  return parent.empty() ? part : fmt::format("{}.{}", parent, part);
}

// Line `number` (1-based) of `text`, without its line ending.
std::string_view line_of(std::string_view text, std::size_t number) {
  // Answers an empty line when the text has fewer lines than `number`. On a last line without a
  // line ending, find answers npos and substr cuts the oversized length down to what is left.
  std::size_t start = 0;
  for (std::size_t n = 1; n < number; ++n) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  std::string_view line = text.substr(start, text.find('\n', start) - start);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Spaces up to `column` (1-based, counted in code points as the reader
// counts them), keeping tabs so the caret lines up under the quoted line.
std::string caret_indent(std::string_view line, std::size_t column) {
  // For column 4 of a line that starts with a tab, the result is that tab and two spaces, so the
  // caret lands under the fourth character. Continuation bytes are skipped, so a multi-byte
  // character takes one space.
  std::string indent;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < line.size() && seen + 1 < column; ++i) {
    if (utf8::is_continuation(line[i])) continue;
    indent.push_back(line[i] == '\t' ? '\t' : ' ');
    ++seen;
  }
  // A column beyond the end of the line is padded with spaces.
  if (seen + 1 < column) indent.append(column - 1 - seen, ' ');
  return indent;
}

Error invalid(std::string description) {
  return Error::config("invalid config: " + std::move(description));
}

Error invalid_at(std::string_view text, const toml::source_position& where,
                 std::string_view description) {
  // Without a known position there is no line to quote, so the description stands alone.
  if (!where) return invalid(fmt::format("TOML parse error: {}", description));
  std::string_view line = line_of(text, where.line);
  std::string gutter(fmt::formatted_size("{}", where.line), ' ');
  return invalid(fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}^\n{}",
                             where.line, where.column, gutter, where.line, line, gutter,
                             caret_indent(line, where.column), description));
}

// ---- typed reading ---------------------------------------------------------

// Fills records from a parsed document. Each reader leaves its target at
// the default when the key is absent and fails on a present key of another
// type; keys nobody asks for are never looked at.
class Reader {
 public:
  // `text` must be the text the table was parsed from: node positions are looked up in it to quote
  // the line.
  explicit Reader(std::string_view text) : text_(text) {}

  Error wrong(const toml::node& node, std::string_view path, std::string_view expected) const {
    return invalid_at(text_, node.source().begin,
                      fmt::format("`{}` must be {}, found {}", path, expected, kind_of(node)));
  }

  Result<void> boolean(const toml::table& table, std::string_view parent, std::string_view key,
                       bool& out) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) return {};
    // Nothing is converted: the string "true" and the integer 1 both give null here and are
    // reported as errors.
    const auto* value = node->as_boolean();
    if (value == nullptr) return std::unexpected(wrong(*node, key_path(parent, key), "a boolean"));
    out = value->get();
    return {};
  }

  Result<void> string(const toml::table& table, std::string_view parent, std::string_view key,
                      std::string& out) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) return {};
    const auto* value = node->as_string();
    if (value == nullptr) return std::unexpected(wrong(*node, key_path(parent, key), "a string"));
    out = value->get();
    return {};
  }

  Result<void> optional_string(const toml::table& table, std::string_view parent,
                               std::string_view key, std::optional<std::string>& out) const {
    // Absence is tested first because string() reports success for it too; without the test an
    // absent key would come out as an empty string instead of no value.
    if (table.get(key) == nullptr) return {};
    std::string value;
    if (auto read = string(table, parent, key, value); !read) return read;
    out = std::move(value);
    return {};
  }

  Result<void> strings(const toml::table& table, std::string_view parent, std::string_view key,
                       std::vector<std::string>& out) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) return {};
    std::string path = key_path(parent, key);
    const auto* array = node->as_array();
    if (array == nullptr) return std::unexpected(wrong(*node, path, "an array of strings"));
    // Collected aside, so a wrong element leaves `out` as it was. An array that is present but
    // empty does replace the default with an empty list.
    std::vector<std::string> values;
    values.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
      const toml::node& element = *array->get(i);
      const auto* value = element.as_string();
      // The index in the message counts from 0: a number given as the second root is reported as
      // `settings.roots[1]`.
      if (value == nullptr)
        return std::unexpected(wrong(element, fmt::format("{}[{}]", path, i), "a string"));
      values.push_back(value->get());
    }
    out = std::move(values);
    return {};
  }

  // The table under `key`, or null when the key is absent.
  Result<const toml::table*> table(const toml::table& parent_table, std::string_view parent,
                                   std::string_view key) const {
    const toml::node* node = parent_table.get(key);
    if (node == nullptr) return nullptr;
    const auto* table = node->as_table();
    if (table == nullptr) return std::unexpected(wrong(*node, key_path(parent, key), "a table"));
    // Points into the parsed document, so it is good only while that document lives.
    return table;
  }

  // Unlike the other keys, this one must be present. The range is tested on the 64-bit value
  // before the cast, which would otherwise wrap: 4294967296 would turn into 0. Any number in the
  // range is accepted; none is singled out as supported here.
  Result<std::uint32_t> version(const toml::table& root) const {
    const toml::node* node = root.get("version");
    if (node == nullptr) return std::unexpected(invalid("missing key `version`"));
    const auto* value = node->as_integer();
    if (value == nullptr) return std::unexpected(wrong(*node, "version", "an integer"));
    std::int64_t number = value->get();
    if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(invalid_at(
          text_, node->source().begin,
          fmt::format("`version` must be an integer from 0 to {}, found {}",
                      std::numeric_limits<std::uint32_t>::max(), number)));
    }
    return static_cast<std::uint32_t>(number);
  }

  Result<Settings> settings(const toml::table& root) const {
    Settings settings;
    // `this->` is needed, since plain `table` would name the variable being declared.
    auto table = this->table(root, "", "settings");
    if (!table) return std::unexpected(std::move(table.error()));
    if (*table == nullptr) return settings;
    const toml::table& t = **table;
    constexpr std::string_view at = "settings";
    if (auto r = boolean(t, at, "explicit_only", settings.explicit_only); !r)
      return std::unexpected(std::move(r.error()));
    // A wrong type stops the reading at the first such key in this order, wherever it stands in
    // the file. `files`, which config_writer.cpp edits, is not among them, so it is neither read
    // nor type-checked here.
    for (auto [key, field] : {std::pair{"roots", &settings.roots},
                              std::pair{"tracked_directories", &settings.tracked_directories},
                              std::pair{"exclude", &settings.exclude},
                              std::pair{"extensions", &settings.extensions}}) {
      if (auto r = strings(t, at, key, *field); !r) return std::unexpected(std::move(r.error()));
    }
    return settings;
  }

  Result<SyncSettings> sync(const toml::table& root) const {
    // Starts from defaults(), so a `[sync]` table with a single key changes that field alone.
    SyncSettings sync = SyncSettings::defaults();
    auto table = this->table(root, "", "sync");
    if (!table) return std::unexpected(std::move(table.error()));
    if (*table == nullptr) return sync;
    const toml::table& t = **table;
    constexpr std::string_view at = "sync";
    if (auto r = boolean(t, at, "git_auto_commit", sync.git_auto_commit); !r)
      return std::unexpected(std::move(r.error()));
    if (auto r = string(t, at, "commit_message", sync.commit_message); !r)
      return std::unexpected(std::move(r.error()));
    if (auto r = string(t, at, "git_remote", sync.git_remote); !r)
      return std::unexpected(std::move(r.error()));
    return sync;
  }

  // `[workspaces.NAME]` and `[tags.NAME]` share their fields.
  template <class Entry>
  Result<std::map<std::string, Entry>> entries(const toml::table& root,
                                               std::string_view key) const {
    std::map<std::string, Entry> entries;
    auto table = this->table(root, "", key);
    if (!table) return std::unexpected(std::move(table.error()));
    if (*table == nullptr) return entries;
    for (const auto& [name, node] : **table) {
      // Already rendered, so it serves as the parent for the field names: a wrong icon of the tag
      // "a.b" is reported as `tags."a.b".icon`.
      std::string at = key_path(key, name.str());
      const auto* t = node.as_table();
      if (t == nullptr) return std::unexpected(wrong(node, at, "a table"));
      Entry entry;
      if (auto r = optional_string(*t, at, "description", entry.description); !r)
        return std::unexpected(std::move(r.error()));
      if (auto r = strings(*t, at, "include", entry.include); !r)
        return std::unexpected(std::move(r.error()));
      if (auto r = strings(*t, at, "exclude", entry.exclude); !r)
        return std::unexpected(std::move(r.error()));
      if (auto r = optional_string(*t, at, "color", entry.color); !r)
        return std::unexpected(std::move(r.error()));
      if (auto r = optional_string(*t, at, "icon", entry.icon); !r)
        return std::unexpected(std::move(r.error()));
      // Names cannot repeat, because TOML forbids defining a key twice and the parser rejects it.
      // The map orders the entries by name, so their order in the file is lost.
      entries.emplace(std::string(name.str()), std::move(entry));
    }
    return entries;
  }

  // Takes the parts in a fixed order, version first, so a file with several type mistakes is
  // reported for the earliest part in this order and not for the earliest line.
  Result<MarblewickConfig> config(const toml::table& root) const {
    MarblewickConfig config;
    auto version = this->version(root);
    if (!version) return std::unexpected(std::move(version.error()));
    config.version = *version;
    auto settings = this->settings(root);
    if (!settings) return std::unexpected(std::move(settings.error()));
    config.settings = std::move(*settings);
    auto sync = this->sync(root);
    if (!sync) return std::unexpected(std::move(sync.error()));
    config.sync = std::move(*sync);
    auto workspaces = entries<Workspace>(root, "workspaces");
    if (!workspaces) return std::unexpected(std::move(workspaces.error()));
    config.workspaces = std::move(*workspaces);
    auto tags = entries<TagConfig>(root, "tags");
    if (!tags) return std::unexpected(std::move(tags.error()));
    config.tags = std::move(*tags);
    return config;
  }

 private:
  std::string_view text_;
};

Result<MarblewickConfig> parse(std::string_view text) {
  // toml::parse reports syntax errors by throwing, while Reader returns its errors; both leave
  // here as a Result. The records hold copies of the strings, so they outlive `root` and `text`.
  try {
    toml::table root = toml::parse(text);
    return Reader(text).config(root);
  } catch (const toml::parse_error& error) {
    // This handler must stand before the general one: parse_error derives from std::exception, and
    // the position would be lost there.
    return std::unexpected(invalid_at(text, error.source().begin, error.description()));
  } catch (const std::exception& error) {
    return std::unexpected(invalid(error.what()));
  }
}

// The value of environment variable `name` when it is set and valid UTF-8.
// A name with "=" or NUL names no variable (getenv would match a prefix).
std::optional<std::string> environment_value(std::string_view name) {
  // The length is given explicitly, because the NUL would otherwise end the literal and drop out
  // of the set.
  if (name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) return std::nullopt;
  // The std::string supplies the terminating NUL that getenv needs and a view may lack. A value
  // that is not UTF-8 is treated as unset.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !security::is_well_formed_utf8(value)) return std::nullopt;
  // Copied, since the pointer from getenv may go stale once the environment is changed.
  return std::string(value);
}

}  // namespace

// ---- paths -----------------------------------------------------------------

namespace toml_config {

std::vector<std::string> default_extensions() { return {"md", "mdx"}; }

// Makes a single pass from left to right; an inserted value is not scanned again, so a "${B}"
// inside it stays. Only the braced form counts: with HOME set to "/home/u", "${HOME}/docs" gives
// "/home/u/docs", while "$HOME/docs" is unchanged.
std::string expand_env_vars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$' || i + 1 >= text.size() || text[i + 1] != '{') {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t close = text.find('}', i + 2);
    // With no closing brace ahead, no later reference can be complete either, so the rest is
    // copied as it stands.
    if (close == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    std::string_view reference = text.substr(i, close + 1 - i);
    std::string_view name = text.substr(i + 2, close - i - 2);
    i = close + 1;
    // "${}" names nothing and is kept, without the warning that an unset name gets.
    if (name.empty()) {
      out.append(reference);
      continue;
    }
    if (auto value = environment_value(name)) {
      out.append(*value);
    } else {
      // The doubled braces print as single ones, so the message shows the reference as written.
      // The reference then stays in the text: dropping it would turn "${X}/docs" into "/docs", a
      // different path.
      spdlog::warn("Undefined environment variable in config: ${{{}}}", name);
      out.append(reference);
    }
  }
  return out;
}

std::string expand_path(std::string_view text, const platform::UserPaths& paths) {
  // Variables go first, so a value that starts with "~/" gets the home directory too.
  std::string path = expand_env_vars(text);
  // Only the "~" is replaced and the slash after it stays: with the home "/home/u", "~/notes"
  // becomes "/home/u/notes". A lone "~" and "~name/x" are unchanged, as is "~/notes" when no home
  // is known.
  if (path.starts_with("~/") && paths.home && security::is_well_formed_utf8(paths.home->native())) {
    path.replace(0, 1, paths.home->native());
  }
  return path;
}

}  // namespace toml_config

// ---- the file --------------------------------------------------------------

Result<MarblewickConfig> MarblewickConfig::from_file(const fs::path& path) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return std::unexpected(Error::config("failed to read config: " + text.error().display()));
  std::string_view content = *text;
  // Taken off before parse, so the mark does not show up when the first line is quoted in a
  // message.
  if (content.starts_with(utf8::byte_order_mark)) content.remove_prefix(utf8::byte_order_mark.size());
  return parse(content);
}

std::optional<fs::path> MarblewickConfig::find_from(const fs::path& start) {
  fs::path directory = start;
  // "a/b/" names the same directory as "a/b"; without this its candidate
  // would be tried twice.
  if (!directory.has_filename() && directory.has_relative_path()) directory = directory.parent_path();
  // From "/p/a" this tries "/p/a", "/p" and "/", whose parent is itself. From the relative "a/b"
  // it tries "a/b", "a" and finally "", the working directory, and goes no higher. The test for an
  // empty directory must follow the stat, or the working directory would be skipped.
  for (;;) {
    fs::path candidate = directory / config_file_name;
    struct stat status {};
    if (::stat(candidate.c_str(), &status) == 0) return candidate;
    if (directory.empty()) return std::nullopt;
    fs::path parent = directory.parent_path();
    if (parent == directory) return std::nullopt;
    directory = std::move(parent);
  }
}

// Finding no file is a success without a value. A file that is found but cannot be read or parsed
// is an error; the search does not go on to the directories above it.
Result<std::optional<DiscoveredConfig>> MarblewickConfig::discover_from(const fs::path& start) {
  std::optional<fs::path> candidate = find_from(start);
  if (!candidate) return std::nullopt;
  auto config = from_file(*candidate);
  if (!config) return std::unexpected(std::move(config.error()));
  return DiscoveredConfig{std::move(*config), std::move(*candidate)};
}

// Answers one path per entry, in file order and with repeats kept. Relative entries stay relative;
// root_directories ties them to a project directory.
std::vector<fs::path> MarblewickConfig::expanded_roots(const platform::UserPaths& paths) const {
  std::vector<fs::path> roots;
  roots.reserve(settings.roots.size());
  for (const std::string& root : settings.roots) roots.emplace_back(toml_config::expand_path(root, paths));
  return roots;
}

namespace {

// The components that carry meaning: separators repeated or trailing and
// "." steps add nothing.
std::vector<fs::path> meaningful_components(const fs::path& path) {
  // The root "/" is kept as a component, which tells "/p" from "p". A ".." is kept too and not
  // resolved.
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

// A created configuration lists the project itself as "./", and the paths
// of its files must not read "/p/./a.md".
fs::path absolute_against(const fs::path& path, const fs::path& project_dir) {
  // An absolute path is returned as spelt, "." components included.
  if (path.native().starts_with('/')) return path;
  fs::path joined;
  // With the project "/p", "./docs" becomes "/p/docs". "./" becomes "/p/", because the empty last
  // part left by the trailing slash is joined as well; comparing such results needs
  // meaningful_components rather than plain text.
  for (const auto& part : project_dir / path) {
    if (part != ".") joined /= part;
  }
  return joined;
}

}  // namespace

std::vector<fs::path> MarblewickConfig::root_directories(const fs::path& project_dir,
                                                         const platform::UserPaths& paths) const {
  // Roots come first and are all kept, even when two are the same. A tracked directory is added
  // only when nothing before it, an earlier tracked one included, has the same components. Links
  // are not resolved, so two names of one directory both appear.
  std::vector<fs::path> directories;
  for (const auto& root : expanded_roots(paths)) directories.push_back(absolute_against(root, project_dir));
  for (const std::string& entry : settings.tracked_directories) {
    fs::path tracked = absolute_against(toml_config::expand_path(entry, paths), project_dir);
    const auto parts = meaningful_components(tracked);
    const bool listed = std::ranges::any_of(
        directories, [&](const fs::path& known) { return meaningful_components(known) == parts; });
    if (!listed) directories.push_back(std::move(tracked));
  }
  return directories;
}

}  // namespace mw::config
