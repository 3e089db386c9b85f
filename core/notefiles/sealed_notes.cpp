#include "core/notefiles/sealed_notes.hpp"

#include <spdlog/spdlog.h>

#include <utility>
#include <vector>

#include "core/backend/directory_walk.hpp"

namespace mw::sealed_notes {

Result<std::string> seal_text(const encryption::EncryptionKey& key, std::string_view text) {
  return encryption::encrypt_to_text(key, text);
}

Result<void> mark_sealed(CoreBackend& backend, std::string_view note_id) {
  return backend.set_note_encryption_status(ops::SetNoteEncryptionStatus{
      .note_id = std::string(note_id), .is_encrypted = true, .encryption_version = sealed_encryption_version});
}

Result<void> save_sealed(CoreBackend& backend, std::string_view note_id, std::string_view text,
                         const encryption::EncryptionKey& key, const WriteNoteText& write) {
  auto sealed = seal_text(key, text);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  if (auto written = write(std::move(*sealed)); !written) return written;
  return mark_sealed(backend, note_id);
}

Result<Resealed> reseal_all(CoreBackend& backend, const encryption::EncryptionKey& old_key,
                            const encryption::EncryptionKey& new_key) {
  std::vector<Note> sealed_notes;
  auto walked = walk_directory_notes(backend, backend.root_id(), [&sealed_notes](std::vector<Note> notes) {
    for (Note& note : notes) {
      if (note.is_encrypted) sealed_notes.push_back(std::move(note));
    }
    return false;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));

  Resealed done;
  for (const Note& note : sealed_notes) {
    auto stored = backend.fetch_note_content({.note_id = note.id});
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (encryption::decrypt_from_text(new_key, *stored)) {
      ++done.kept;
      continue;
    }
    auto plain = encryption::decrypt_from_text(old_key, *stored);
    if (!plain) {
      // Nothing either key could give back is lost by going on.
      spdlog::warn("Sealed note opened by neither the old nor the new key note_id={} error={}", note.id,
                   plain.error().display());
      ++done.unreadable;
      continue;
    }
    auto resealed = encryption::encrypt_to_text(
        new_key, std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    if (!resealed) return std::unexpected(std::move(resealed.error()));
    if (auto written = backend.update_note_content({.note_id = note.id, .content = std::move(*resealed)}); !written) {
      return std::unexpected(std::move(written.error()));
    }
    ++done.resealed;
  }
  return done;
}

}  // namespace mw::sealed_notes
