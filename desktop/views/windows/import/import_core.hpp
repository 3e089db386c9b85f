#pragma once

// What the Obsidian import wizard asks of the core: the vault check and
// the scan, which block the thread that calls them (the wizard calls them
// on a worker thread), the import, and the note tree's reload afterwards.

#include <QPointer>

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

#include "core/ffi/records.hpp"
#include "desktop/bridge/call_error.hpp"

namespace mw::state {
class AppState;
}

namespace mw::bridge {
class MarblewickCore;
}

namespace mw::views::import {

class ImportCore {
 public:
  ImportCore() = default;
  virtual ~ImportCore() = default;
  ImportCore(const ImportCore&) = delete;
  ImportCore& operator=(const ImportCore&) = delete;

  // Blocking; called off the GUI thread, one call at a time per wizard.
  virtual bridge::CoreResult<ffi::FfiVaultInfo> detect_vault(std::string vault_path) = 0;
  virtual bridge::CoreResult<std::vector<ffi::FfiObsidianFile>> scan_vault(std::string vault_path,
                                                                           ffi::FfiScanOptions options) = 0;
  // On the GUI thread.
  virtual QCoro::Task<bridge::CoreResult<ffi::FfiImportResult>> import_vault(std::string vault_path,
                                                                             std::vector<std::string> file_paths,
                                                                             ffi::FfiImportOptions options) = 0;
  virtual QCoro::Task<bridge::CoreResult<void>> reload_tree() = 0;
};

// The application state's core. The core object lives as long as the
// state, which outlives every window.
class AppStateImportCore final : public ImportCore {
 public:
  explicit AppStateImportCore(state::AppState& state);

  bridge::CoreResult<ffi::FfiVaultInfo> detect_vault(std::string vault_path) override;
  bridge::CoreResult<std::vector<ffi::FfiObsidianFile>> scan_vault(std::string vault_path,
                                                                   ffi::FfiScanOptions options) override;
  QCoro::Task<bridge::CoreResult<ffi::FfiImportResult>> import_vault(std::string vault_path,
                                                                     std::vector<std::string> file_paths,
                                                                     ffi::FfiImportOptions options) override;
  QCoro::Task<bridge::CoreResult<void>> reload_tree() override;

 private:
  QPointer<state::AppState> state_;
  // Read from the worker thread: taken once, on the GUI thread.
  bridge::MarblewickCore& core_;
};

}  // namespace mw::views::import
