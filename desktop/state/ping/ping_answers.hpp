#pragma once

// The questions agents put to the user and the answers queued for them, as
// the ping window asks for them: each call the ping service's, an answer
// naming this device. Without the cloud every call says that nobody is
// signed in. Owned by AppState.

#include <QObject>

#include <optional>
#include <string>
#include <vector>

#include "desktop/state/providers/service_providers.hpp"

namespace mw::services {
class PingService;
}

namespace mw::state {

class SettingsCache;

class PingAnswers final : public QObject, public PingDataProvider {
  Q_OBJECT

 public:
  // `pings` (none without the cloud) and `settings`, whose device id says
  // which device this is (none before it registered), outlive the part.
  PingAnswers(services::PingService* pings, const SettingsCache& settings, QObject* parent = nullptr);

  PingAnswers(const PingAnswers&) = delete;
  PingAnswers& operator=(const PingAnswers&) = delete;

  ProviderTask<std::vector<models::AgentNotification>> pending_notifications() override;
  ProviderTask<void> respond(std::string notification_id, std::string response) override;
  ProviderTask<void> dismiss(std::string notification_id) override;
  ProviderTask<models::QueuedResponse> queue_response(std::string message,
                                                      std::optional<models::Date> expires_at) override;
  ProviderTask<std::vector<models::QueuedResponse>> queued_responses() override;
  ProviderTask<void> delete_queued_response(std::string id) override;

 private:
  services::PingService* pings_;
  const SettingsCache& settings_;
};

}  // namespace mw::state
