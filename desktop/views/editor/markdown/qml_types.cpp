/*
 * Makes the editor's C++ types and the QML files carried in the application's resources available
 * under one import, Marblewick.Editor 1.0. The refusing network is installed on the engine at each
 * call, while the type registrations run once, however many engines are set up. Types that QML may
 * create itself are registered plainly; the controller and the two models of the rendered editor
 * are uncreatable, so QML can name them and use their properties but receives its instances from
 * C++.
 */
#include "desktop/views/editor/markdown/qml_types.hpp"

#include <QQmlEngine>
#include <QUrl>

#include <mutex>

#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/editor/raw_text_document.hpp"
#include "desktop/views/editor/rendered/block_list_model.hpp"
#include "desktop/views/editor/rendered/block_spans_highlighter.hpp"
#include "desktop/views/editor/rendered/note_images_qml.hpp"
#include "desktop/views/editor/rendered/refusing_network.hpp"
#include "desktop/views/editor/rendered/rendered_editor_model.hpp"

namespace mw::views::editor {

void register_editor_views(QQmlEngine& engine) {
  // No view of the editor fetches anything from the network.
  rendered::install_refusing_network(engine);
  // qmlRegisterType fills a registry shared by the whole process, so a further engine needs only
  // the network step above.
  static std::once_flag types;
  std::call_once(types, [] {
    qmlRegisterType<MarkdownSyntaxHighlighter>("Marblewick.Editor", 1, 0, "MarkdownSyntaxHighlighter");
    qmlRegisterType<RawTextDocument>("Marblewick.Editor", 1, 0, "RawTextDocument");
    qmlRegisterUncreatableType<NoteEditorController>("Marblewick.Editor", 1, 0, "NoteEditorController",
                                                     QStringLiteral("The application makes the editor's controller"));
    // The screen's QML, carried by the application's resources.
    for (const char* name : {"HighlightedMarkdownEditor", "NoteEditorScreen", "EditorToolbar", "ToolbarButtonView",
                             "ToolbarMenuView", "MenuItemButtonContent", "ToolbarGlyph"}) {
      // The name serves twice, as the file's name and as the QML type: "EditorToolbar" gives
      // qrc:/views/editor/EditorToolbar.qml and the type EditorToolbar.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/editor/%1.qml").arg(QLatin1String(name))), "Marblewick.Editor", 1,
                      0, name);
    }
    // The rendered editor's rows and the list that shows them.
    qmlRegisterType<rendered::BlockSpansHighlighter>("Marblewick.Editor", 1, 0, "BlockSpansHighlighter");
    rendered::register_note_images();
    qmlRegisterUncreatableType<rendered::RenderedEditorModel>(
        "Marblewick.Editor", 1, 0, "RenderedEditorModel",
        QStringLiteral("The note editor's controller makes the model"));
    qmlRegisterUncreatableType<rendered::BlockListModel>("Marblewick.Editor", 1, 0, "BlockListModel",
                                                         QStringLiteral("The rendered editor's model holds the rows"));
    for (const char* name :
         {"EditableTextView", "RowTextCell", "ParagraphRow", "EmptyLineRow", "HeadingRow",
          "MarkdownPreviewView", "ImageRow", "RuleRow", "ListItemRow", "CheckboxRow", "QuoteRow", "CalloutRow",
          "CodeLineRow", "CodeBlockRow", "FootnoteRow", "TableRow", "TableCellText"}) {
      // These files lie one folder deeper but share the import, so a name may stand in only one of
      // the two lists.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/editor/rendered/%1.qml").arg(QLatin1String(name))),
                      "Marblewick.Editor", 1, 0, name);
    }
  });
}

}  // namespace mw::views::editor
