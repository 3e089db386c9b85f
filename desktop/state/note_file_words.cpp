/*
 * Builds the wording shown when a note's file was moved, copied or deleted by another program,
 * from the arguments alone and without looking at the disk. Paths are compared as text: path_below
 * decides whether one lies in a known folder, and path_as_user_knows shortens it by that answer.
 * shared_folder decides whether bare file names are enough in a choice between files.
 */
#include "desktop/state/note_file_words.hpp"

#include <fmt/format.h>

namespace mw::state {
namespace {

namespace fs = std::filesystem;

// The folder all `files` are in; none when they are in several.
std::optional<fs::path> shared_folder(const std::vector<std::string>& files) {
  // front() on an empty vector is undefined, so this has to come first.
  if (files.empty()) return std::nullopt;
  const fs::path folder = fs::path(files.front()).parent_path();
  for (const std::string& file : files) {
    // Compared as spelled, not normalized: "/a/b" and "/a/./b" count as two folders, which only
    // makes the words longer.
    if (fs::path(file).parent_path() != folder) return std::nullopt;
  }
  return folder;
}

// `path` below `folder`, from there; none when it lies outside.
std::optional<fs::path> path_below(const fs::path& path, const fs::path& folder) {
  const fs::path below = path.lexically_normal().lexically_relative(folder.lexically_normal());
  // With folder "/n", "/n2/a.md" comes out as "../n2/a.md" and is outside. An absolute path
  // against a relative one gives an empty result. Testing the first element, not the leading
  // characters, keeps a file named "..draft.md" inside.
  if (below.empty() || *below.begin() == "..") return std::nullopt;
  return below;
}

}  // namespace

std::string path_as_user_knows(const fs::path& path, const KnownFolders& folders) {
  if (folders.notes_folder) {
    // Asked before home, so with notes in "/home/u/Notes" the file "/home/u/Notes/a.md" reads
    // "a.md", not "~/Notes/a.md".
    if (auto below = path_below(path, *folders.notes_folder)) {
      return *below == "." ? std::string("the notes folder") : below->string();
    }
  }
  if (folders.home) {
    if (auto below = path_below(path, *folders.home)) return *below == "." ? std::string("~") : "~/" + below->string();
  }
  return path.string();
}

std::vector<std::string> file_choice_names(const std::vector<std::string>& files, const KnownFolders& folders) {
  const bool one_folder = shared_folder(files).has_value();
  std::vector<std::string> names;
  names.reserve(files.size());
  // One name per file in the order given, so a position in the result is the same position in
  // `files`.
  for (const std::string& file : files) {
    names.push_back(one_folder ? fs::path(file).filename().string() : path_as_user_knows(file, folders));
  }
  return names;
}

std::string file_choice_message(const std::vector<std::string>& files, std::string_view title,
                                const KnownFolders& folders) {
  if (files.empty()) return {};
  const std::optional<fs::path> folder = shared_folder(files);
  if (files.size() == 1) {
    // `folder` always holds a value here, since a single file shares its folder with itself.
    return fmt::format(
        "The file of \"{}\" is no longer where it was, and {} in {} carries the note's id. Is it the note's file? "
        "Nothing is changed until you say.",
        title, fs::path(files.front()).filename().string(), path_as_user_knows(*folder, folders));
  }
  // Carries its own leading space, so the sentence reads right with or without a folder.
  const std::string where = folder ? " in " + path_as_user_knows(*folder, folders) : std::string();
  return fmt::format(
      "{} files{} carry the id of \"{}\": another program copied the note's file, or renamed it beside a copy. "
      "Which one is the note? The others stay on disk as they are, and nothing is changed until you say.",
      files.size(), where, title);
}

std::string file_gone_message(std::string_view file, GoneText shown) {
  switch (shown) {
    case GoneText::held:
      // Leaves the switch for the return at the end, which also answers a value outside the enum.
      break;
    case GoneText::none_kept:
      return fmt::format(
          "Another program deleted {}, and the note's version history keeps none of its text. Save it as the "
          "note's file again (empty), or remove the note.",
          file);
    case GoneText::newest_kept:
      return fmt::format(
          "Another program deleted {}. The newest text the note's version history keeps is shown: save it as the "
          "note's file again, or remove the note.",
          file);
  }
  return fmt::format(
      "Another program deleted {}. Your text is still here: save it as the note's file again, or remove the note.",
      file);
}

RemovalWords removal_words(bool made_here, std::string_view name, const std::optional<fs::path>& found_at) {
  RemovalWords words{.title = made_here ? "Permanently Delete File?" : "Remove Tracking?",
                     .message = {},
                     .button = made_here ? "Delete" : "Remove"};
  // A found path takes the place of `name` in the message; title and button depend on `made_here`
  // alone.
  if (found_at) {
    words.message = fmt::format(
        "The note's file was not deleted: another program renamed or moved it to \"{}\". {}", found_at->string(),
        made_here ? "This will permanently delete it." : "This will stop tracking it. The file will remain on disk.");
  } else if (made_here) {
    words.message = fmt::format("This will permanently delete \"{}\".", name);
  } else {
    words.message = fmt::format("This will stop tracking \"{}\". The file will remain on disk.", name);
  }
  return words;
}

}  // namespace mw::state
