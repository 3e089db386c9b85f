/*
 * Converts the core's status and maintenance records into the application's models. Records with
 * counts build an empty model, let store_counts fill and check the numbers, and return an error in
 * place of the model if one is refused. Lists and flags are filled in after that check, so a
 * refused record does no further conversion. The remaining records are copied field by field and
 * cannot be refused.
 */
#include "desktop/bridge/convert/status.hpp"

#include "desktop/bridge/convert/common.hpp"

namespace mw::bridge {

models::OrphanedMappingInfo to_model(const ffi::FfiOrphanedMappingInfo& mapping) {
  return models::OrphanedMappingInfo{mapping.note_id, mapping.local_path, mapping.note_name};
}

std::expected<models::ReconciliationResult, models::MarblewickError> to_model(
    const ffi::FfiReconciliationResult& result) {
  models::ReconciliationResult out;
  // A count of 9223372036854775808 is valid as unsigned 64 bits but one above the largest signed
  // value, so it is refused. The pointers refer to the local out, which is abandoned on that path;
  // a valid cleaned_count beside a bad valid_count is lost with it.
  if (auto refused = store_counts({{result.cleaned_count, &out.cleaned_count, "cleanedCount"},
                                   {result.valid_count, &out.valid_count, "validCount"}})) {
    return std::unexpected(std::move(*refused));
  }
  out.orphaned_mappings =
      each_converted(result.orphaned_mappings, [](const auto& mapping) { return to_model(mapping); });
  out.errors = result.errors;
  return out;
}

models::RegistrationError to_model(const ffi::FfiRegistrationError& error) {
  return models::RegistrationError{error.path, error.message};
}

std::expected<models::RegistrationResult, models::MarblewickError> to_model(
    const ffi::FfiRegistrationResult& result) {
  models::RegistrationResult out;
  // A count added to the model needs a row here, or it stays at its default without any error.
  if (auto refused = store_counts({{result.success_count, &out.success_count, "successCount"},
                                   {result.migrated_count, &out.migrated_count, "migratedCount"},
                                   {result.skipped_count, &out.skipped_count, "skippedCount"},
                                   {result.regenerated_count, &out.regenerated_count, "regeneratedCount"}})) {
    return std::unexpected(std::move(*refused));
  }
  out.errors = each_converted(result.errors, [](const auto& error) { return to_model(error); });
  return out;
}

models::EncryptionStatus to_model(const ffi::FfiEncryptionStatus& status) {
  return models::EncryptionStatus{status.is_configured, status.is_unlocked};
}

std::expected<models::KeyUsageStats, models::MarblewickError> to_model(const ffi::FfiKeyUsageStats& stats) {
  models::KeyUsageStats out;
  if (auto refused = store_counts({{stats.usage_count, &out.usage_count, "usageCount"},
                                   {stats.max_usage, &out.max_usage, "maxUsage"},
                                   {stats.remaining_operations, &out.remaining_operations, "remainingOperations"}})) {
    return std::unexpected(std::move(*refused));
  }
  // Both values are the core's own judgement and are not recomputed from the counts above, so they
  // can differ from what usage_count and max_usage would suggest.
  out.needs_rotation = stats.needs_rotation;
  out.usage_percentage = stats.usage_percentage;
  return out;
}

models::CurrentUser to_model(const ffi::FfiCurrentUser& user) { return models::CurrentUser{user.user_id, user.email}; }

models::DaemonServiceStatus to_model(const ffi::FfiDaemonServiceStatus& status) {
  return models::DaemonServiceStatus{status.service_installed, status.daemon_running, status.configured_binary_path,
                                     status.validation_errors};
}

}  // namespace mw::bridge
