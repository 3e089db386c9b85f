/*
 * Forwards the import wizard's requests to the application state's core. The blocking vault check
 * and scan use a core reference taken at construction, while the import and the tree reload go
 * through a guarded pointer and answer with an error once the state is gone.
 */
#include "desktop/views/windows/import/import_core.hpp"

#include <utility>

#include "desktop/state/app_state.hpp"

namespace mw::views::import {
namespace {

bridge::CallError state_gone() {
  return bridge::CallError(ffi::FfiError{ffi::FfiErrorKind::InvalidInput, "The application state is gone"});
}

}  // namespace

AppStateImportCore::AppStateImportCore(state::AppState& state) : state_(&state), core_(state.core()) {}

bridge::CoreResult<ffi::FfiVaultInfo> AppStateImportCore::detect_vault(std::string vault_path) {
  // Uses core_ and not state_, since a QPointer must not be read on a worker thread while its
  // object may be destroyed on another.
  return core_.detect_obsidian_vault(std::move(vault_path));
}

bridge::CoreResult<std::vector<ffi::FfiObsidianFile>> AppStateImportCore::scan_vault(std::string vault_path,
                                                                                     ffi::FfiScanOptions options) {
  return core_.scan_obsidian_vault(std::move(vault_path), std::move(options));
}

QCoro::Task<bridge::CoreResult<ffi::FfiImportResult>> AppStateImportCore::import_vault(
    std::string vault_path, std::vector<std::string> file_paths, ffi::FfiImportOptions options) {
  if (!state_) co_return std::unexpected(state_gone());
  co_return co_await state_->core().import_obsidian_vault(std::move(vault_path), std::move(file_paths), options);
}

QCoro::Task<bridge::CoreResult<void>> AppStateImportCore::reload_tree() {
  if (!state_) co_return std::unexpected(state_gone());
  co_return co_await state_->load_tree();
}

}  // namespace mw::views::import
