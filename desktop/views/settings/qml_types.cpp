#include "desktop/views/settings/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/settings/dictation/hotkey_recorder_controller.hpp"
#include "desktop/views/settings/encryption/encryption_settings_controller.hpp"
#include "desktop/views/settings/encryption/encryption_setup_sheet_controller.hpp"
#include "desktop/views/settings/encryption/encryption_unlock_sheet_controller.hpp"
#include "desktop/views/settings/encryption/recovery_key_export_controller.hpp"
#include "desktop/views/settings/encryption/recovery_key_import_controller.hpp"
#include "desktop/views/settings/settings_tabs_object.hpp"

namespace mw::views::settings {
namespace {

constexpr const char* settings_module_uri = "Marblewick.Settings";

// The views written in QML in desktop/views/settings/encryption.
constexpr std::array encryption_view_files{
    "EncryptionSettingsView", "EncryptionSetupSheet", "EncryptionUnlockSheet", "RecoveryKeyExportView",
    "RecoveryKeyImportView",  "EncryptionPushedPage", "EncryptionSheetPopup",  "EncryptionGalleryPage",
};

// The settings panes' shared frame and rows, and the panes of the account,
// the teams, the mirrors and sync, each in the folder named before it.
struct ViewFile {
  const char* folder;
  const char* name;
};
constexpr std::array pane_view_files{
    ViewFile{"form", "SettingsFormPane"},
    ViewFile{"form", "SettingsSection"},
    ViewFile{"form", "CountBadge"},
    ViewFile{"form", "SettingsValueRow"},
    ViewFile{"form", "SettingsCaption"},
    ViewFile{"form", "SettingsBusyIndicator"},
    ViewFile{"account", "AccountSettingsPane"},
    ViewFile{"teams", "TeamsSettingsPane"},
    ViewFile{"mirrors", "MirrorsSettingsPane"},
    ViewFile{"sync", "SyncSettingsPane"},
    ViewFile{"sync", "GitHubSyncSection"},
    ViewFile{"sync", "GitHubConfigSheet"},
    // The settings screen: its pages in a StackView, over its controllers.
    ViewFile{"screen", "SettingsScreenPage"},
    ViewFile{"screen", "SettingsScreenRow"},
    ViewFile{"screen", "SettingsScreen"},
    ViewFile{"screen", "DeviceListPage"},
    ViewFile{"screen", "SettingsAboutPage"},
    ViewFile{"screen", "ThemePickerPage"},
    ViewFile{"screen", "DisplaySettingsPage"},
    ViewFile{"screen", "EditorSettingsPage"},
    // The dictation pane's Model section, over its controller.
    ViewFile{"dictation", "DictationModelSection"},
    // The Dictation pane and its hotkey sheet, over their controllers.
    ViewFile{"dictation", "DictationSettingsPane"},
    ViewFile{"dictation", "HotkeyRecorder"},
    ViewFile{"dictation", "HotkeyRecorderSheet"},
};

}  // namespace

void register_settings_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  std::call_once(types, [] {
    qmlRegisterSingletonType<SettingsTabsObject>(
        settings_module_uri, 1, 0, "SettingsTabs",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new SettingsTabsObject; });
    qmlRegisterType<EncryptionSettingsController>(settings_module_uri, 1, 0, "EncryptionSettingsController");
    qmlRegisterType<EncryptionSetupSheetController>(settings_module_uri, 1, 0, "EncryptionSetupSheetController");
    qmlRegisterType<EncryptionUnlockSheetController>(settings_module_uri, 1, 0, "EncryptionUnlockSheetController");
    qmlRegisterType<RecoveryKeyExportController>(settings_module_uri, 1, 0, "RecoveryKeyExportController");
    qmlRegisterType<RecoveryKeyImportController>(settings_module_uri, 1, 0, "RecoveryKeyImportController");
    // The hotkey sheet's state; the Dictation pane holds one, a test makes its own.
    qmlRegisterType<HotkeyRecorderController>(settings_module_uri, 1, 0, "HotkeyRecorderController");
    // The General pane's controller reaches it as a plain object; only the view is a type.
    qmlRegisterType(QUrl(QStringLiteral("qrc:/views/settings/general/GeneralSettingsPane.qml")), settings_module_uri, 1,
                    0, "GeneralSettingsPane");
    // The pane's controller is made by the settings screen and handed in
    // as a plain object.
    qmlRegisterType(QUrl(QStringLiteral("qrc:/views/settings/appearance/AppearanceSettingsPane.qml")),
                    settings_module_uri, 1, 0, "AppearanceSettingsPane");
    qmlRegisterType(QUrl(QStringLiteral("qrc:/views/settings/security/SecuritySettingsPane.qml")), settings_module_uri,
                    1, 0, "SecuritySettingsPane");
    // The About pane's controller comes from the settings screen, as a
    // plain object.
    qmlRegisterType(QUrl(QStringLiteral("qrc:/views/settings/about/AboutSettingsPane.qml")), settings_module_uri, 1, 0,
                    "AboutSettingsPane");
    for (const ViewFile& file : pane_view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/settings/%1/%2.qml")
                               .arg(QLatin1String(file.folder), QLatin1String(file.name))),
                      settings_module_uri, 1, 0, file.name);
    }
    for (const char* name : encryption_view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/settings/encryption/%1.qml").arg(QLatin1String(name))),
                      settings_module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::settings
