#pragma once

// The core's status records as the application's models, on the rules of
// the other conversions; the core's unsigned 64-bit counts are checked into
// the models' signed width and a record with one that does not fit is
// refused whole, never wrapped.

#include <expected>

#include "core/ffi/records.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/status.hpp"

namespace mw::bridge {

[[nodiscard]] models::OrphanedMappingInfo to_model(const ffi::FfiOrphanedMappingInfo& mapping);
[[nodiscard]] std::expected<models::ReconciliationResult, models::MarblewickError> to_model(
    const ffi::FfiReconciliationResult& result);
[[nodiscard]] models::RegistrationError to_model(const ffi::FfiRegistrationError& error);
[[nodiscard]] std::expected<models::RegistrationResult, models::MarblewickError> to_model(
    const ffi::FfiRegistrationResult& result);
[[nodiscard]] models::EncryptionStatus to_model(const ffi::FfiEncryptionStatus& status);
[[nodiscard]] std::expected<models::KeyUsageStats, models::MarblewickError> to_model(
    const ffi::FfiKeyUsageStats& stats);
[[nodiscard]] models::CurrentUser to_model(const ffi::FfiCurrentUser& user);
[[nodiscard]] models::DaemonServiceStatus to_model(const ffi::FfiDaemonServiceStatus& status);

}  // namespace mw::bridge
