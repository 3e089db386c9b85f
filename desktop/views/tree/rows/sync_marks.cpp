/*
 * Answers for each note through a replaceable callback, and moves a revision so that bound rows
 * ask again.
 */
#include "desktop/views/tree/rows/sync_marks.hpp"

#include <utility>

namespace mw::views::tree {

SyncMarks& SyncMarks::shared() {
  static SyncMarks marks;
  return marks;
}

void SyncMarks::set_source(LeftUnsynced source) {
  source_ = std::move(source);
  refresh();
}

bool SyncMarks::isLeftUnsynced(const QString& noteId) const {
  // The source is tested first because calling an empty std::function throws.
  return source_ && !noteId.isEmpty() && source_(noteId.toStdString());
}

void SyncMarks::refresh() {
  ++revision_;
  emit marksChanged();
}

}  // namespace mw::views::tree
