/*
 * Makes a label picker for one note, choosing the tag or workspace source by a kind string. Each
 * picker gets the close action of its own window and a callback that announces a change on the
 * shared signals.
 */
#include "desktop/app/label_views.hpp"

#include <QPointer>

#include "desktop/app/app_signals.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/sheets/labels/label_picker.hpp"
#include "desktop/views/sheets/labels/label_source.hpp"

namespace mw::shell {

LabelViews::LabelViews(state::AppState& state, AppSignals& announcements, WindowRegistry& windows, QObject* parent)
    : QObject(parent), state_(state), announcements_(announcements), windows_(windows) {}

QObject* LabelViews::newPicker(const QString& kind, const QString& noteId, QObject* owner) {
  if (noteId.isEmpty()) return nullptr;
  using views::sheets::LabelKind;
  using views::sheets::LabelPicker;
  // The picker lives as long as its owner, so its callback holds weak pointers and skips whatever
  // is gone.
  QPointer<AppSignals> announcements(&announcements_);
  // Kinds are matched exactly, case included: "Tag" gets null.
  if (kind == QLatin1String("tag")) {
    return new LabelPicker(
        LabelKind::tag, noteId.toStdString(), views::sheets::tag_label_source(state_.labels()),
        windows_.closer(QStringLiteral("tags")),
        [announcements] {
          if (announcements) emit announcements->noteTagsDidChange();
        },
        owner);
  }
  if (kind == QLatin1String("workspace")) {
    QPointer<state::AppState> state(&state_);
    return new LabelPicker(
        LabelKind::workspace, noteId.toStdString(), views::sheets::workspace_label_source(state_.labels()),
        windows_.closer(QStringLiteral("workspaces")),
        [announcements, state] {
          // The sidebar's workspace list is read again with the change.
          if (state) (void)state->load_workspaces();
          // Sent without looking at what load_workspaces() returned, so a listener cannot take it
          // that the reload worked.
          if (announcements) emit announcements->noteWorkspacesDidChange();
        },
        owner);
  }
  return nullptr;
}

}  // namespace mw::shell
