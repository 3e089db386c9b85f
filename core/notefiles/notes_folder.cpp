/*
 * Turns a note's name into a file name and creates the file under the first name not taken. Both
 * the plain and the numbered names start from the same cleaned, shortened stem. The look-ahead for
 * a free name and the actual creation build their candidates with the same two functions in the
 * same order, so a change to one sequence must be made in the other.
 */
#include "core/notefiles/notes_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include <fmt/core.h>

#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"
#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"

namespace mw::notes_folder {

namespace fs = std::filesystem;

namespace {

// The explicit length is needed because the literal begins with a zero byte, at which a length
// taken from the C string would stop at 0.
constexpr std::string_view replaced_characters{"\0\"*/:<>?|\\", 10};
constexpr std::string_view note_extension = ".md";

bool ends_with_md_in_any_case(std::string_view stem) {
  if (stem.size() < note_extension.size()) return false;
  const std::string_view tail = stem.substr(stem.size() - note_extension.size());
  return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
}

// Any lstat failure, not just a missing entry, reads as "no entry".
bool notes_folder_entry_exists(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

Result<fs::path> ensure_notes_folder(const fs::path& data_dir) {
  const fs::path folder = data_dir / std::string(folder_name);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    // EEXIST is tolerated because another process may create the folder between the two calls. The
    // second stat then fills `status` for the directory check below; it also fails for a dangling
    // link, where mkdir reports EEXIST.
    if (errno != ENOENT || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ||
        ::stat(folder.c_str(), &status) != 0) {
      return std::unexpected(Error::file_write(
          fmt::format("failed to create notes folder {}: {}", display_path(folder), os_error_message(errno))));
    }
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::unexpected(Error::file_write("notes folder is not a directory: " + display_path(folder)));
  }
  return folder;
}

std::string file_stem(std::string_view note_name) {
  std::string stem;
  stem.reserve(note_name.size());
  for (const utf8::CodePoint c : utf8::code_points(note_name)) {
    // A control character in a file name would reach every listing and
    // terminal that shows it.
    const bool replaced = utf8::is_control(c.value) ||
                          (c.value > 0 && c.value < 0x80 &&
                           replaced_characters.find(static_cast<char>(c.value)) != std::string_view::npos);
    if (replaced) {
      stem += '_';
    } else {
      stem += note_name.substr(c.offset, c.size);
    }
  }
  // The cut must not split a character.
  if (stem.size() > max_stem_bytes) stem.resize(utf8::boundary_at_or_before(stem, max_stem_bytes));
  return stem;
}

std::string candidate_file_name(std::string_view note_name, MdEnding ending) {
  std::string stem = file_stem(note_name);
  // The ending is looked for in the cut stem, so a long name that lost its ".md" to the cut gets a
  // new one.
  if (ending == MdEnding::kept && ends_with_md_in_any_case(stem)) return stem;
  return stem + std::string(note_extension);
}

std::string numbered_file_name(std::string_view note_name, std::size_t n) {
  std::string stem = file_stem(note_name);
  // Just one ending goes: "Plan.md.md" with n = 2 gives "Plan.md-2.md".
  if (ends_with_md_in_any_case(stem)) stem.resize(stem.size() - note_extension.size());
  return fmt::format("{}-{}{}", stem, n, note_extension);
}

std::optional<fs::path> first_free_name(const fs::path& folder, std::string_view note_name, MdEnding ending) {
  fs::path candidate = folder / candidate_file_name(note_name, ending);
  if (!notes_folder_entry_exists(candidate)) return candidate;
  for (std::size_t n = 2; n <= max_file_number; ++n) {
    candidate = folder / numbered_file_name(note_name, n);
    if (!notes_folder_entry_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

Result<fs::path> create_note_file(const fs::path& folder, std::string_view note_name, std::string_view text,
                                  MdEnding ending) {
  // Candidate 0 is the plain name; candidate k names the number k + 1.
  const security::CandidateNames names = [&](std::size_t n) -> std::optional<std::string> {
    if (n == 0) return candidate_file_name(note_name, ending);
    // The last candidate is n = 998, numbered 999, which makes 999 names with the plain one.
    if (n + 1 > max_file_number) return std::nullopt;
    return numbered_file_name(note_name, n + 1);
  };
  auto created = security::atomic_create_new(folder, text, names);
  if (!created) return std::unexpected(std::move(created.error()));
  // Success with an empty value means that the names ran out, unlike the error passed on above.
  if (!*created) {
    return std::unexpected(Error::file_write(fmt::format("could not find unique filename for '{}' after {} attempts",
                                                         candidate_file_name(note_name, ending), max_file_number)));
  }
  return std::move(**created);
}

}  // namespace mw::notes_folder
