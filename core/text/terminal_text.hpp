#pragma once

// Text from elsewhere (a server's reply, a note's name) made safe to write
// to a terminal or a log line.

#include <string>
#include <string_view>

namespace mw::utf8 {

// `text` as it may be written to a terminal: line feeds and tabs kept,
// carriage returns dropped, and every other control character (C0, DEL,
// C1), every format character but the zero-width (non-)joiner, and each
// ill-formed sequence replaced by U+FFFD, so that no part of it can reach
// the terminal as a command or reorder what is shown around it.
[[nodiscard]] std::string terminal_safe(std::string_view text);

// `text` with every control character (C0, DEL, C1) written as an escape
// ("\n", "\r", "\t", else "\x1b" or "\u0085"), so that a line of log
// stays one line and shows what a name held; everything else unchanged,
// ill-formed bytes included.
[[nodiscard]] std::string escape_controls(std::string_view text);

}  // namespace mw::utf8
