#pragma once

// The device management screen: the settings screen's devices, each with
// its symbol, "Last seen" and whether it is this machine, and the removal
// of any other one behind the "Remove Device?" confirmation.
//
// The list is the settings screen's own, read afresh whenever the screen's
// devices or its hasLoaded change; nothing is loaded here. A removal that
// worked drops every entry with the device's id from the settings screen's
// list, the others kept in their order; one that failed raises the error
// alert with the kit's sentence and keeps the device listed. Removals run
// side by side, each applying its own outcome, with nothing disabled
// meanwhile. This machine is the device whose id the device service holds
// now, exactly; its row offers no removal.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

#include "desktop/models/versions.hpp"
#include "desktop/views/settings/screen/relative_dates.hpp"

namespace mw::views::settings {

class SettingsController;
class SettingsDevices;

class DeviceListController final : public QObject {
  Q_OBJECT
  // clang-format off
  // "loading" (the screen has not loaded), "empty" or "list".
  Q_PROPERTY(QString displayState READ display_state NOTIFY devicesChanged)
  // In the screen's order: {id, name, symbol, lastSeen ("Last seen ..."),
  // isCurrent, canRemove, removeLabel ("Remove device " and the name)}.
  Q_PROPERTY(QVariantList devices READ device_rows NOTIFY devicesChanged)
  Q_PROPERTY(bool showRemoveAlert READ show_remove_alert WRITE set_show_remove_alert NOTIFY removeAlertChanged)
  // "Remove "<name>" from your account?"; empty while no device is chosen.
  Q_PROPERTY(QString removeAlertMessage READ remove_alert_message NOTIFY removeAlertChanged)
  Q_PROPERTY(bool hasDeviceToRemove READ has_device_to_remove NOTIFY removeAlertChanged)
  Q_PROPERTY(bool showDeviceRemoveError READ show_device_remove_error WRITE set_show_device_remove_error NOTIFY removeErrorChanged)
  // The failure's sentence, or "Failed to remove device." without one.
  Q_PROPERTY(QString deviceRemoveErrorMessage READ device_remove_error_message NOTIFY removeErrorChanged)
  // clang-format on

 public:
  static constexpr const char* remove_failed = "Failed to remove device.";

  // `settings` holds the devices; its device service and relative dates
  // outlive this controller.
  explicit DeviceListController(SettingsController& settings, QObject* parent = nullptr);
  ~DeviceListController() override;
  DeviceListController(const DeviceListController&) = delete;
  DeviceListController& operator=(const DeviceListController&) = delete;

  [[nodiscard]] QString display_state() const;
  [[nodiscard]] QVariantList device_rows() const;
  // Read from the device service each time.
  [[nodiscard]] bool is_this_device(const models::Device& device) const;

  [[nodiscard]] bool show_remove_alert() const noexcept { return show_remove_alert_; }
  void set_show_remove_alert(bool show);
  [[nodiscard]] const std::optional<models::Device>& device_to_remove() const noexcept { return device_to_remove_; }
  [[nodiscard]] bool has_device_to_remove() const noexcept { return device_to_remove_.has_value(); }
  [[nodiscard]] QString remove_alert_message() const;
  [[nodiscard]] const std::optional<QString>& device_remove_error() const noexcept { return device_remove_error_; }
  [[nodiscard]] bool show_device_remove_error() const noexcept { return show_device_remove_error_; }
  void set_show_device_remove_error(bool show);
  [[nodiscard]] QString device_remove_error_message() const;

  // A row's remove button: the confirmation about that device. An id not
  // listed (or this machine's) does nothing.
  Q_INVOKABLE void requestRemove(const QString& id);
  // "Remove": the chosen device's removal; nothing without one.
  Q_INVOKABLE void confirmRemove();
  // "Cancel": no device chosen.
  Q_INVOKABLE void cancelRemove();
  // "Last seen" worded against the time now.
  Q_INVOKABLE void refresh() { emit devicesChanged(); }

  // The removal, for tests that wait on it.
  [[nodiscard]] QCoro::Task<void> remove_device(models::Device device);

 signals:
  void devicesChanged();
  void removeAlertChanged();
  void removeErrorChanged();

 private:
  [[nodiscard]] const models::Device* find(const std::string& id) const;

  QPointer<SettingsController> settings_;
  SettingsDevices& devices_;
  RelativeDates dates_;
  bool show_remove_alert_ = false;
  std::optional<models::Device> device_to_remove_;
  std::optional<QString> device_remove_error_;
  bool show_device_remove_error_ = false;
};

}  // namespace mw::views::settings
