#include "desktop/views/tree/qml_types.hpp"

#include <QJSEngine>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/tree/rows/note_names.hpp"
#include "desktop/views/tree/rows/sync_marks.hpp"

namespace mw::views::tree {
namespace {

constexpr const char* tree_module_uri = "Marblewick.Tree";

// The views written in QML in desktop/views/tree/rows, by their file names.
constexpr std::array tree_row_view_files{
    "NoteRow",
    "DirectoryRow",
    "NoteListView",
    "NoteListGalleryPage",
};

// The tree itself and the parts only it shows, in desktop/views/tree.
constexpr std::array tree_view_files{
    "NoteTreeView",    "FolderPlaceholderRow", "EmptyFolderRow",    "LoadingFolderRow",
    "FailedFolderRow", "FolderContextMenu",    "TreeFilterBar",     "TreeFilterChip",
    "CreateItemSheet", "MoveItemSheet",        "TreeConfirmations", "TreeRowDragDrop",
};

}  // namespace

void register_tree_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  std::call_once(types, [] {
    // One object for every engine, none of which may free it.
    qmlRegisterSingletonType<NoteNames>(tree_module_uri, 1, 0, "NoteNames", [](QQmlEngine*, QJSEngine*) -> QObject* {
      auto& names = NoteNames::shared();
      QJSEngine::setObjectOwnership(&names, QJSEngine::CppOwnership);
      return &names;
    });
    qmlRegisterSingletonType<SyncMarks>(tree_module_uri, 1, 0, "SyncMarks", [](QQmlEngine*, QJSEngine*) -> QObject* {
      auto& marks = SyncMarks::shared();
      QJSEngine::setObjectOwnership(&marks, QJSEngine::CppOwnership);
      return &marks;
    });
    for (const char* name : tree_row_view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/tree/rows/%1.qml").arg(QLatin1String(name))), tree_module_uri, 1,
                      0, name);
    }
    for (const char* name : tree_view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/tree/%1.qml").arg(QLatin1String(name))), tree_module_uri, 1, 0,
                      name);
    }
  });
}

}  // namespace mw::views::tree
