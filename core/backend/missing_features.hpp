#pragma once

// The fixed answers of back ends that lack a feature, in one place. Callers
// rely on them (and on the capability queries) to tell that a feature is not
// available through the back end they hold.
//
// CloudFeaturesUnavailable: a back end without the cloud (the local
//   database). Teams and invitations, shared workspaces and delta sync fail
//   with Todo naming the feature and that it requires the cloud backend; the
//   user's shared workspaces are an empty list; releases and device versions
//   fail with Unsupported "app updates not supported in local mode"; user
//   settings and the last sync time are absent, and saving them does nothing.
//
// ProxyUnsupportedOperations: the proxy client. Tag and workspace updates
//   fail with BackendError "<operation> not supported via proxy"; the mirror
//   operations fail with NotImplemented "mirrors are local operations not
//   supported over proxy", except that every path's mirror status is
//   NotMirrored; the last sync time is absent and setting it does nothing.

#include <string_view>
#include <type_traits>

#include "core/backend/core_backend.hpp"

namespace mw {

[[nodiscard]] Error teams_require_cloud();
[[nodiscard]] Error shared_workspaces_require_cloud();
[[nodiscard]] Error delta_sync_requires_cloud();
[[nodiscard]] Error app_updates_unsupported_locally();
[[nodiscard]] Error mirrors_not_over_proxy();
[[nodiscard]] Error update_not_over_proxy(std::string_view operation);

namespace detail {

template <class Request>
Result<typename Request::Result> shared_workspace_answer() {
  if constexpr (std::is_same_v<Request, ops::FetchUserSharedWorkspaces>) {
    return typename Request::Result{};
  } else {
    return std::unexpected(shared_workspaces_require_cloud());
  }
}

}  // namespace detail

class CloudFeaturesUnavailable : public CoreBackend {
 public:
#define MW_ANSWER_Teams(Request, name)                                                         \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request&) override final {       \
    return std::unexpected(teams_require_cloud());                                             \
  }
#define MW_ANSWER_SharedWorkspaces(Request, name)                                        \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request&) override final { \
    return detail::shared_workspace_answer<ops::Request>();                              \
  }
#define MW_ANSWER_Releases(Request, name)                                                      \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request&) override final {       \
    return std::unexpected(app_updates_unsupported_locally());                                \
  }
#define MW_ANSWER_Notes(Request, name)
#define MW_ANSWER_Tags(Request, name)
#define MW_ANSWER_Versions(Request, name)
#define MW_ANSWER_Devices(Request, name)
#define MW_ANSWER_Mirrors(Request, name)
#define MW_ANSWER_Delta(Request, name)
#define MW_ANSWER_Conflicts(Request, name)
#define MW_ANSWER_Settings(Request, name)
#define MW_ANSWER_Realtime(Request, name)
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_ANSWER_##Group(Request, name)
#include "core/backend/operations.def"
#undef MW_ANSWER_Teams
#undef MW_ANSWER_SharedWorkspaces
#undef MW_ANSWER_Releases
#undef MW_ANSWER_Notes
#undef MW_ANSWER_Tags
#undef MW_ANSWER_Versions
#undef MW_ANSWER_Devices
#undef MW_ANSWER_Mirrors
#undef MW_ANSWER_Delta
#undef MW_ANSWER_Conflicts
#undef MW_ANSWER_Settings
#undef MW_ANSWER_Realtime

  [[nodiscard]] Result<SyncDelta> sync_since(const ops::SyncSince&) override final;
  [[nodiscard]] Result<std::optional<std::string>> last_sync_at(const ops::LastSyncAt&) override final;
  [[nodiscard]] Result<void> set_last_sync_at(const ops::SetLastSyncAt&) override final;
  [[nodiscard]] Result<std::optional<UserSettingsRecord>> fetch_user_settings(const ops::FetchUserSettings&) override final;
  [[nodiscard]] Result<void> save_user_settings(const ops::SaveUserSettings&) override final;
};

class ProxyUnsupportedOperations : public CoreBackend {
 public:
#define MW_REFUSED_Tags(Request, name)                                                   \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request&) override final { \
    return std::unexpected(update_not_over_proxy(#name));                                \
  }
#define MW_REFUSED_Mirrors(Request, name)                                                \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request&) override final { \
    return std::unexpected(mirrors_not_over_proxy());                                    \
  }
#define MW_PROXY_Refused(Request, name, Group) MW_REFUSED_##Group(Request, name)
#define MW_PROXY_Carried(Request, name, Group)
#define MW_PROXY_Local(Request, name, Group)
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_PROXY_##Proxy(Request, name, Group)
#include "core/backend/operations.def"
#undef MW_REFUSED_Tags
#undef MW_REFUSED_Mirrors
#undef MW_PROXY_Refused
#undef MW_PROXY_Carried
#undef MW_PROXY_Local

  // Answered without the server: no path is a mirror seen from here, and the
  // proxy keeps no delta-sync time.
  [[nodiscard]] Result<MirrorPathStatus> get_mirror_status_for_path(const ops::GetMirrorStatusForPath&) override final;
  [[nodiscard]] Result<std::optional<std::string>> last_sync_at(const ops::LastSyncAt&) override final;
  [[nodiscard]] Result<void> set_last_sync_at(const ops::SetLastSyncAt&) override final;
};

}  // namespace mw
