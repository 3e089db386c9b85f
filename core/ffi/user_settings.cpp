// The user's synchronised preferences, asked of the open notebook. The
// local database keeps none, so reading gives no record and saving keeps
// nothing; the calls still need a notebook, as they would for one that did.
#include "core/ffi/bodies.hpp"

#include <utility>

#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> get_user_settings(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call(
      [](local::LocalBackend& notebook) { return converted_outcome(notebook.fetch_user_settings({})); });
}

std::shared_ptr<CoreFuture> save_user_settings(const std::shared_ptr<MarblewickCore>& core, FfiUserSettings settings,
                                               bool sync_enabled) {
  return core->notebook_call([settings = from_ffi(std::move(settings)), sync_enabled](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.save_user_settings({.settings = settings, .sync_enabled = sync_enabled}));
  });
}

}  // namespace mw::ffi::bodies
