#pragma once

// Sealed notes: a note whose row is marked encrypted holds, in its store and
// its file, only the text form of its sealing under the vault's master key
// (core/encryption). Saving such a note seals the text first and marks the
// note afterwards; a new master key means every sealed note is sealed again
// under it before the old key may go.
//
// Everything here goes through the operation set; nothing holds a lock of
// its own. Callers run one call at a time on a back end, as for every
// operation.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/encryption/content_encryption.hpp"
#include "core/error/error.hpp"

namespace mw::sealed_notes {

// The encryption version a sealed note's row records.
inline constexpr std::int64_t sealed_encryption_version = 1;

// `text` as a sealed note stores it under `key`. encrypt_to_text's errors.
[[nodiscard]] Result<std::string> seal_text(const encryption::EncryptionKey& key, std::string_view text);

// Marks the note's row as holding sealed text. The back end's errors.
[[nodiscard]] Result<void> mark_sealed(CoreBackend& backend, std::string_view note_id);

// The caller's own write of a note's next text (a versioned write, the
// notebook store's save, ...).
using WriteNoteText = std::function<Result<void>(std::string text)>;

// Seals `text`, hands the sealed form to `write`, then marks the note. Fails
// with seal_text's errors (nothing written), `write`'s (nothing marked) or
// mark_sealed's (the sealed text is already written).
[[nodiscard]] Result<void> save_sealed(CoreBackend& backend, std::string_view note_id, std::string_view text,
                                       const encryption::EncryptionKey& key, const WriteNoteText& write);

// How many stored texts sealing again found in each state.
struct ResealCounts {
  std::size_t resealed = 0;    // opened with the old key, written under the new one
  std::size_t kept = 0;        // already under the new key, left as they were
  std::size_t unreadable = 0;  // opened by neither key: left, and logged as a warning
};

// What one stored text comes to under the new key.
struct SealedAgain {
  enum class State { kept, resealed, unreadable };
  State state = State::kept;
  // resealed: the text under the new key; unreadable: why the old key did
  // not open it.
  std::string text;
};

// `stored` left as it is when `new_key` opens it, else opened with
// `old_key` and sealed under `new_key`, else unreadable. Fails only with
// the new sealing's errors.
[[nodiscard]] Result<SealedAgain> sealed_again(const encryption::EncryptionKey& old_key,
                                               const encryption::EncryptionKey& new_key, std::string_view stored);
void count_sealed_again(ResealCounts& counts, SealedAgain::State state);

// What sealing the notes again found: the notes' present texts, and their
// version snapshots when those were sealed again too.
struct Resealed : ResealCounts {
  ResealCounts snapshots;
};

// The caller's own replacement of the text a note's version snapshot holds
// (the local notebook's replace_note_version_text): the operation set has
// no such write.
using ReplaceSnapshotText =
    std::function<Result<void>(const std::string& note_id, std::int64_t version_number, std::string text)>;

// Seals every sealed note of the notebook (every note below the root whose
// row is marked encrypted) again, from `old_key` to `new_key`. A note the
// new key already opens is left as it is, so a run that failed part-way can
// simply run again. Its text is written with update_note_content (no new
// version). With `replace_snapshot`, each such note's version snapshots
// (fetch_note_versions, fetch_note_version) follow it the same way, the
// ones the new key opens left as they are, every other (a text from before
// the note was sealed, one neither key opens, a snapshot whose file cannot
// be read) counted as unreadable; without it they stay as they are. Stops
// at the first failure of the back end (listing, reading, writing) or of
// the sealing, which it answers; the texts done by then stay under the new
// key.
[[nodiscard]] Result<Resealed> reseal_all(CoreBackend& backend, const encryption::EncryptionKey& old_key,
                                          const encryption::EncryptionKey& new_key,
                                          const ReplaceSnapshotText& replace_snapshot = {});

}  // namespace mw::sealed_notes
