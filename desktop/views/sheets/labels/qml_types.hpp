#pragma once

// The QML types of the tag and workspace views, under the note sheets'
// module.

namespace mw::views::sheets {

void register_label_types(const char* module_uri);

}  // namespace mw::views::sheets
