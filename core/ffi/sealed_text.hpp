#pragma once

// The text form of sealed content opened again, as every call that hands a
// sealed text back as plain text answers it.

#include <expected>
#include <string>
#include <string_view>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/ffi_error.hpp"

namespace mw::ffi {

// `sealed`, exactly as given (no white space dropped), opened with `key`.
// EncryptionError "Invalid base64: " and the decoder's fault; the display
// text of decrypt's error; `utf8_refusal` and where the first ill-formed
// sequence starts.
[[nodiscard]] std::expected<std::string, FfiError> open_sealed_text(
    const encryption::EncryptionKey& key, std::string_view sealed,
    std::string_view utf8_refusal = "Invalid UTF-8 content: ");

}  // namespace mw::ffi
