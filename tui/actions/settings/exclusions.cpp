#include "tui/actions/settings/exclusions.hpp"
#include "tui/app/services.hpp"

#include <fmt/format.h>

#include <array>

#include "core/config/config_writer.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"

namespace mw::tui::actions::settings {
namespace {

constexpr std::array<std::string_view, 3> kKeys{"excluded_directories", "excluded_extensions", "excluded_patterns"};

std::optional<std::string> stored(const SettingsEnvironment& env, std::string_view key) {
  if (!env.store) return std::nullopt;
  auto value = env.store->get(key);
  return value ? std::move(*value) : std::nullopt;
}

void notice(Context& c, std::string text, std::chrono::system_clock::time_point now) {
  c.status_message.emplace(std::move(text), now);
}

// The end of the line that starts at `at` (its terminator included), and
// whether the line is exactly "---".
struct LineEnd {
  std::size_t next;
  bool delimiter;
};
LineEnd line_at(std::string_view text, std::size_t at) {
  const auto feed = text.find('\n', at);
  std::string_view line = text.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return {feed == std::string_view::npos ? text.size() : feed + 1, line == "---"};
}

}  // namespace

std::string_view exclusion_key(ExclusionKind kind) noexcept {
  return kKeys[std::min<std::size_t>(static_cast<std::size_t>(kind), kKeys.size() - 1)];
}

std::vector<std::string> split_items(const std::optional<std::string>& value) {
  std::vector<std::string> items;
  if (!value) return items;
  std::string_view rest = *value;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view piece = security::trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

std::uint64_t count_items(const std::optional<std::string>& value) { return split_items(value).size(); }

void open_exclusion_dialog(const SettingsEnvironment& env, ExclusionKind kind) {
  ExclusionDialogContext dialog;
  dialog.patterns = split_items(stored(env, exclusion_key(kind)));
  dialog.kind = kind;
  if (!dialog.patterns.empty()) dialog.list.select(0);
  env.context.exclusion_dialog = std::move(dialog);
}

void add_exclusion(Context& c, std::string_view text) {
  if (!c.exclusion_dialog) return;
  auto& dialog = *c.exclusion_dialog;
  const std::string_view item = security::trim_white_space(text);
  if (item.empty()) {
    Feedback::alert(c, "Item cannot be empty");
  } else if (item.find(',') != std::string_view::npos) {
    Feedback::alert(c, "Item cannot contain a comma");
  } else if (std::ranges::find(dialog.patterns, item) != dialog.patterns.end()) {
    Feedback::alert(c, "Item already exists");
  } else {
    dialog.patterns.emplace_back(item);
    dialog.list.select(dialog.patterns.size() - 1);
  }
}

void remove_exclusion(Context& c) {
  if (!c.exclusion_dialog) return;
  auto& dialog = *c.exclusion_dialog;
  if (!dialog.list.selected || *dialog.list.selected >= dialog.patterns.size()) return;
  dialog.patterns.erase(dialog.patterns.begin() + static_cast<std::ptrdiff_t>(*dialog.list.selected));
  if (dialog.patterns.empty()) {
    dialog.list.select(std::nullopt);
  } else {
    dialog.list.select(std::min(*dialog.list.selected, dialog.patterns.size() - 1));
  }
}

// ---- counts

void load_exclusion_counts(const SettingsEnvironment& env, const CountReads& reads, const platform::Clock& clock,
                           const std::function<void(std::string)>& log, std::chrono::milliseconds bound) {
  Context& c = env.context;
  c.excluded_directories_count = count_items(stored(env, kKeys[0]));
  c.excluded_extensions_count = count_items(stored(env, kKeys[1]));
  c.excluded_patterns_count = count_items(stored(env, kKeys[2]));

  const auto deadline = clock.monotonic_now() + bound;
  const auto count = [&](const std::function<Result<std::uint64_t>()>& read, std::uint64_t& field,
                         std::string_view what) {
    field = 0;
    if (!read) return;
    const auto report = [&](std::string line) {
      if (log) log(std::move(line));
    };
    if (clock.monotonic_now() >= deadline) {
      report(fmt::format("Settings: Timed out fetching {} (using 0)", what));
      return;
    }
    auto answer = read();
    if (clock.monotonic_now() > deadline) {
      report(fmt::format("Settings: Timed out fetching {} (using 0)", what));
    } else if (!answer) {
      report(fmt::format("Settings: Failed to fetch {}: {}", what, answer.error().display()));
    } else {
      field = *answer;
    }
  };
  count(reads.mirrors, c.mirrors_count, "mirrors count");
  count(reads.unresolved_conflicts, c.unresolved_conflicts_count, "unresolved conflicts count");
  count(reads.pending_invitations, c.pending_invitations_count, "pending invitations count");
}

void close_exclusion_dialog(const SettingsEnvironment& env, const std::function<void()>& reload) {
  Context& c = env.context;
  if (!c.exclusion_dialog) return;
  const ExclusionDialogContext dialog = std::move(*c.exclusion_dialog);
  c.exclusion_dialog.reset();
  std::string joined;
  for (const std::string& item : dialog.patterns) {
    if (!joined.empty()) joined += ',';
    joined += item;
  }
  const Result<void> saved = env.store ? env.store->update(exclusion_key(dialog.kind), joined) : Result<void>();
  if (!saved) {
    Feedback::alert(c, "Failed to save exclusions: " + saved.error().display());
  } else {
    push_if_synced(env);
    Feedback::alert(c, "Exclusions saved");
  }
  if (reload) reload();
}

// ---- orphaned entries and broken front matter

void remove_orphaned_path(Context& c, const std::filesystem::path& path, const std::filesystem::path& config_file,
                          std::chrono::system_clock::time_point now) {
  if (auto removed = mw::config::ConfigWriter::remove_roots(config_file, path); !removed) {
    Feedback::alert(c, "Failed to remove orphaned entry: " + removed.error().display());
    return;
  }
  notice(c, "Removed orphaned entry from " + config_file.string(), now);
  if (!c.orphaned_paths_dialog) return;
  auto& dialog = *c.orphaned_paths_dialog;
  std::erase_if(dialog.entries, [&](const OrphanedPathEntry& e) {
    return std::filesystem::path(e.path) == path && std::filesystem::path(e.config_file) == config_file;
  });
  if (dialog.entries.empty()) {
    c.orphaned_paths_dialog.reset();
    return;
  }
  if (dialog.list.selected && *dialog.list.selected >= dialog.entries.size()) {
    dialog.list.select(dialog.entries.size() - 1);
  }
  dialog.ignore_focused = false;
}

Result<std::string> repair_frontmatter_text(std::string_view text) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  const bool had_bom = text.starts_with(bom);
  if (had_bom) text.remove_prefix(bom.size());
  const auto missing = [] { return std::unexpected(Error::frontmatter("no frontmatter delimiters found")); };
  const LineEnd opening = line_at(text, 0);
  if (!opening.delimiter) return missing();
  const bool crlf = text.substr(0, opening.next).ends_with("\r\n");
  std::size_t at = opening.next;
  while (at < text.size()) {
    const LineEnd line = line_at(text, at);
    if (line.delimiter) {
      const std::string_view body = text.substr(line.next);
      InjectionOptions options;
      options.include_id = true;
      auto injected = FrontmatterInjector::inject_into_content(body, options);
      if (!injected) return std::unexpected(std::move(injected.error()));
      std::string out = had_bom ? std::string(bom) : std::string();
      if (crlf && injected->ends_with(body)) {
        // The new block takes the file's line ends; the body keeps its own.
        const std::string_view block = std::string_view(*injected).substr(0, injected->size() - body.size());
        out += metadata::with_line_breaks(block, "\r\n");
        out += body;
      } else {
        out += *injected;
      }
      return out;
    }
    at = line.next;
  }
  return missing();
}

void repair_frontmatter(Context& c, const std::filesystem::path& path, std::chrono::system_clock::time_point now) {
  const auto repaired = [&]() -> Result<void> {
    auto text = security::read_to_string_no_follow(path);
    if (!text) return std::unexpected(std::move(text.error()));
    auto fixed = repair_frontmatter_text(*text);
    if (!fixed) return std::unexpected(std::move(fixed.error()));
    return security::atomic_write(path, *fixed);
  }();
  if (repaired) {
    notice(c, "Repaired frontmatter in " + path.string(), now);
  } else {
    Feedback::alert(c, "Failed to repair frontmatter: " + repaired.error().display());
  }
  c.parse_error_dialog.reset();
}

Result<std::filesystem::path> user_config_path(const platform::UserPaths& paths) {
  if (!paths.home) return std::unexpected(Error::config("could not find home directory"));
  return *paths.home / ".marblewick" / "marblewick.toml";
}

}  // namespace mw::tui::actions::settings
