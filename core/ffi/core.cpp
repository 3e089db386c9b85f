#include "core/ffi/core.hpp"

#include <utility>

#include "core/supabase/client.hpp"

namespace mw::ffi {

std::shared_ptr<MarblewickCore> MarblewickCore::make(platform::UserPaths paths) {
  return std::make_shared<MarblewickCore>(Made{}, std::move(paths));
}

MarblewickCore::MarblewickCore(Made, platform::UserPaths paths) : paths_(std::move(paths)), mirror_sync_(paths_) {}

MarblewickCore::~MarblewickCore() = default;

std::shared_ptr<CoreFuture> MarblewickCore::notebook_call(NotebookBody body) {
  return CoreFuture::make(store_, [self = shared_from_this(), body = std::move(body)]() mutable {
    const std::scoped_lock lock(self->notebook_mutex_);
    const auto& notebook = self->notebook_;
    if (!notebook) return CallOutcome::failed(FfiError::not_initialized());
    return body(*notebook);
  });
}

std::shared_ptr<CoreFuture> MarblewickCore::adopt_notebook(std::unique_ptr<local::LocalBackend> notebook,
                                                           std::filesystem::path data_path) {
  return CoreFuture::make(store_, [self = shared_from_this(), notebook = std::move(notebook),
                                   data_path = std::move(data_path)]() mutable {
    // A notebook opened before goes once the slot is let go.
    std::unique_ptr<local::LocalBackend> replaced;
    {
      const std::scoped_lock lock(self->notebook_mutex_);
      replaced = std::exchange(self->notebook_, std::move(notebook));
    }
    const std::scoped_lock lock(self->data_path_mutex_);
    self->data_path_ = std::move(data_path);
    return CallOutcome{};
  });
}

bool MarblewickCore::is_initialized() {
  std::unique_lock lock(notebook_mutex_, std::try_to_lock);
  return lock.owns_lock() && notebook_ != nullptr;
}

std::expected<std::filesystem::path, FfiError> MarblewickCore::data_dir() const {
  {
    const std::scoped_lock lock(data_path_mutex_);
    if (data_path_) return *data_path_;
  }
  if (auto home = paths_.home_data_dir()) return *home;
  return std::unexpected(FfiError{FfiErrorKind::IoError, "cannot determine home directory and no data path configured"});
}

}  // namespace mw::ffi
