/*
 * Works out how the key held on this device relates to the connected account's key, and whether a
 * note or a text is sealed. account_key_state answers from the state noted on the core or reads
 * the cloud: first the recorded key check, then one sealed note text, and with neither against it
 * the held key is recorded as the account's. The key file is marked with the account's id once the
 * key is recorded or opens the recorded check. note_sealed_in_cloud builds on that state after
 * asking the local notebook.
 */
#include "core/ffi/cloud/account_key.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/encryption/account_key.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/account_marks.hpp"
#include "core/ffi/cloud/account_seal.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/account_key.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::cloud {
namespace {

FfiError key_read_failure(const Error& error) {
  return {FfiErrorKind::NetworkError, "Failed to read the account's encryption key: " + error.display()};
}

// How a text of the account's opens under the key held here, if any is.
enum class Opens { no_key, yes, no };

template <class Test>
Opens opens_with_held_key(const MarblewickCore& core, Test test) {
  // The test runs inside with_key, so the key is used only within the callback. no_key is kept
  // apart from no: a key that is absent may just be locked, while one that fails the test is a
  // different key.
  return core.with_key([&](const encryption::EncryptionKey* key) {
    if (key == nullptr) return Opens::no_key;
    return test(*key) ? Opens::yes : Opens::no;
  });
}

AccountKey without_key_here(const MarblewickCore& core) {
  // For an account known to have a key when none is held here: a vault means it can still be
  // unlocked, no vault means it is not on this device.
  return vault_here(core) ? AccountKey::locked : AccountKey::missing;
}

// The held key recorded as the account's: held, or, when another device
// recorded one first, what that one is to this key.
std::expected<AccountKey, FfiError> record_held_key(MarblewickCore& core, supabase::SupabaseClient& client) {
  // A key set up or recorded under another account is never this one's.
  const auto account_id = client.user_id();
  if (!account_id) return std::unexpected(FfiError{FfiErrorKind::NetworkError, "Supabase not connected"});
  if (holds_key(core) && !key_file_may_be(core, *account_id)) {
    spdlog::warn("The encryption key here was recorded for another account; it is not recorded as this one's");
    return AccountKey::other;
  }
  // Three results are told apart: an error when sealing fails, nullopt when no key is held, and
  // otherwise the sealed check. Only the sealing happens under with_key; the request to the cloud
  // is made after it returns.
  auto check = core.with_key([](const encryption::EncryptionKey* key) -> Result<std::optional<std::string>> {
    if (key == nullptr) return std::nullopt;
    auto sealed = encryption::seal_key_check(*key);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    return std::optional<std::string>(std::move(*sealed));
  });
  if (!check) return std::unexpected(FfiError::from(check.error()));
  if (!*check) return without_key_here(core);
  auto recorded = client.record_account_key_check(std::move(**check));
  if (!recorded) return std::unexpected(key_read_failure(recorded.error()));
  // False means a check was already recorded, so that one is read back and tried. Two devices with
  // the same key both end as held, since the second opens the first one's check; with different
  // keys the second ends as other.
  if (*recorded) {
    spdlog::info("Recorded this device's encryption key as the account's");
    mark_key_file(core, *account_id);
    return AccountKey::held;
  }
  auto first = client.fetch_account_key_check();
  if (!first) return std::unexpected(key_read_failure(first.error()));
  if (!*first) return std::unexpected(FfiError{FfiErrorKind::NetworkError, "the account's key row could not be read"});
  const Opens opens = opens_with_held_key(
      core, [&](const encryption::EncryptionKey& key) { return encryption::opens_key_check(key, **first); });
  if (opens != Opens::yes) return AccountKey::other;
  mark_key_file(core, *account_id);
  return AccountKey::held;
}

// Evidence is taken in order of strength. A recorded check settles the answer alone; without one,
// a sealed note text can rule the held key out; only when neither speaks against it is the held
// key recorded.
std::expected<AccountKey, FfiError> read_account_key(MarblewickCore& core, supabase::SupabaseClient& client) {
  auto recorded = client.fetch_account_key_check();
  if (!recorded) return std::unexpected(key_read_failure(recorded.error()));
  if (*recorded) {
    switch (opens_with_held_key(
        core, [&](const encryption::EncryptionKey& key) { return encryption::opens_key_check(key, **recorded); })) {
      case Opens::yes:
        // Without a user id the key still counts as held; only the marking of the key file is left
        // out.
        if (auto account_id = client.user_id()) mark_key_file(core, *account_id);
        return AccountKey::held;
      case Opens::no:
        return AccountKey::other;
      case Opens::no_key:
        return without_key_here(core);
    }
  }
  // Sealed before keys were recorded: a sealed text tells the key (sealed
  // notes that hold none yet lose nothing to the key held here).
  auto sealed_text = client.fetch_one_sealed_note_text();
  // Three cases follow: a failed read, no sealed note at all, and a text, which may be empty. An
  // empty text skips decryption and passes for any held key.
  if (!sealed_text) return std::unexpected(key_read_failure(sealed_text.error()));
  if (*sealed_text) {
    const Opens opens = opens_with_held_key(core, [&](const encryption::EncryptionKey& key) {
      if ((*sealed_text)->empty()) return true;
      auto opened = encryption::decrypt_from_text(key, **sealed_text);
      return opened && security::is_well_formed_utf8({reinterpret_cast<const char*>(opened->data()), opened->size()});
    });
    if (opens == Opens::no_key) return without_key_here(core);
    if (opens == Opens::no) return AccountKey::other;
    return record_held_key(core, client);
  }
  if (!holds_key(core)) {
    // A key file here whose key is not unlocked is recorded at its unlock.
    return vault_here(core) ? AccountKey::locked : AccountKey::plain;
  }
  // Nothing in the cloud shows a key yet, so the one held here becomes the account's, unless it
  // was recorded for another account or another device gets there first.
  return record_held_key(core, client);
}

}  // namespace

std::expected<AccountKey, FfiError> account_key_state(MarblewickCore& core, supabase::SupabaseClient& client,
                                                      bool again) {
  // Taken before the cloud is read. Its epoch goes back with the answer below, tying that answer
  // to the moment the read began rather than when it ended.
  const MarblewickCore::AccountKeyNote known = core.account_key();
  // `again` forces a new read. Without it any noted state is returned as it stands, and only
  // unknown goes to the cloud.
  if (!again && known.state != AccountKey::unknown) return known.state;
  auto read = read_account_key(core, client);
  if (!read) return read;
  // Warns when the state turns to other, not on each repeated read that finds the same.
  if (*read == AccountKey::other && known.state != AccountKey::other) {
    spdlog::warn("This device's encryption key is not the account's; nothing is sent under it");
  }
  // An account without a key is asked again: another device may set one up.
  if (*read != AccountKey::plain) core.note_account_key(*read, known.epoch);
  return read;
}

AccountKey known_account_key(const MarblewickCore& core) { return core.account_key().state; }

// Asks in turn the local notebook, the account's key state and the note's row in the cloud,
// stopping at the first that settles it. The row is read only when the account has no key.
std::expected<bool, FfiError> note_sealed_in_cloud(MarblewickCore& core, const std::string& note_id) {
  // A note this notebook does not hold is asked of the cloud alone.
  auto here = on_notebook(core, [&](local::LocalBackend& notebook) {
    auto note = local::fetch_note(notebook, note_id);
    // No local note gives false here, which means "not settled" rather than "not sealed", and the
    // search goes on.
    return note && (note->is_encrypted || is_locked_note(notebook, *note));
  });
  if (!here) return std::unexpected(std::move(here.error()));
  if (*here) return true;
  const ClientTurn client(core);
  // With no client the cloud cannot be asked, so the answer leans towards sealed: a noted key
  // state or a vault here is enough.
  if (!client) return is_keyed(known_account_key(core)) || vault_here(core);
  auto state = account_key_state(core, *client);
  if (!state) return std::unexpected(std::move(state.error()));
  if (is_keyed(*state)) {
    // Left readable to the team that holds it, as long as one does.
    auto team = stays_readable_to_team(*client, note_id);
    if (!team) return std::unexpected(std::move(team.error()));
    return !*team;
  }
  auto row = client->fetch_note_upload_state(note_id);
  if (!row) {
    // No row, or an id no row can have.
    if (row.error().kind() == ErrorKind::NotFound || row.error().kind() == ErrorKind::Validation) return false;
    return std::unexpected(FfiError{FfiErrorKind::NetworkError, row.error().display()});
  }
  return row->is_encrypted;
}

namespace {

bool is_text_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A word that may be a sealed text: the text form of the shortest sealed
// form (an empty plaintext) is 40 characters.
bool is_sealed_shaped(std::string_view word) {
  const auto in_alphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  };
  // Length must be a multiple of four: 40 and 44 pass, 42 does not. '=' is accepted at any
  // position, so this tests the shape only; an ordinary 40-letter word passes too.
  return word.size() >= 40 && word.size() % 4 == 0 && std::ranges::all_of(word, in_alphabet);
}

}  // namespace

bool looks_sealed(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && is_text_blank(text[first])) ++first;
  while (last > first && is_text_blank(text[last - 1])) --last;
  // Blanks are trimmed at the ends only. One left inside is outside the alphabet, so a text of
  // several words never looks sealed.
  return is_sealed_shaped(text.substr(first, last - first));
}

// Finds a sealed text embedded in other words, and only one that opens under `key`; text sealed
// under a different key is not reported.
bool holds_sealed_text(const encryption::EncryptionKey& key, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_text_blank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_text_blank(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    at = end;
    // The shape test spares a decryption attempt on ordinary words. In "see X now", with X a
    // sealed text, only X is tried. Trailing blanks leave an empty word, which fails the length
    // test and ends the loop.
    if (is_sealed_shaped(word) && encryption::decrypt_from_text(key, word)) return true;
  }
  return false;
}

// Asks the cloud on each call and neither reads nor updates the state noted on the core.
std::expected<bool, FfiError> account_has_recorded_key(supabase::SupabaseClient& client) {
  auto keyed = supabase::cloud_has_account_key(client);
  if (!keyed) return std::unexpected(key_read_failure(keyed.error()));
  return *keyed;
}

}  // namespace mw::ffi::cloud

namespace mw::ffi::bodies {

FfiAccountKey get_account_key_state(MarblewickCore& core) {
  // Reads the noted state without going to the cloud. account_key_state does not note plain, so
  // Unknown can still be the answer after such an account was read.
  switch (cloud::known_account_key(core)) {
    case cloud::AccountKey::unknown:
      return FfiAccountKey::Unknown;
    case cloud::AccountKey::plain:
      return FfiAccountKey::Plain;
    case cloud::AccountKey::held:
      return FfiAccountKey::Held;
    case cloud::AccountKey::locked:
      return FfiAccountKey::Locked;
    case cloud::AccountKey::missing:
      return FfiAccountKey::Missing;
    case cloud::AccountKey::other:
      return FfiAccountKey::OtherKey;
  }
  return FfiAccountKey::Unknown;
}

std::shared_ptr<CoreFuture> is_note_sealed_in_cloud(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  // The body holds its own shared_ptr and note id, so the core stays alive while the work is
  // queued or running, even if the caller lets its handle go meanwhile.
  return CoreFuture::make(worker_pool(), [core, note_id = std::move(note_id)] {
    return outcome_of(cloud::note_sealed_in_cloud(*core, note_id));
  });
}

}  // namespace mw::ffi::bodies
