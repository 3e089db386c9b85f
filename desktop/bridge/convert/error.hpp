#pragma once

// A failed core call as the application's error, whose description is the
// text a person sees. The core's own texts (the FfiError debug form, a
// panic's message) are never shown: a panic shows a fixed text and its
// message goes to the log alone.

#include "core/ffi/ffi_error.hpp"
#include "desktop/bridge/call_error.hpp"
#include "desktop/models/error.hpp"

namespace mw::bridge {

// The text an encrypted call meets with the vault locked, kept on the
// vaultLocked case the views offer "unlock" for.
inline constexpr std::string_view vault_locked_message = "Vault is locked - unlock required";
// What a person sees for a panic inside the core.
inline constexpr std::string_view core_panic_message = "the core stopped unexpectedly";

[[nodiscard]] models::MarblewickError to_model(const ffi::FfiError& error);
[[nodiscard]] models::MarblewickError to_model(const CallError& error);

}  // namespace mw::bridge
