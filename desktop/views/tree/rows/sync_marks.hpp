#pragma once

// Which notes the rows mark "Not synced" (`SyncMarks` in QML): the notes
// whose sync was given up and then dismissed, until a later push of theirs
// succeeds. One object for the process, like `NoteNames`: the shell hands
// it the application state's answer and tells it of every change.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace mw::views::tree {

class SyncMarks final : public QObject {
  Q_OBJECT
  // Moves on every change; the rows read it so that the mark follows.
  Q_PROPERTY(int revision READ revision NOTIFY marksChanged)

 public:
  using LeftUnsynced = std::function<bool(const std::string& note_id)>;

  using QObject::QObject;

  [[nodiscard]] static SyncMarks& shared();

  // The answer read from now on, or none (no note is marked). Its owner
  // calls this again with none before it goes.
  void set_source(LeftUnsynced source);
  [[nodiscard]] int revision() const noexcept { return revision_; }

  Q_INVOKABLE bool isLeftUnsynced(const QString& noteId) const;

 public slots:
  void refresh();

 signals:
  void marksChanged();

 private:
  LeftUnsynced source_;
  int revision_ = 0;
};

}  // namespace mw::views::tree
