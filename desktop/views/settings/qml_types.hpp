#pragma once

// The settings views' QML module, "Marblewick.Settings": the encryption
// page, its sheets and recovery-key pages with their controllers.

class QQmlEngine;

namespace mw::views::settings {

// Registers the types once per process, whatever the engine.
void register_settings_views(QQmlEngine& engine);

}  // namespace mw::views::settings
