/*
 * Walks a directory tree depth first with an explicit stack of open directories, deciding for each
 * entry whether ignore rules drop it before the visitor sees it. A run first resolves the root to
 * an absolute path, loads the rules of the directories above it, then enters the root. Entering a
 * directory lists it, reads its ignore files and pushes one frame and one rule level, and the main
 * loop takes children off the top frame and pops both when they run out. Rule lookups go through
 * the same level stack from the nearest end, so the stacks must grow and shrink together.
 */
#include "core/discovery/walker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/discovery/git_excludes.hpp"
#include "core/discovery/ignore_rules.hpp"
#include "core/error/os_error.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/safe_read.hpp"

namespace mw::discovery {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ignore_file_name = ".ignore";
constexpr std::string_view gitignore_file_name = ".gitignore";

// Closing the stream also closes the descriptor beneath it, so descriptors obtained with dirfd are
// only borrowed and must not outlive the handle.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct Child {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

// The ignore files of one directory, with the directory they are based at
// (absolute, ending in "/").
struct Level {
  std::string base;
  std::optional<IgnoreRules> ignore;
  std::optional<IgnoreRules> gitignore;
};

// One working tree: the level of its top and its tree-wide excludes.
struct Repository {
  // Index into the walk's levels where this tree starts; .gitignore files of lower levels do not
  // apply. For a root /srv/notes the ancestors are "/" at 0 and "/srv" at 1, so a tree topped at
  // /srv has 1, and one topped at the root itself has 2, the level that entering the root will
  // push.
  std::size_t top_level = 0;
  std::string base;
  RepositoryExcludes excludes;
};

// One directory being walked. Its stream stays open until the frame is popped, because children
// are examined and opened relative to its descriptor.
struct Frame {
  DirHandle dir;
  fs::path path;
  std::string absolute;  // ends in "/"
  std::size_t depth = 0;
  // Holds hidden names too, whatever the options say: the lookups of ".git" and of the ignore
  // files search this list, and the hidden filter is applied only when a child is taken.
  std::vector<Child> children;
  std::size_t next = 0;
  bool owns_repository = false;
};

std::string with_slash(std::string text) {
  if (text.empty() || text.back() != '/') text.push_back('/');
  return text;
}

std::string os_text(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + display_path(path) + ": " + os_error_message(error);
}

bool has_child(const std::vector<Child>& children, std::string_view name) {
  return std::any_of(children.begin(), children.end(), [name](const Child& child) { return child.name == name; });
}

// Reads an ignore file that is a regular file, without following a link;
// a missing file or a link is no file. A FIFO in its place cannot stall the
// walk: the safe read opens without blocking and reads only regular files.
struct IgnoreFileRead {
  std::optional<IgnoreRules> rules;
  std::optional<std::string> error;
};

// Both fields empty means there is nothing to apply and nothing to report; a file that was read
// always sets the rules, even if it contains none.
IgnoreFileRead read_ignore_file(int dir_fd, const fs::path& name, const fs::path& shown) {
  // Git reads its ignore files as bytes, so any bytes are rules.
  auto text = security::read_file_at(dir_fd, name, shown, security::FinalLink::Refuse, {.utf8 = false});
  if (text) return {.rules = IgnoreRules::parse(*text)};
  const ErrorKind kind = text.error().kind();
  if (kind == ErrorKind::NotFound || kind == ErrorKind::Security) return {};
  return {.error = "failed to read ignore file: " + text.error().display()};
}

class Walk {
 public:
  Walk(const fs::path& root, const WalkOptions& options, const std::function<WalkStep(const WalkEntry&)>& visit)
      : root_(root), options_(options), visit_(visit) {}

  void run();

 private:
  // False means the visitor answered Stop. Callers that still have work ahead pass it on at once,
  // so nothing more is reported.
  bool report(WalkEntry::Kind kind, const fs::path& path, std::size_t depth, std::string error = {}) {
    return visit_(WalkEntry{.kind = kind, .path = path, .depth = depth, .error = std::move(error)}) ==
           WalkStep::Continue;
  }
  // The caller logs and counts errors; the walk only reports them.
  bool report_error(const fs::path& path, std::size_t depth, std::string error) {
    return report(WalkEntry::Kind::Error, path, depth, std::move(error));
  }

  void load_ancestors(const fs::path& absolute_root);
  // Opens the directory at `path` (relative to `parent_fd`), reads its
  // entries and ignore files and pushes it; false when the walk must stop.
  bool enter(int parent_fd, const fs::path& name, const fs::path& path, std::string absolute, std::size_t depth,
             bool is_root);
  bool ignored(std::string_view absolute, bool is_dir) const;

  // With the option off the excludes are empty rule sets, which match nothing, so the lookup needs
  // no test of its own for it.
  RepositoryExcludes excludes_of(const fs::path& top) const {
    return options_.use_repository_excludes ? load_repository_excludes(top, options_.paths) : RepositoryExcludes{};
  }

  bool in_repository() const { return options_.respect_gitignore && !repositories_.empty(); }

  // These three refer to the caller's arguments, so the object must not outlive the call that made
  // it.
  const fs::path& root_;
  const WalkOptions& options_;
  const std::function<WalkStep(const WalkEntry&)>& visit_;

  std::string root_base_;
  IgnoreRules overrides_;
  std::vector<Level> levels_;  // the root's ancestors, then one per frame
  // Innermost tree last. The one found from the root belongs to no frame and stays until the end;
  // a nested one goes when the frame that owns it is popped.
  std::vector<Repository> repositories_;
  std::vector<Frame> frames_;
};

void Walk::run() {
  struct stat status {};
  if (::fstatat(AT_FDCWD, root_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    report_error(root_, 0, os_text("failed to read metadata of", root_, errno));
    return;
  }
  if (!S_ISDIR(status.st_mode)) {
    report(WalkEntry::Kind::Other, root_, 0);
    return;
  }
  if (!report(WalkEntry::Kind::Directory, root_, 0)) return;
  // An absent limit compares unequal to 0, so an unlimited walk goes on.
  if (options_.max_depth == std::size_t{0}) return;

  std::error_code failed;
  fs::path absolute = fs::absolute(root_, failed);
  if (failed) {
    report_error(root_, 0, "failed to resolve " + display_path(root_) + ": " + failed.message());
    return;
  }
  absolute = absolute.lexically_normal();
  // "notes/" and "notes/." normalise to "notes/"; the ancestors and the
  // working-tree top are found from "notes".
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  // Every base ends in "/", so cutting it off a path leaves no leading slash, which the rule
  // matching requires.
  root_base_ = with_slash(absolute.string());

  std::vector<std::string> patterns;
  patterns.reserve(options_.exclude.size());
  for (const std::string& pattern : options_.exclude) {
    // "./x" names the root's own x; "/x" keeps that anchoring once the dot
    // is gone.
    patterns.push_back(pattern.starts_with("./") ? pattern.substr(1) : pattern);
  }
  overrides_ = IgnoreRules::from_lines(patterns);

  load_ancestors(absolute);
  if (!enter(AT_FDCWD, root_, root_, root_base_, 0, true)) return;

  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.next == frame.children.size()) {
      // The tree found on entering this directory ends with it, and the outer tree's rules apply
      // again to its siblings.
      if (frame.owns_repository) repositories_.pop_back();
      frames_.pop_back();
      levels_.pop_back();
      continue;
    }
    const Child& child = frame.children[frame.next++];
    const fs::path path = frame.path / child.name;
    const std::size_t depth = frame.depth + 1;
    // Tested before any rule, so a "!" rule cannot bring a hidden entry back.
    if (!options_.include_hidden && child.name.front() == '.') continue;

    bool is_dir = child.type == DT_DIR;
    // Some file systems do not give the type with the listing. Asking without following links
    // keeps a link to a directory a non-directory here as well.
    if (child.type == DT_UNKNOWN) {
      struct stat entry {};
      if (::fstatat(::dirfd(frame.dir.get()), child.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!report_error(path, depth, os_text("failed to read metadata of", path, errno))) return;
        continue;
      }
      is_dir = S_ISDIR(entry.st_mode);
    }
    std::string absolute_child = frame.absolute + child.name;
    // A skipped directory is never entered, so a "!" rule for something inside it has no effect.
    if (ignored(absolute_child, is_dir)) continue;
    // Another notebook's data directory holds that notebook's own files
    // (its snapshots, its notes), never notes to list here.
    if (is_dir && platform::is_notebook_data_directory(path)) continue;

    if (!report(is_dir ? WalkEntry::Kind::Directory : WalkEntry::Kind::Other, path, depth)) return;
    // With a limit of 1 the root's children have depth 1 and are reported, but 1 < 1 fails and
    // none of them is entered.
    if (is_dir && (!options_.max_depth || depth < *options_.max_depth)) {
      // `frame` may move when a frame is pushed; take what is needed first.
      const int parent_fd = ::dirfd(frame.dir.get());
      if (!enter(parent_fd, child.name, path, with_slash(std::move(absolute_child)), depth, false)) return;
    }
  }
}

void Walk::load_ancestors(const fs::path& absolute_root) {
  std::vector<fs::path> ancestors;
  // The file-system root is its own parent, which ends the loop. The walk's root is left out,
  // since entering it pushes its level.
  for (fs::path level = absolute_root; level != level.parent_path();) {
    level = level.parent_path();
    ancestors.push_back(level);
  }
  // Outermost first, so that the levels pushed later for the walk's own directories continue the
  // order and the last level is the nearest.
  std::reverse(ancestors.begin(), ancestors.end());

  std::optional<std::size_t> top_level;
  if (options_.respect_gitignore) {
    if (auto top = find_working_tree(absolute_root)) {
      const auto at = std::find(ancestors.begin(), ancestors.end(), *top);
      top_level = static_cast<std::size_t>(at - ancestors.begin());  // ancestors.size() for the root itself
      repositories_.push_back(
          Repository{.top_level = *top_level, .base = with_slash(top->string()), .excludes = excludes_of(*top)});
    }
  }

  for (std::size_t i = 0; i < ancestors.size(); ++i) {
    // A level is pushed for each ancestor, with or without ignore files, or the tree's index would
    // point at the wrong directory.
    Level level{.base = with_slash(ancestors[i].string())};
    // Problems above the root are not the walk's business: the user did not
    // ask for those directories.
    if (auto read = read_ignore_file(AT_FDCWD, ancestors[i] / ignore_file_name, ancestors[i] / ignore_file_name);
        read.rules) {
      level.ignore = std::move(read.rules);
    }
    if (top_level && i >= *top_level) {
      const fs::path file = ancestors[i] / gitignore_file_name;
      if (auto read = read_ignore_file(AT_FDCWD, file, file); read.rules) level.gitignore = std::move(read.rules);
    }
    levels_.push_back(std::move(level));
  }
}

bool Walk::enter(int parent_fd, const fs::path& name, const fs::path& path, std::string absolute, std::size_t depth,
                 bool is_root) {
  // Below the root the name is a single component opened from the parent's descriptor. A link or a
  // non-directory put in its place since the listing makes the open fail, and that is reported as
  // an error.
  const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // When the visitor continues after the error this returns true with nothing pushed, so the main
  // loop simply takes the next sibling. For the root, the loop then finds no frame and ends.
  if (fd < 0) return report_error(path, depth, os_text("failed to open directory", path, errno));
  DirHandle dir(::fdopendir(fd));
  if (!dir) {
    // Until fdopendir succeeds the descriptor is still ours to close, and closing may overwrite
    // errno.
    const int error = errno;
    ::close(fd);
    return report_error(path, depth, os_text("failed to open directory", path, error));
  }

  Frame frame{.path = path, .absolute = std::move(absolute), .depth = depth};
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart. After a failure the entries read so far are still walked.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0 && !report_error(path, depth, os_text("failed to read directory", path, errno))) return false;
      break;
    }
    const std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == "..") continue;
    frame.children.push_back(Child{.name = std::string(entry_name), .type = entry->d_type});
  }
  const int dir_fd = ::dirfd(dir.get());
  frame.dir = std::move(dir);

  // The root is excepted because its tree was already looked for with the ancestors. This must
  // come before the level is pushed and the .gitignore is loaded: the current level count is then
  // this directory's index, and its own .gitignore counts as inside the tree.
  if (!is_root && options_.respect_gitignore && has_child(frame.children, ".git")) {
    repositories_.push_back(Repository{
        .top_level = levels_.size(), .base = frame.absolute, .excludes = excludes_of(fs::path(frame.absolute))});
    frame.owns_repository = true;
  }

  Level level{.base = frame.absolute};
  // False only when the visitor stops. An unreadable file is reported one level deeper, as an
  // entry of this directory, and the walk goes on without its rules.
  const auto load = [&](std::string_view file, std::optional<IgnoreRules>& into) {
    if (!has_child(frame.children, file)) return true;
    auto read = read_ignore_file(dir_fd, fs::path(file), path / file);
    if (read.error) return report_error(path / file, depth + 1, std::move(*read.error));
    into = std::move(read.rules);
    return true;
  };
  if (!load(ignore_file_name, level.ignore)) return false;
  if (in_repository() && !load(gitignore_file_name, level.gitignore)) return false;

  levels_.push_back(std::move(level));
  frames_.push_back(std::move(frame));
  return true;
}

// Expects a path below every base on the stack, as it removes a base by length alone:
// "/srv/notes/a/b.md" under "/srv/notes/" becomes "a/b.md". The first rule set with a verdict ends
// the search, whether it ignores or keeps.
bool Walk::ignored(std::string_view absolute, bool is_dir) const {
  const auto relative = [absolute](const std::string& base) { return absolute.substr(base.size()); };
  if (const IgnoreMatch m = overrides_.match(relative(root_base_), is_dir); m != IgnoreMatch::None) {
    return m == IgnoreMatch::Ignore;
  }
  for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
    if (!level->ignore) continue;
    if (const IgnoreMatch m = level->ignore->match(relative(level->base), is_dir); m != IgnoreMatch::None) {
      return m == IgnoreMatch::Ignore;
    }
  }
  if (!in_repository()) return false;
  const Repository& repository = repositories_.back();
  // The index is compared before it is decremented: with 5 levels and a top at 3, levels 4 and 3
  // are tried, and a top at 0 ends without wrapping round.
  for (std::size_t i = levels_.size(); i-- > repository.top_level;) {
    const Level& level = levels_[i];
    if (!level.gitignore) continue;
    if (const IgnoreMatch m = level.gitignore->match(relative(level.base), is_dir); m != IgnoreMatch::None) {
      return m == IgnoreMatch::Ignore;
    }
  }
  // Both sets are matched from the top of the innermost tree, not from the walk's root, which may
  // lie deeper.
  for (const IgnoreRules* rules : {&repository.excludes.info_exclude, &repository.excludes.global}) {
    if (const IgnoreMatch m = rules->match(relative(repository.base), is_dir); m != IgnoreMatch::None) {
      return m == IgnoreMatch::Ignore;
    }
  }
  return false;
}

}  // namespace

void walk(const fs::path& root, const WalkOptions& options, const std::function<WalkStep(const WalkEntry&)>& visit) {
  Walk(root, options, visit).run();
}

}  // namespace mw::discovery
