#pragma once

// The note rows' texts as QML reads them (`NoteNames`): the display name by
// the notes' display preferences, the accessible name, the tag overflow and
// the pill colours. One object for the process, like the theme: the shell
// hands it the preferences it keeps and tells it of every change, so that
// every row shows the new choice.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>

namespace mw::views::sheets {
class NoteDisplayPreferences;
}

namespace mw::views::tree {

class NoteNames final : public QObject {
  Q_OBJECT
  // Moves on every change of a stored preference; the rows' names read it
  // so that they are worked out again.
  Q_PROPERTY(int revision READ revision NOTIFY preferencesChanged)
  Q_PROPERTY(int maxVisibleTags READ max_visible_tags CONSTANT)

 public:
  using QObject::QObject;

  [[nodiscard]] static NoteNames& shared();

  // The preferences read from now on, or none (every note then shows its
  // file name after its alias). Their owner calls this again with null
  // before they go.
  void set_preferences(const sheets::NoteDisplayPreferences* preferences);

  [[nodiscard]] int revision() const noexcept { return revision_; }
  [[nodiscard]] static int max_visible_tags() noexcept;

  // `alias` and `showFilenameForNote`: undefined or null is none.
  Q_INVOKABLE QString displayName(const QString& noteId, const QString& name, const QVariant& alias,
                                  const QVariant& showFilenameForNote) const;
  Q_INVOKABLE QString accessibleName(const QString& name, const QVariant& alias) const;
  Q_INVOKABLE QString overflowLabel(int tagCount) const;
  // The tag's colour from its hex text; `fallback` when it has none.
  Q_INVOKABLE QColor pillColor(const QVariant& hex, const QColor& fallback) const;

 public slots:
  // The stored choice of one note changed (the shell's
  // noteDisplayPreferenceDidChange).
  void preferenceChanged(const QString& noteId);

 signals:
  void preferencesChanged();

 private:
  const sheets::NoteDisplayPreferences* preferences_ = nullptr;
  int revision_ = 0;
};

}  // namespace mw::views::tree
