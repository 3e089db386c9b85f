/*
 * Seals note texts under an encryption key and moves sealed notes from an old key to a new one. A
 * single text goes through a three-way step (already under the new key, re-encrypted, or opened by
 * neither), and the key change applies that step to the current content of each note flagged as
 * encrypted and then to its version snapshots. The outcomes are tallied apart for notes and for
 * snapshots. Texts that neither key opens are logged and passed over, while backend and encryption
 * errors end the run.
 */
#include "core/notefiles/sealed_notes.hpp"

#include <spdlog/spdlog.h>

#include <utility>
#include <vector>

#include "core/backend/directory_walk.hpp"

namespace mw::sealed_notes {

// The new key is tried first, which makes a repeated run harmless: text moved earlier is
// recognised and not encrypted a second time. Failing to open under both keys is a state, not an
// error, with the old key's reason in `text`; only a failed encryption returns an error.
Result<SealedAgain> sealed_again(const encryption::EncryptionKey& old_key, const encryption::EncryptionKey& new_key,
                                 std::string_view stored) {
  if (encryption::decrypt_from_text(new_key, stored)) return SealedAgain{};
  auto plain = encryption::decrypt_from_text(old_key, stored);
  if (!plain) return SealedAgain{.state = SealedAgain::State::unreadable, .text = plain.error().display()};
  // The view borrows the bytes held by `plain`, which has to stay alive until the call returns.
  auto resealed = encryption::encrypt_to_text(
      new_key, std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  if (!resealed) return std::unexpected(std::move(resealed.error()));
  return SealedAgain{.state = SealedAgain::State::resealed, .text = std::move(*resealed)};
}

void count_sealed_again(ResealCounts& counts, SealedAgain::State state) {
  switch (state) {
    case SealedAgain::State::kept:
      ++counts.kept;
      break;
    case SealedAgain::State::resealed:
      ++counts.resealed;
      break;
    case SealedAgain::State::unreadable:
      ++counts.unreadable;
      break;
  }
}

namespace {

// The note's snapshots, each the old key opens written under the new one.
Result<void> reseal_note_snapshots(CoreBackend& backend, const std::string& note_id,
                                   const encryption::EncryptionKey& old_key, const encryption::EncryptionKey& new_key,
                                   const ReplaceSnapshotText& replace_snapshot, ResealCounts& counts) {
  auto versions = backend.fetch_note_versions({.note_id = note_id});
  if (!versions) return std::unexpected(std::move(versions.error()));
  for (const NoteVersionInfo& version : *versions) {
    auto snapshot = backend.fetch_note_version({.note_id = note_id, .version_number = version.version_number});
    if (!snapshot) {
      // Only a missing version is passed over; other errors end the run, since carrying on could
      // report a key change as done with snapshots still under the old key.
      if (snapshot.error().kind() != ErrorKind::VersionNotFound) return std::unexpected(std::move(snapshot.error()));
      // A snapshot whose file is gone or damaged has nothing to move, and
      // stopping at it would keep every later rotation from finishing.
      spdlog::warn("Version snapshot of a sealed note could not be read note_id={} version={} error={}", note_id,
                   version.version_number, snapshot.error().display());
      ++counts.unreadable;
      continue;
    }
    auto step = sealed_again(old_key, new_key, snapshot->content);
    if (!step) return std::unexpected(std::move(step.error()));
    if (step->state == SealedAgain::State::unreadable) {
      // Among them the plain texts saved before the note was sealed.
      spdlog::warn(
          "Version snapshot of a sealed note opened by neither the old nor the new key note_id={} "
          "version={} error={}",
          note_id, version.version_number, step->text);
    } else if (step->state == SealedAgain::State::resealed) {
      if (auto replaced = replace_snapshot(note_id, version.version_number, std::move(step->text)); !replaced) {
        return replaced;
      }
    }
    // Reached only after a needed replacement succeeded, so `resealed` never counts a snapshot
    // whose write failed.
    count_sealed_again(counts, step->state);
  }
  return {};
}

}  // namespace

Result<std::string> seal_text(const encryption::EncryptionKey& key, std::string_view text) {
  return encryption::encrypt_to_text(key, text);
}

// Changes the flag and version only, not the text, so the sealed text must already be stored.
// `reseal_all` picks its notes by this flag.
Result<void> mark_sealed(CoreBackend& backend, std::string_view note_id) {
  return backend.set_note_encryption_status(ops::SetNoteEncryptionStatus{
      .note_id = std::string(note_id), .is_encrypted = true, .encryption_version = sealed_encryption_version});
}

Result<void> save_sealed(CoreBackend& backend, std::string_view note_id, std::string_view text,
                         const encryption::EncryptionKey& key, const WriteNoteText& write) {
  auto sealed = seal_text(key, text);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  // The write comes before the mark: when it fails, the note is not flagged as sealed over text
  // that was never replaced.
  if (auto written = write(std::move(*sealed)); !written) return written;
  return mark_sealed(backend, note_id);
}

// Stops at the first error and leaves what was already rewritten under the new key; running it
// again with the same two keys counts those texts as kept and goes on with the rest. With an empty
// `replace_snapshot`, snapshots are neither read nor counted.
Result<Resealed> reseal_all(CoreBackend& backend, const encryption::EncryptionKey& old_key,
                            const encryption::EncryptionKey& new_key, const ReplaceSnapshotText& replace_snapshot) {
  // Gathered in full before the first rewrite, so no content changes while the walk is still
  // going.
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
    auto step = sealed_again(old_key, new_key, *stored);
    if (!step) return std::unexpected(std::move(step.error()));
    if (step->state == SealedAgain::State::unreadable) {
      // Nothing either key could give back is lost by going on.
      spdlog::warn("Sealed note opened by neither the old nor the new key note_id={} error={}", note.id, step->text);
    } else if (step->state == SealedAgain::State::resealed) {
      if (auto written = backend.update_note_content({.note_id = note.id, .content = std::move(step->text)});
          !written) {
        return std::unexpected(std::move(written.error()));
      }
    }
    // For a note already under the new key with three snapshots, one under each key and one plain,
    // `done` gains one kept, and `done.snapshots` gains one kept, one resealed and one unreadable.
    count_sealed_again(done, step->state);

    // Even for a note already under the new key: a run that stopped among
    // its snapshots left some of them under the old one.
    if (!replace_snapshot) continue;
    if (auto snapshots = reseal_note_snapshots(backend, note.id, old_key, new_key, replace_snapshot, done.snapshots);
        !snapshots) {
      return std::unexpected(std::move(snapshots.error()));
    }
  }
  return done;
}

}  // namespace mw::sealed_notes
