/*
 * Reads and clears the core's error log through its worker calls, turning their results into the
 * provider's types.
 */
#include "desktop/state/error_log.hpp"

#include <QPointer>

#include <cstdint>
#include <limits>
#include <utility>

#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {

ErrorLog::ErrorLog(bridge::MarblewickCore& core, QObject* parent) : QObject(parent), core_(core) {}

ProviderTask<std::vector<models::ErrorLogEntry>> ErrorLog::recent_errors(long long count) {
  // Tested before the narrowing cast, which would wrap: 4294967296 would ask for 0 entries and -1
  // for 4294967295.
  if (count < 0 || count > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
    co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::validation,
                                                      "the number of entries must lie between 0 and 4294967295"});
  }
  // Taken before the first suspension, because this object may be destroyed while the worker runs;
  // bound gets it together with the state_gone error.
  QPointer<ErrorLog> self(this);
  auto read = co_await bound(self, core_.get_recent_errors_in_worker(static_cast<std::uint32_t>(count)),
                             std::unexpected(state_gone()));
  if (!read) co_return std::unexpected(provider_error(read.error()));
  std::vector<models::ErrorLogEntry> entries = converted_rows(*read);
  co_return entries;
}

ProviderTask<void> ErrorLog::clear_errors() {
  QPointer<ErrorLog> self(this);
  auto done = co_await bound(self, core_.clear_error_log_in_worker(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

}  // namespace mw::state
