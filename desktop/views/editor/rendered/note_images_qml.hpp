#pragma once

// The image rows' way to their picture, for QML as the singleton
// `NoteImages` of Marblewick.Editor. GUI thread.

#include <QObject>
#include <QString>

namespace mw::views::editor::rendered {

class NoteImages final : public QObject {
  Q_OBJECT

 public:
  explicit NoteImages(QObject* parent = nullptr);

  // The "file:" URL of the local file `address` names in `folder`
  // (resolve_note_image), "" when it is refused.
  Q_INVOKABLE QString localUrl(const QString& address, const QString& folder) const;
};

// Registers `NoteImages` with the QML type system; once per process.
void register_note_images();

}  // namespace mw::views::editor::rendered
