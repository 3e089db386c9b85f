#pragma once

// One key per account. The account's key is recorded in the cloud at its
// set-up, as a check value sealed under it (the user's row of
// "account_keys"), and read before any set-up and at every sign-in: a
// set-up while the account has a key is refused, whether this device was
// signed in then or set its key up signed out; a device holding another
// key is told and sends nothing sealed under it, its own notes kept here.
// An account sealed before keys were recorded is told by a sealed note,
// whose text tells the key the same way; its key is recorded then.
//
// What the cloud answered is kept in the core object (account_key) until
// the client or the key changes, except that an account without a key is
// asked again each time: another device may set one up meanwhile.

#include <expected>
#include <string>
#include <string_view>

#include "core/ffi/core.hpp"
#include "core/ffi/ffi_error.hpp"

namespace mw::supabase {
class SupabaseClient;
}

namespace mw::ffi::cloud {

using AccountKey = MarblewickCore::AccountKey;

// The account's key against this device's, read from the cloud unless
// known: plain (no key anywhere), held (the key held here is the
// account's), locked (a key file here, its key not unlocked: told once it
// is), missing (the account has a key, this device none), other (the key
// here is not the account's). A key held here on an account without one is
// recorded as the account's first. `again` asks even when known. The
// caller holds the client; the cloud's errors as NetworkError.
[[nodiscard]] std::expected<AccountKey, FfiError> account_key_state(MarblewickCore& core,
                                                                    supabase::SupabaseClient& client,
                                                                    bool again = false);

// What is known now, without asking.
[[nodiscard]] AccountKey known_account_key(const MarblewickCore& core);

// Whether an answer means that nothing of the account may go up plain.
[[nodiscard]] constexpr bool is_keyed(AccountKey state) noexcept {
  return state != AccountKey::plain && state != AccountKey::unknown;
}

// The one answer to "is this note sealed in the cloud", which share,
// resolution, push and display ask alike: the cloud holds it sealed, or
// will once it goes up. So it is when its record here is sealed or held
// locked, when the account has a key (every note of it goes up sealed, but
// for one a team reads: core/ffi/cloud/account_seal.hpp), or when its
// cloud row is marked sealed. Without a client, what is known
// of the account, or a key file here, answers. The caller holds no slot.
[[nodiscard]] std::expected<bool, FfiError> note_sealed_in_cloud(MarblewickCore& core, const std::string& note_id);

// Whether `text` holds, as a word of its own, a text sealed under `key`: a
// ciphertext that took a note's place, which must never go up as its text.
[[nodiscard]] bool holds_sealed_text(const encryption::EncryptionKey& key, std::string_view text);

// Whether `text` is, as a whole, shaped as a sealed text: one base64 word,
// padded, at least as long as the sealed form of an empty text.
[[nodiscard]] bool looks_sealed(std::string_view text);

// The EncryptionError text of a push refused for it.
inline constexpr std::string_view sealed_text_refusal =
    "The note's text holds a sealed text of this account and is not sent: open the note's history to bring back "
    "its own text.";

// Whether the account already has a key recorded, or sealed notes, so that
// a set-up here is refused. The caller holds the client.
[[nodiscard]] std::expected<bool, FfiError> account_has_recorded_key(supabase::SupabaseClient& client);

}  // namespace mw::ffi::cloud
