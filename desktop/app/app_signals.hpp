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
  void focusSidebar();
  void showSettings();
  void noteTagsDidChange();
  void noteWorkspacesDidChange();
  void dictationSettingsDidChange();
  // A note's choice of showing its file name after its alias was written;
  // the stored value reads back already.
  void noteDisplayPreferenceDidChange(QString noteId);
};

}  // namespace mw::shell
