/*
 * Lets QML name the folder details controller as DirectoryInfoState 1.0 but not create one; trying
 * to gives the quoted text as the error.
 */
#include <QtQml/qqml.h>

#include "desktop/views/sheets/files/directory_info_controller.hpp"
#include "desktop/views/sheets/files/qml_types.hpp"

namespace mw::views::sheets {

void register_directory_info_types(const char* module_uri) {
  qmlRegisterUncreatableType<DirectoryInfoController>(module_uri, 1, 0, "DirectoryInfoState",
                                                      QStringLiteral("Made in C++ for the folder it describes"));
}

}  // namespace mw::views::sheets
