#pragma once

// The QML types of the folder info sheet, the option menus and the
// tracked files' problem sheets, under the note sheets' module.

namespace mw::views::sheets {

void register_directory_info_types(const char* module_uri);
void register_duplicate_id_types(const char* module_uri);
void register_file_problem_types(const char* module_uri);

}  // namespace mw::views::sheets
