#pragma once

// The editors as QML sees them: `import Marblewick.Editor` gives
// `MarkdownSyntaxHighlighter { document: textArea.textDocument }`, the raw
// view and the note editor screen (whose QML the application carries).

class QQmlEngine;

namespace mw::views::editor {

// Registers the types for `engine`; once per engine.
void register_editor_views(QQmlEngine& engine);

}  // namespace mw::views::editor
