#pragma once

// The cloud's sealed notes sealed again when the vault's key changes: the
// cloud holds each pushed note sealed under the key the vault had then,
// and a device that imports the new key opens only what the new key sealed.

#include "core/encryption/content_encryption.hpp"
#include "core/error/error.hpp"
#include "core/notefiles/sealed_notes.hpp"

namespace mw::supabase {
class SupabaseClient;
}

namespace mw::ffi::cloud {

// Every live note the cloud holds sealed, opened with `old_key` and sealed
// under `new_key` in its row, at the version it was read at (its version
// stays, its hash becomes the new key's hash of the same text). A note the new key
// already opens is left as it is, so a run stopped part-way can simply run
// again; one neither key opens is left and logged. Stops at the first
// failure of the cloud (a row edited since it was read among them) or of
// the sealing, which it answers.
[[nodiscard]] Result<sealed_notes::ResealCounts> reseal_cloud_notes(supabase::SupabaseClient& client,
                                                                    const encryption::EncryptionKey& old_key,
                                                                    const encryption::EncryptionKey& new_key);

}  // namespace mw::ffi::cloud
