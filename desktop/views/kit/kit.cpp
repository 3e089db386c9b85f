/*
 * Registers QML types and singletons once per process, then gives each engine handed in its own
 * pair of image providers. The singletons are C++ objects shared between engines, so their
 * ownership is pinned to C++ before QML sees them. One provider resolves symbol names through the
 * icon map, the other resolves file names against the bundled icons.
 */
#include "desktop/views/kit/kit.hpp"

#include <QFile>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/kit/avatar_loader.hpp"
#include "desktop/views/kit/avatar_model.hpp"
#include "desktop/views/kit/avatar_picture.hpp"
#include "desktop/views/kit/error_sentences.hpp"
#include "desktop/views/kit/font_registry.hpp"
#include "desktop/views/kit/hex_colors_object.hpp"
#include "desktop/views/kit/icon_image_provider.hpp"
#include "desktop/views/kit/icon_map.hpp"
#include "desktop/views/kit/sync_status_model.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/kit/typography.hpp"
#include "desktop/views/kit/view_delay.hpp"

namespace mw::kit {
namespace {

constexpr const char* module_uri = "Marblewick.Kit";

// The kit's components written in QML, by their file names.
constexpr std::array components{
    "SafeText",         "SafeToolTip",       "ThemeIcon",         "ThemePicker",         "ThemePickerRow",
    "ThemePickerCompact", "Gallery",         "DatabaseLockedView", "Fading",             "DialogButton",
    "DialogTextField",  "DialogTextArea",    "InfoRow",           "SettingsIcon",        "LoadingView",
    "EmptyStateView",   "ErrorView",         "PlaceholderButton", "SyncStatusIndicator", "ConnectionStatusBadge",
    "UpdateSidebarButton", "AvatarImage",       "BugReportSheet",      "BugReportGalleryPage", "AlertDialog",
    "MenuItemView",     "ActionMenuItem",    "ContextMenu",       "ContextMenuSeparator", "RightClickableArea", "MessageAlert",
    "NoticeBanner",     "SheetPopup",       "FocusRing",         "FocusReveal"};

// The kit's own images by name ("marblewick"), for views that show one
// drawn in a single colour. A name is a plain file name, nothing more.
QUrl kit_image_url(const QString& name) {
  // An empty name, or one with a slash, dot or colon, fails the match, so the path built below
  // cannot climb out of the icons folder.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
  if (!plain.match(name).hasMatch()) return IconMap::fallback_url();
  const QString path = QStringLiteral(":/views/icons/%1.svg").arg(name);
  // QFile wants the resource as a colon path and QML wants a URL, so marblewick is looked up as
  // :/views/icons/marblewick.svg and returned as qrc:/views/icons/marblewick.svg.
  return QFile::exists(path) ? QUrl(QStringLiteral("qrc") + path) : IconMap::fallback_url();
}

QObject* shared_with_engine(QObject& object) {
  // Without this an engine deletes the singleton when it shuts down, and another engine would be
  // left with a dangling pointer.
  QJSEngine::setObjectOwnership(&object, QJSEngine::CppOwnership);
  return &object;
}

}  // namespace

void register_kit(QQmlEngine& engine) {
  // QML registrations are global to the process, so a second engine skips them and goes straight
  // to its image providers.
  static std::once_flag types;
  std::call_once(types, [] {
    // Before any window draws text in them.
    FontRegistry::application().register_fonts();
    qRegisterMetaType<ThemeColorSet>();
    // One object for every engine, each told that it is not theirs to free.
    qmlRegisterSingletonType<ThemeManager>(module_uri, 1, 0, "Theme", [](QQmlEngine*, QJSEngine*) -> QObject* {
      return shared_with_engine(ThemeManager::shared());
    });
    qmlRegisterSingletonType<IconMap>(module_uri, 1, 0, "Icons", [](QQmlEngine*, QJSEngine*) -> QObject* {
      return shared_with_engine(IconMap::shared());
    });
    qmlRegisterSingletonType<Typography>(module_uri, 1, 0, "Typography", [](QQmlEngine*, QJSEngine*) -> QObject* {
      // Made when an engine first asks for it and kept until the process ends, so it outlives the
      // engines using it.
      static Typography* const typography = new Typography;
      return shared_with_engine(*typography);
    });
    qmlRegisterSingletonType<HexColors>(module_uri, 1, 0, "HexColors", [](QQmlEngine*, QJSEngine*) -> QObject* {
      static HexColors* const colors = new HexColors;
      return shared_with_engine(*colors);
    });
    qmlRegisterSingletonType<ErrorSentences>(module_uri, 1, 0, "Errors", [](QQmlEngine*, QJSEngine*) -> QObject* {
      static ErrorSentences* const sentences = new ErrorSentences;
      return shared_with_engine(*sentences);
    });
    qmlRegisterType<SyncStatusModel>(module_uri, 1, 0, "SyncStatusModel");
    // QML can name this type, for a property say, but creating one there fails with the message.
    qmlRegisterUncreatableType<AvatarLoader>(module_uri, 1, 0, "AvatarLoader",
                                             QStringLiteral("The application makes the avatar loader."));
    qmlRegisterType<AvatarModel>(module_uri, 1, 0, "AvatarModel");
    qmlRegisterType<AvatarPicture>(module_uri, 1, 0, "AvatarPicture");
    qmlRegisterType<ViewDelay>(module_uri, 1, 0, "ViewDelay");
    for (const char* name : components) {
      // SafeText, for example, becomes type SafeText 1.0 loaded from qrc:/views/kit/SafeText.qml,
      // so a name in the list must match its file exactly.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/kit/%1.qml").arg(QLatin1String(name))), module_uri, 1, 0, name);
    }
  });
  // The engine owns its providers; the check keeps a repeated call for the same engine from
  // replacing one in use.
  if (engine.imageProvider(QStringLiteral("icons")) == nullptr) {
    engine.addImageProvider(QStringLiteral("icons"),
                            new IconImageProvider([](const QString& symbol) { return IconMap::shared().url(symbol); }));
  }
  if (engine.imageProvider(QStringLiteral("kitimages")) == nullptr) {
    engine.addImageProvider(QStringLiteral("kitimages"), new IconImageProvider(kit_image_url));
  }
}

}  // namespace mw::kit
