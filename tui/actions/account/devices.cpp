// The devices dialog: the user's registered devices, and removing one
// other than this one.

#include "tui/actions/account/account.hpp"
#include "tui/actions/labels.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {

void AccountActions::open_devices_dialog() {
  CoreBackend* backend = account_cloud_or_alert("devices");
  // The call above has already alerted the user, so a second message is not needed.
  if (!backend) return;
  auto devices = backend->fetch_devices({});
  if (!devices) {
    Feedback::alert(parts_.modal, "Failed to fetch devices: " + devices.error().display());
    return;
  }
  // The dialog is built locally and stored at the end, so a failed fetch leaves a dialog that was
  // already open unchanged.
  DevicesDialogContext dialog{.this_device_id = backend->current_device_id()};
  dialog.devices.reserve(devices->size());
  for (auto& device : *devices) {
    dialog.devices.push_back({.device_id = std::move(device.id),
                              .name = std::move(device.name),
                              .platform = std::move(device.platform),
                              .last_seen = std::move(device.last_seen)});
  }
  // An empty list gets no selection, as there is no row 0.
  if (!dialog.devices.empty()) dialog.list.select(0);
  parts_.state.devices_dialog = std::move(dialog);
}

void AccountActions::remove_device(const std::string& device_id) {
  CoreBackend* backend = account_cloud_or_alert("devices");
  if (!backend) return;
  // This machine's own device: its notes' paths would go with it.
  if (backend->current_device_id() == device_id) return;
  if (auto removed = backend->remove_device({.device_id = device_id}); !removed) {
    Feedback::alert(parts_.modal, "Failed to remove device: " + removed.error().display());
    return;
  }
  // The list is fetched again rather than edited in place. This replaces the dialog, so the
  // selection returns to the first row.
  open_devices_dialog();
}

}  // namespace mw::tui
