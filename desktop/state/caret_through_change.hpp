#pragma once

// Where a caret goes when the text it stands in is replaced by another
// version of it (the note reloaded after another program wrote it, an
// undo): the same place in the text, found through the line diff of the
// two. On a line both texts hold, it keeps its place in that line. On lines
// the change replaced, it keeps its distance from the change's start while
// the texts agree up to it, or from the change's end while they agree after
// it on more than the line break that ends the change; else it goes to the
// end of the change, the start of the first line both hold after it. A caret at the very end of a text ending in a line
// break stays after the lines both texts hold, before any added after them.
//
// The editor views' rule, kept with the state, which reaches the line diff.
//
// Offsets count UTF-16 code units; a line ends at LF, CR LF or a lone CR.
// A caret between a CR and its LF, or inside a pair of surrogates, is read
// as it stands. Pure: no Qt, any thread.

#include <cstddef>
#include <string_view>

namespace mw::state {

[[nodiscard]] std::size_t caret_through_change(std::u16string_view before, std::u16string_view after,
                                               std::size_t caret);

}  // namespace mw::state
