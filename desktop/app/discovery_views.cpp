/*
 * Each call assembles options from long-lived objects and hands them to a new model, so windows
 * share the application state and the file picker but no model.
 */
#include "desktop/app/discovery_views.hpp"

#include <QString>

#include <utility>

#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/windows/discovery/discovery_window_model.hpp"
#include "desktop/views/windows/discovery/file_picker.hpp"

namespace mw::shell {

DiscoveryViews::DiscoveryViews(state::AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent),
      state_(state),
      windows_(windows),
      picker_(std::make_shared<views::discovery::DialogFilePicker>()) {}

DiscoveryViews::~DiscoveryViews() = default;

QObject* DiscoveryViews::newDiscovery(QObject* owner) {
  views::discovery::DiscoveryWindowOptions options;
  options.target = std::make_shared<views::discovery::AppStateTrackingTarget>(&state_);
  options.picker = picker_;
  // Made by the registry for the name "discovery", so the model can close its window without
  // knowing the registry.
  options.on_close = windows_.closer(QStringLiteral("discovery"));
  return new views::discovery::DiscoveryWindowModel(std::move(options), owner);
}

}  // namespace mw::shell
