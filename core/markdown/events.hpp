#pragma once

// Markdown as a stream of events over its source: CommonMark with tables,
// strikethrough and task lists, nothing else. Each event carries the byte
// range of the source it covers; an element's start and end both carry the
// range of the whole element. Ranges always lie on character boundaries
// of the text (a range that could not be placed is empty).
//
//   markdown::EventSource events(text);
//   while (const auto event = events.next()) { ... }
//
// The terminal UI's highlighter and preview read it, and so will the
// desktop's editor.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace mw::markdown {

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive; never below start

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

enum class ElementKind : std::uint8_t {
  Paragraph,
  Heading,
  BlockQuote,
  CodeBlock,
  HtmlBlock,
  List,
  Item,
  Table,
  TableHead,  // the header row: holds its cells directly, no TableRow inside
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Link,
  Image,
};

// What a start or end event says about its element beyond its kind.
struct Element {
  ElementKind kind = ElementKind::Paragraph;
  int heading_level = 0;         // Heading: 1 to 6
  bool fenced = false;           // CodeBlock: fenced rather than indented
  std::string_view info;         // CodeBlock: the fence's info string
  bool ordered = false;          // List
  std::uint64_t list_start = 1;  // List: the first number of an ordered list
  std::string_view destination;  // Link, Image
  std::string_view title;        // Link, Image

  friend bool operator==(const Element&, const Element&) = default;
};

enum class EventKind : std::uint8_t {
  Start,
  End,
  // Text as read (entities and escapes resolved). A code block's and an
  // HTML block's content come one event per line, each ending in "\n".
  Text,
  InlineCode,  // range over the backticks too; text is the code
  Html,        // an HTML block's line, inline HTML or a comment
  SoftBreak,
  HardBreak,
  ThematicBreak,
  TaskMarker,  // "[ ]" or "[x]" at the start of a list item
};

struct Event {
  EventKind kind = EventKind::Text;
  ByteRange range;
  Element element;        // Start and End
  std::string_view text;  // Text, InlineCode, Html
  bool checked = false;   // TaskMarker

  friend bool operator==(const Event&, const Event&) = default;
};

// A pull parser over one text. The text must outlive the source; the
// views in its events stay valid as long as the source itself lives.
// Parsing cannot fail: any text is markdown.
class EventSource {
 public:
  explicit EventSource(std::string_view text);
  // Reads the text in pieces of about `piece_bytes` (0: at once). The
  // events are the same either way; the default keeps the parser's tree
  // to a piece of a long note.
  EventSource(std::string_view text, std::size_t piece_bytes);
  ~EventSource();
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;
  EventSource(EventSource&&) noexcept;
  EventSource& operator=(EventSource&&) noexcept;

  // The next event in document order; none after the last.
  [[nodiscard]] std::optional<Event> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mw::markdown
