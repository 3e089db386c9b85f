#include "core/index/indexer.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/index/path_prefix.hpp"
#include "core/index/root_scan.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/id_rewrite.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"

// A holder of the index that failed leaves it as usable as before (its guard
// only remembers the failure), so there is no "lock holder failed" branch
// here.

namespace mw {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t abbreviation_head = 38;
constexpr std::size_t abbreviation_tail = 39;

// The first 38 bytes, "...", the last 39 bytes, each cut moved to the
// nearest character boundary inside its part, so an abbreviation stays
// short and never splits a character.
std::string abbreviate(std::string_view text) {
  const std::size_t head_end = utf8::boundary_at_or_before(text, abbreviation_head);
  const std::size_t tail_start = utf8::boundary_at_or_after(text, text.size() - abbreviation_tail);
  return fmt::format("{}...{}", text.substr(0, head_end), text.substr(tail_start));
}

Result<void> check_path_length(const fs::path& path) {
  const std::string text = display_path(path);
  if (text.size() <= max_indexed_path_length) return {};
  const Error refused = Error::validation(fmt::format("path exceeds maximum length of {} characters (got {}): {}",
                                                      max_indexed_path_length, text.size(), abbreviate(text)));
  return std::unexpected(Error::index(fmt::format("path validation failed: {}", refused.display())));
}

bool enabled_in_some_block(const ParsedDocument& document) {
  if (document.frontmatter && document.frontmatter->marblewick.enabled) return true;
  return document.html_comment && document.html_comment->meta && document.html_comment->meta->enabled;
}

IndexMetadata read_metadata(const ParsedDocument& document) {
  IndexMetadata metadata;
  if (!document.frontmatter) return metadata;
  const MarblewickMeta& block = document.frontmatter->marblewick;
  metadata.workspaces = block.workspaces;
  metadata.tags = block.tags;
  metadata.enabled = block.enabled;
  metadata.sync = block.sync;
  metadata.title = document.frontmatter->title;
  metadata.frontmatter = document.frontmatter;
  return metadata;
}

std::string_view tracking_method(const ParsedDocument& document) {
  if (document.frontmatter && document.frontmatter->marblewick.id) return "YAML frontmatter";
  if (document.html_comment) return "HTML comment";
  return "TOML config";
}

// The id a file declares, lower-cased, or none.
std::optional<std::string> declared_id(const ParsedDocument& document) {
  if (document.frontmatter && document.frontmatter->marblewick.id) {
    return security::ascii_lower(*document.frontmatter->marblewick.id);
  }
  if (document.html_comment && document.html_comment->meta && document.html_comment->meta->id) {
    return security::ascii_lower(*document.html_comment->meta->id);
  }
  return std::nullopt;
}

// Whether the file at `path` is still there and still declares `id`.
bool still_declares(const fs::path& path, std::string_view id) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return false;
  auto document = ParsedDocument::parse(*text);
  return document && declared_id(*document) == id;
}

std::vector<PatternRule> rules_of(const auto& table) {
  std::vector<PatternRule> rules;
  rules.reserve(table.size());
  for (const auto& [name, entry] : table) {
    rules.push_back(PatternRule{.name = name, .include = entry.include, .exclude = entry.exclude});
  }
  return rules;
}

}  // namespace

Indexer::Indexer(config::MarblewickConfig config, fs::path project_root, platform::UserPaths paths,
                 const platform::Clock& clock, NoteFileWriter writer, WorkspaceTagMatcher matcher,
                 watcher::FileWatcher watcher)
    : config_(std::move(config)),
      project_root_(std::move(project_root)),
      paths_(std::move(paths)),
      clock_(&clock),
      writer_(std::move(writer)),
      matcher_(std::move(matcher)),
      index_(std::make_shared<platform::Guarded<FileIndex>>(clock)),
      watcher_(std::move(watcher)) {}

Result<std::unique_ptr<Indexer>> Indexer::create(config::MarblewickConfig config, fs::path project_root,
                                                 platform::UserPaths paths, NoteFileWriter writer,
                                                 const platform::Clock& clock) {
  auto watcher = watcher::FileWatcher::create(
      watcher::WatcherConfig::from_marblewick_config(config, project_root, paths), watcher::make_inotify_source, clock);
  if (!watcher) return std::unexpected(std::move(watcher.error()));
  // On failure the watcher goes out of scope here, which stops its thread.
  auto matcher = WorkspaceTagMatcher::compile(rules_of(config.workspaces), rules_of(config.tags));
  if (!matcher) return std::unexpected(std::move(matcher.error()));
  return std::unique_ptr<Indexer>(new Indexer(std::move(config), std::move(project_root), std::move(paths), clock,
                                              std::move(writer), std::move(*matcher), std::move(*watcher)));
}

Result<void> Indexer::start(const std::vector<fs::path>& notes_files) {
  // The watcher logs a root it cannot watch.
  if (auto watching = watcher_.start(); !watching) return std::unexpected(std::move(watching.error()));

  std::vector<FileSystemEvent> events;
  for (const fs::path& root : watcher_.config().roots) {
    if (auto scanned = watcher_.scan_directory(root, events); !scanned) {
      return std::unexpected(std::move(scanned.error()));
    }
  }

  std::set<std::string, std::less<>> held;
  for (const fs::path& file : notes_files) held.insert(security::normalize_path_unicode(file));
  const auto is_held = [&](const FileSystemEvent& event) {
    const auto* discovered = std::get_if<FileSystemEvent::Discovered>(&event.value);
    return discovered != nullptr && held.contains(security::normalize_path_unicode(discovered->path));
  };
  if (!held.empty()) std::ranges::stable_partition(events, is_held);
  for (const FileSystemEvent& event : events) {
    const auto* discovered = std::get_if<FileSystemEvent::Discovered>(&event.value);
    if (discovered == nullptr) continue;
    if (auto indexed = index_file(discovered->path); !indexed) {
      spdlog::warn("Failed to index file during scan path={} error={}", display_path(discovered->path),
                   indexed.error().display());
    }
  }

  index_->lock()->prune_empty_sets();
  return {};
}

Result<void> Indexer::scan_directory_recursive(const fs::path& dir, std::vector<FileSystemEvent>& out) const {
  return index::scan_directory_recursive(dir, config_.settings.extensions, out);
}

Result<IndexFileResult> Indexer::index_file(const fs::path& path) {
  if (auto checked = check_path_length(path); !checked) return std::unexpected(std::move(checked.error()));
  // A conflict copy keeps another program's text beside its note; it is no
  // note of its own, and carries the note's id at most as the note's file
  // did, so neither takes it nor gets an id written into it.
  if (metadata::is_conflict_copy_name(path.filename().native())) return IndexFileResult{IndexFileResult::Skipped{}};

  // Any bytes are read, then judged by the rule every reader of a note's
  // file keeps, so a file no front end can open is never a note here.
  auto content = security::read_to_string_no_follow(path, {.utf8 = false});
  if (!content) return std::unexpected(std::move(content.error()));
  if (auto fault = security::note_text_fault(*content)) {
    return std::unexpected(Error::binary_file(display_path(path), std::move(*fault)));
  }

  auto document = ParsedDocument::parse(*content);
  if (!document) return std::unexpected(std::move(document.error()));

  if (config_.settings.explicit_only && !enabled_in_some_block(*document)) {
    return IndexFileResult{IndexFileResult::Skipped{}};
  }

  const std::optional<StableId> existing = [&]() -> std::optional<StableId> {
    auto files = index_->lock();
    auto found = files->by_path().find(security::normalize_path_unicode(path));
    if (found == files->by_path().end()) return std::nullopt;
    return found->second.stable_id;
  }();

  std::optional<std::string> candidate;
  if (document->frontmatter && document->frontmatter->marblewick.id) {
    candidate = document->frontmatter->marblewick.id;
  } else if (document->html_comment && document->html_comment->meta && document->html_comment->meta->id) {
    candidate = document->html_comment->meta->id;
  }

  StableId id;
  std::optional<IndexFileResult::InvalidIdReplaced> replaced;
  if (!candidate) {
    id = existing ? *existing : StableId::generate(clock_->wall_now());
  } else if (security::is_uuid(*candidate)) {
    // An accepted id keeps the form the file wrote it in, only lower-cased.
    id = StableId{StableId::Declared{security::ascii_lower(*candidate)}};
  } else {
    // The id generated for this invalid one the last time stays, so an
    // unchanged file keeps one id across re-indexing.
    id = existing && existing->is_generated() ? *existing : StableId::generate(clock_->wall_now());
    replaced = IndexFileResult::InvalidIdReplaced{.invalid_id = *candidate, .generated_id = id.as_str()};
    spdlog::warn(
        "Invalid UUID format in frontmatter: '{}'. Expected format like '550e8400-e29b-41d4-a716-446655440000'. "
        "Using generated ID instead. invalid_id={} generated_id={} path={}",
        *candidate, *candidate, id.as_str(), display_path(path));
  }

  // A second file declaring the id of a note whose file is still there and
  // still declares it is a copy (cp, Save As): the note stays with its file,
  // and the copy becomes a note of its own under a new id written into it.
  // Were the copy to take the id, its text would replace the note's on every
  // device. A file whose first one is gone, or says another id now, is that
  // note moved, and takes the id over below.
  if (!id.is_generated()) {
    const fs::path normalized(security::normalize_path_unicode(path));
    const std::optional<fs::path> owner = [&]() -> std::optional<fs::path> {
      auto files = index_->lock();
      auto found = files->by_id().find(id.as_str());
      if (found == files->by_id().end() || found->second == normalized) return std::nullopt;
      return found->second;
    }();
    if (owner && still_declares(*owner, id.as_str())) {
      const StableId fresh = StableId::generate(clock_->wall_now());
      auto rewritten = replace_note_id(*content, fresh.as_str());
      // Over the text read: a save that lands meanwhile is the file's, and
      // its own event indexes it again.
      Result<bool> written = rewritten ? writer_(path, *rewritten, *content)
                                       : Result<bool>(std::unexpected(std::move(rewritten.error())));
      if (written && !*written) written = std::unexpected(Error::index("another program changed it meanwhile"));
      if (!written) {
        return std::unexpected(Error::index(fmt::format(
            "{} declares the id {} of {}, and a new id could not be written into it: {}", display_path(path),
            id.as_str(), display_path(*owner), written.error().display())));
      }
      spdlog::warn("Note file {} was a copy of {} (id {}); it is a note of its own now, with the id {}",
                   display_path(path), display_path(*owner), id.as_str(), fresh.as_str());
      id = StableId{StableId::Declared{fresh.as_str()}};
      if (auto reparsed = ParsedDocument::parse(*rewritten)) document = std::move(*reparsed);
    }
  }

  IndexMetadata metadata = read_metadata(*document);
  const fs::path rule_path = index::strip_prefix(path, project_root_).value_or(path);
  MatchResult assignments;
  for (const auto& [name, patterns] : matcher_.workspaces) {
    if (patterns.matches(rule_path)) assignments.add_workspace(name, AssignmentSource::ConfigRule);
  }
  for (const auto& [name, patterns] : matcher_.tags) {
    if (patterns.matches(rule_path)) assignments.add_tag(name, AssignmentSource::ConfigRule);
  }
  for (const std::string& name : metadata.workspaces) assignments.add_workspace(name, AssignmentSource::FileMetadata);
  for (const std::string& name : metadata.tags) assignments.add_tag(name, AssignmentSource::FileMetadata);
  metadata.workspace_assignments = std::move(assignments.workspaces);
  metadata.tag_assignments = std::move(assignments.tags);

  IndexEntry entry{.path = path, .metadata = std::move(metadata), .stable_id = std::move(id)};
  const std::optional<DisplacedId> displaced =
      index_->lock()->upsert(std::move(entry));

  if (displaced) {
    const std::string_view method = tracking_method(*document);
    const std::string new_owner = display_path(path);
    const std::string previous = display_path(displaced->displaced_path);
    spdlog::warn(
        "Duplicate note ID detected: file '{}' is using ID '{}' which was previously owned by '{}' (tracking "
        "method: {}). The new file now owns this ID; the displaced file still exists in the index but cannot be "
        "found by ID. To resolve: (1) Remove the duplicate ID from one file's frontmatter/HTML comment, or (2) "
        "Generate a new ID for one file using the tracking method picker. Possible causes: file was copied, manual "
        "frontmatter editing, or potential ID hijacking attempt. id={} new_owner={} displaced={} "
        "tracking_method={}",
        new_owner, displaced->id, previous, method, displaced->id, new_owner, previous, method);
    return IndexFileResult{
        IndexFileResult::DuplicateId{.displaced_path = displaced->displaced_path, .id = displaced->id}};
  }
  if (replaced) return IndexFileResult{std::move(*replaced)};
  return IndexFileResult{IndexFileResult::Indexed{}};
}

std::vector<fs::path> Indexer::tracked_files() const {
  auto files = index_->lock();
  std::vector<fs::path> paths;
  paths.reserve(files->by_path().size());
  for (const auto& [key, entry] : files->by_path()) paths.push_back(entry.path);
  return paths;
}

}  // namespace mw
