// A note's text as the editor reads it: whole, sealed notes opened with the
// vault's key; without the metadata block the user need not see; and the
// edited text with that block put back in front. Nothing here writes.
#include <optional>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/display_content.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/sealed_text.hpp"
#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"

namespace mw::ffi::bodies {
namespace {

// The note's row, then its file; a sealed note's text opened with the key,
// taken after the notebook.
std::expected<std::string, FfiError> read_note_text(const MarblewickCore& core, local::LocalBackend& notebook,
                                                    const std::string& note_id) {
  // Without the key a sealed note is locked, whether or not its file is
  // here; a sealed cloud note held without its text, or with a file older
  // than its sealing elsewhere, stays locked until the pull brings the
  // text, the key here or not.
  if (auto row = local::fetch_note(notebook, note_id);
      row && (row->is_encrypted || cloud::is_locked_note(notebook, *row))) {
    const bool key_present = core.with_key([](const encryption::EncryptionKey* key) { return key != nullptr; });
    if (!key_present || cloud::is_locked_note(notebook, *row)) {
      return std::unexpected(FfiError::from(Error::vault_locked()));
    }
  }
  auto found = local::fetch_note_and_content(notebook, note_id);
  if (!found) return std::unexpected(FfiError::from(found.error()));
  if (!found->note.is_encrypted) return std::move(found->content);
  return core.with_key([&found](const encryption::EncryptionKey* key) -> std::expected<std::string, FfiError> {
    if (key == nullptr) return std::unexpected(FfiError::from(Error::vault_locked()));
    return open_sealed_text(*key, found->content);
  });
}

// The note's text, parsed; a failure is InvalidInput after `failure_prefix`.
std::expected<ParsedDocument, FfiError> read_note_document(const MarblewickCore& core, local::LocalBackend& notebook,
                                                           const std::string& note_id,
                                                           std::string_view failure_prefix) {
  auto text = read_note_text(core, notebook, note_id);
  if (!text) return std::unexpected(std::move(text.error()));
  auto document = ParsedDocument::parse(*text);
  if (!document) {
    return std::unexpected(
        FfiError{FfiErrorKind::InvalidInput, std::string(failure_prefix) + document.error().display()});
  }
  return std::move(*document);
}

}  // namespace

std::expected<FfiDisplayContent, FfiError> display_content_of(const MarblewickCore& core,
                                                              local::LocalBackend& notebook,
                                                              const std::string& note_id) {
  auto document = read_note_document(core, notebook, note_id, "Failed to parse frontmatter: ");
  if (!document) return std::unexpected(std::move(document.error()));
  const bool frontmatter_hidden = document->hides_frontmatter();
  const bool comment_hidden = document->hides_comment();
  return FfiDisplayContent{
      .display = document->display_content(),
      .was_hidden = frontmatter_hidden || comment_hidden,
      .raw_frontmatter = frontmatter_hidden ? document->raw_frontmatter : std::nullopt,
      .html_comment_hidden = comment_hidden,
  };
}

std::shared_ptr<CoreFuture> get_note_content(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([core, note_id = std::move(note_id)](local::LocalBackend& notebook) -> CallOutcome {
    return outcome_of(read_note_text(*core, notebook, note_id));
  });
}

std::shared_ptr<CoreFuture> get_display_content(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([core, note_id = std::move(note_id)](local::LocalBackend& notebook) -> CallOutcome {
    return outcome_of(display_content_of(*core, notebook, note_id));
  });
}

std::shared_ptr<CoreFuture> restore_content(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                            std::string edited_content) {
  return core->notebook_call([core, note_id = std::move(note_id),
                              edited = std::move(edited_content)](local::LocalBackend& notebook) -> CallOutcome {
    auto text = read_note_text(*core, notebook, note_id);
    if (!text) return CallOutcome::failed(text.error());
    auto document = ParsedDocument::parse(*text);
    if (!document) {
      return CallOutcome::failed(
          FfiError{FfiErrorKind::InvalidInput, "Failed to parse original frontmatter: " + document.error().display()});
    }
    // What the save will write: the file's own id always in it.
    auto restored = file_note::shown_text_under_note_id(*text, edited, note_id);
    if (!restored) return CallOutcome::failed(FfiError::from(std::move(restored.error())));
    return outcome_of<std::string>(std::move(*restored));
  });
}

}  // namespace mw::ffi::bodies
