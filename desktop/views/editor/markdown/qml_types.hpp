#pragma once

// The editors' markdown adapters as QML sees them: `import Marblewick.Editor`
// gives `MarkdownSyntaxHighlighter { document: textArea.textDocument }`.

class QQmlEngine;

namespace mw::views::editor {

// Registers the types for `engine`; once per engine.
void register_editor_views(QQmlEngine& engine);

}  // namespace mw::views::editor
