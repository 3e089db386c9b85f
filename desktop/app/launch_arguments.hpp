#pragma once

// What `marblewick-desktop` reads from its command line, named once: the
// application reads its arguments by these, and the README's commands are
// held to them. Qt-free, so that a test without Qt can include it.

#include <string_view>

namespace mw::shell {

// The interface kit's gallery instead of the application.
inline constexpr std::string_view kit_gallery_flag = "--kit-gallery";

// The application's links, "marblewick://note/<id>": the scheme as the
// desktop entry registers it, and the host that names a note.
inline constexpr std::string_view note_url_scheme = "marblewick";
inline constexpr std::string_view note_url_host = "note";

}  // namespace mw::shell
