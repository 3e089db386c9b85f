#pragma once

// Carries an edit a row made in its displayed text (its inline markdown
// without the markers) back into that markdown, so that the markers the
// edit did not touch stay byte for byte: one keystroke in "a **b** c" must
// not store "a b c".
//
// The two displayed texts are compared for the one range that was
// replaced (common prefix, then the common suffix that does not overlap
// it); its characters go from the markdown, and the new text goes in where
// the range started:
// - Typing at either edge of a span's text lands inside the span, as the
//   toolbar shows that span's style there: after the "b" of "**b**" gives
//   "**bx**". Where the same text could have been typed at several places
//   (a space next to a space), the place outside every span is taken.
// - Replacing a selection, the new text takes the span of the selection's
//   first character, as in a word processor.
// - A span whose whole text is deleted loses its markers with it (no
//   "****" is left behind), unless the new text went into it.
// - A combining mark or another piece of a character typed at a span's edge
//   stays with the character it belongs to.
// - A CR ending the markdown (its line ended in CR LF) stays at its end,
//   whether the view showed it or not.
//
// Offsets count UTF-16 code units. Pure: any thread may call it.

#include <string>
#include <string_view>

namespace mw::views::editor::rendered {

// `old_displayed` is what the row showed before the edit, which is the
// displayed text of `raw_content`; when it is not (a stale row), the
// displayed text of `raw_content` is compared instead. Gives `raw_content`
// itself when the displayed text did not change.
[[nodiscard]] std::u16string written_back(std::u16string_view raw_content, std::u16string_view old_displayed,
                                          std::u16string_view new_displayed);

}  // namespace mw::views::editor::rendered
