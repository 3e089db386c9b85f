/*
 * Turns the settings controller's device list into rows for the view and carries a removal from
 * request to result. A request stores a copy of the device and raises the alert; confirming closes
 * the alert and starts a coroutine, which either drops the device from the settings controller's
 * list or raises an error alert. The list is read through the settings controller each time, with
 * no second copy here to keep in step.
 */
#include "desktop/views/settings/screen/device_list_controller.hpp"

#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/screen/device_symbol.hpp"
#include "desktop/views/settings/screen/settings_controller.hpp"
#include "desktop/views/settings/screen/settings_services.hpp"

namespace mw::views::settings {
// A namespace of its own: the library builds in unity batches.
namespace device_list {
namespace {

spdlog::logger& device_list_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("DeviceList");
  return *logger;
}

}  // namespace
}  // namespace device_list

DeviceListController::DeviceListController(SettingsController& settings, QObject* parent)
    : QObject(parent), settings_(&settings), devices_(settings.parts().devices), dates_(settings.parts().dates) {
  // The display state depends on the loaded flag as well as on the list, so a change of either is
  // passed on as the same signal.
  connect(&settings, &SettingsController::devicesChanged, this, &DeviceListController::devicesChanged);
  connect(&settings, &SettingsController::hasLoadedChanged, this, &DeviceListController::devicesChanged);
}

DeviceListController::~DeviceListController() = default;

QString DeviceListController::display_state() const {
  // Tested before emptiness, so a list that has not been loaded yet reads as "loading" and not as
  // "empty".
  if (!settings_ || !settings_->has_loaded()) return QStringLiteral("loading");
  if (settings_->devices().empty()) return QStringLiteral("empty");
  return QStringLiteral("list");
}

bool DeviceListController::is_this_device(const models::Device& device) const {
  const std::optional<std::string> current = devices_.current_device_id();
  // Without a current id no device matches, and each row is then offered for removal.
  return current.has_value() && *current == device.id;
}

QVariantList DeviceListController::device_rows() const {
  QVariantList rows;
  if (!settings_) return rows;
  const std::vector<models::Device>& devices = settings_->devices();
  rows.reserve(static_cast<qsizetype>(devices.size()));
  for (const models::Device& device : devices) {
    const QString name = QString::fromStdString(device.name);
    const bool current = is_this_device(device);
    rows.push_back(
        QVariantMap{{QStringLiteral("id"), QString::fromStdString(device.id)},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("symbol"), kit::qt_text(device_symbol(device.platform))},
                    {QStringLiteral("lastSeen"), QString::fromStdString(dates_.last_seen_line(device.last_seen))},
                    {QStringLiteral("isCurrent"), current},
                    {QStringLiteral("canRemove"), !current},
                    {QStringLiteral("removeLabel"), QStringLiteral("Remove device ") + name}});
  }
  return rows;
}

void DeviceListController::set_show_remove_alert(bool show) {
  if (show_remove_alert_ == show) return;
  show_remove_alert_ = show;
  emit removeAlertChanged();
}

QString DeviceListController::remove_alert_message() const {
  if (!device_to_remove_) return {};
  return QStringLiteral("Remove \"") + QString::fromStdString(device_to_remove_->name) +
         QStringLiteral("\" from your account?");
}

void DeviceListController::set_show_device_remove_error(bool show) {
  if (show_device_remove_error_ == show) return;
  show_device_remove_error_ = show;
  emit removeErrorChanged();
}

QString DeviceListController::device_remove_error_message() const {
  return device_remove_error_.value_or(QString::fromUtf8(remove_failed));
}

// The pointer leads into the settings controller's own vector, so it holds only until that list
// changes; copy the device to keep it longer.
const models::Device* DeviceListController::find(const std::string& id) const {
  if (!settings_) return nullptr;
  const std::vector<models::Device>& devices = settings_->devices();
  const auto found = std::ranges::find(devices, id, &models::Device::id);
  return found == devices.end() ? nullptr : &*found;
}

void DeviceListController::requestRemove(const QString& id) {
  const models::Device* device = find(id.toStdString());
  // Applies the rows' canRemove rule again at the time of the request, and ignores an id that is
  // no longer listed.
  if (device == nullptr || is_this_device(*device)) return;
  device_to_remove_ = *device;
  // Set directly, not through the setter: a request for another device while the alert is up
  // changes its message, and the setter would return early without a signal.
  show_remove_alert_ = true;
  emit removeAlertChanged();
}

void DeviceListController::confirmRemove() {
  set_show_remove_alert(false);
  if (!device_to_remove_) return;
  (void)remove_device(*device_to_remove_);
}

void DeviceListController::cancelRemove() {
  device_to_remove_.reset();
  show_remove_alert_ = false;
  emit removeAlertChanged();
}

// The device is taken by value, so the coroutine owns its copy across the suspension even if the
// stored one is replaced or cleared.
QCoro::Task<void> DeviceListController::remove_device(models::Device device) {
  const QPointer<DeviceListController> self(this);
  // The removal goes on when this screen is left meanwhile.
  const QPointer<SettingsController> settings = settings_;
  state::ProviderResult<void> removed = co_await devices_.delete_device(device.id);
  // From here to the check of self only locals are used, since this controller may have been
  // destroyed during the wait.
  if (removed) {
    // The settings screen's list, so that both screens agree without a load.
    if (settings) settings->forget_device(device.id);
    co_return;
  }
  device_list::device_list_log().warn("Could not remove a device: {}", removed.error().description());
  if (!self) co_return;
  // The text is stored before the signal, so that the alert opens with this failure's message and
  // not the default one.
  device_remove_error_ = kit::qt_text(kit::UserFriendlyError::message(removed.error()));
  show_device_remove_error_ = true;
  emit removeErrorChanged();
}

}  // namespace mw::views::settings
