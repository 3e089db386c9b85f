#pragma once

// Where a note that arrives from the cloud, with no file on this device,
// gets one: the daemon's materialisation and the C ABI's both come here,
// each with the rule its own callers were given (how the name ends, which
// metadata block names the note).

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error/error.hpp"
#include "core/notefiles/notes_folder.hpp"

namespace mw::notes_folder {

// Which block of a file found under the note's name must carry its id for
// the file to count as the note's own.
enum class IdBlock {
  any,        // the YAML block's, else the HTML comment's (ASCII case ignored)
  yaml_only,  // the YAML block's product id, byte for byte
};

struct CloudFileRule {
  MdEnding ending = MdEnding::appended;
  IdBlock id_block = IdBlock::any;
};

struct CloudNoteFile {
  std::filesystem::path path;
  bool created = false;   // a new file; else the note's own file, rewritten
  bool numbered = false;  // created under a numbered name
};

// The file of note `note_id`, named after `note_name`, in `folder`:
//  - when the file under candidate_file_name carries the id (in the block
//    `rule` reads), INFO "File exists with matching ID - updating with
//    cloud content" (note_id=, path=) and `rewrite(path)` brings it to the
//    cloud's text; its failure is the answer;
//  - otherwise `text` goes into a new file (create_note_file: the
//    candidate, else the first free numbered name, nothing replaced), and
//    `mark(path)` hears of the path before it is written (once more when
//    another than the predicted one was taken); a numbered name logs INFO
//    "Name collision detected - using deduplicated filename" (note_id=,
//    path=). create_note_file's failure is the answer, nothing written.
// Blocks on the file system; runs on the caller's thread.
[[nodiscard]] Result<CloudNoteFile> write_cloud_note_file(
    const std::filesystem::path& folder, std::string_view note_id, std::string_view note_name, std::string_view text,
    CloudFileRule rule, const std::function<void(const std::filesystem::path&)>& mark,
    const std::function<Result<void>(const std::filesystem::path&)>& rewrite);

}  // namespace mw::notes_folder
