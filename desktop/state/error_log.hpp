#pragma once

// The core's error log as the bug report reads it: the newest entries, and
// the log cleared. Owned by AppState.

#include <QObject>

#include <vector>

#include "desktop/state/providers/service_providers.hpp"

namespace mw::bridge {
class MarblewickCore;
}

namespace mw::state {

class ErrorLog final : public QObject, public ErrorLogDataProvider {
  Q_OBJECT

 public:
  // `core` outlives the part.
  explicit ErrorLog(bridge::MarblewickCore& core, QObject* parent = nullptr);

  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  ProviderTask<std::vector<models::ErrorLogEntry>> recent_errors(long long count) override;
  ProviderTask<void> clear_errors() override;

 private:
  bridge::MarblewickCore& core_;
};

}  // namespace mw::state
