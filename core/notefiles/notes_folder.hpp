#pragma once

// The folder in which the system itself gives notes their files (notes made
// by an agent, notes that arrive from the cloud without a file here): how a
// note's name becomes a file name, and the creation of such a file, which
// never replaces anything already there.
//
// Nothing here keeps state or takes a lock; every function may run on any
// thread and sees the file system at the moment of the call.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::notes_folder {

// The folder's name inside the data directory.
inline constexpr std::string_view folder_name = "notes";
// A git-served notebook keeps its notes folder apart, in
// "served/<its root directory id>/notes" of the data directory: the notes
// folder of the data directory itself is the synced notebook's, whose
// daemon would take every file there for one of its own notes.
inline constexpr std::string_view served_folder_name = "served";
// Where the daemon keeps, in the data directory, the files it takes from
// its notes folder because their notes were deleted in the cloud: no
// program syncs or watches it, so a text is never lost with a deletion.
inline constexpr std::string_view removed_folder_name = "removed";
// A file stem holds at most this many bytes of the note's name.
inline constexpr std::size_t max_stem_bytes = 200;
// Numbered names run from "-2" to this number.
inline constexpr std::size_t max_file_number = 999;

// `data_dir` joined with "notes", created owner-only (0700) when nothing is
// there; an existing folder is used as it is (a link to a directory
// followed). Fails with FileWrite "failed to create notes folder {path}:
// {error}", or "notes folder is not a directory: {path}" when something
// else holds the name.
[[nodiscard]] Result<std::filesystem::path> ensure_notes_folder(const std::filesystem::path& data_dir);

// The note's name with each control character (C0, DEL, C1) and each of
// '"', '*', '/', ':', '<', '>', '?', '|' and '\' replaced by '_', every
// other character kept, cut to its longest prefix of whole UTF-8 characters
// of at most 200 bytes.
[[nodiscard]] std::string file_stem(std::string_view note_name);

// Whether a name that ends in ".md" already (in any letter case) gets a
// second one. The daemon's files always get one; a note from the cloud
// keeps the name its file had on the device that made it.
enum class MdEnding { appended, kept };

// The file name tried first: file_stem + ".md" ("a/b:c" gives "a_b_c.md",
// "Plan.md" gives "Plan.md.md", "" gives ".md"); under MdEnding::kept a stem
// ending in ".md" is the name itself ("Readme.MD" gives "Readme.MD").
[[nodiscard]] std::string candidate_file_name(std::string_view note_name, MdEnding ending = MdEnding::appended);

// The `n`th numbered name (n from 2 to 999): file_stem without one trailing
// ".md" in any letter case, then "-", n and ".md" ("Plan.md" gives
// "Plan-2.md").
[[nodiscard]] std::string numbered_file_name(std::string_view note_name, std::size_t n);

// The path create_note_file would take, as far as `folder` shows it now
// (the candidate name, else the first numbered name without an entry, a
// dangling link counting as one), so that its write can be announced before
// it happens; none when all are taken.
[[nodiscard]] std::optional<std::filesystem::path> first_free_name(const std::filesystem::path& folder,
                                                                   std::string_view note_name,
                                                                   MdEnding ending = MdEnding::appended);

// Writes `text` into a new file of `folder` named after the note: the
// candidate name, else the first numbered name, in that order, at which no
// entry exists (a dangling link counts as one). The file is written whole
// under a temporary name first and then put in place by a rename that
// never replaces an entry, so a file created meanwhile under the same name
// is left alone and the next name is tried. Answers the new file's path.
// Fails with FileWrite "could not find unique filename for '{candidate
// name}' after 999 attempts" and with atomic_create_new's errors; nothing
// stays behind after a failure.
[[nodiscard]] Result<std::filesystem::path> create_note_file(const std::filesystem::path& folder,
                                                             std::string_view note_name, std::string_view text,
                                                             MdEnding ending = MdEnding::appended);

}  // namespace mw::notes_folder
