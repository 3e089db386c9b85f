// The sealed text of a realtime row opened with the vault's key, the key
// held shared for the whole call so that a lock or unlock waits for it.
#include <spdlog/spdlog.h>

#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/realtime/realtime.hpp"
#include "core/ffi/sealed_text.hpp"

namespace mw::ffi::realtime {

std::expected<std::string, FfiError> decrypt_realtime_text(const MarblewickCore& core, std::string_view note_id,
                                                           std::string_view encrypted) {
  return core.with_key([&](const encryption::EncryptionKey* key) -> std::expected<std::string, FfiError> {
    if (key == nullptr) {
      spdlog::warn("Received encrypted content but vault is locked note_id={}", note_id);
      return std::unexpected(FfiError::from(Error::vault_locked()));
    }
    return open_sealed_text(*key, encrypted, "Decrypted content is not valid UTF-8: ");
  });
}

}  // namespace mw::ffi::realtime

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> decrypt_realtime_content(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                                     std::string encrypted_content) {
  return CoreFuture::make(worker_pool(), [core, note_id = std::move(note_id),
                                          encrypted_content = std::move(encrypted_content)]() -> CallOutcome {
    return outcome_of(realtime::decrypt_realtime_text(*core, note_id, encrypted_content));
  });
}

}  // namespace mw::ffi::bodies
