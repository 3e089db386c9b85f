#pragma once

// The three exclusion lists file discovery leaves out, kept in the settings
// store as comma-separated items and edited in the exclusion dialog; the
// settings screen's counts; the orphaned configuration entries and the
// front-matter repair the indexer's findings lead to; and the per-user
// configuration file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "tui/actions/settings/settings.hpp"

namespace mw::tui::actions::settings {

// The store key of a list: "excluded_directories", "excluded_extensions",
// "excluded_patterns".
[[nodiscard]] std::string_view exclusion_key(ExclusionKind kind) noexcept;

// Split on ",", each piece trimmed, empty pieces dropped; none reads as
// no items.
[[nodiscard]] std::vector<std::string> split_items(const std::optional<std::string>& value);
[[nodiscard]] std::uint64_t count_items(const std::optional<std::string>& value);

void open_exclusion_dialog(const SettingsEnvironment& env, ExclusionKind kind);
// Trimmed; refused when empty, holding "," (it would split on reading
// back) or already listed.
void add_exclusion(Context& context, std::string_view text);
void remove_exclusion(Context& context);

// The back-end counts of the settings screen. Each read is empty when there
// is nothing to ask (no back end; no account for the invitations).
struct CountReads {
  std::function<Result<std::uint64_t>()> mirrors;
  std::function<Result<std::uint64_t>()> unresolved_conflicts;
  std::function<Result<std::uint64_t>()> pending_invitations;
};

// The three list sizes from the store, then the back-end counts, all three
// within one bound of `bound` (2 seconds) on `clock`: a read that answers
// after it, and the reads not yet begun by then, count 0 and are logged as
// timed out, so a slow back end holds the screen about one bound, not three.
// Failures go to `log` too and count 0.
void load_exclusion_counts(const SettingsEnvironment& env, const CountReads& reads, const platform::Clock& clock,
                           const std::function<void(std::string)>& log,
                           std::chrono::milliseconds bound = std::chrono::seconds(2));

// Saves the working copy under its kind's key and closes the dialog, then
// reloads the counts (`reload`).
void close_exclusion_dialog(const SettingsEnvironment& env, const std::function<void()>& reload);

// Removes `path` from `config_file`'s path lists and every row naming that
// pair from the dialog, which closes when none is left.
void remove_orphaned_path(Context& context, const std::filesystem::path& path, const std::filesystem::path& config_file,
                          std::chrono::system_clock::time_point now);

// The body of a text whose front matter is broken, behind a fresh block of
// metadata with a new id. The block ends only at a whole "---" line; a
// byte-order mark and CRLF line ends are kept. Frontmatter "no frontmatter
// delimiters found" without both delimiter lines.
[[nodiscard]] Result<std::string> repair_frontmatter_text(std::string_view text);
// Reads `path` (refusing a link), repairs it and writes it atomically; the
// parse-error dialog closes in every case.
void repair_frontmatter(Context& context, const std::filesystem::path& path, std::chrono::system_clock::time_point now);

// ".marblewick/marblewick.toml" in the home directory; an error without
// one (nothing goes to the working directory).
[[nodiscard]] Result<std::filesystem::path> user_config_path(const platform::UserPaths& paths);

}  // namespace mw::tui::actions::settings
