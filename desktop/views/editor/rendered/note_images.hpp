#pragma once

// Where an image line's picture may come from: only a file inside the
// note's own folder. An address is read as a relative link would be (its
// query and fragment cut off, then percent-decoded) and must name a regular
// file below the folder through plain directories. Anything else gives
// none and the row shows its placeholder without loading anything: remote
// addresses and every other scheme ("file:" too, so a note cannot point at
// any file on the machine), network paths ("//host/..."), absolute paths
// that do not lie inside the folder, ".." anywhere, a symlink at any step,
// an unknown folder, or a file that is not there.
//
// Pure apart from looking at the file system; any thread may call it.

#include <filesystem>
#include <optional>
#include <string_view>

namespace mw::views::editor::rendered {

// `address` is the image's address as written (UTF-8); `note_folder` the
// absolute folder of the note's file (empty when unknown).
[[nodiscard]] std::optional<std::filesystem::path> resolve_note_image(std::string_view address,
                                                                      const std::filesystem::path& note_folder);

}  // namespace mw::views::editor::rendered
