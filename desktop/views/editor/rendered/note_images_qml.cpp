/*
 * Hands QML a picture's address as a URL, leaving the decision whether the file may be shown to
 * resolve_note_image.
 */
#include "desktop/views/editor/rendered/note_images_qml.hpp"

#include <QQmlEngine>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/views/editor/rendered/note_images.hpp"

namespace mw::views::editor::rendered {

NoteImages::NoteImages(QObject* parent) : QObject(parent) {}

QString NoteImages::localUrl(const QString& address, const QString& folder) const {
  const std::string folder_bytes = folder.toStdString();
  const std::optional<std::filesystem::path> path =
      resolve_note_image(address.toStdString(), std::filesystem::path(folder_bytes));
  if (!path) return {};
  // Encoded in full, so that a "#" in a file name becomes "%23" and is not read as the start of a
  // fragment.
  return QUrl::fromLocalFile(QString::fromStdString(path->string())).toString(QUrl::FullyEncoded);
}

void register_note_images() {
  // The engine owns the object this callback returns.
  qmlRegisterSingletonType<NoteImages>(
      "Marblewick.Editor", 1, 0, "NoteImages",
      [](QQmlEngine* /*engine*/, QJSEngine* /*script*/) -> QObject* { return new NoteImages; });
}

}  // namespace mw::views::editor::rendered
