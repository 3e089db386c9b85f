#include "core/backend/missing_features.hpp"

namespace mw {

Error teams_require_cloud() { return Error::todo("teams require cloud backend"); }

Error shared_workspaces_require_cloud() { return Error::todo("shared workspaces require cloud backend"); }

Error delta_sync_requires_cloud() { return Error::todo("delta sync requires cloud backend"); }

Error app_updates_unsupported_locally() { return Error::unsupported("app updates not supported in local mode"); }

Error mirrors_not_over_proxy() {
  return Error::not_implemented("mirrors are local operations not supported over proxy");
}

Error update_not_over_proxy(std::string_view operation) {
  return Error::backend_error(std::string(operation) + " not supported via proxy");
}

Result<SyncDelta> CloudFeaturesUnavailable::sync_since(const ops::SyncSince&) {
  return std::unexpected(delta_sync_requires_cloud());
}

Result<std::optional<std::string>> CloudFeaturesUnavailable::last_sync_at(const ops::LastSyncAt&) {
  return std::nullopt;
}

Result<void> CloudFeaturesUnavailable::set_last_sync_at(const ops::SetLastSyncAt&) { return {}; }

Result<std::optional<UserSettingsRecord>> CloudFeaturesUnavailable::fetch_user_settings(const ops::FetchUserSettings&) {
  return std::nullopt;
}

Result<void> CloudFeaturesUnavailable::save_user_settings(const ops::SaveUserSettings&) { return {}; }

Result<MirrorPathStatus> ProxyUnsupportedOperations::get_mirror_status_for_path(const ops::GetMirrorStatusForPath&) {
  return MirrorPathStatus{};
}

Result<std::optional<std::string>> ProxyUnsupportedOperations::last_sync_at(const ops::LastSyncAt&) {
  return std::nullopt;
}

Result<void> ProxyUnsupportedOperations::set_last_sync_at(const ops::SetLastSyncAt&) { return {}; }

}  // namespace mw
