#include "desktop/views/sheets/files/qml_types.hpp"

#include <QQmlEngine>
#include <QString>

#include "desktop/views/sheets/files/file_problems_gallery_host.hpp"
#include "desktop/views/sheets/files/orphaned_paths_controller.hpp"
#include "desktop/views/sheets/files/parse_error_controller.hpp"

namespace mw::views::sheets {

void register_file_problem_types(const char* module_uri) {
  // Their presenters make them, with the callbacks QML cannot give.
  const QString made_by_presenter = QStringLiteral("made by the sheet's presenter");
  qmlRegisterUncreatableType<OrphanedPathsController>(module_uri, 1, 0, "OrphanedPathsState", made_by_presenter);
  qmlRegisterUncreatableType<ParseErrorController>(module_uri, 1, 0, "ParseErrorState", made_by_presenter);
  // Also made by a page of its own, over its own sample.
  qmlRegisterType<FileProblemsGalleryHost>(module_uri, 1, 0, "FileProblemsGalleryHost");
}

}  // namespace mw::views::sheets
