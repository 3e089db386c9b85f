// Removing a note and giving a note file a fresh id.

#include <string>

#include "core/metadata/id_rewrite.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/notes/notes.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {

void NoteActions::remove_note() {
  if (!actions::current_note_id(context_.notebook)) {
    Feedback::alert(context_, "No note selected");
    return;
  }
  // The store removes the note selected in its tree, which need not be the
  // note of the active tab, and deals with that note's file on this device
  // itself (after the record is gone, so a refusal loses nothing): the
  // file of no other note is touched here.
  steps_.handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::RemoveNote{})));
}

void NoteActions::regenerate_id(const std::string& path) {
  auto regenerated = [&]() -> Result<void> {
    auto text = security::read_to_string_no_follow(path);
    if (!text) return std::unexpected(std::move(text.error()));
    auto rewritten = replace_note_id(*text, security::generate_uuid_v7(clock_.wall_now()));
    if (!rewritten) return std::unexpected(std::move(rewritten.error()));
    return security::atomic_write(path, *rewritten);
  }();
  if (!regenerated) {
    Feedback::alert(context_, "Failed to regenerate ID: " + regenerated.error().display());
    return;
  }
  feedback_.set_status("Generated new ID for " + path);
}

}  // namespace mw::tui
