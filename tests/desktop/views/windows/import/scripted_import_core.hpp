#pragma once

// The wizard's core as a test scripts it: the answers each call gives, the
// import calls made, the thread each blocking call ran on, and a gate that
// holds those calls until the test opens it; imports may be held too. A blocking call made on the
// GUI thread never waits on the gate (it would hang the test): it only
// records that it ran there.

#include <QCoreApplication>
#include <QFuture>
#include <QFutureInterface>
#include <QThread>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/import/import_core.hpp"

namespace mw::views::import::test {

struct ImportCall {
  std::string vault_path;
  std::vector<std::string> files;
  ffi::FfiImportOptions options;
};

class ScriptedImportCore final : public ImportCore {
 public:
  bridge::CoreResult<ffi::FfiVaultInfo> vault_answer = ffi::FfiVaultInfo{};
  bridge::CoreResult<std::vector<ffi::FfiObsidianFile>> scan_answer = std::vector<ffi::FfiObsidianFile>{};
  bridge::CoreResult<ffi::FfiImportResult> import_answer = ffi::FfiImportResult{};
  bridge::CoreResult<void> reload_answer = {};

  std::vector<ImportCall> imports;
  int reloads = 0;
  std::atomic<bool> blocked_on_gui_thread{false};
  std::atomic<int> blocking_calls{0};

  // The blocking calls wait until open_gate(); `entered` is ready once one
  // waits.
  void close_gate() {
    std::scoped_lock lock(mutex_);
    gate_ = std::promise<void>();
    gate_open_ = gate_->get_future().share();
    entered_ = std::promise<void>();
    entered_future_ = entered_->get_future().share();
  }
  void open_gate() {
    std::scoped_lock lock(mutex_);
    if (gate_) gate_->set_value();
    gate_.reset();
  }
  // Imports wait, on the GUI thread's event loop, until release_imports().
  void hold_imports() {
    held_import_.emplace();
    held_import_->reportStarted();
  }
  void release_imports() {
    if (held_import_) held_import_->reportFinished();
  }

  [[nodiscard]] std::shared_future<void> entered() {
    std::scoped_lock lock(mutex_);
    return entered_future_;
  }

  bridge::CoreResult<ffi::FfiVaultInfo> detect_vault(std::string vault_path) override {
    block();
    auto answer = vault_answer;
    if (answer) answer->path = std::move(vault_path);
    return answer;
  }
  bridge::CoreResult<std::vector<ffi::FfiObsidianFile>> scan_vault(std::string /*vault_path*/,
                                                                   ffi::FfiScanOptions /*options*/) override {
    block();
    return scan_answer;
  }
  QCoro::Task<bridge::CoreResult<ffi::FfiImportResult>> import_vault(std::string vault_path,
                                                                     std::vector<std::string> file_paths,
                                                                     ffi::FfiImportOptions options) override {
    imports.push_back({std::move(vault_path), std::move(file_paths), options});
    if (held_import_) co_await held_import_->future();
    co_return import_answer;
  }
  QCoro::Task<bridge::CoreResult<void>> reload_tree() override {
    ++reloads;
    co_return reload_answer;
  }

 private:
  void block() {
    ++blocking_calls;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      blocked_on_gui_thread = true;
      return;
    }
    std::shared_future<void> open;
    {
      std::scoped_lock lock(mutex_);
      if (entered_) entered_->set_value();
      entered_.reset();
      open = gate_open_;
    }
    if (open.valid()) open.wait();
  }

  std::optional<QFutureInterface<void>> held_import_;
  std::mutex mutex_;
  std::optional<std::promise<void>> gate_;
  std::shared_future<void> gate_open_;
  std::optional<std::promise<void>> entered_;
  std::shared_future<void> entered_future_;
};

}  // namespace mw::views::import::test
