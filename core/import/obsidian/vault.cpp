/*
 * Recognises an Obsidian vault on disk, counts what is in it, lists its notes and attachments, and
 * pulls wiki links and embeds out of note text. Detection counts with its own recursive directory
 * reading, whereas the note and attachment listings share one filtered walk that honours ignore
 * files, so the two can arrive at different numbers. Each note that passes the walk's filters is
 * read whole, then summarised by the preview and link extraction code. Entries that cannot be
 * opened, examined or read are skipped without an error. Nothing is kept between calls: counters,
 * folder sets and results belong to the caller or the running call.
 */
#include "core/import/obsidian/vault.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "core/discovery/walker.hpp"
#include "core/error/os_error.hpp"
#include "core/import/obsidian/patterns.hpp"
#include "core/matcher/patterns.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"

namespace mw::obsidian {
namespace fs = std::filesystem;

namespace {

// Entries must be lower-case and without a dot, since they are compared with what lower_extension
// returns.
constexpr std::string_view image_extensions[] = {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "ico", "avif"};

// unique_ptr calls its deleter only for a non-null pointer, so a failed opendir never reaches
// closedir.
struct DirClose {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirClose>;

void vault_saturating_increment(std::uint64_t& count) {
  if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
}

bool is_dot_name(std::string_view name) { return !name.empty() && name.front() == '.'; }

// The first `count` code points of `text` (all of it when it has fewer),
// and whether some were left over.
std::pair<std::string_view, bool> first_characters(std::string_view text, std::uint64_t count) {
  // Moves by whole decoded characters, so the cut never falls inside a multi-byte sequence. With
  // "naïve" and a count of 3, i ends at byte 4 and the result is "naï" with true.
  std::size_t i = 0;
  for (std::uint64_t taken = 0; taken < count && i < text.size(); ++taken) i = utf8::decode(text, i).end();
  return {text.substr(0, i), i < text.size()};
}

// The body of `content` after a front-matter block.
std::string_view body_of(std::string_view content) {
  // The opening "---" must be the very first line. For "---\ntitle: x\n---\n\nHello" the closing
  // line is found, one blank line after it is dropped, and "Hello" is returned.
  std::size_t offset = 0;
  if (content.starts_with("---\n")) {
    offset = 4;
  } else if (content.starts_with("---\r\n")) {
    offset = 5;
  } else {
    return content;
  }
  while (offset < content.size()) {
    const std::size_t line_feed = content.find('\n', offset);
    const std::size_t line_end = line_feed == std::string_view::npos ? content.size() : line_feed + 1;
    std::string_view line = content.substr(offset, line_end - offset);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line == "---") {
      std::string_view body = content.substr(line_end);
      if (body.starts_with("\r\n")) {
        body.remove_prefix(2);
      } else if (body.starts_with('\n')) {
        body.remove_prefix(1);
      }
      return body;
    }
    offset = line_end;
  }
  // A block that is never closed is no front matter, so the whole text counts as body.
  return content;
}

// Link has to offer raw, target, heading and alias; WikiLink and Embed both do. The pattern's
// groups are read by position: target, heading, alias. raw keeps the match untouched, while the
// other three are trimmed.
template <class Link>
Link link_of(std::string_view content, const detail::PatternMatch& match) {
  Link link;
  link.raw = std::string(content.substr(match.start, match.end - match.start));
  link.target = std::string(security::trim_white_space(match.groups[0].value_or("")));
  // A group that matched only white space still sets an empty heading, which differs from no
  // heading at all.
  if (match.groups[1]) link.heading = std::string(security::trim_white_space(*match.groups[1]));
  if (match.groups[2]) link.alias = std::string(security::trim_white_space(*match.groups[2]));
  return link;
}

// The path's components below the vault joined with "/", undecodable bytes
// replaced.
std::string joined_components(const fs::path& relative) {
  std::string out;
  for (const fs::path& component : relative) {
    if (!out.empty()) out += '/';
    out += display_lossy(component.native());
  }
  return out;
}

bool has_dot_component(const fs::path& relative) {
  for (const fs::path& component : relative) {
    if (is_dot_name(display_lossy(component.native()))) return true;
  }
  return false;
}

}  // namespace

ScanOptions ScanOptions::front_end_defaults() {
  return ScanOptions{.extensions = {"md", "mdx"},
                     .exclude_patterns = {".obsidian/**", ".trash/**"},
                     .max_file_size = 10'485'760,
                     .preview_length = 200};
}

void ImportResult::add_converted(std::uint64_t links, std::uint64_t embeds) noexcept {
  // The room left is compared before adding, because the sum itself could wrap. With
  // links_converted at max - 2, adding 5 gives max and adding 2 gives max as well, by plain
  // addition.
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  links_converted = links > max - links_converted ? max : links_converted + links;
  embeds_converted = embeds > max - embeds_converted ? max : embeds_converted + embeds;
}

std::optional<std::string> lower_extension(std::string_view path) {
  const auto extension = security::lexical_extension(path);
  if (!extension) return std::nullopt;
  return security::ascii_lower(*extension);
}

bool has_image_extension(std::string_view path) {
  const auto extension = lower_extension(path);
  return extension &&
         std::find(std::begin(image_extensions), std::end(image_extensions), *extension) != std::end(image_extensions);
}

// ---- detection -------------------------------------------------------------------

Result<VaultInfo> detect_vault(const fs::path& path) {
  // A folder that is no vault is an ordinary result with is_valid false and a reason, not a failed
  // Result.
  const auto invalid = [&](std::string error) {
    return VaultInfo{.path = path, .is_valid = false, .error = std::move(error)};
  };
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return invalid("Path does not exist");
  if (!S_ISDIR(status.st_mode)) return invalid("Path is not a directory");
  struct stat marker {};
  if (::stat((path / ".obsidian").c_str(), &marker) != 0 || !S_ISDIR(marker.st_mode)) {
    return invalid("No .obsidian folder found - not an Obsidian vault");
  }

  // A trailing separator would make the relative folder paths odd.
  fs::path root = path;
  // "notes/" has no file name and becomes "notes"; "/" has no relative part either and stays as it
  // is. The returned VaultInfo still carries the path as the caller gave it.
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  std::uint64_t files = 0;
  std::set<fs::path> folders;
  // The root is entered beforehand, so a link inside the vault that leads back to it is not listed
  // a second time.
  VisitedFolders visited{{status.st_dev, status.st_ino}};
  count_recursive(root, root, files, folders, visited);
  return VaultInfo{.path = path, .is_valid = true, .file_count = files, .folder_count = folders.size()};
}

// file_count, folders and visited are added to, never reset, so one set of them serves the whole
// recursion. A directory that cannot be opened adds no files, though the caller has already
// counted it as a folder.
void count_recursive(const fs::path& vault, const fs::path& directory, std::uint64_t& file_count,
                     std::set<fs::path>& folders, VisitedFolders& visited) {
  const DirHandle dir(::opendir(directory.c_str()));
  if (!dir) return;
  // The listing is read whole before descending, so that one descriptor is
  // open per level at most for as short a time as possible.
  std::vector<std::string> names;
  for (;;) {
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }

  for (const std::string& name : names) {
    // A name that is not valid text is not treated as hidden.
    if (security::is_well_formed_utf8(name) && is_dot_name(name)) continue;
    const fs::path full = directory / name;
    struct stat status {};
    // stat follows links, so a linked folder or note counts like a real one, and a dangling link
    // is skipped.
    if (::stat(full.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      // Inserted before the visited check: a second link to the same folder counts as another
      // folder under its own path, but the files inside are counted once.
      folders.insert(full.lexically_relative(vault));
      // Listed once per folder however many links lead to it, so a cycle of
      // links ends.
      if (visited.insert({status.st_dev, status.st_ino}).second) {
        count_recursive(vault, full, file_count, folders, visited);
      }
    } else if (S_ISREG(status.st_mode)) {
      const auto extension = lower_extension(name);
      if (extension && (*extension == "md" || *extension == "mdx")) vault_saturating_increment(file_count);
    }
  }
}

// ---- the walk ------------------------------------------------------------------------

std::string make_preview(std::string_view content, std::uint64_t preview_length) {
  // Front matter, leading white space and the "#" signs of a first heading go before characters
  // are counted, so "## Plan" previews as "Plan".
  std::string_view text = security::trim_leading_white_space(body_of(content));
  while (text.starts_with('#')) text.remove_prefix(1);
  text = security::trim_leading_white_space(text);

  const auto [preview, longer] = first_characters(text, preview_length);
  if (!longer) return std::string(preview);
  std::string_view cut = preview;
  // Cuts at the last space only if that lies past half the length, so one long word does not
  // shrink the preview to almost nothing. With a length of 10, "Hello, wonderful" is first cut to
  // "Hello, won"; the space at 6 is above 5, giving "Hello,...". "Hello wonderful" has its space
  // at 5 and gives "Hello wond...".
  const std::size_t space = cut.rfind(' ');
  if (space != std::string_view::npos && space > preview_length / 2) cut = cut.substr(0, space);
  return std::string(cut) + "...";
}

namespace {

// Every entry below the vault that is no directory and has no dot name
// below the vault, with its path below the vault, in the walker's order.
void for_each_vault_entry(const fs::path& vault,
                          const std::function<void(const fs::path& full, const fs::path& relative)>& visit) {
  // A trailing separator would make every relative path start with "..".
  fs::path root = vault;
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  // Hidden entries are requested from the walker and dot names are filtered below instead, on the
  // path relative to the vault.
  const discovery::WalkOptions walk_options{
      .include_hidden = true, .respect_gitignore = true, .use_repository_excludes = false};
  discovery::walk(root, walk_options, [&](const discovery::WalkEntry& entry) {
    if (entry.kind == discovery::WalkEntry::Kind::Error) return discovery::WalkStep::Continue;
    struct stat status {};
    // A link to a directory counts as a directory here and is dropped. A dangling link fails stat
    // and is passed on, so visitors must cope with a path that has no target.
    const bool is_dir = ::stat(entry.path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    if (is_dir) return discovery::WalkStep::Continue;
    // The walker reports the root joined with the path below it.
    const fs::path relative = entry.path.lexically_relative(root);
    // Only the part below the vault is tested, so a vault that itself lies under a dot folder
    // still yields its files.
    if (!has_dot_component(relative)) visit(entry.path, relative);
    return discovery::WalkStep::Continue;
  });
}

bool is_note_file(const fs::path& path) {
  const auto extension = lower_extension(path.native());
  return extension && (*extension == "md" || *extension == "mdx");
}

}  // namespace

namespace {

// The vault's files that are no notes and whose own type (not a link's
// target's) is `type`, sorted.
std::vector<fs::path> attachments_of_type(const fs::path& vault, mode_t type) {
  std::vector<fs::path> found;
  for_each_vault_entry(vault, [&](const fs::path& full, const fs::path& relative) {
    struct stat status {};
    // lstat looks at the entry itself, which is what keeps regular files and links in separate
    // lists.
    if (::lstat(full.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != type || is_note_file(relative)) return;
    found.push_back(relative);
  });
  std::ranges::sort(found);
  return found;
}

}  // namespace

std::vector<fs::path> list_attachments(const fs::path& vault) { return attachments_of_type(vault, S_IFREG); }

// Dangling links are listed too, since only the link's own type and name are checked.
std::vector<fs::path> list_linked_attachments(const fs::path& vault) {
  return attachments_of_type(vault, S_IFLNK);
}

Result<std::vector<ObsidianFile>> walk_vault(const fs::path& vault, const ScanOptions& options) {
  std::vector<GlobPattern> excludes;
  for (const std::string& text : options.exclude_patterns) {
    // A pattern that does not compile is left out, and the scan goes on with the others.
    if (auto pattern = GlobPattern::compile(text)) excludes.push_back(std::move(*pattern));
  }

  std::vector<ObsidianFile> files;
  for_each_vault_entry(vault, [&](const fs::path& full, const fs::path& relative) {
    struct stat status {};
    if (!excludes.empty()) {
      // Patterns see the path below the vault with "/" between components, such as "sub/note.md",
      // never the absolute path.
      const std::u32string text = decode_path_text(joined_components(relative));
      if (std::any_of(excludes.begin(), excludes.end(),
                      [&](const GlobPattern& pattern) { return pattern.matches_text(text); })) {
        return;
      }
    }
    // A file without an extension compares as "", so it is taken only if the options list an empty
    // extension.
    const std::string extension = lower_extension(full.native()).value_or("");
    if (!std::any_of(options.extensions.begin(), options.extensions.end(),
                     [&](const std::string& wanted) { return security::equals_ignoring_ascii_case(wanted, extension); })) {
      return;
    }
    if (::stat(full.c_str(), &status) != 0) return;
    // Checked before reading, so an oversized note is never loaded; a file of exactly
    // max_file_size bytes is accepted.
    if (static_cast<std::uint64_t>(status.st_size) > options.max_file_size) return;
    auto content = security::read_to_string_no_follow(full);
    if (!content) return;

    ObsidianFile file;
    file.path = vault / relative;
    file.relative_path = relative;
    // Asked again after the read, so the size reflects the file at that point; it is 0 if the file
    // has vanished meanwhile.
    file.size_bytes = ::stat(full.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    file.preview = make_preview(*content, options.preview_length);
    file.wiki_link_count = extract_wiki_links(*content).size();
    file.embed_count = extract_embeds(*content).size();
    // These three flags are plain substring searches, so a single "%%" sets the first one, even
    // inside a code block.
    file.has_comments = content->find("%%") != std::string::npos;
    file.has_callouts = content->find("> [!") != std::string::npos;
    file.has_marblewick_meta = content->find("marblewick:") != std::string::npos;
    files.push_back(std::move(file));
  });

  // Paths compare component by component, which makes the order independent of how the walker
  // delivers entries.
  std::stable_sort(files.begin(), files.end(),
                   [](const ObsidianFile& a, const ObsidianFile& b) { return a.relative_path < b.relative_path; });
  return files;
}

// ---- links ---------------------------------------------------------------------------

std::vector<WikiLink> extract_wiki_links(std::string_view content) {
  std::vector<WikiLink> links;
  detail::for_each_match(detail::wiki_link_re(), content, [&](const detail::PatternMatch& match) {
    // In "![[a.png]]" the link pattern matches from offset 1, and the "!" before it marks an
    // embed, which extract_embeds reports. The start > 0 test keeps the look-back inside the text.
    if (match.start > 0 && content[match.start - 1] == '!') return;
    WikiLink link = link_of<WikiLink>(content, match);
    // A heading such as "^abc" refers to a block; without a heading this is false.
    link.is_block_ref = link.heading && link.heading->starts_with('^');
    links.push_back(std::move(link));
  });
  return links;
}

std::vector<Embed> extract_embeds(std::string_view content) {
  std::vector<Embed> embeds;
  detail::for_each_match(detail::embed_re(), content, [&](const detail::PatternMatch& match) {
    Embed embed = link_of<Embed>(content, match);
    // Judged by the trimmed target's extension in any letter case, so "Photo.PNG" is an image and
    // a target without an extension is not.
    embed.is_image = has_image_extension(embed.target);
    embeds.push_back(std::move(embed));
  });
  return embeds;
}

}  // namespace mw::obsidian
