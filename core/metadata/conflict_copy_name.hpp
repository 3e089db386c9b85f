#pragma once

// The names conflict copies go by beside a note: "<stem>.conflict.<ext>",
// then "<stem>.conflict.<n>.<ext>". A copy keeps another program's text
// beside its note and is never the note, whatever it carries, so the
// indexer, the search for a moved note's file and the writer all tell it by
// its name here.

#include <string_view>

namespace mw::metadata {

// Whether `file_name` (a name, not a path) is one such copy's name: a stem,
// ".conflict.", an optional n from 1 to 9999 in decimal without leading
// zeros with its ".", and an extension (perhaps empty).
[[nodiscard]] inline bool is_conflict_copy_name(std::string_view file_name) {
  // The extension is what follows the last dot; the copy's marker and its
  // number come just before it.
  const std::size_t last_dot = file_name.rfind('.');
  if (last_dot == std::string_view::npos) return false;
  std::string_view rest = file_name.substr(0, last_dot);
  constexpr std::string_view marker = ".conflict";
  if (!rest.ends_with(marker)) {
    const std::size_t number_dot = rest.rfind('.');
    if (number_dot == std::string_view::npos) return false;
    const std::string_view number = rest.substr(number_dot + 1);
    if (number.empty() || number.size() > 4 || number.front() == '0') return false;
    for (const char digit : number) {
      if (digit < '0' || digit > '9') return false;
    }
    rest = rest.substr(0, number_dot);
    if (!rest.ends_with(marker)) return false;
  }
  // A stem is never empty.
  return rest.size() > marker.size();
}

}  // namespace mw::metadata
