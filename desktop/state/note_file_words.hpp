#pragma once

// What the editor says of a note's file once another program moved, copied
// or deleted it: the file's place as the user knows it, and the words of the
// questions that follow. Pure: no Qt, any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::state {

// The folders a path is named from, nearest first.
struct KnownFolders {
  std::optional<std::filesystem::path> notes_folder;
  std::optional<std::filesystem::path> home;
};

// From the notes folder where it lies in it ("the notes folder" for the
// folder itself), else from "~", else as it is.
[[nodiscard]] std::string path_as_user_knows(const std::filesystem::path& path, const KnownFolders& folders);

// Files that all carry one note's id, by name where they share a folder,
// else by their paths (two may have one name).
[[nodiscard]] std::vector<std::string> file_choice_names(const std::vector<std::string>& files,
                                                         const KnownFolders& folders);

// The question which of `files` is the note titled `title`; empty for none.
[[nodiscard]] std::string file_choice_message(const std::vector<std::string>& files, std::string_view title,
                                              const KnownFolders& folders);

// What the editor shows once the note's file `file` was deleted elsewhere.
enum class GoneText {
  // The text the editor held, typed or read from the file.
  held,
  // From the history, which keeps none of its text.
  none_kept,
  // The newest text the history keeps.
  newest_kept,
};
[[nodiscard]] std::string file_gone_message(std::string_view file, GoneText shown);

// The question before a note is removed: a note Marblewick made loses its
// file, a tracked one only its tracking. `found_at` is where another program
// moved the file the user thought gone.
struct RemovalWords {
  std::string title;
  std::string message;
  std::string button;
};
[[nodiscard]] RemovalWords removal_words(bool made_here, std::string_view name,
                                         const std::optional<std::filesystem::path>& found_at);

}  // namespace mw::state
