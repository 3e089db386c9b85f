#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ffi/bodies.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/platform/clock.hpp"

namespace mw::ffi::bodies {
namespace {

constexpr int last_numbered_untitled = 999;

// Whether anything at all can be seen at `path`, links followed: a name
// that is taken in any way is not proposed.
bool untitled_name_taken(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

FfiNoteName untitled_proposal(const std::filesystem::path& folder, std::string name) {
  std::string path = (folder / name).string();
  return FfiNoteName{.name = std::move(name), .path = std::move(path)};
}

// Another writer moved the note since it was read here: the file is theirs
// and this text went into the conflict, so nothing was saved.
Error changed_while_saving(const Note& note, const ConflictInfo& conflict) {
  return Error::backend_error(fmt::format(
      "note {} was changed while it was being saved; the text is kept in conflict {}", note.id, conflict.id));
}

// A text saved from the editor: the versioned write at the version the
// note has now, which keeps the text it replaces (the text written is read
// back as the note's present version). A plain text goes under the note's own id, so the file never loses
// its block; a sealed one is written as sealed.
Result<void> write_note_text(local::LocalBackend& notebook, const Note& note, std::string content) {
  if (note.is_encrypted) {
    auto written = notebook.update_note_content_versioned(
        {.note_id = note.id, .content = content, .expected_version = note.version_number});
    if (!written) return std::unexpected(std::move(written.error()));
    if (const auto* conflict = std::get_if<UpdateResult::Conflict>(&written->outcome)) {
      return std::unexpected(changed_while_saving(note, conflict->conflict));
    }
  } else {
    auto saved = local::save_note_text(notebook, {.note_id = note.id,
                                                  .text = std::move(content),
                                                  .expected_version = note.version_number,
                                                  .recreate_missing = true});
    if (!saved) return std::unexpected(std::move(saved.error()));
    using Outcome = local::NoteSaved::Outcome;
    if (saved->outcome == Outcome::Conflict) return std::unexpected(changed_while_saving(note, *saved->conflict));
    if (saved->outcome != Outcome::Saved) return std::unexpected(local::unsaved_text_error(std::move(*saved)));
  }
  return {};
}

// A sealed note's text is sealed with the vault's key first: plain text
// over its file would replace the ciphertext for good.
std::expected<void, FfiError> save_note_text(const MarblewickCore& core, local::LocalBackend& notebook,
                                             const std::string& note_id, std::string content) {
  auto note = local::fetch_note(notebook, note_id);
  if (!note) return std::unexpected(FfiError::from(note.error()));
  Result<void> saved;
  if (!note->is_encrypted) {
    saved = write_note_text(notebook, *note, std::move(content));
  } else {
    saved = core.with_key([&](const encryption::EncryptionKey* key) -> Result<void> {
      if (key == nullptr) return std::unexpected(Error::vault_locked());
      return sealed_notes::save_sealed(notebook, note->id, content, *key, [&](std::string sealed) {
        return write_note_text(notebook, *note, std::move(sealed));
      });
    });
  }
  if (!saved) return std::unexpected(FfiError::from(saved.error()));
  return {};
}

}  // namespace

std::expected<FfiNoteName, FfiError> generate_unique_note_name(MarblewickCore&, std::string directory_path) {
  const std::filesystem::path folder(std::move(directory_path));
  if (!untitled_name_taken(folder)) return std::unexpected(FfiError{FfiErrorKind::NotFound, {}});
  if (!untitled_name_taken(folder / "Untitled.md")) return untitled_proposal(folder, "Untitled.md");
  for (int n = 2; n <= last_numbered_untitled; ++n) {
    std::string name = fmt::format("Untitled {}.md", n);
    if (!untitled_name_taken(folder / name)) return untitled_proposal(folder, std::move(name));
  }
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(
                               platform::machine_clock().wall_now().time_since_epoch())
                               .count();
  return untitled_proposal(folder, fmt::format("Untitled {}.md", std::max<std::int64_t>(since_epoch, 0)));
}

std::shared_ptr<CoreFuture> create_note(const std::shared_ptr<MarblewickCore>& core, std::string directory_id,
                                        std::string name, std::string file_path) {
  if (name.empty()) return missing_required_field();
  return core->notebook_call([directory_id = std::move(directory_id), name = std::move(name),
                              path = std::filesystem::path(std::move(file_path))](
                                 local::LocalBackend& notebook) -> CallOutcome {
    const std::string heading = "# " + name + "\n\n";
    const std::vector<std::string> no_workspaces;
    const auto seam = notebook.db().writer_seam();
    return converted_outcome(file_note::create_file_note(
        notebook,
        {.name = name, .directory_id = directory_id, .content = heading, .workspaces = no_workspaces, .path = path},
        nullptr, &seam));
  });
}

std::shared_ptr<CoreFuture> update_note_content(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                                std::string content) {
  return core->notebook_call([core, note_id = std::move(note_id),
                              content = std::move(content)](local::LocalBackend& notebook) mutable -> CallOutcome {
    return outcome_of<void>(save_note_text(*core, notebook, note_id, std::move(content)));
  });
}

}  // namespace mw::ffi::bodies
