/*
 * Turns a symbol name into the URL of an SVG in two stages. A fixed table first gives either a
 * complete "qrc:" URL, which is returned as it stands, or the bare name of a theme icon. A bare
 * name is then looked for on disk, through the theme directories and their context folders, until
 * a file is found. Both stages end in the same fallback URL when they find nothing, and has()
 * relies on that by comparing url()'s answer with it. Nothing changes after construction and no
 * result is remembered, so each lookup sees the disk as it is then.
 */
#include "desktop/views/kit/icon_map.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace mw::kit {
namespace {

// Tells the table's two kinds of value apart. An own icon has to be written with this prefix, or
// its text is taken for a theme icon's name and searched for on disk.
constexpr std::string_view own_icon_prefix = "qrc:";
// has() recognises a missing image by this URL, so no symbol in the table may point to it: such a
// symbol would count as having no image of its own.
constexpr std::string_view fallback_icon = "qrc:/views/icons/symbol.svg";

// Every system symbol a view names (sorted), and the own images; a symbol
// the theme draws nowhere near as meant gets an own SVG.
constexpr std::array<std::pair<std::string_view, std::string_view>, 147> symbol_icons{{
    {"1.circle.fill", "qrc:/views/icons/circle-1.svg"},
    {"2.circle.fill", "qrc:/views/icons/circle-2.svg"},
    {"Logo", "qrc:/views/icons/marblewick.svg"},
    {"MenuBarIcon", "qrc:/views/icons/marblewick.svg"},
    {"app", "application-x-executable-symbolic"},
    {"archivebox.fill", "package-x-generic-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.down.circle", "software-update-available-symbolic"},
    {"arrow.down.circle.fill", "software-update-available-symbolic"},
    {"arrow.down.doc", "document-open-symbolic"},
    {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
    {"arrow.triangle.2.circlepath.circle", "emblem-synchronizing-symbolic"},
    {"arrow.triangle.merge", "qrc:/views/icons/merge.svg"},
    {"arrow.turn.down.right", "go-jump-symbolic"},
    {"arrow.up.circle", "send-to-symbolic"},
    {"arrow.uturn.backward", "edit-undo-symbolic"},
    {"arrow.uturn.forward", "edit-redo-symbolic"},
    {"bell.and.waves.left.and.right", "preferences-system-notifications-symbolic"},
    {"bell.badge", "preferences-system-notifications-symbolic"},
    {"bell.badge.fill", "preferences-system-notifications-symbolic"},
    {"bell.fill", "preferences-system-notifications-symbolic"},
    {"bell.slash", "notifications-disabled-symbolic"},
    {"bold", "format-text-bold-symbolic"},
    {"book", "accessories-dictionary-symbolic"},
    {"book.fill", "accessories-dictionary-symbolic"},
    {"bookmark.fill", "user-bookmarks-symbolic"},
    {"checklist", "checkbox-checked-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"checkmark.circle.fill", "emblem-default-symbolic"},
    {"checkmark.icloud", "qrc:/views/icons/cloud-check.svg"},
    {"checkmark.square.fill", "checkbox-checked-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.left", "pan-start-symbolic"},
    {"chevron.left.forwardslash.chevron.right", "qrc:/views/icons/code.svg"},
    {"chevron.right", "pan-end-symbolic"},
    {"chevron.up.chevron.down", "qrc:/views/icons/chevron-up-down.svg"},
    {"circle", "radio-symbolic"},
    {"circle.inset.filled", "radio-checked-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"cloud", "qrc:/views/icons/cloud.svg"},
    {"cloud.fill", "qrc:/views/icons/cloud-fill.svg"},
    {"desktopcomputer", "computer-symbolic"},
    {"diamond", "qrc:/views/icons/diamond.svg"},
    {"diamond.fill", "qrc:/views/icons/diamond-fill.svg"},
    {"doc", "x-office-document-symbolic"},
    {"doc.badge.plus", "document-new-symbolic"},
    {"doc.fill", "x-office-document-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.on.doc.fill", "edit-copy-symbolic"},
    {"doc.plaintext", "text-x-generic-symbolic"},
    {"doc.text", "text-x-generic-symbolic"},
    {"doc.text.magnifyingglass", "edit-find-symbolic"},
    {"ellipsis.circle", "view-more-horizontal-symbolic"},
    {"envelope", "mail-unread-symbolic"},
    {"envelope.badge.person.crop", "mail-message-new-symbolic"},
    {"exclamationmark.circle.fill", "dialog-error-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"eye.fill", "view-reveal-symbolic"},
    {"flag.fill", "emoji-flags-symbolic"},
    {"folder", "folder-symbolic"},
    {"folder.badge.gearshape", "qrc:/views/icons/folder-gear.svg"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"folder.fill", "folder-open-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"hand.raised", "preferences-system-privacy-symbolic"},
    {"heart.fill", "emote-love-symbolic"},
    {"house.fill", "user-home-symbolic"},
    {"icloud", "qrc:/views/icons/cloud.svg"},
    {"icloud.and.arrow.up", "send-to-symbolic"},
    {"icloud.slash", "qrc:/views/icons/cloud-slash.svg"},
    {"info.circle", "help-about-symbolic"},
    {"info.circle.fill", "help-about-symbolic"},
    {"iphone", "phone-apple-iphone-symbolic"},
    {"italic", "format-text-italic-symbolic"},
    {"key", "dialog-password-symbolic"},
    {"key.viewfinder", "dialog-password-symbolic"},
    {"ladybug", "qrc:/views/icons/bug.svg"},
    {"laptopcomputer", "qrc:/views/icons/laptop.svg"},
    {"laptopcomputer.and.iphone", "preferences-system-devices-symbolic"},
    {"leaf.fill", "emoji-nature-symbolic"},
    {"lightbulb.fill", "dialog-information-symbolic"},
    {"line.3.horizontal.decrease.circle.fill", "qrc:/views/icons/filter.svg"},
    {"link", "insert-link-symbolic"},
    {"list.bullet", "view-list-bullet-symbolic"},
    {"list.number", "view-list-ordered-symbolic"},
    {"lock", "changes-prevent-symbolic"},
    {"lock.badge.clock", "changes-prevent-symbolic"},
    {"lock.circle", "changes-prevent-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"lock.open", "changes-allow-symbolic"},
    {"lock.shield", "security-high-symbolic"},
    {"macwindow", "window-new-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"mic", "audio-input-microphone-symbolic"},
    {"mic.fill", "audio-input-microphone-symbolic"},
    {"mic.slash", "microphone-disabled-symbolic"},
    {"moon.fill", "weather-clear-night-symbolic"},
    {"moon.stars.fill", "qrc:/views/icons/moon-stars.svg"},
    {"note.text", "accessories-text-editor-symbolic"},
    {"number", "qrc:/views/icons/number.svg"},
    {"paintbrush", "qrc:/views/icons/paintbrush.svg"},
    {"pause.circle", "media-playback-pause-symbolic"},
    {"pencil", "document-edit-symbolic"},
    {"pencil.line", "document-edit-symbolic"},
    {"person.3", "system-users-symbolic"},
    {"person.3.fill", "system-users-symbolic"},
    {"person.badge.minus", "qrc:/views/icons/person-minus.svg"},
    {"person.badge.plus", "contact-new-symbolic"},
    {"person.circle", "avatar-default-symbolic"},
    {"person.circle.fill", "avatar-default-symbolic"},
    {"person.crop.circle", "avatar-default-symbolic"},
    {"photo", "image-x-generic-symbolic"},
    {"pin.fill", "view-pin-symbolic"},
    {"pin.slash.fill", "qrc:/views/icons/pin-slash.svg"},
    {"play.circle", "media-playback-start-symbolic"},
    {"plus", "list-add-symbolic"},
    {"plus.circle", "list-add-symbolic"},
    {"plus.forwardslash.minus", "qrc:/views/icons/diff.svg"},
    {"power", "system-shutdown-symbolic"},
    {"questionmark.circle", "dialog-question-symbolic"},
    {"rectangle.portrait.and.arrow.right", "system-log-out-symbolic"},
    {"rectangle.stack", "emblem-documents-symbolic"},
    {"square", "checkbox-symbolic"},
    {"square.and.pencil", "document-edit-symbolic"},
    {"star.fill", "starred-symbolic"},
    {"strikethrough", "format-text-strikethrough-symbolic"},
    {"tag", "qrc:/views/icons/tag-outline.svg"},
    {"tag.fill", "qrc:/views/icons/tag.svg"},
    {"terminal", "utilities-terminal-symbolic"},
    {"text.badge.plus", "insert-text-symbolic"},
    {"text.quote", "format-indent-more-symbolic"},
    {"textformat", "font-x-generic-symbolic"},
    {"textformat.alt", "preferences-desktop-font-symbolic"},
    {"textformat.size", "format-text-rich-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"tray", "qrc:/views/icons/tray.svg"},
    {"tray.fill", "qrc:/views/icons/tray.svg"},
    {"waveform.circle", "qrc:/views/icons/waveform.svg"},
    {"wifi.slash", "network-wireless-offline-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle", "edit-clear-symbolic"},
    {"xmark.circle.fill", "edit-clear-symbolic"},
}};

// The theme's SVGs are sorted into these folders of "scalable" ("ui" holds
// the controls' glyphs, "legacy" the application and preference icons the
// theme still ships).
constexpr std::array<std::string_view, 11> theme_contexts{
    "actions", "status", "ui", "apps", "categories", "devices", "emblems", "places", "mimetypes", "emotes", "legacy"};

}  // namespace

// Scans the table from the top for an exact, case-sensitive match, so the rows' order does not
// affect the result unless a name is repeated, when the first row wins. There is no partial match:
// "bell" gives none although "bell.fill" has a row. The returned view points into string literals
// and stays valid for the whole process.
std::optional<std::string_view> icon_for_symbol(std::string_view symbol) {
  // The array's declared size has to equal its rows. A larger one would leave empty pairs at the
  // end, and an empty symbol would then match one instead of giving none.
  for (const auto& [name, icon] : symbol_icons) {
    if (name == symbol) return icon;
  }
  return std::nullopt;
}

// The directories are kept in the order given, which is their precedence in url(). With an empty
// list only own icons resolve, and every theme icon becomes the fallback.
IconMap::IconMap(QStringList theme_dirs, QObject* parent) : QObject(parent), theme_dirs_(std::move(theme_dirs)) {}

QStringList IconMap::default_theme_dirs() {
  QStringList dirs;
  // Qt lists the user's own data directory before the system's, so a copy of the theme in the
  // user's folder wins over the installed one.
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    // For example, "/usr/share" gives "/usr/share/icons/Adwaita". Whether the folder exists is not
    // checked here; a missing one simply yields no file in url().
    dirs << QDir(data).filePath(QStringLiteral("icons/Adwaita"));
  }
  return dirs;
}

// The first call builds the map and reads the data directories; later changes to the environment
// are not picked up. The object is never deleted, so no destructor runs for it while the process
// shuts down.
IconMap& IconMap::shared() {
  // Kept for the whole process: QML holds it as a singleton.
  static IconMap* const map = new IconMap(default_theme_dirs());
  return *map;
}

QUrl IconMap::fallback_url() {
  // The length is passed because a string_view does not promise a terminating null.
  return QUrl(QString::fromUtf8(fallback_icon.data(), static_cast<qsizetype>(fallback_icon.size())));
}

// For "trash" the table gives "user-trash-symbolic", then each directory is tried with
// "scalable/actions/user-trash-symbolic.svg", "scalable/status/..." and so on. A theme icon that
// is absent costs eleven file checks per directory, so 22 with two directories, on every call, and
// has() costs the same as it goes through here.
QUrl IconMap::url(const QString& symbol) const {
  const auto icon = icon_for_symbol(symbol.toStdString());
  if (!icon) return fallback_url();
  const QString name = QString::fromUtf8(icon->data(), static_cast<qsizetype>(icon->size()));
  // The resource's existence is not checked: a misspelt path in the table still gives a URL, and
  // has() still answers true for it.
  if (icon->starts_with(own_icon_prefix)) return QUrl(name);
  // Directories are the outer loop, so an icon in the first directory's "legacy" folder comes
  // before one in the second directory's "actions". Swapping the loops would let a later directory
  // override an earlier one.
  for (const QString& dir : theme_dirs_) {
    for (const auto context : theme_contexts) {
      // The arg overload with several strings fills all the places in one pass, so a directory
      // whose path itself holds "%2" is not filled in again.
      const QString file =
          QStringLiteral("%1/scalable/%2/%3.svg")
              .arg(dir, QString::fromUtf8(context.data(), static_cast<qsizetype>(context.size())), name);
      // fromLocalFile encodes characters such as "#" that a plain QUrl would read as syntax;
      // toLocalFile in the image provider's path helper undoes this.
      if (QFileInfo::exists(file)) return QUrl::fromLocalFile(file);
    }
  }
  // Reached when the table knows the symbol but no directory has its file; callers cannot tell
  // this from an unknown symbol.
  return fallback_url();
}

}  // namespace mw::kit
