/*
 * Walks the cloud's note listing one row at a time: fetch the stored text, have it sealed again,
 * hash it, write it back, count it. Nothing is batched or undone, so rows replaced before an error
 * stay under the new key, and the counts so far are lost with that error.
 */
#include "core/ffi/cloud/cloud_reseal.hpp"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/encryption/account_key.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::cloud {

Result<sealed_notes::ResealCounts> reseal_cloud_notes(supabase::SupabaseClient& client,
                                                      const encryption::EncryptionKey& old_key,
                                                      const encryption::EncryptionKey& new_key) {
  auto states = client.list_note_sync_states();
  if (!states) return std::unexpected(std::move(states.error()));
  sealed_notes::ResealCounts counts;
  for (const supabase::NoteSyncState& state : *states) {
    // Passed over before the fetch, so plain and deleted rows cost no request and enter no count.
    if (!state.is_encrypted || state.deleted_at) continue;
    auto stored = client.fetch_note_content({.note_id = state.id});
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto step = sealed_notes::sealed_again(old_key, new_key, *stored);
    if (!step) return std::unexpected(std::move(step.error()));
    if (step->state == sealed_notes::SealedAgain::State::unreadable) {
      spdlog::warn("Sealed cloud note opened by neither the old nor the new key note_id={} error={}", state.id,
                   step->text);
    } else if (step->state == sealed_notes::SealedAgain::State::resealed) {
      // The hash is the key's: the new key's hash of the same text.
      auto opened = encryption::decrypt_from_text(new_key, step->text);
      // Opening the fresh seal yields the text to hash; if it fails, the row is still unwritten.
      if (!opened) return std::unexpected(std::move(opened.error()));
      std::string hash =
          encryption::keyed_content_hash(new_key, {reinterpret_cast<const char*>(opened->data()), opened->size()});
      // The version is the listing's, older than the fetched text, so an edit between the two is
      // refused too. The text is moved away here, so the hash must be made first.
      if (auto replaced =
              client.replace_sealed_content(state.id, state.version_number, std::move(step->text), std::move(hash));
          !replaced) {
        return std::unexpected(std::move(replaced.error()));
      }
    }
    // A failed replace has already returned, so a resealed count means a written row.
    sealed_notes::count_sealed_again(counts, step->state);
  }
  if (counts.resealed > 0 || counts.unreadable > 0) {
    spdlog::info("Sealed cloud notes again under the new key resealed={} kept={} unreadable={}", counts.resealed,
                 counts.kept, counts.unreadable);
  }
  return counts;
}

}  // namespace mw::ffi::cloud
