#pragma once

// The note sheets as QML sees them: `import Marblewick.Sheets` gives the
// alias sheet and its gallery page, and lets them read the state objects
// they are drawn over.

class QQmlEngine;

namespace mw::views::sheets {

// Registers the note sheets' types for `engine`; once per engine.
void register_note_sheets(QQmlEngine& engine);

}  // namespace mw::views::sheets
