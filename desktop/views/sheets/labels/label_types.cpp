/*
 * Registers the label views' QML types as version 1.0 of the caller's module: QML may name the
 * picker and its rows but not create them, while it can create a LabelFlow itself.
 */
#include <QtQml/qqml.h>

#include "desktop/views/sheets/labels/label_flow.hpp"
#include "desktop/views/sheets/labels/label_picker.hpp"
#include "desktop/views/sheets/labels/qml_types.hpp"

namespace mw::views::sheets {

void register_label_types(const char* module_uri) {
  const QString made_in_cpp = QStringLiteral("Made in C++ for the note whose labels it edits");
  qmlRegisterUncreatableType<LabelPicker>(module_uri, 1, 0, "LabelPickerState", made_in_cpp);
  qmlRegisterUncreatableType<LabelPickerRows>(module_uri, 1, 0, "LabelPickerRows", made_in_cpp);
  qmlRegisterType<LabelFlow>(module_uri, 1, 0, "LabelFlow");
}

}  // namespace mw::views::sheets
