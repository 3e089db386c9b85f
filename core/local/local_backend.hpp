#pragma once

// `LocalBackend`: the back-end interface on a local database. It owns the
// `Db` and answers every operation of `CoreBackend` on it; the store-layer
// functions of `mw::local` do the work, so an override here is never taken
// for a store function of the same name.
//
// The cloud-only families answer as `CloudFeaturesUnavailable` says.
//
// Thread safety: none of its own. An operation uses the database
// exclusively from its first statement to its last; a caller that shares
// one back end between threads runs its operations one at a time.

#include <optional>
#include <string>

#include "core/backend/missing_features.hpp"
#include "core/local/db.hpp"

namespace mw::local {

class LocalBackend final : public CloudFeaturesUnavailable {
 public:
  explicit LocalBackend(Db db) noexcept : db_(std::move(db)) {}

  Db& db() noexcept { return db_; }
  const Db& db() const noexcept { return db_; }

#define MW_LOCAL_Notes(Request, name) \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request& request) override;
#define MW_LOCAL_Tags MW_LOCAL_Notes
#define MW_LOCAL_Versions MW_LOCAL_Notes
#define MW_LOCAL_Devices MW_LOCAL_Notes
#define MW_LOCAL_Mirrors MW_LOCAL_Notes
#define MW_LOCAL_Conflicts MW_LOCAL_Notes
#define MW_LOCAL_Teams(Request, name)
#define MW_LOCAL_SharedWorkspaces(Request, name)
#define MW_LOCAL_Releases(Request, name)
#define MW_LOCAL_Delta(Request, name)
#define MW_LOCAL_Settings(Request, name)
#define MW_LOCAL_Realtime(Request, name)
#define MW_LOCAL_BODY_Required(Group, Request, name) MW_LOCAL_##Group(Request, name)
#define MW_LOCAL_BODY_Default(Group, Request, name)
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_LOCAL_BODY_##Body(Group, Request, name)
#define MW_SYNC_Required(Return, name, Parameters, Qualifier) Return name Parameters Qualifier override;
#define MW_SYNC_ReturnsFalse(Return, name, Parameters, Qualifier)
#define MW_SYNC_ReturnsSelf(Return, name, Parameters, Qualifier)
#define MW_SYNC(Return, name, Parameters, Arguments, Qualifier, Group, Body) \
  MW_SYNC_##Body(Return, name, Parameters, Qualifier)
#include "core/backend/operations.def"
#undef MW_LOCAL_Notes
#undef MW_LOCAL_Tags
#undef MW_LOCAL_Versions
#undef MW_LOCAL_Devices
#undef MW_LOCAL_Mirrors
#undef MW_LOCAL_Conflicts
#undef MW_LOCAL_Teams
#undef MW_LOCAL_SharedWorkspaces
#undef MW_LOCAL_Releases
#undef MW_LOCAL_Delta
#undef MW_LOCAL_Settings
#undef MW_LOCAL_Realtime
#undef MW_LOCAL_BODY_Required
#undef MW_LOCAL_BODY_Default
#undef MW_SYNC_Required
#undef MW_SYNC_ReturnsFalse
#undef MW_SYNC_ReturnsSelf

  // The one operation with a default body that a local notebook keeps: its
  // rows record which notes hold sealed text.
  [[nodiscard]] Result<void> set_note_encryption_status(const ops::SetNoteEncryptionStatus& request) override;

 private:
  Db db_;
};

// Whether `backend` is a local notebook held in memory: its notes' texts are
// kept there and no file of theirs is ever made.
[[nodiscard]] bool keeps_texts_in_memory(const CoreBackend& backend);

}  // namespace mw::local
