#pragma once

// The application-wide announcements: commands and windows post them, the
// main window and the dictation coordinator follow them. One object for
// the process, so that a view connects to it without knowing the poster.

#include <QObject>
#include <QString>

namespace mw::shell {

class AppSignals : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void focusEditor();
  // Ctrl+N began a note, the `ticket`-th: what is typed until it shows (or
  // the next Ctrl+N) is held for it.
  void newNoteStarted(int ticket);
  // That note (`noteId`, "" when none was made) is open (`made`): it takes
  // the keys, the caret after its heading, with what was held. Not open:
  // what was held for it goes into it all the same.
  void focusNewNote(bool made, QString noteId, int ticket);
  void focusSidebar();
  void showSettings();
  // Window > Version History: the main window writes the open edits first.
  void versionHistoryRequested();
  void noteTagsDidChange();
  void noteWorkspacesDidChange();
  void dictationSettingsDidChange();
  // A note's choice of showing its file name after its alias was written;
  // the stored value reads back already.
  void noteDisplayPreferenceDidChange(QString noteId);
};

}  // namespace mw::shell
