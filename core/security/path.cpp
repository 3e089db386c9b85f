/*
 * Turns path texts and git names from outside into checked values, using a scanner that finds a
 * path's last component by working backwards from its end. A path text passes the null-byte and
 * blank checks, then is resolved whole if it exists; otherwise its lexical parent is resolved and
 * the last name joined to it. The lexical helpers return views into their argument, so that text
 * must outlive them, while the validators return owned values.
 */
#include "core/security/path.hpp"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <system_error>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"

namespace mw::security {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> refuse(std::string message) {
  return std::unexpected(Error::security(std::move(message)));
}

// ---- code points -----------------------------------------------------------

bool is_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

bool is_control(UChar32 c) { return (c >= 0 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F); }

// ---- components --------------------------------------------------------------

enum class ComponentKind { root, current, parent, name };

// Half-open byte range in the path text: the last component of "a/b/" is a name from 2 to 3.
struct Component {
  ComponentKind kind;
  std::size_t begin;
  std::size_t end;
};

// Where the body starts: after the root "/" or a leading "." of a relative
// path, neither of which the skipping of "." components may remove.
std::size_t body_start(std::string_view path) {
  if (path.starts_with('/')) return 1;
  if (path == "." || path.starts_with("./")) return 1;
  return 0;
}

bool is_skipped_segment(std::string_view segment) { return segment.empty() || segment == "."; }

// The start of the segment that ends at `end`, never before `floor`.
std::size_t segment_begin(std::string_view path, std::size_t floor, std::size_t end) {
  const std::size_t slash = path.substr(0, end).rfind('/');
  return (slash == std::string_view::npos || slash + 1 < floor) ? floor : slash + 1;
}

std::optional<Component> last_component(std::string_view path) {
  const std::size_t floor = body_start(path);
  std::size_t end = path.size();
  while (end > floor) {
    const std::size_t begin = segment_begin(path, floor, end);
    const std::string_view segment = path.substr(begin, end - begin);
    if (!is_skipped_segment(segment)) {
      return Component{segment == ".." ? ComponentKind::parent : ComponentKind::name, begin, end};
    }
    // Steps over the slash in front of the skipped segment. The end drops by at least one each
    // round and never below the floor, so the loop terminates.
    end = begin > floor ? begin - 1 : floor;
  }
  // Only skipped segments were found. A floor of 1 means the text starts with "/" or ".", and that
  // first byte is then the last component itself; a floor of 0 is left only for the empty text.
  if (floor == 0) return std::nullopt;
  return Component{path.starts_with('/') ? ComponentKind::root : ComponentKind::current, 0, 1};
}

}  // namespace

// ---- lexical helpers ---------------------------------------------------------

std::optional<std::string_view> lexical_parent(std::string_view path) noexcept {
  const auto last = last_component(path);
  if (!last || last->kind == ComponentKind::root) return std::nullopt;
  // An empty parent is not the same as no parent: the validators accept the first as a bare
  // relative name and refuse the second.
  if (last->kind == ComponentKind::current) return path.substr(0, 0);
  // Separators and "." components before the last one go with it.
  const std::size_t floor = body_start(path);
  std::size_t end = last->begin;
  // For "a/./b" the end moves from 4 through 3 and 2 to 1, which gives "a". For "/a" the floor of
  // 1 stops the loop at once, so the root slash survives.
  while (end > floor) {
    if (path[end - 1] == '/') {
      --end;
      continue;
    }
    const std::size_t begin = segment_begin(path, floor, end);
    if (path.substr(begin, end - begin) != ".") break;
    end = begin;
  }
  return path.substr(0, end);
}

std::optional<std::string_view> lexical_file_name(std::string_view path) noexcept {
  const auto last = last_component(path);
  if (!last || last->kind != ComponentKind::name) return std::nullopt;
  return path.substr(last->begin, last->end - last->begin);
}

std::optional<std::string_view> lexical_stem(std::string_view path) noexcept {
  const auto name = lexical_file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string_view> lexical_extension(std::string_view path) noexcept {
  const auto name = lexical_file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::string_view trim_leading_white_space(std::string_view text) noexcept {
  for (const utf8::CodePoint& c : utf8::code_points(text)) {
    if (!is_white_space(c.value)) return text.substr(c.offset);
  }
  return text.substr(text.size());
}

std::string_view trim_trailing_white_space(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const utf8::CodePoint c = utf8::decode_before(text, end);
    if (!is_white_space(c.value)) break;
    end -= c.size;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) noexcept {
  return trim_trailing_white_space(trim_leading_white_space(text));
}

// ---- paths ---------------------------------------------------------------------

namespace {

// Any stat failure gives false, not just a missing entry, and the status is meaningful only after
// true.
bool status_readable(const std::string& path, struct stat& status) {
  return ::stat(path.c_str(), &status) == 0;
}

// realpath rather than std::filesystem::canonical: the errno it leaves is
// the operating-system error the message must show.
std::expected<fs::path, int> canonicalize(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it has to be released with
  // free.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                              &std::free);
  if (!resolved) return std::unexpected(errno);
  return fs::path(resolved.get());
}

}  // namespace

fs::path absolute_normal(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  absolute = absolute.lexically_normal();
  // A trailing slash survives lexically_normal as an empty file name, and taking the parent drops
  // it: "/w/docs/" becomes "/w/docs". The root has no file name either, and the relative-path test
  // keeps it as it is.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

namespace {

// Decides from the text alone, without building a path or asking for the working directory.
bool is_absolute_normal(const std::string& text) {
  if (text.empty() || text.front() != '/') return false;
  if (text.size() == 1) return true;
  if (text.back() == '/') return false;
  // Each component, between its slash and the next.
  std::size_t start = 1;
  // The start moves past the size after the last component: for "/a/b" it is 1, 3 and then 5. In
  // "/a//b" the second component is empty, which refuses the path.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view component(text.data() + start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// The result refers to one of the two arguments, so both must outlive it, and a later call with
// the same scratch may change what an earlier result shows.
const fs::path& absolute_normal_in(const fs::path& path, fs::path& scratch) {
  if (is_absolute_normal(path.native())) return path;
  scratch = absolute_normal(path);
  return scratch;
}

Result<fs::path> validate_path(std::string_view text) {
  // The system calls below take C strings, which end at the first null byte, so they would look at
  // a shorter path than the text names.
  if (text.find('\0') != std::string_view::npos) return refuse("path contains null byte");
  if (trim_white_space(text).empty()) return refuse("path is empty");

  const std::string path(text);
  struct stat status {};
  if (status_readable(path, status)) {
    auto canonical = canonicalize(path);
    if (!canonical) return refuse("failed to canonicalize path: " + os_error_message(canonical.error()));
    return std::move(*canonical);
  }

  // The path could not be read, so only its parent can be resolved. If "/w/a" is a link to
  // "/data", a missing "/w/a/new.md" comes back as "/data/new.md".
  const auto parent = lexical_parent(text);
  if (!parent) return refuse("path has no parent directory");
  // A bare name stays relative: it is resolved against the working directory
  // when it is opened.
  if (parent->empty()) return fs::path(path);
  const std::string parent_path(*parent);
  if (!status_readable(parent_path, status)) {
    return refuse("parent directory does not exist: " + display_path(parent_path));
  }
  auto canonical_parent = canonicalize(parent_path);
  if (!canonical_parent) {
    return refuse("failed to canonicalize parent: " + os_error_message(canonical_parent.error()));
  }
  const auto name = lexical_file_name(text);
  // Reached for "notes.md/.." where notes.md is a file: the whole path cannot be read, its parent
  // can, and joining ".." would give a path that is not canonical.
  if (!name) return refuse("path has no file name");
  return *canonical_parent / fs::path(std::string(*name));
}

Result<fs::path> validate_file_path(std::string_view text) {
  auto path = validate_path(text);
  if (!path) return path;
  // The parent comes from the resolved path, not from the text, so a link to a file is judged by
  // the directory its target lies in.
  const auto parent = lexical_parent(path->native());
  if (!parent) return refuse("file path has no parent directory");
  if (parent->empty()) return path;
  const std::string parent_path(*parent);
  struct stat status {};
  // The mode may be read only once stat has succeeded, so the order of these two tests matters.
  if (status_readable(parent_path, status) && S_ISDIR(status.st_mode)) return path;
  return refuse("parent is not a directory: " + display_path(parent_path));
}

// ---- git names -------------------------------------------------------------------

Result<std::string> validate_git_remote(std::string_view text) {
  // The checks run on the trimmed name and that is what is returned, so callers must use the
  // result and not their own text.
  const std::string_view name = trim_white_space(text);
  if (name.empty()) return refuse("git remote name is empty");
  // git reads a word starting with "-" as an option wherever the name is
  // passed on its command line.
  if (name.starts_with('-')) return refuse("git remote name cannot start with '-'");
  for (const utf8::CodePoint& c : utf8::code_points(name)) {
    if (!utf8::is_alphanumeric(c.value) && c.value != '-' && c.value != '_') {
      return refuse("git remote name contains invalid characters (use alphanumeric, underscore, or hyphen)");
    }
  }
  return std::string(name);
}

Result<std::string> validate_git_branch(std::string_view text) {
  const std::string_view name = trim_white_space(text);
  if (name.empty()) return refuse("git branch name is empty");
  if (name.starts_with('-') || name.starts_with('.')) {
    return refuse("git branch name cannot start with '-' or '.'");
  }
  // Only the last component counts: "feature/x.LOCK" is refused, while "x.lock/y" passes this
  // test.
  const auto extension = lexical_extension(name);
  const auto is_lock = [](std::string_view ext) {
    // std::equal reads as many characters of "lock" as the extension has, so the length test must
    // come first to keep it inside the literal.
    return ext.size() == 4 && std::equal(ext.begin(), ext.end(), "lock", [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
  };
  if (name.ends_with('/') || (extension && is_lock(*extension))) {
    return refuse("git branch name cannot end with '/' or '.lock'");
  }
  // In git's revision syntax ".." denotes a range and "@{" opens a reflog or upstream suffix, so
  // such a name could be read as something other than a branch.
  if (name.find("..") != std::string_view::npos || name.find("@{") != std::string_view::npos ||
      name.find('\\') != std::string_view::npos) {
    return refuse("git branch name contains invalid sequence");
  }
  for (const utf8::CodePoint& c : utf8::code_points(name)) {
    // Spaces at the ends are already trimmed, so this concerns inner ones. An inner tab is refused
    // as a control character, while an inner no-break space, U+00A0, lies just past that range and
    // passes.
    if (!c.well_formed() || is_control(c.value) || c.value == ' ') {
      return refuse("git branch name contains invalid characters");
    }
  }
  return std::string(name);
}

}  // namespace mw::security
