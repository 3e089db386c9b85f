#include "core/notefiles/path_places.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "core/backend/operator_failures.hpp"
#include "core/config/marblewick_config.hpp"
#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"
#include "core/watcher/watcher_config.hpp"

namespace mw::path_places {

namespace fs = std::filesystem;

namespace {

Error refuse(std::string_view reason, const fs::path& path) {
  return Error::validation(std::string(reason) + ": " + display_path(path));
}

// Only a plain absolute path is judged: "." and ".." could leave a folder
// once a component turns out to be a link, and a trailing separator names
// no file.
bool is_normal(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// The components of `path` below `folder`, or none unless `path` lies
// strictly below it.
std::optional<std::vector<fs::path>> below(const fs::path& path, const fs::path& folder) {
  // Most stored paths are a folder's text, one separator and a name: told
  // by their texts, as the parts would tell it.
  const std::string& text = path.native();
  const std::string& head = folder.native();
  if (head.size() > 1 && head.back() != '/' && text.size() > head.size() + 1 && text[head.size()] == '/' &&
      text.starts_with(head) && text.find('/', head.size() + 1) == std::string::npos) {
    return std::vector<fs::path>{fs::path(text.substr(head.size() + 1))};
  }
  if (!own_files::path_is_within(path, folder)) return std::nullopt;
  std::size_t depth = 0;
  for (const fs::path& part : folder) depth += part.empty() ? 0 : 1;
  std::vector<fs::path> rest;
  std::size_t seen = 0;
  for (const fs::path& part : path) {
    if (seen++ >= depth) rest.push_back(part);
  }
  if (rest.empty()) return std::nullopt;
  return rest;
}

// The first component below `folder` that is a link; none when there is
// none as far as the path exists.
std::optional<fs::path> first_link(const fs::path& folder, const std::vector<fs::path>& rest) {
  fs::path at = folder;
  for (const fs::path& part : rest) {
    at /= part;
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0) return std::nullopt;
    if (S_ISLNK(status.st_mode)) return at;
  }
  return std::nullopt;
}

// The forms under which `folder` may appear at the head of a path: as
// written, made absolute, and with its links resolved when it exists.
std::vector<fs::path> spellings(const fs::path& folder) {
  std::vector<fs::path> forms = {security::absolute_normal(folder)};
  std::error_code error;
  fs::path real = fs::canonical(folder, error);
  if (!error && real != forms.front()) forms.push_back(std::move(real));
  return forms;
}

// The one rule for the notes folder at every access: it is a real folder.
// A link in its place could lead anywhere, planted before or after a note
// was placed, so a path below it is refused, saying why.
bool is_link(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

Error notes_folder_is_a_link(const fs::path& folder) {
  return Error::validation(std::string(linked_notes_folder_text) + display_path(folder) + " (make it a real folder)");
}

// Where the held notes folder stands now: still there (as it was, or
// through the link the user had set up), made a link or led elsewhere
// since (refused), or replaced by another real folder or gone (reached by
// its name again).
enum class NotesHolding { in_place, relinked, replaced };

NotesHolding notes_holding(const HeldFolder& held, const fs::path& notes) {
  struct stat status {};
  if (::lstat(notes.c_str(), &status) != 0) return NotesHolding::replaced;
  if (S_ISLNK(status.st_mode)) {
    if (!held.through_link || ::stat(notes.c_str(), &status) != 0) return NotesHolding::relinked;
  }
  if (status.st_dev == held.device && status.st_ino == held.inode) return NotesHolding::in_place;
  return held.through_link ? NotesHolding::relinked : NotesHolding::replaced;
}

// The notes folder when it is a link and `path` lies below it, as written
// or where the link leads; a link the user had set up before the notebook
// opened, still leading where it led, is theirs.
std::optional<fs::path> linked_notes_folder(const NotebookPlaces& places, const fs::path& path) {
  if (places.folders.empty()) return std::nullopt;
  const fs::path notes = security::absolute_normal(places.folders.front());
  if (!is_link(notes)) return std::nullopt;
  if (places.notes_held && notes_holding(*places.notes_held, notes) == NotesHolding::in_place) return std::nullopt;
  for (const fs::path& head : spellings(notes)) {
    if (below(path, head)) return notes;
  }
  return std::nullopt;
}

bool has_note_extension(const fs::path& path, const std::vector<std::string>& extensions) {
  const auto extension = security::lexical_extension(path.native());
  if (!extension) return false;
  return std::ranges::any_of(
      extensions, [&](const std::string& wanted) { return security::equals_ignoring_ascii_case(*extension, wanted); });
}

// The first folder below `head` on the way to the file whose name is
// hidden; the watcher and the index never go there (.git, .obsidian).
std::optional<fs::path> first_hidden_folder(const fs::path& head, const std::vector<fs::path>& rest) {
  fs::path at = head;
  for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
    at /= rest[i];
    if (rest[i].native().starts_with('.')) return at;
  }
  return std::nullopt;
}

bool excluded(const NotebookPlaces& places, const fs::path& head, const std::vector<fs::path>& rest) {
  if (places.exclude.empty()) return false;
  std::vector<fs::path> roots;
  for (const fs::path& folder : places.folders) {
    for (fs::path& form : spellings(folder)) roots.push_back(std::move(form));
  }
  const watcher::PathFilter filter(places.exclude, {}, std::move(roots));
  // The watcher enters no excluded folder, so nothing below one is tracked.
  fs::path at = head;
  for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
    at /= rest[i];
    if (filter.is_excluded_directory(at)) return true;
  }
  return filter.is_excluded(at / rest.back());
}

// What lies at `path` may become the note's file: nothing yet, or a file
// that already names the note.
bool free_for(const fs::path& path, std::string_view note_id) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
  return S_ISREG(status.st_mode) && file_note::file_carries_note_id(path, note_id);
}

// `note_id` empty: whatever lies at `path` is not judged (a stored path,
// whose file the note already has).
Result<void> check_file(const NotebookPlaces& places, const fs::path& head, const std::vector<fs::path>& rest,
                        const fs::path& path, std::string_view note_id) {
  if (!has_note_extension(path, places.extensions)) return std::unexpected(refuse("path is not a note file", path));
  if (auto hidden = first_hidden_folder(head, rest)) {
    return std::unexpected(refuse("path passes through a hidden folder", *hidden));
  }
  if (excluded(places, head, rest)) return std::unexpected(refuse("path is excluded by the configuration", path));
  if (!note_id.empty() && !free_for(path, note_id)) return std::unexpected(refuse("path holds a file that is not this note's", path));
  return {};
}

}  // namespace

ConfiguredPlaces configured_places(const fs::path& start, const platform::UserPaths& paths) {
  ConfiguredPlaces configured{.roots = {}, .extensions = config::toml_config::default_extensions(), .exclude = {}};
  auto found = config::MarblewickConfig::discover_from(start);
  if (!found || !*found) return configured;
  const config::MarblewickConfig& config = (*found)->config;
  configured.roots = config.root_directories((*found)->path.parent_path(), paths);
  configured.extensions = config.settings.extensions;
  configured.exclude = config.settings.exclude;
  configured.file = (*found)->path;
  return configured;
}

std::shared_ptr<const HeldFolder> hold_folder(const fs::path& folder) {
  const fs::path absolute = security::absolute_normal(folder);
  struct stat named {};
  if (::lstat(absolute.c_str(), &named) != 0) return nullptr;
  auto held = std::make_shared<HeldFolder>();
  held->directory = security::UniqueFd(::open(absolute.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!held->directory.is_open() || ::fstat(held->directory.get(), &status) != 0) return nullptr;
  std::error_code error;
  held->real = fs::read_symlink("/proc/self/fd/" + std::to_string(held->directory.get()), error);
  if (error || !held->real.is_absolute()) return nullptr;
  held->through_link = S_ISLNK(named.st_mode);
  held->device = status.st_dev;
  held->inode = status.st_ino;
  return held;
}

namespace {

// Ten times the coarsest file-system clock tick (10 ms).
constexpr std::chrono::milliseconds settling{100};

std::optional<FolderStamp> parent_stamp(const fs::path& folder) {
  const fs::path absolute = security::absolute_normal(folder);
  if (!absolute.has_parent_path() || absolute == absolute.root_path()) return std::nullopt;
  return folder_stamp(absolute.parent_path(), true);
}

}  // namespace

std::optional<FolderStamp> folder_stamp(const fs::path& folder, bool follow) {
  struct stat status {};
  if ((follow ? ::stat(folder.c_str(), &status) : ::lstat(folder.c_str(), &status)) != 0 || !S_ISDIR(status.st_mode)) {
    return std::nullopt;
  }
  return platform::stamp_of(status);
}

bool settled(const FolderStamp& stamp, std::chrono::system_clock::time_point now) {
  return platform::settled(stamp, now, settling);
}

AbsenceLook look_for_absence(const fs::path& folder, std::chrono::system_clock::time_point now) {
  // The parent first: an entry made after the look at the name moves its
  // times past these.
  auto parent = parent_stamp(folder);
  struct stat status {};
  if (::lstat(security::absolute_normal(folder).c_str(), &status) == 0 || errno != ENOENT) return {};
  if (parent && !settled(*parent, now)) parent.reset();
  return {.absent = true, .lasting = parent};
}

bool still_absent(const fs::path& folder, const FolderStamp& parent) { return parent_stamp(folder) == parent; }

namespace {

constexpr std::string_view others_folder_text = "path is in another notebook's notes folder";

bool below_any_spelling(const fs::path& path, const fs::path& folder) {
  return std::ranges::any_of(spellings(folder), [&](const fs::path& head) { return below(path, head).has_value(); });
}

// The notebook's own notes folder stays its own, even below a folder of
// another's (a root that holds the whole home).
bool in_others_folder(const NotebookPlaces& places, const fs::path& path) {
  if (places.others_folders.empty()) return false;
  if (!places.folders.empty() && below_any_spelling(path, places.folders.front())) return false;
  return std::ranges::any_of(places.others_folders,
                             [&](const fs::path& folder) { return below_any_spelling(path, folder); });
}

Result<void> check_place_for(const NotebookPlaces& places, std::string_view text, std::string_view note_id) {
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(Error::validation("path contains null byte"));
  }
  const fs::path path{std::string(text)};
  if (!path.is_absolute()) return std::unexpected(refuse("path is not absolute", path));
  if (!is_normal(path)) return std::unexpected(refuse("path is not in normal form", path));
  // Before the own files: where the link leads may be among them.
  if (auto notes = linked_notes_folder(places, path)) return std::unexpected(notes_folder_is_a_link(*notes));
  if (own_files::directory_holding(places.own_directories, path)) {
    return std::unexpected(refuse("path is one of the notebook's own files", path));
  }
  if (in_others_folder(places, path)) return std::unexpected(refuse(others_folder_text, path));
  std::optional<fs::path> link;
  for (const fs::path& folder : places.folders) {
    for (const fs::path& head : spellings(folder)) {
      const auto rest = below(path, head);
      if (!rest) continue;
      auto found = first_link(head, *rest);
      if (!found) return check_file(places, head, *rest, path, note_id);
      if (!link) link = std::move(found);
    }
  }
  if (link) return std::unexpected(refuse("path passes through a symbolic link", *link));
  return std::unexpected(refuse("path is outside the notes folder and the configured roots", path));
}

// The folder opened to look up names in it: the notes folder is no link
// itself (a link planted in its place must not lead out of the notebook),
// a configured root is where the user's configuration says, links and all.
Result<security::UniqueFd> open_folder(const fs::path& folder, bool is_notes_folder) {
  const fs::path absolute = security::absolute_normal(folder);
  if (!is_notes_folder || !absolute.has_parent_path() || absolute == absolute.root_path()) {
    security::UniqueFd fd(::open(absolute.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.is_open()) return std::unexpected(Error::file_read(os_error_message(errno)));
    return fd;
  }
  security::UniqueFd parent(::open(absolute.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent.is_open()) return std::unexpected(Error::file_read(os_error_message(errno)));
  security::UniqueFd fd(
      ::openat(parent.get(), absolute.filename().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) {
    const int error = errno;
    struct stat status {};
    if (::fstatat(parent.get(), absolute.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
      return std::unexpected(notes_folder_is_a_link(absolute));
    }
    return std::unexpected(Error::file_read(os_error_message(error)));
  }
  return fd;
}

// Where the open directory `fd` really is, as the kernel names it.
std::optional<fs::path> real_path_of(int fd) {
  std::error_code error;
  fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error || !real.is_absolute()) return std::nullopt;
  return real;
}

Error not_allowed(const fs::path& path, const Error& reason) {
  return Error::not_found("note file path not allowed: " + display_path(path) + ": " + reason.display());
}

// What lies at `name` in the open folder `directory` may be the note's
// file: nothing yet, a file an editor emptied (it holds nothing of anyone's
// to show or lose), or a file that names the note. Judged in the folder
// the access goes through, so a stored path reaches no other file.
Result<void> free_in(int directory, const fs::path& name, const fs::path& path, std::string_view note_id) {
  struct stat status {};
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return std::unexpected(Error::file_read(os_error_message(errno)));
  }
  if (S_ISREG(status.st_mode) && status.st_size == 0) return {};
  if (S_ISREG(status.st_mode)) {
    auto text = security::read_file_at(directory, name, path, security::FinalLink::Refuse);
    if (text) {
      auto document = ParsedDocument::parse(*text);
      if (document && file_note::carries_note_id(*document, note_id)) return {};
    }
  }
  return std::unexpected(refuse("path holds a file that is not this note's", path));
}

}  // namespace

Result<void> check_place(const NotebookPlaces& places, std::string_view text, std::string_view note_id) {
  return check_place_for(places, text, note_id);
}

Result<fs::path> notes_folder_to_create_in(const NotebookPlaces& places, const fs::path& notes_folder) {
  const fs::path absolute = security::absolute_normal(notes_folder);
  if (!is_link(absolute)) return absolute;
  if (places.notes_held && !places.folders.empty() &&
      security::absolute_normal(places.folders.front()) == absolute &&
      notes_holding(*places.notes_held, absolute) == NotesHolding::in_place) {
    return places.notes_held->real;
  }
  return std::unexpected(notes_folder_is_a_link(absolute));
}

bool within_places(const NotebookPlaces& places, const fs::path& path) {
  return std::ranges::any_of(places.folders, [&](const fs::path& folder) {
    return std::ranges::any_of(spellings(folder), [&](const fs::path& head) { return below(path, head).has_value(); });
  });
}

Result<std::optional<OpenedPlace>> open_note_place(const NotebookPlaces& places, const fs::path& path,
                                                   bool confined, std::string_view note_id, Reach reach) {
  // Confined or not: this notebook never reads or writes a file there.
  if (in_others_folder(places, path)) return std::unexpected(not_allowed(path, refuse(others_folder_text, path)));
  // The notes folder as the notebook opened it, while it is still there:
  // its files are reached beneath it, one look at its name telling that.
  std::shared_ptr<const HeldFolder> held;
  if (places.notes_held && !places.folders.empty()) {
    fs::path scratch;
    const fs::path& notes = security::absolute_normal_in(places.folders.front(), scratch);
    switch (notes_holding(*places.notes_held, notes)) {
      case NotesHolding::in_place:
        held = places.notes_held;
        break;
      case NotesHolding::relinked:
        if (below(path, notes) || below(path, places.notes_held->real)) {
          return std::unexpected(notes_folder_is_a_link(notes));
        }
        break;
      case NotesHolding::replaced:
        break;
    }
  }
  // Said as it is, whoever asks: the user can mend it. A folder known
  // absent is no link.
  if (!held && !places.notes_absent) {
    if (auto notes = linked_notes_folder(places, path)) return std::unexpected(notes_folder_is_a_link(*notes));
  }
  if (confined) {
    if (auto refused = check_place_for(places, path.native(), ""); !refused) {
      return std::unexpected(not_allowed(path, refused.error()));
    }
  }
  const auto refusal = [&](Error error) {
    return confined || error.kind() == ErrorKind::Security ? not_allowed(path, error) : std::move(error);
  };
  for (std::size_t i = 0; i < places.folders.size(); ++i) {
    fs::path scratch;
    const fs::path& shown = security::absolute_normal_in(places.folders[i], scratch);
    std::optional<std::vector<fs::path>> rest = below(path, shown);
    if (i == 0 && held) {
      if (!rest) rest = below(path, held->real);
      if (!rest) continue;
      if (rest->size() == 1) {
        if (confined) {
          if (auto free = free_in(held->directory.get(), rest->back(), path, note_id); !free) {
            return std::unexpected(refusal(std::move(free.error())));
          }
        }
        return std::optional<OpenedPlace>(OpenedPlace{security::UniqueFd(), rest->back(), held});
      }
    }
    // The path may name the folder by its real place, links resolved: that
    // is read off the folder as it was opened, never from the path. Where
    // the path is not below the folder as written, the folder is opened
    // once to tell (as open_folder opens it: the notes folder no link), and
    // one that is not there is passed over without a word.
    security::UniqueFd folder;
    if (!rest) {
      if (i == 0 && places.notes_absent) continue;
      folder = security::UniqueFd(::open(shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (i == 0 ? O_NOFOLLOW : 0)));
      if (!folder.is_open()) continue;
      if (auto real = real_path_of(folder.get())) rest = below(path, *real);
      if (!rest) continue;
    } else {
      auto opened = i == 0 && held ? Result<security::UniqueFd>(security::UniqueFd(::openat(
                                         held->directory.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC)))
                                   : open_folder(shown, i == 0);
      if (!opened) return std::unexpected(refusal(std::move(opened.error())));
      folder = std::move(*opened);
    }
    fs::path relative;
    for (const fs::path& part : *rest) relative /= part;
    auto parent = security::open_parent_beneath(folder.get(), shown, relative);
    if (!parent) return std::unexpected(refusal(std::move(parent.error())));
    if (!*parent) return std::optional<OpenedPlace>();
    if (confined) {
      if (auto free = free_in((*parent)->get(), rest->back(), path, note_id); !free) {
        return std::unexpected(refusal(std::move(free.error())));
      }
    }
    return std::optional<OpenedPlace>(OpenedPlace{std::move(**parent), rest->back(), nullptr});
  }
  if (confined) {
    return std::unexpected(
        not_allowed(path, refuse("path is outside the notes folder and the configured roots", path)));
  }
  // A path of the user's own choosing outside every folder: reached as the
  // user's system reaches it.
  if (!path.has_filename()) return std::optional<OpenedPlace>();
  if (reach == Reach::File) return std::optional<OpenedPlace>(OpenedPlace{security::UniqueFd(), path, nullptr});
  security::UniqueFd parent(
      ::open(path.has_parent_path() ? path.parent_path().c_str() : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent.is_open()) {
    if (errno == ENOENT) return std::optional<OpenedPlace>();
    return std::unexpected(Error::file_read(os_error_message(errno)));
  }
  return std::optional<OpenedPlace>(OpenedPlace{std::move(parent), path.filename(), nullptr});
}

}  // namespace mw::path_places
