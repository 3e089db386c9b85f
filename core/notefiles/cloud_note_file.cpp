/*
 * Gives a cloud note its file in a folder: a file already under the note's plain name and carrying
 * its id is rewritten in place, and otherwise a new file is created. Another note's file under
 * that name is left alone, and the new one then gets a different name.
 */
#include "core/notefiles/cloud_note_file.hpp"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/security/safe_read.hpp"

namespace mw::notes_folder {

namespace fs = std::filesystem;

namespace {

bool yaml_block_holds_id(const fs::path& path, std::string_view note_id) {
  auto text = security::read_to_string_no_follow(path);
  // An unreadable or missing file counts as not the note's own, which sends the caller on to
  // create one.
  if (!text) return false;
  auto document = ParsedDocument::parse(*text);
  return document && document->frontmatter && document->frontmatter->marblewick.id == note_id;
}

bool is_notes_own_file(const fs::path& path, std::string_view note_id, IdBlock block) {
  return block == IdBlock::any ? file_note::file_carries_note_id(path, note_id) : yaml_block_holds_id(path, note_id);
}

}  // namespace

Result<CloudNoteFile> write_cloud_note_file(const fs::path& folder, std::string_view note_id,
                                            std::string_view note_name, std::string_view text, CloudFileRule rule,
                                            const std::function<void(const fs::path&)>& mark,
                                            const std::function<Result<void>(const fs::path&)>& rewrite) {
  const fs::path candidate = folder / candidate_file_name(note_name, rule.ending);
  if (is_notes_own_file(candidate, note_id, rule.id_block)) {
    spdlog::info("File exists with matching ID - updating with cloud content note_id={} path={}", note_id,
                 display_path(candidate));
    // A failed rewrite ends the call; going on would create a second file for the same note.
    if (auto rewritten = rewrite(candidate); !rewritten) return std::unexpected(std::move(rewritten.error()));
    return CloudNoteFile{.path = candidate, .created = false, .numbered = false};
  }

  // Only a prediction: another program may take the name before create_note_file does.
  const auto predicted = first_free_name(folder, note_name, rule.ending);
  if (predicted) mark(*predicted);
  auto created = create_note_file(folder, note_name, text, rule.ending);
  if (!created) return std::unexpected(std::move(created.error()));
  // An empty prediction also compares unequal to the created path, so `mark` hears of the final
  // path in that case too.
  if (*created != predicted) mark(*created);
  const bool numbered = *created != candidate;
  if (numbered) {
    spdlog::info("Name collision detected - using deduplicated filename note_id={} path={}", note_id,
                 display_path(*created));
  }
  return CloudNoteFile{.path = std::move(*created), .created = true, .numbered = numbered};
}

}  // namespace mw::notes_folder
