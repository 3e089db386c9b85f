/*
 * Walks the configured roots and turns each matching file into a list entry with a preview, its
 * tracking state and its note id. Entries pass from the walker through the extension test and the
 * compiled filter, both of which look only at the path, and only then is a file opened and parsed.
 * A file that fails does not end the search: its error is sorted into counters, a warning for the
 * caller and a problem for the error log. The counters and warnings travel back with the files,
 * while the log is written once after the last root. Reaching the result limit stops both the
 * current walk and the remaining roots.
 */
#include "core/discovery/file_discovery.hpp"

#include <sys/stat.h>

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <string_view>

#include "core/discovery/error_log_writer.hpp"
#include "core/discovery/walker.hpp"
#include "core/error/os_error.hpp"
#include "core/matcher/patterns.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"

namespace mw::discovery {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t default_max_results = 500;
constexpr std::uint64_t default_max_file_size = 10 * 1024 * 1024;

// Stays at the maximum instead of wrapping to 0.
void bump(std::uint64_t& counter) {
  if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

// The text after the last "." of the name; none when the name has no "."
// or only a leading one (".md" is a hidden file's name, not an extension).
std::optional<std::string_view> extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // For "a.tar.gz" this is "gz"; for "notes." it is an empty extension, which differs from having
  // none.
  return name.substr(dot + 1);
}

// Accepted extensions are written without the dot, as in "md", and letter case is ignored for
// ASCII, so "NOTE.MD" passes. An extension that is not valid UTF-8 is never accepted.
bool has_accepted_extension(const fs::path& path, const std::vector<std::string>& extensions) {
  const fs::path name = path.filename();
  const auto extension = extension_of(name.native());
  if (!extension || !security::is_well_formed_utf8(*extension)) return false;
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const std::string& accepted) { return security::equals_ignoring_ascii_case(*extension, accepted); });
}

// Skips one leading line that starts with "#", normally the title, so the preview shows what
// follows it. Later headings stay, and a text that is nothing but a heading without a line feed
// keeps it, as there is nothing else to show.
std::string make_preview(std::string_view text, std::size_t preview_length) {
  text = security::trim_leading_white_space(text);
  if (text.starts_with('#')) {
    if (const std::size_t line_feed = text.find('\n'); line_feed != std::string_view::npos) {
      text = security::trim_leading_white_space(text.substr(line_feed + 1));
    }
  }
  // Lengths are counted in bytes, not characters.
  if (text.size() <= preview_length) return std::string(text);
  // A cut inside a character backs off to its start, so a preview stays
  // short and valid UTF-8 whatever the text's script.
  std::string_view kept = text.substr(0, utf8::boundary_at_or_before(text, preview_length));
  // Going back to the last space avoids ending inside a word: "hello wonderful world" with a
  // length of 12 is first cut to "hello wonder" and then to "hello", giving "hello...". A piece
  // without a space is kept as cut. The dots come on top of preview_length.
  if (const std::size_t space = kept.rfind(' '); space != std::string_view::npos) kept = kept.substr(0, space);
  return std::string(kept) + "...";
}

// Tells a block that says something from one that merely exists with default values. It is a
// template because it is applied both to the frontmatter's block and to the one parsed from a
// comment.
template <class Meta>
bool holds_something(const Meta& meta) {
  return meta.enabled || meta.id.has_value() || !meta.workspaces.empty();
}

UtcTime modification_time(const struct stat& status) {
  return UtcTime(std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec));
}

// Checks run from cheap to costly: links, metadata, size and file type come before the content is
// read. Each failure is returned as an error whose kind or fields record_failure() uses to choose
// the counter and warning.
Result<DiscoveredFile> process_file(const fs::path& path, const DiscoveryConfig& config) {
  // This comes before stat(), which follows links and would describe the target instead.
  if (auto refused = security::validate_no_symlinks(path); !refused) return std::unexpected(std::move(refused.error()));

  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::unexpected(Error::index("failed to read metadata: " + os_error_message(errno)));
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // An oversized file is refused here without being read. A file of exactly the maximum size
  // passes.
  if (config.max_file_size && size > *config.max_file_size) {
    return std::unexpected(Error::file_too_large(display_path(path), size, *config.max_file_size));
  }
  // Opening a FIFO or a device to read it to the end would block or never
  // finish.
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(Error::index("failed to read file: not a regular file: " + display_path(path)));
  }

  // Any bytes are read and judged by the rule every reader of a note's file
  // keeps, so what is listed here is what the notebook can open.
  auto text = security::read_to_string_no_follow(path, {.utf8 = false});
  if (!text) return std::unexpected(Error::index("failed to read file: " + text.error().display()));
  if (auto fault = security::note_text_fault(*text)) {
    return std::unexpected(Error::binary_file(display_path(path), std::move(*fault)));
  }
  // The size is tested again on the bytes actually read, since the file may have grown after
  // stat().
  if (config.max_file_size && text->size() > *config.max_file_size) {
    return std::unexpected(Error::file_too_large(display_path(path), text->size(), *config.max_file_size));
  }

  auto document = ParsedDocument::parse(*text);
  if (!document) return std::unexpected(std::move(document.error()));

  // With frontmatter the preview is taken from the body, so it does not begin with metadata.
  // has_frontmatter is set for any frontmatter, whether or not it holds a block of this program;
  // the flags below cover that.
  DiscoveredFile file{
      .path = path,
      .preview = make_preview(document->frontmatter ? std::string_view(document->body) : std::string_view(*text),
                              config.preview_length),
      .modified = modification_time(status),
      .size = size,
      .has_frontmatter = document->frontmatter.has_value(),
  };
  if (document->frontmatter && holds_something(document->frontmatter->marblewick)) {
    file.has_frontmatter_metadata = true;
    // Carrying metadata and being tracked are separate: a block with an id but with `enabled`
    // false sets the metadata flag and the id, yet leaves the file untracked.
    file.is_tracked = document->frontmatter->marblewick.enabled;
    file.note_id = document->frontmatter->marblewick.id;
  } else if (auto comment = ParsedComment::parse(*text); comment && comment->meta && holds_something(*comment->meta)) {
    // The comment is consulted only when the frontmatter holds nothing of use, so frontmatter wins
    // and at most one of the two metadata flags is set.
    file.has_comment_metadata = true;
    file.is_tracked = comment->meta->enabled;
    file.note_id = comment->meta->id;
  }
  // A conflict copy keeps another program's text beside its note and may
  // carry the note's block as the note's file did: it is no note, tracked
  // by no id.
  if (metadata::is_conflict_copy_name(path.filename().native())) {
    // The metadata flags are left as they are: the copy still shows that it carries a block, but
    // it no longer claims the note's id.
    file.is_tracked = false;
    file.note_id.reset();
  }
  return file;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [text](std::string_view word) { return text.contains(word); });
}

// Picks the warning type from words in the message, and the order of the tests decides. "failed to
// read metadata" contains both "metadata" and "read" and becomes PermissionDenied because that
// test comes first; "failed to read file" falls to the second test. The comparison is
// case-sensitive, which is why both "YAML" and "yaml" are listed.
DiscoveryWarning classify(const fs::path& path, std::string display) {
  if (contains_any(display, {"metadata", "permission", "access"})) {
    return PermissionDenied{.path = path, .message = std::move(display)};
  }
  if (contains_any(display, {"read", "encoding", "UTF"})) return ReadError{.path = path, .message = std::move(display)};
  if (contains_any(display, {"parse", "frontmatter", "YAML", "yaml"})) {
    return ParseError{.path = path, .message = std::move(display)};
  }
  // A message with none of the words is still reported, as a read error.
  return ReadError{.path = path, .message = std::move(display)};
}

// Sends one failure to four places: the program's log, a counter, the caller's warnings and the
// error log collected for this run. Files that are too large or not text have counters of their
// own and do not raise `errors`, which counts security failures and whatever is left over.
void record_failure(const fs::path& path, const Error& error, DiscoveryStats& stats, LoggedProblems& logged) {
  if (error.kind() == ErrorKind::Security) {
    spdlog::warn("Security check failed (likely symlink) error_type=security_error path={} reason={}",
                 display_path(path), error.display());
    bump(stats.errors);
    stats.add_warning(SymlinkSkipped{.path = path});
    logged.add({.error_type = "security_error",
                .message = "Security check failed (likely symlink): " + error.display(),
                .context = display_path(path)});
    return;
  }
  if (const auto* too_large = error.fields<error_fields::FileTooLarge>()) {
    spdlog::warn("File exceeds size limit error_type=file_too_large path={} size={} max_size={}", display_path(path),
                 too_large->size, too_large->max);
    bump(stats.skipped_too_large);
    stats.add_warning(FileTooLarge{.path = path, .size = too_large->size, .max_size = too_large->max});
    logged.add({.error_type = "file_too_large",
                .message = fmt::format("File exceeds size limit: {} bytes, at most {}", too_large->size,
                                       too_large->max),
                .context = display_path(path)});
    return;
  }
  if (const auto* not_text = error.fields<error_fields::BinaryFile>()) {
    spdlog::warn("File is not text error_type=not_text path={} reason={}", display_path(path), not_text->reason);
    bump(stats.skipped_not_text);
    stats.add_warning(NotText{.path = path, .reason = not_text->reason});
    logged.add({.error_type = "not_text",
                .message = "The file is not text: it " + not_text->reason,
                .context = display_path(path)});
    return;
  }
  std::string display = error.display();
  spdlog::warn("Failed to process file error_type=file_error path={} error={}", display_path(path), display);
  bump(stats.errors);
  logged.add({.error_type = "file_error", .message = "Failed to process file: " + display, .context = display_path(path)});
  // This has to come last, because the message is moved into the warning and the log entry above
  // still needs it.
  stats.add_warning(classify(path, std::move(display)));
}

// A filter ready to test entries: the needle lower-cased and the glob
// compiled once per search.
class CompiledFilter {
 public:
  explicit CompiledFilter(const std::optional<DiscoveryFilter>& filter) {
    if (!filter) return;
    if (const auto* name = std::get_if<NameContains>(&*filter)) {
      needle_ = security::lower_case_full(name->text);
    } else {
      // A pattern that does not compile is not reported; it leaves glob_ empty, and the filter
      // then accepts nothing.
      auto compiled = GlobPattern::compile(std::get<Glob>(*filter).pattern);
      glob_ = compiled ? std::optional<GlobPattern>(std::move(*compiled)) : std::nullopt;
      // Keeps a glob that failed to compile apart from having no filter at all. Without this flag
      // accepts() would fall through and let every file pass.
      is_glob_ = true;
    }
  }

  // A name filter looks at the file name only, while a glob is matched against the whole path. In
  // both cases text that is not valid UTF-8 is refused; without a filter such names pass this
  // test.
  bool accepts(const fs::path& path) const {
    if (needle_) {
      const fs::path name = path.filename();
      return security::is_well_formed_utf8(name.native()) && security::lower_case_full(name.native()).contains(*needle_);
    }
    if (is_glob_) return glob_ && security::is_well_formed_utf8(path.native()) && glob_->matches(path);
    return true;
  }

 private:
  std::optional<std::string> needle_;
  bool is_glob_ = false;
  std::optional<GlobPattern> glob_;  // absent when the pattern did not compile
};

}  // namespace

// Once the list is full, further warnings are dropped. The counters are raised separately, so the
// totals stay right even when the list is cut.
void DiscoveryStats::add_warning(DiscoveryWarning warning) {
  if (warnings.size() < max_warnings) warnings.push_back(std::move(warning));
}

// Gives a configuration with one root and the default limits. The exclusions and extensions are
// plain lists that a caller may extend or clear before create(); an empty extension list turns the
// extension test off.
DiscoveryConfig DiscoveryConfig::for_path(fs::path path, platform::UserPaths paths) {
  DiscoveryConfig config;
  config.paths = std::move(paths);
  config.roots.push_back(std::move(path));
  config.exclude = {"node_modules/**", ".git/**", "target/**", ".next/**", "dist/**"};
  config.extensions = {"md", "mdx"};
  config.max_results = default_max_results;
  config.max_file_size = default_max_file_size;
  return config;
}

// Only an empty root list is refused here. Whether a root exists is not checked; the overload that
// takes a path does that before it gets here.
Result<FileDiscovery> FileDiscovery::create(DiscoveryConfig config) {
  if (config.roots.empty()) return std::unexpected(Error::config("discovery requires at least one search root"));
  return FileDiscovery(std::move(config));
}

Result<FileDiscovery> FileDiscovery::for_path(const fs::path& path, const platform::UserPaths& paths) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::unexpected(Error::config("discovery path does not exist: " + display_path(path)));
  }
  return create(DiscoveryConfig::for_path(path, paths));
}

DiscoveryResult FileDiscovery::discover_all() const { return search(std::nullopt); }

// Each call builds its own result, filter and problem list and only reads the configuration, so
// one object can be searched repeatedly with different filters.
DiscoveryResult FileDiscovery::search(const std::optional<DiscoveryFilter>& filter) const {
  DiscoveryResult result;
  DiscoveryStats& stats = result.stats;
  const CompiledFilter compiled(filter);
  const WalkOptions options{
      .max_depth = config_.max_depth,
      .include_hidden = config_.include_hidden,
      .respect_gitignore = config_.respect_gitignore,
      .exclude = config_.exclude,
      .paths = config_.paths,
  };
  // Without a configured maximum this is never true, and the walk runs to its end.
  const auto full = [&] { return config_.max_results && result.files.size() >= *config_.max_results; };
  // Written once, as the run ends.
  LoggedProblems logged;

  for (const fs::path& root : config_.roots) {
    walk(root, options, [&](const WalkEntry& entry) {
      switch (entry.kind) {
        case WalkEntry::Kind::Error:
          spdlog::warn("Error walking directory error_type=walk_error root={} error={}", display_path(root),
                       entry.error);
          bump(stats.errors);
          logged.add({.error_type = "walk_error",
                      .message = "Error walking directory: " + entry.error,
                      .context = display_path(root)});
          stats.add_warning(WalkError{.message = entry.error});
          // A folder that cannot be walked costs only its own entries; the walk goes on.
          return WalkStep::Continue;
        case WalkEntry::Kind::Directory:
          bump(stats.directories_scanned);
          return WalkStep::Continue;
        case WalkEntry::Kind::Other:
          // Whatever is neither an error nor a directory leaves the switch here and is handled as
          // a file. Special files are turned away later, in process_file().
          break;
      }
      // Counted before any filter, so files_scanned includes files that the extension or name test
      // rejects, while files_found counts only those that were read and parsed.
      bump(stats.files_scanned);
      if (!config_.extensions.empty() && !has_accepted_extension(entry.path, config_.extensions)) {
        return WalkStep::Continue;
      }
      if (!compiled.accepts(entry.path)) return WalkStep::Continue;

      auto file = process_file(entry.path, config_);
      if (!file) {
        record_failure(entry.path, file.error(), stats, logged);
        return WalkStep::Continue;
      }
      bump(stats.files_found);
      if (file->has_frontmatter) bump(stats.files_with_frontmatter);
      if (file->is_tracked) bump(stats.files_tracked);
      result.files.push_back(std::move(*file));
      return full() ? WalkStep::Stop : WalkStep::Continue;
    });
    if (full()) {
      // This matters for a maximum of 0: the first file is added before full() is tested, so the
      // list can hold one entry, which is removed here. For larger limits the walk stops at
      // exactly the limit and nothing changes.
      result.files.resize(*config_.max_results);
      break;
    }
  }
  // Reached after a full result as well as after a complete walk, so problems met before an early
  // stop are logged too. With no problems the call returns without touching the disk.
  append_to_error_log(config_.paths, logged.newest());
  return result;
}

}  // namespace mw::discovery
