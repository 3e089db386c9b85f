/*
 * Turns a failed core call into the application's error in two layers. The CallError overload
 * hands a core error on to the FfiError overload and deals with binding-layer failures itself,
 * writing those to the log first. The FfiError overload maps kind to kind and logs nothing, so a
 * core error passes through here without a log line.
 */
#include "desktop/bridge/convert/error.hpp"

#include <spdlog/spdlog.h>

#include <string>

namespace mw::bridge {

models::MarblewickError to_model(const ffi::FfiError& error) {
  using Kind = models::MarblewickErrorKind;
  // Several core kinds share one application kind: DatabaseError and DatabaseLocked both become
  // database, so a caller can tell them apart by text alone. A kind outside the listed cases falls
  // to the return below the switch.
  switch (error.kind) {
    case ffi::FfiErrorKind::NotFound: return {Kind::notFound, "Resource not found"};
    case ffi::FfiErrorKind::IoError: return {Kind::internal, error.message};
    case ffi::FfiErrorKind::DatabaseError: return {Kind::database, error.message};
    case ffi::FfiErrorKind::DatabaseLocked: return {Kind::database, error.message};
    case ffi::FfiErrorKind::EncryptionError: return {Kind::encryption, error.message};
    case ffi::FfiErrorKind::NetworkError: return {Kind::network, error.message};
    case ffi::FfiErrorKind::InvalidInput: return {Kind::validation, error.message};
    // The core's message is dropped here and no text takes its place.
    case ffi::FfiErrorKind::NotInitialized: return {Kind::notInitialized, {}};
    case ffi::FfiErrorKind::PermissionDenied: return {Kind::permissionDenied, error.message};
    // Its own case, not an encryption failure: the views offer to unlock.
    case ffi::FfiErrorKind::VaultLocked: return {Kind::vaultLocked, std::string(vault_locked_message)};
    case ffi::FfiErrorKind::DaemonError: return {Kind::internal, error.message};
    case ffi::FfiErrorKind::DaemonAlreadyRunning: return {Kind::internal, "Daemon is already running"};
  }
  return {Kind::internal, error.message};
}

models::MarblewickError to_model(const CallError& error) {
  if (const auto* core = error.core_error()) return to_model(*core);
  // The dereference has no test of its own: it relies on a CallError without a core error holding
  // a binding error, so the check above must come first.
  const BindingInternalError& binding = *error.binding_error();
  if (binding.fault() == BindingFault::corePanic) {
    spdlog::error("core call panicked: {}", binding.message());
    return {models::MarblewickErrorKind::internal, std::string(core_panic_message)};
  }
  // The other faults have fixed texts of the binding layer's own.
  spdlog::error("core call failed in the binding layer: {}", fault_name(binding.fault()));
  return {models::MarblewickErrorKind::internal, binding.description()};
}

}  // namespace mw::bridge
