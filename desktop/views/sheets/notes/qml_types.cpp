/*
 * Registers the QML module that the sheets, pickers and menus are imported from. Views written in
 * QML are registered by file name from three lists, one for each resource folder, while the state
 * objects behind them are registered as C++ types that QML can name but not create. Helpers from
 * the files and labels folders are called with the same module name. All of it runs once per
 * process, on the first call.
 */
#include "desktop/views/sheets/notes/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/sheets/files/qml_types.hpp"
#include "desktop/views/sheets/labels/qml_types.hpp"
#include "desktop/views/sheets/notes/alias_sheet_gallery_host.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/notes/note_info_controller.hpp"
#include "desktop/views/sheets/notes/note_info_sheet_model.hpp"
#include "desktop/views/sheets/notes/note_menu_model.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"

namespace mw::views::sheets {
namespace {

constexpr const char* note_sheets_module_uri = "Marblewick.Sheets";

// The views written in QML, by their file names.
constexpr std::array note_sheet_view_files{"NoteAliasSheet", "NoteAliasSheetGalleryPage", "NoteContextMenu",
                                           "NoteContextMenuPopover", "NoteInfoSheet"};

// The folder's info sheet, the sidebar's option menus and the sheets that
// report problems with tracked files, in desktop/views/sheets/files.
constexpr std::array file_sheet_view_files{
    "DirectoryInfoSheet",     "DirectoryInfoGalleryPage", "OptionsPopover",  "DuplicateIdSheet",
    "DuplicateIdGalleryPage", "OrphanedPathsSheet",       "ParseErrorSheet", "FileProblemsGalleryPage",
};

// The tag and workspace pickers, their editor, the filter menus, the chips
// and the pills, in desktop/views/sheets/labels.
constexpr std::array label_view_files{
    "LabelPickerSheet", "LabelEditorSheet", "FilterDropdown", "DropdownRow",       "TagChip",
    "TagChipList",      "WorkspacePill",    "WorkspacePills", "LabelsGalleryPage",
};

}  // namespace

// Qt keeps registered QML types for the whole process, not for one engine, so the engine argument
// is unused and a second call, for another engine, has nothing left to do.
void register_note_sheets(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  std::call_once(types, [] {
    // Their owners make them; QML only reads them and calls their actions.
    const QString made_in_cpp = QStringLiteral("made by the sheet's owner");
    // The view takes the object's name.
    qmlRegisterUncreatableType<NoteAliasSheet>(note_sheets_module_uri, 1, 0, "NoteAliasSheetState", made_in_cpp);
    qmlRegisterUncreatableType<AliasSheetGalleryHost>(note_sheets_module_uri, 1, 0, "AliasSheetGalleryHost",
                                                      made_in_cpp);
    for (const char* name : note_sheet_view_files) {
      // The list entry serves as both file name and type name: "NoteInfoSheet" loads
      // qrc:/views/sheets/notes/NoteInfoSheet.qml and is written NoteInfoSheet in QML. A new view
      // therefore needs an entry in the list of its own folder, or its path will not resolve.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/sheets/notes/%1.qml").arg(QLatin1String(name))),
                      note_sheets_module_uri, 1, 0, name);
    }
    for (const char* name : file_sheet_view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/sheets/files/%1.qml").arg(QLatin1String(name))),
                      note_sheets_module_uri, 1, 0, name);
    }
    for (const char* name : label_view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/sheets/labels/%1.qml").arg(QLatin1String(name))),
                      note_sheets_module_uri, 1, 0, name);
    }
    register_label_types(note_sheets_module_uri);
    register_directory_info_types(note_sheets_module_uri);
    register_duplicate_id_types(note_sheets_module_uri);
    register_file_problem_types(note_sheets_module_uri);
    // The names QML sees differ from the C++ class names here, so renaming a class leaves QML
    // untouched, while changing the string breaks the views that use it.
    qmlRegisterUncreatableType<RenameSheetController>(note_sheets_module_uri, 1, 0, "RenameSheetState", made_in_cpp);
    qmlRegisterUncreatableType<NoteInfoController>(note_sheets_module_uri, 1, 0, "NoteInfoController", made_in_cpp);
    qmlRegisterUncreatableType<NoteInfoSheetModel>(note_sheets_module_uri, 1, 0, "NoteInfoSheetState", made_in_cpp);
    qmlRegisterType(QUrl(QStringLiteral("qrc:/views/sheets/RenameSheet.qml")), note_sheets_module_uri, 1, 0,
                    "RenameSheet");
    // Unlike the state objects, this one has no owner in C++: the engine calls the factory when
    // QML first uses the singleton, and then owns and deletes the object. Each engine gets its own
    // instance.
    qmlRegisterSingletonType<NoteMenuRows>(note_sheets_module_uri, 1, 0, "NoteMenuRows",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new NoteMenuRows; });
  });
}

}  // namespace mw::views::sheets
