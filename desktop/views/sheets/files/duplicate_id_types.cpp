/*
 * Makes the duplicate id controller and its gallery host creatable from QML as version 1.0 of the
 * given module; the controller's QML name is DuplicateIdSheetState.
 */
#include <QQmlEngine>

#include "desktop/views/sheets/files/duplicate_id_gallery_host.hpp"
#include "desktop/views/sheets/files/duplicate_id_sheet_controller.hpp"
#include "desktop/views/sheets/files/qml_types.hpp"

namespace mw::views::sheets {

void register_duplicate_id_types(const char* module_uri) {
  qmlRegisterType<DuplicateIdSheetController>(module_uri, 1, 0, "DuplicateIdSheetState");
  qmlRegisterType<DuplicateIdGalleryHost>(module_uri, 1, 0, "DuplicateIdGalleryHost");
}

}  // namespace mw::views::sheets
