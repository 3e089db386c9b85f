#include "desktop/views/editor/markdown/qml_types.hpp"

#include <QQmlEngine>

#include <mutex>

#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"

namespace mw::views::editor {

void register_editor_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  std::call_once(types, [] {
    qmlRegisterType<MarkdownSyntaxHighlighter>("Marblewick.Editor", 1, 0, "MarkdownSyntaxHighlighter");
  });
}

}  // namespace mw::views::editor
