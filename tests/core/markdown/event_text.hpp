/*
 * Turns parser events into owned strings that a test can compare. event_texts drains an
 * EventSource until next() yields nothing, and event_text builds each line from the event's kind,
 * its range and the extra parts that the kind calls for.
 */
#pragma once

// Events written out one per line, for readable expectations:
// "Start Heading 0..7", "Text 2..7 \"Hello\"", "TaskMarker 2..5 [x]".

#include <string>
#include <string_view>
#include <vector>

#include "core/markdown/events.hpp"

namespace mw::markdown::test {

inline std::string_view kind_name(EventKind kind) {
  switch (kind) {
    case EventKind::Start:
      return "Start";
    case EventKind::End:
      return "End";
    case EventKind::Text:
      return "Text";
    case EventKind::InlineCode:
      return "InlineCode";
    case EventKind::Html:
      return "Html";
    case EventKind::SoftBreak:
      return "SoftBreak";
    case EventKind::HardBreak:
      return "HardBreak";
    case EventKind::ThematicBreak:
      return "ThematicBreak";
    case EventKind::TaskMarker:
      return "TaskMarker";
  }
  // Reached only by a value outside the cases above; with no default there, compilers that warn on
  // unhandled enumerators can point at a new kind.
  return "?";
}

inline std::string_view element_name(ElementKind kind) {
  // Indexed by the enum's numeric value, so the names must stay in the order of ElementKind, with
  // a new one at its enumerator's place.
  static constexpr std::string_view names[] = {
      "Paragraph", "Heading",  "BlockQuote", "CodeBlock", "HtmlBlock", "List",          "Item", "Table",
      "TableHead", "TableRow", "TableCell",  "Emphasis",  "Strong",    "Strikethrough", "Link", "Image"};
  return names[static_cast<int>(kind)];
}

inline std::string event_text(const Event& e) {
  std::string out(kind_name(e.kind));
  if (e.kind == EventKind::Start || e.kind == EventKind::End) {
    out += ' ';
    out += element_name(e.element.kind);
  }
  out += ' ' + std::to_string(e.range.start) + ".." + std::to_string(e.range.end);
  if (e.kind == EventKind::Text || e.kind == EventKind::InlineCode || e.kind == EventKind::Html) {
    out += " \"";
    // A line feed becomes a backslash and an n, which keeps each event on one line; quotes and
    // other bytes pass through unchanged.
    for (const char c : e.text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    out += '"';
  }
  if (e.kind == EventKind::TaskMarker) out += e.checked ? " [x]" : " [ ]";
  return out;
}

// The views in the events die with their source, so they are written out
// while it lives.
inline std::vector<std::string> event_texts(std::string_view text) {
  std::vector<std::string> lines;
  EventSource source(text);
  while (const auto e = source.next()) lines.push_back(event_text(*e));
  return lines;
}

}  // namespace mw::markdown::test
