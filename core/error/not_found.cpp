/*
 * Writes the refusal given when two files claim one note id, and reads the two file names back out
 * of such a text. Both directions build on the same prefix and the same marker, so what one writes
 * the other can find.
 */
#include "core/error/not_found.hpp"

#include <fmt/format.h>

namespace mw {
namespace {

// Writer and reader both call this, so a change of wording here keeps them in step. The id is part
// of the marker, so a refusal about another note doesn't match.
std::string note_marker(std::string_view note_id) { return fmt::format(" (the note {} was at ", note_id); }

}  // namespace

std::string shared_note_id_refusal(std::string_view first, std::string_view second, std::string_view note_id,
                                   std::string_view stale) {
  return fmt::format("{}{}, {}{}{}; keep its id in one file only)", shared_note_id_text, first, second,
                     note_marker(note_id), stale);
}

std::vector<std::pair<std::string, std::string>> files_named_sharing_note_id(std::string_view text,
                                                                             std::string_view note_id) {
  std::vector<std::pair<std::string, std::string>> partings;
  const std::size_t start = text.find(shared_note_id_text);
  // The text may start before the prefix, as a display form does. An empty id yields no pairs.
  if (start == std::string_view::npos || note_id.empty()) return partings;
  const std::string_view rest = text.substr(start + shared_note_id_text.size());
  const std::size_t end = rest.find(note_marker(note_id));
  if (end == std::string_view::npos) return partings;
  const std::string_view names = rest.substr(0, end);
  constexpr std::string_view separator = ", ";
  // Tries each separator in turn, since a name may contain one itself: "a, b.md, c.md" gives ("a",
  // "b.md, c.md") and then ("a, b.md", "c.md"). The caller has to pick the real pair.
  for (std::size_t at = names.find(separator); at != std::string_view::npos; at = names.find(separator, at + 1)) {
    const std::string_view first = names.substr(0, at);
    const std::string_view second = names.substr(at + separator.size());
    if (!first.empty() && !second.empty()) partings.emplace_back(first, second);
  }
  return partings;
}

}  // namespace mw
