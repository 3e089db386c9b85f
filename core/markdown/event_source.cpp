// The event source over cmark-gfm. The parser builds the document tree;
// blocks take their ranges from its line and column positions, inline
// pieces from the source scanner, which walks each block's source beside
// its inline nodes. Events are made one block at a time, as they are
// pulled, and a long text is parsed a piece at a time, so that the tree,
// many times the size of its source, is never that of the whole note.

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/markdown/events.hpp"
#include "core/markdown/parse_bounds.hpp"
#include "core/markdown/source_scanner.hpp"
#include "core/text/utf8.hpp"

namespace mw::markdown {
namespace {

// The kinds the walk tells apart; the extensions' node types are known by
// their names only.
enum class Node {
  Other,
  BlockQuote,
  List,
  Item,
  CodeBlock,
  HtmlBlock,
  Paragraph,
  Heading,
  ThematicBreak,
  Text,
  SoftBreak,
  LineBreak,
  Code,
  HtmlInline,
  Emphasis,
  Strong,
  Link,
  Image,
  Table,
  TableHeader,
  TableRow,
  TableCell,
  Strikethrough,
};

Node node_kind(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_BLOCK_QUOTE:
      return Node::BlockQuote;
    case CMARK_NODE_LIST:
      return Node::List;
    case CMARK_NODE_ITEM:
      return Node::Item;
    case CMARK_NODE_CODE_BLOCK:
      return Node::CodeBlock;
    case CMARK_NODE_HTML_BLOCK:
      return Node::HtmlBlock;
    case CMARK_NODE_PARAGRAPH:
      return Node::Paragraph;
    case CMARK_NODE_HEADING:
      return Node::Heading;
    case CMARK_NODE_THEMATIC_BREAK:
      return Node::ThematicBreak;
    case CMARK_NODE_TEXT:
      return Node::Text;
    case CMARK_NODE_SOFTBREAK:
      return Node::SoftBreak;
    case CMARK_NODE_LINEBREAK:
      return Node::LineBreak;
    case CMARK_NODE_CODE:
      return Node::Code;
    case CMARK_NODE_HTML_INLINE:
      return Node::HtmlInline;
    case CMARK_NODE_EMPH:
      return Node::Emphasis;
    case CMARK_NODE_STRONG:
      return Node::Strong;
    case CMARK_NODE_LINK:
      return Node::Link;
    case CMARK_NODE_IMAGE:
      return Node::Image;
    default:
      break;
  }
  const char* name = cmark_node_get_type_string(node);
  if (name == nullptr) return Node::Other;
  if (std::strcmp(name, "table") == 0) return Node::Table;
  if (std::strcmp(name, "table_header") == 0) return Node::TableHeader;
  if (std::strcmp(name, "table_row") == 0) return Node::TableRow;
  if (std::strcmp(name, "table_cell") == 0) return Node::TableCell;
  if (std::strcmp(name, "strikethrough") == 0) return Node::Strikethrough;
  return Node::Other;
}

std::string_view literal_of(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal == nullptr ? std::string_view{} : std::string_view{literal};
}

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

Element list_element(cmark_node* list) {
  const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
  return {.kind = ElementKind::List,
          .ordered = ordered,
          .list_start = ordered ? static_cast<std::uint64_t>(std::max(cmark_node_get_list_start(list), 0)) : 1};
}

cmark_parser* new_parser(bool tables) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (!tables && std::strcmp(name, "table") == 0) continue;
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, extension);
    }
  }
  return parser;
}

}  // namespace

struct EventSource::State {
  // Members here rather than file-local: State, which has external linkage,
  // holds them.
  struct ParserDeleter {
    void operator()(cmark_parser* p) const noexcept { cmark_parser_free(p); }
  };
  struct NodeDeleter {
    void operator()(cmark_node* n) const noexcept { cmark_node_free(n); }
  };
  struct IterDeleter {
    void operator()(cmark_iter* i) const noexcept { cmark_iter_free(i); }
  };

  // The source as given, and as the parser reads it: the same bytes but
  // for those the bounds on its work had stand for others (parse_bounds).
  // Ranges are the same in both.
  std::string_view source;
  detail::ParserInput input;
  std::string_view text;
  // Where each line starts, as the parser counts them: after "\r\n", "\n"
  // or "\r".
  std::vector<std::size_t> line_starts;

  // The parser reads the text a piece of whole lines at a time, each as a
  // document of its own. A piece ends only where the reading of the whole
  // text would go on from nothing open (after a blank line or a heading),
  // or inside a paragraph at the top level that no inline construct
  // crosses, which the next piece's first paragraph then carries on. Each
  // end is checked against the piece's own tree; where it does not hold,
  // the piece grows. A long block at the top level may also end a piece
  // between its lines (a fenced code block's, a table's rows, a list's
  // items, a block quote's paragraph), the next piece reading on after the
  // lines that say what the block is (the fence, the header and delimiter
  // rows).
  enum class Seam : std::uint8_t { End, InParagraph, AfterBlank, AfterHeading, Beyond };
  // The kind of block a piece carries on into the next, and the lines the
  // next piece reads before its own.
  struct BlockSeam {
    ElementKind kind = ElementKind::Paragraph;
    std::size_t prefix_first = 0;
    std::size_t prefix_count = 0;
  };
  struct Piece {
    std::size_t first_line = 0;
    std::size_t end_line = 0;   // one past its last line
    bool joins = false;         // its first block goes on from the piece before
    bool carries = false;       // its last block goes on in the next piece
    bool one_block = false;     // its first block is its last
    std::size_t first_end = 0;  // where its first block ends
    bool first_tight = true;    // its first block, a list, is tight
    // Its first block, a quote: where the block first inside ends, and
    // whether that block is its only one.
    std::size_t inner_end = 0;
    bool inner_one_block = false;
    BlockSeam carry;            // the block it carries on, and what the next piece reads first
    // Lines read before its own: those that say what its first block is.
    std::size_t prefix_first = 0;
    std::size_t prefix_count = 0;
  };
  std::size_t piece_bytes;
  std::vector<Piece> pieces;  // those planned so far
  std::size_t current = 0;    // the piece the walk is in
  std::size_t line_base = 0;  // its first line: the parser counts from it
  // The paragraph that goes on across pieces: where it starts and ends.
  std::size_t paragraph_start = 0;
  std::size_t paragraph_end = 0;
  // The block that goes on across pieces: its range, its start's element
  // and, for a list, whether it is tight over all of them.
  ByteRange block_range;
  Element block_element;
  bool block_tight = true;
  // From `guard_from` no line before `guard_stop` ends a paragraph or could
  // turn it into a heading or a table's header; `guard_bad` if the line at
  // `guard_stop` could.
  std::size_t guard_from = 1;
  std::size_t guard_stop = 0;
  bool guard_bad = false;
  // The same for a paragraph in a block quote.
  std::size_t quoted_guard_from = 1;
  std::size_t quoted_guard_stop = 0;
  bool quoted_guard_bad = false;
  std::unique_ptr<cmark_node, NodeDeleter> document;
  std::unique_ptr<cmark_iter, IterDeleter> iter;
  std::deque<Event> queue;
  // Literals given back as the source has them, which the events' views
  // point into.
  std::deque<std::string> given;
  std::vector<std::unique_ptr<char[]>> kept_blocks;
  char* kept_at = nullptr;
  std::size_t kept_room = 0;
  std::size_t quote_depth = 0;
  // A task item's marker, given out with the first paragraph inside it.
  cmark_node* task_item = nullptr;
  Event task_marker;

  State(std::string_view source_text, std::size_t piece_size)
      : source(source_text),
        input(detail::bounded_parser_input(source_text)),
        text(input.rewritten() ? std::string_view(input.text) : source_text),
        // A link's definition reaches links anywhere in the text.
        piece_bytes(text.find("]:") == std::string_view::npos ? piece_size : 0) {
    // Counted first: for a text of short lines the starts are several
    // times its size, and a vector grown by doubling twice that.
    const auto ends_line = [&](std::size_t i) {
      return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    };
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) lines += ends_line(i) ? 1 : 0;
    line_starts.reserve(lines);
    line_starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (ends_line(i)) line_starts.push_back(i + 1);
    }
    document = plan_next();
    iter.reset(cmark_iter_new(document.get()));
  }

  [[nodiscard]] std::size_t line_count() const { return line_starts.size(); }

  [[nodiscard]] std::string_view line_text(std::size_t index) const {
    return text.substr(line_starts[index], line_end(index) - line_starts[index]);
  }

  static bool blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return is_blank(c); });
  }

  static bool atx_heading(std::string_view line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    return hashes >= 1 && hashes <= 6 && (hashes == line.size() || is_blank(line[hashes]));
  }

  static bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // Whether a line from `from` on, before the paragraph it is in ends,
  // could make that paragraph a heading or a table's header row, both of
  // which read the paragraph before it.
  bool paragraph_may_turn(std::size_t from) {
    if (from < guard_from || from > guard_stop) {
      std::size_t k = from;
      bool bad = false;
      for (; k < line_count(); ++k) {
        const std::string_view line = line_text(k);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) break;
        if (std::string_view("=-|:").find(line[first]) != std::string_view::npos) {
          bad = true;
          break;
        }
      }
      guard_from = from;
      guard_stop = k;
      guard_bad = bad;
    }
    return guard_bad;
  }

  // The first line, at or past the byte `min_byte`, where a piece from
  // line `first` may end, and why it may; `Beyond` where none does before
  // the byte `stop_byte`.
  std::pair<std::size_t, Seam> find_seam(std::size_t first, std::size_t min_byte, std::size_t stop_byte) {
    bool opener = false;  // an inline opener since the last blank line
    for (std::size_t i = first; i + 1 < line_count(); ++i) {
      if (line_starts[i] > stop_byte) return {i, Seam::Beyond};
      const std::string_view line = line_text(i);
      const bool blank = blank_line(line);
      // Besides the openers, what the parser reads otherwise than the
      // source has it (a NUL, bytes that are not UTF-8, an entity or an
      // escape) can leave the scanner's place behind for the rest of the
      // paragraph, which a piece would not carry on.
      if (blank) {
        opener = false;
      } else if (line.find_first_of(std::string_view("*_~[`<&\\\0", 9)) != std::string_view::npos ||
                 !utf8::is_well_formed(line)) {
        opener = true;
      }
      if (line_starts[i + 1] < min_byte) continue;
      const std::string_view next = line_text(i + 1);
      if (next.empty()) continue;
      if (blank) {
        if (letter(next[0])) return {i + 1, Seam::AfterBlank};
      } else if (atx_heading(line)) {
        if (static_cast<unsigned char>(next[0]) < 0x80) return {i + 1, Seam::AfterHeading};
      } else if (!opener && letter(next[0]) && std::string_view(" \t\\").find(line.back()) == std::string_view::npos &&
                 !paragraph_may_turn(i + 1)) {
        return {i + 1, Seam::InParagraph};
      }
    }
    return {line_count(), Seam::End};
  }

  // The tree of lines `first` to `end`, read after the `prefix_count`
  // lines from `prefix_first`.
  [[nodiscard]] std::unique_ptr<cmark_node, NodeDeleter> parse(std::size_t first, std::size_t end,
                                                               std::size_t prefix_first = 0,
                                                               std::size_t prefix_count = 0) const {
    const std::size_t begin = line_starts[first];
    const std::size_t stop = end < line_count() ? line_starts[end] : text.size();
    std::unique_ptr<cmark_parser, ParserDeleter> parser(new_parser(input.tables));
    if (prefix_count > 0) {
      cmark_parser_feed(parser.get(), text.data() + line_starts[prefix_first],
                        line_starts[prefix_first + prefix_count] - line_starts[prefix_first]);
    }
    cmark_parser_feed(parser.get(), text.data() + begin, stop - begin);
    return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
  }

  // Whether the whole text's reading holds where a piece of `lines` lines
  // ends, by the piece's own tree.
  [[nodiscard]] static bool seam_holds(cmark_node* document_of_piece, Seam seam, std::size_t lines) {
    cmark_node* last = cmark_node_last_child(document_of_piece);
    const int last_line = static_cast<int>(lines);
    switch (seam) {
      case Seam::End:
        return true;
      case Seam::Beyond:
        return false;
      case Seam::InParagraph:
        return last != nullptr && node_kind(last) == Node::Paragraph && cmark_node_get_end_line(last) == last_line;
      case Seam::AfterBlank:
        // Only a fence or an HTML block stays open over a blank line before
        // a line that opens no block, and one in a list item that this line
        // closes ends on this line.
        for (cmark_node* open = last; open != nullptr; open = cmark_node_last_child(open)) {
          if (node_kind(open) == Node::CodeBlock || node_kind(open) == Node::HtmlBlock) return false;
        }
        return true;
      case Seam::AfterHeading:
        return last != nullptr && node_kind(last) == Node::Heading && cmark_node_get_start_line(last) == last_line &&
               cmark_node_get_end_line(last) == last_line;
    }
    return false;
  }

  // The line of the whole text at a piece's 1-based `line`, the piece
  // reading its lines from `first` after `prefix_count` from `prefix_first`.
  static std::size_t source_line(std::size_t first, std::size_t prefix_first, std::size_t prefix_count, int line) {
    const auto n = static_cast<std::size_t>(std::max(line, 1));
    return n <= prefix_count ? prefix_first + n - 1 : first + (n - prefix_count) - 1;
  }

  // Whether `line` closes a fence of `length` times `fence`.
  static bool closes_fence(std::string_view line, char fence, int length) {
    std::size_t i = 0;
    while (i < line.size() && i < 4 && line[i] == ' ') ++i;
    if (i > 3) return false;
    std::size_t run = 0;
    while (i < line.size() && line[i] == fence) ++i, ++run;
    return run >= static_cast<std::size_t>(std::max(length, 1)) && blank_line(line.substr(i));
  }

  // A thematic break: three or more of one of "-*_", blanks between.
  static bool rule_line(std::string_view line) {
    char mark = 0;
    std::size_t count = 0;
    for (const char c : line) {
      if (is_blank(c)) continue;
      if (c != '-' && c != '*' && c != '_') return false;
      if (mark != 0 && c != mark) return false;
      mark = c;
      ++count;
    }
    return count >= 3;
  }

  // The marker of the list item `line` opens after at most `indent`
  // spaces, with one space after it and content that is no rule: the
  // bullet, or the delimiter after an ordered item's number; 0 if none.
  static char item_marker(std::string_view line, std::size_t indent) {
    std::size_t i = 0;
    while (i < line.size() && i < indent && line[i] == ' ') ++i;
    char marker = 0;
    if (i < line.size() && (line[i] == '-' || line[i] == '+' || line[i] == '*')) {
      marker = line[i++];
    } else {
      const std::size_t digits = i;
      while (i < line.size() && i - digits < 10 && line[i] >= '0' && line[i] <= '9') ++i;
      if (i == digits || i - digits > 9 || i >= line.size() || (line[i] != '.' && line[i] != ')')) return 0;
      marker = line[i++];
    }
    if (i + 1 >= line.size() || line[i] != ' ' || is_blank(line[i + 1]) || rule_line(line)) return 0;
    return marker;
  }

  // What a line of a quote at the top level holds after its marker and the
  // space after it; none for a line without the marker.
  static std::optional<std::string_view> quoted(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '>') return std::nullopt;
    ++i;
    if (i < line.size() && line[i] == ' ') ++i;
    return line.substr(i);
  }

  // Whether a line from `from` on, before the paragraph in a quote it is
  // in ends, could make that paragraph a heading or a table's header row,
  // or open a quote inside it; any line but a blank one may go on with it.
  bool quoted_paragraph_may_turn(std::size_t from) {
    if (from < quoted_guard_from || from > quoted_guard_stop) {
      std::size_t k = from;
      bool bad = false;
      for (; k < line_count(); ++k) {
        const std::optional<std::string_view> inside = quoted(line_text(k));
        const std::string_view rest = inside.value_or(line_text(k));
        const std::size_t first = rest.find_first_not_of(" \t");
        if (first == std::string_view::npos) break;
        if (std::string_view("=-|:>").find(rest[first]) != std::string_view::npos) {
          bad = true;
          break;
        }
      }
      quoted_guard_from = from;
      quoted_guard_stop = k;
      quoted_guard_bad = bad;
    }
    return quoted_guard_bad;
  }

  // Whether a piece of lines `first` to `end` (read after its prefix) may
  // end inside the block at its end, the next piece going on with that
  // block: a fenced code block its lines close not, a table whose next row
  // the header and delimiter rows alone read as one, a list whose next item
  // opens at the margin. The line before the end holds something, so that
  // no blank line between pieces is for either piece to weigh, and the
  // next piece holds something.
  [[nodiscard]] std::optional<BlockSeam> block_seam(cmark_node* tree, std::size_t first, std::size_t end,
                                                    std::size_t prefix_first, std::size_t prefix_count) {
    if (end <= first || end >= line_count() || line_starts[end] >= text.size() || blank_line(line_text(end - 1))) {
      return std::nullopt;
    }
    cmark_node* last = cmark_node_last_child(tree);
    if (last == nullptr) return std::nullopt;
    const int last_line = static_cast<int>(end - first + prefix_count);
    const auto line_at = [&](int line) { return source_line(first, prefix_first, prefix_count, line); };
    switch (node_kind(last)) {
      case Node::CodeBlock: {
        int length = 0;
        int offset = 0;
        char fence = 0;
        if (cmark_node_get_fenced(last, &length, &offset, &fence) == 0) return std::nullopt;
        const int start = cmark_node_get_start_line(last);
        if (start <= 0 || (start != last_line && closes_fence(line_text(end - 1), fence, length))) {
          return std::nullopt;
        }
        return BlockSeam{.kind = ElementKind::CodeBlock, .prefix_first = line_at(start), .prefix_count = 1};
      }
      case Node::Table: {
        cmark_node* header = cmark_node_first_child(last);
        cmark_node* row = cmark_node_last_child(last);
        if (header == nullptr || node_kind(header) != Node::TableHeader) return std::nullopt;
        const int header_line = cmark_node_get_start_line(header);
        if (header_line <= 0 || cmark_node_get_end_line(header) != header_line) return std::nullopt;
        const bool reaches = row == header ? header_line + 1 == last_line
                                           : node_kind(row) == Node::TableRow &&
                                                 cmark_node_get_start_line(row) == last_line &&
                                                 cmark_node_get_end_line(row) == last_line;
        const std::string_view next = line_text(end);
        const std::size_t lead = next.find_first_not_of(' ');
        if (!reaches || lead == std::string_view::npos || lead > 3 || next[lead] != '|') return std::nullopt;
        const BlockSeam seam{.kind = ElementKind::Table, .prefix_first = line_at(header_line), .prefix_count = 2};
        // The next row, read after the header and the delimiter alone.
        const auto probe = parse(end, end + 1, seam.prefix_first, seam.prefix_count);
        cmark_node* table = cmark_node_first_child(probe.get());
        if (table == nullptr || table != cmark_node_last_child(probe.get()) || node_kind(table) != Node::Table) {
          return std::nullopt;
        }
        cmark_node* probe_header = cmark_node_first_child(table);
        cmark_node* probe_row = cmark_node_last_child(table);
        const auto cells = [](cmark_node* of) {
          std::size_t n = 0;
          for (cmark_node* c = cmark_node_first_child(of); c != nullptr; c = cmark_node_next(c)) ++n;
          return n;
        };
        if (probe_header == probe_row || node_kind(probe_row) != Node::TableRow ||
            cmark_node_get_start_line(probe_row) != 3 || cells(probe_header) != cells(header)) {
          return std::nullopt;
        }
        return seam;
      }
      case Node::BlockQuote: {
        // Inside the quote's last paragraph, as inside one at the top
        // level: no inline construct crosses, the next line goes on with
        // it as plain text and no later line turns it into something else.
        cmark_node* paragraph = cmark_node_last_child(last);
        if (paragraph == nullptr || node_kind(paragraph) != Node::Paragraph ||
            cmark_node_get_end_line(paragraph) != last_line || cmark_node_get_start_line(paragraph) <= 0) {
          return std::nullopt;
        }
        for (std::size_t k = line_at(cmark_node_get_start_line(paragraph)); k < end; ++k) {
          const std::string_view line = line_text(k);
          if (line.find_first_of(std::string_view("*_~[`<&\\\0", 9)) != std::string_view::npos ||
              !utf8::is_well_formed(line)) {
            return std::nullopt;
          }
        }
        const std::string_view before = line_text(end - 1);
        const std::optional<std::string_view> next = quoted(line_text(end));
        if (before.empty() || std::string_view(" \t\\").find(before.back()) != std::string_view::npos || !next ||
            next->empty() || !letter(next->front()) || quoted_paragraph_may_turn(end)) {
          return std::nullopt;
        }
        return BlockSeam{.kind = ElementKind::BlockQuote};
      }
      case Node::List: {
        cmark_node* item = cmark_node_last_child(last);
        if (item == nullptr || cmark_node_get_start_line(item) <= 0) return std::nullopt;
        // The parser ends a fenced code block or a setext heading that the
        // next item closes on that item's line, and at the end of a piece
        // on the line before: none may be open.
        for (cmark_node* open = item; open != nullptr; open = cmark_node_last_child(open)) {
          if (node_kind(open) == Node::CodeBlock || node_kind(open) == Node::Heading) return std::nullopt;
        }
        const char marker = item_marker(line_text(line_at(cmark_node_get_start_line(item))), 3);
        if (marker == 0 || item_marker(line_text(end), 0) != marker) return std::nullopt;
        const auto probe = parse(end, end + 1);
        cmark_node* list = cmark_node_first_child(probe.get());
        if (list == nullptr || node_kind(list) != Node::List ||
            cmark_node_get_list_type(list) != cmark_node_get_list_type(last) ||
            cmark_node_get_list_delim(list) != cmark_node_get_list_delim(last)) {
          return std::nullopt;
        }
        return BlockSeam{.kind = ElementKind::List};
      }
      default:
        return std::nullopt;
    }
  }

  // Plans the piece after the last one planned and answers its tree.
  std::unique_ptr<cmark_node, NodeDeleter> plan_next() {
    const std::size_t first = pieces.empty() ? 0 : pieces.back().end_line;
    const bool joins = !pieces.empty() && pieces.back().carries;
    const BlockSeam from = joins ? pieces.back().carry : BlockSeam{};
    const auto keep = [&](std::unique_ptr<cmark_node, NodeDeleter> tree, std::size_t end,
                          std::optional<BlockSeam> carry) {
      Piece piece{.first_line = first,
                  .end_line = end,
                  .joins = joins,
                  .carries = carry.has_value(),
                  .carry = carry.value_or(BlockSeam{}),
                  .prefix_first = from.prefix_first,
                  .prefix_count = from.prefix_count};
      cmark_node* head = cmark_node_first_child(tree.get());
      piece.one_block = head != nullptr && head == cmark_node_last_child(tree.get());
      if (head != nullptr) {
        const std::size_t base = line_base;
        line_base = first - from.prefix_count;
        piece.first_end = range_of(head).end;
        if (cmark_node* inner = cmark_node_first_child(head); inner != nullptr && node_kind(head) == Node::BlockQuote) {
          piece.inner_end = range_of(inner).end;
          piece.inner_one_block = inner == cmark_node_last_child(head);
        }
        line_base = base;
        piece.first_tight = node_kind(head) != Node::List || cmark_node_get_list_tight(head) != 0;
      }
      if (joins && from.kind == ElementKind::Paragraph &&
          (head == nullptr || node_kind(head) != Node::Paragraph || cmark_node_get_start_line(head) != 1)) {
        // Not read as the paragraph going on: it ends where the piece before does.
        pieces.back().carries = false;
        piece.joins = false;
      }
      pieces.push_back(piece);
      return tree;
    };
    std::size_t want = std::max<std::size_t>(piece_bytes, 1);
    std::size_t min_byte = line_starts[first] + want;
    for (;;) {
      const auto [end, seam] = piece_bytes == 0 ? std::pair{line_count(), Seam::End}
                                                : find_seam(first, min_byte, line_starts[first] + 2 * want);
      if (seam != Seam::Beyond) {
        auto tree = parse(first, end, from.prefix_first, from.prefix_count);
        if (seam_holds(tree.get(), seam, end - first + from.prefix_count)) {
          return keep(std::move(tree), end,
                      seam == Seam::InParagraph ? std::optional<BlockSeam>(BlockSeam{.kind = ElementKind::Paragraph})
                                                : std::nullopt);
        }
      }
      if (piece_bytes != 0) {
        // Inside a long block: at the first line past `min_byte` after one
        // that holds something, or for a list at the first item after it.
        const std::size_t stop = line_starts[first] + 2 * want;
        std::size_t at = static_cast<std::size_t>(
            std::lower_bound(line_starts.begin() + static_cast<std::ptrdiff_t>(first) + 1, line_starts.end(),
                             min_byte) -
            line_starts.begin());
        while (at < line_count() && line_starts[at] <= stop && blank_line(line_text(at - 1))) ++at;
        if (at < line_count() && line_starts[at] <= stop) {
          auto tree = parse(first, at, from.prefix_first, from.prefix_count);
          if (auto block = block_seam(tree.get(), first, at, from.prefix_first, from.prefix_count)) {
            return keep(std::move(tree), at, block);
          }
          cmark_node* last = cmark_node_last_child(tree.get());
          if (last != nullptr && node_kind(last) == Node::List) {
            tree.reset();
            std::size_t item = at + 1;
            while (item < line_count() && line_starts[item] <= stop &&
                   (item_marker(line_text(item), 0) == 0 || blank_line(line_text(item - 1)))) {
              ++item;
            }
            if (item < line_count() && line_starts[item] <= stop) {
              tree = parse(first, item, from.prefix_first, from.prefix_count);
              if (auto block = block_seam(tree.get(), first, item, from.prefix_first, from.prefix_count)) {
                return keep(std::move(tree), item, block);
              }
            }
          }
        }
      }
      want *= 2;
      min_byte = seam == Seam::Beyond ? line_starts[first] + want
                                      : std::max(line_starts[end] + 1, line_starts[first] + want);
    }
  }

  // Where the paragraph the current piece carries on ends, planning the
  // pieces it goes on through; `local_end` if the next piece does not take
  // it on after all.
  // A list's tightness over the pieces goes into `tight`.
  // `inner`: of the paragraph in a quote that goes on.
  std::size_t carried_end(std::size_t local_end, bool* tight = nullptr, bool inner = false) {
    for (std::size_t j = current + 1;; ++j) {
      while (pieces.size() <= j) plan_next();
      if (!pieces[j].joins) return local_end;
      if (tight != nullptr) *tight = *tight && pieces[j].first_tight;
      if (inner && !(pieces[j].one_block && pieces[j].carries && pieces[j].inner_one_block)) return pieces[j].inner_end;
      if (!inner && !(pieces[j].one_block && pieces[j].carries)) return pieces[j].first_end;
    }
  }

  // Whether the current piece goes on with the paragraph of the one before.
  [[nodiscard]] bool joins_paragraph() const {
    return pieces[current].joins && current > 0 && pieces[current - 1].carry.kind == ElementKind::Paragraph;
  }

  // Whether a block at the top level goes on from the piece before, and on
  // into the next.
  struct Joint {
    bool joined = false;
    bool carried = false;
  };
  [[nodiscard]] Joint joint_of(cmark_node* node) const {
    if (cmark_node_parent(node) != document.get()) return {};
    const Node node_type = node_kind(node);
    // Only these go on across pieces; any other kind stands for none.
    const ElementKind kind = node_type == Node::CodeBlock    ? ElementKind::CodeBlock
                             : node_type == Node::Table      ? ElementKind::Table
                             : node_type == Node::List       ? ElementKind::List
                             : node_type == Node::BlockQuote ? ElementKind::BlockQuote
                                                             : ElementKind::Image;
    const Piece& piece = pieces[current];
    return {.joined = piece.joins && current > 0 && pieces[current - 1].carry.kind == kind &&
                      node == cmark_node_first_child(document.get()),
            .carried = piece.carries && piece.carry.kind == kind && node == cmark_node_last_child(document.get())};
  }

  // The range of a block at the top level as the whole text has it, and
  // the element of its start; planned on through the pieces it goes on in.
  ByteRange whole_block(cmark_node* node, ByteRange range, Element& element, Joint joint) {
    if (joint.joined) {
      element = block_element;
      return block_range;
    }
    if (!joint.carried) return range;
    block_tight = node_kind(node) != Node::List || cmark_node_get_list_tight(node) != 0;
    block_element = element;
    block_range = {range.start, carried_end(range.end, &block_tight)};
    return block_range;
  }

  // Moves the walk to the next piece; false after the last. The line
  // break between two pieces of a paragraph is the one event of neither.
  bool next_piece() {
    const Piece& done = pieces[current];
    if (done.end_line >= line_count()) return false;
    if (done.carries && (done.carry.kind == ElementKind::Paragraph || done.carry.kind == ElementKind::BlockQuote)) {
      const std::size_t last = done.end_line - 1;
      push(EventKind::SoftBreak, {line_end(last), line_starts[last + 1]});
    }
    ++current;
    iter.reset();
    if (current < pieces.size()) {
      const Piece& piece = pieces[current];
      document = parse(piece.first_line, piece.end_line, piece.prefix_first, piece.prefix_count);
    } else {
      document = plan_next();
    }
    line_base = pieces[current].first_line - pieces[current].prefix_count;
    iter.reset(cmark_iter_new(document.get()));
    return true;
  }

  // The 0-based line of the whole text at the parser's 1-based `line`.
  [[nodiscard]] std::size_t line_of(int line) const {
    return std::min<std::size_t>(line_base + static_cast<std::size_t>(std::max(line, 1)) - 1, line_starts.size() - 1);
  }

  // Byte offset of 1-based `line`, 1-based byte `column`; clamped.
  [[nodiscard]] std::size_t offset(int line, int column) const {
    if (line <= 0) return 0;
    const std::size_t index = line_of(line);
    const std::size_t at = line_starts[index] + static_cast<std::size_t>(std::max(column, 0));
    return std::min(at, text.size());
  }

  // Where the content of line `line_index` (0-based) ends: before its line ending.
  [[nodiscard]] std::size_t line_end(std::size_t line_index) const {
    if (line_index + 1 >= line_starts.size()) return text.size();
    std::size_t end = line_starts[line_index + 1] - 1;
    if (text[end] == '\n' && end > line_starts[line_index] && text[end - 1] == '\r') --end;
    return end;
  }

  [[nodiscard]] ByteRange range_of(cmark_node* node) const {
    const int start_line = cmark_node_get_start_line(node);
    if (start_line <= 0) return {};
    std::size_t start = offset(start_line, cmark_node_get_start_column(node) - 1);
    std::size_t end = offset(cmark_node_get_end_line(node), cmark_node_get_end_column(node));
    start = utf8::boundary_at_or_before(text, start);
    end = utf8::boundary_at_or_after(text, std::max(start, end));
    return {start, end};
  }

  // Inline pieces and the lines of a block are placed byte by byte, so a
  // stray continuation byte can leave a range inside a character: its start
  // moves back to the character's first byte, a non-empty one's end on past
  // the character. Every event passes here, an element's start and end
  // alike.
  [[nodiscard]] ByteRange on_boundaries(ByteRange range) const {
    const std::size_t start = utf8::boundary_at_or_before(text, range.start);
    return {start, range.end > range.start ? utf8::boundary_at_or_after(text, range.end) : start};
  }

  void push(EventKind kind, ByteRange range, Element element = {}) {
    queue.push_back({.kind = kind, .range = range, .element = element});
  }

  void push_leaf(EventKind kind, ByteRange range, std::string_view text_of_event) {
    queue.push_back({.kind = kind, .range = range, .text = as_written(text_of_event)});
  }

  // A literal of the parser's with the source's own bytes where the bounds
  // had another byte stand for one.
  [[nodiscard]] std::string_view as_written(std::string_view literal) {
    if (!input.rewritten()) return kept(literal);
    const bool stands_in = std::any_of(literal.begin(), literal.end(), [&](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte < input.original.size() && input.original[byte] != 0;
    });
    if (!stands_in) return kept(literal);
    return given.emplace_back(detail::as_given(literal, input));
  }

  // A literal of the piece's tree, which goes with the piece, copied where
  // the events' views stay valid: the tree is the text's only when the
  // text is one piece.
  [[nodiscard]] std::string_view kept(std::string_view literal) {
    if (literal.empty() || pieces.front().end_line >= line_count()) return literal;
    if (literal.size() > kept_room) {
      kept_room = std::max<std::size_t>(literal.size(), 64 * 1024);
      kept_blocks.push_back(std::make_unique<char[]>(kept_room));
      kept_at = kept_blocks.back().get();
    }
    std::memcpy(kept_at, literal.data(), literal.size());
    const std::string_view copy(kept_at, literal.size());
    kept_at += literal.size();
    kept_room -= literal.size();
    return copy;
  }

  // The content of a code or HTML block, one event per line: each line of
  // the parser's literal is the end of its source line (what the block's
  // indentation and the container prefixes leave). Answers where the
  // content of the block's last line ends.
  std::size_t block_lines(cmark_node* node, std::size_t first_line, EventKind kind) {
    const std::string_view literal = literal_of(node);
    std::size_t line = first_line;
    std::size_t last_end = first_line < line_starts.size() ? line_starts[first_line] : text.size();
    for (std::size_t at = 0; at < literal.size() && line < line_starts.size(); ++line) {
      const std::size_t feed = std::min(literal.find_first_of("\r\n", at), literal.size());
      std::size_t piece_end = std::min(feed + 1, literal.size());
      if (literal.substr(feed).starts_with("\r\n")) ++piece_end;
      const std::string_view content = literal.substr(at, feed - at);
      const std::size_t begin = line_starts[line];
      const std::size_t end = line_end(line);
      std::size_t start = begin;
      if (content.size() <= end - begin && text.substr(end - content.size(), content.size()) == content) {
        start = end - content.size();
      }
      const std::size_t next = line + 1 < line_starts.size() ? line_starts[line + 1] : text.size();
      push_leaf(kind, {start, next}, literal.substr(at, piece_end - at));
      at = piece_end;
      last_end = end;
    }
    return last_end;
  }

  // Every inline piece of `block`, scanned from `start` up to `limit`.
  void inlines(cmark_node* block, std::size_t start, std::size_t limit) {
    detail::SourceScanner scanner(text, start, limit, quote_depth);
    struct Open {
      std::size_t event;  // index of the start event in `queue`
      std::size_t start;
      char delimiter;
      std::size_t count;
    };
    std::vector<Open> open;
    std::unique_ptr<cmark_iter, IterDeleter> walk(cmark_iter_new(block));
    cmark_event_type step;
    while ((step = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(walk.get());
      if (node == block) continue;
      const Node kind = node_kind(node);
      if (step == CMARK_EVENT_ENTER) {
        switch (kind) {
          case Node::Text:
            push_leaf(EventKind::Text, scanner.literal(literal_of(node)), literal_of(node));
            break;
          case Node::Code:
            push_leaf(EventKind::InlineCode, scanner.code_span(), literal_of(node));
            break;
          case Node::HtmlInline:
            push_leaf(EventKind::Html, scanner.literal(literal_of(node)), literal_of(node));
            break;
          case Node::SoftBreak:
            push(EventKind::SoftBreak, scanner.line_break());
            break;
          case Node::LineBreak:
            push(EventKind::HardBreak, scanner.line_break());
            break;
          case Node::Emphasis:
          case Node::Strong:
          case Node::Strikethrough: {
            const std::size_t count = kind == Node::Emphasis ? 1 : 2;
            const std::string_view set = kind == Node::Strikethrough ? "~" : "*_";
            const std::size_t at = scanner.open_delimiters(set, count);
            const std::size_t taken = scanner.position() - at;
            open.push_back({queue.size(), at, at < text.size() ? text[at] : '\0', taken});
            const ElementKind element = kind == Node::Emphasis ? ElementKind::Emphasis
                                        : kind == Node::Strong ? ElementKind::Strong
                                                               : ElementKind::Strikethrough;
            push(EventKind::Start, {}, {.kind = element});
            break;
          }
          case Node::Link:
          case Node::Image: {
            const std::size_t at = scanner.position();
            const char opener = scanner.open_link(kind == Node::Image);
            const std::size_t begin = opener == 0 ? at : scanner.position() - (kind == Node::Image ? 2 : 1);
            open.push_back({queue.size(), begin, opener, 0});
            const char* url = cmark_node_get_url(node);
            const char* title = cmark_node_get_title(node);
            push(EventKind::Start, {},
                 {.kind = kind == Node::Image ? ElementKind::Image : ElementKind::Link,
                  .destination = as_written(url == nullptr ? std::string_view{} : url),
                  .title = as_written(title == nullptr ? std::string_view{} : title)});
            break;
          }
          default:
            break;
        }
        continue;
      }
      // Leaves have no exit; the elements above close here.
      if (kind != Node::Emphasis && kind != Node::Strong && kind != Node::Strikethrough && kind != Node::Link &&
          kind != Node::Image) {
        continue;
      }
      if (open.empty()) continue;
      const Open opened = open.back();
      open.pop_back();
      if (kind == Node::Link || kind == Node::Image) {
        if (opened.delimiter != 0) scanner.close_link(opened.delimiter);
      } else {
        scanner.close_delimiters(opened.delimiter, opened.count);
      }
      const ByteRange range{opened.start, std::max(opened.start, scanner.position())};
      queue[opened.event].range = range;
      Event end = queue[opened.event];
      end.kind = EventKind::End;
      queue.push_back(end);
    }
  }

  [[nodiscard]] bool in_tight_item(cmark_node* paragraph) const {
    cmark_node* item = cmark_node_parent(paragraph);
    if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    cmark_node* list = cmark_node_parent(item);
    if (list == nullptr) return false;
    if (const Joint joint = joint_of(list); joint.joined || joint.carried) return block_tight;
    return cmark_node_get_list_tight(list) != 0;
  }

  void give_task_marker(cmark_node* paragraph) {
    if (task_item != nullptr && cmark_node_parent(paragraph) == task_item) {
      queue.push_back(task_marker);
      task_item = nullptr;
    }
  }

  // "[ ]" or "[x]" after the item's marker.
  [[nodiscard]] ByteRange task_marker_range(ByteRange item) const {
    std::size_t i = item.start;
    const std::size_t end = item.end;
    while (i < end && is_blank(text[i])) ++i;
    if (i < end && (text[i] == '-' || text[i] == '+' || text[i] == '*')) {
      ++i;
    } else {
      while (i < end && text[i] >= '0' && text[i] <= '9') ++i;
      if (i < end && (text[i] == '.' || text[i] == ')')) ++i;
    }
    while (i < end && is_blank(text[i])) ++i;
    if (i + 2 < end && text[i] == '[' && text[i + 2] == ']') return {i, i + 3};
    return {item.start, item.start};
  }

  void leaf_block(cmark_node* node, Element element, bool announced) {
    const ByteRange range = range_of(node);
    const bool paragraph = element.kind == ElementKind::Paragraph;
    cmark_node* parent = cmark_node_parent(node);
    const bool in_quote = parent != nullptr && node_kind(parent) == Node::BlockQuote;
    const Joint quote = in_quote ? joint_of(parent) : Joint{};
    const bool joined = paragraph && ((joins_paragraph() && node == cmark_node_first_child(document.get())) ||
                                      (quote.joined && node == cmark_node_first_child(parent)));
    bool carried = paragraph && ((pieces[current].carries && pieces[current].carry.kind == ElementKind::Paragraph &&
                                  node == cmark_node_last_child(document.get())) ||
                                 (quote.carried && node == cmark_node_last_child(parent)));
    if (carried && !joined) {
      paragraph_start = range.start;
      paragraph_end = carried_end(range.end, nullptr, in_quote);
      carried = pieces[current].carries;
    }
    const ByteRange whole{joined ? paragraph_start : range.start, carried ? paragraph_end : range.end};
    if (announced && !joined) push(EventKind::Start, whole, element);
    if (element.kind == ElementKind::Paragraph) give_task_marker(node);
    std::size_t start = range.start;
    if (element.kind == ElementKind::Heading) {
      while (start < range.end && is_blank(text[start])) ++start;
      const std::size_t hashes = start;
      while (start < range.end && text[start] == '#') ++start;
      // A setext heading's content starts right away.
      if (start - hashes == 0 || start - hashes > 6) start = hashes;
      while (start < range.end && is_blank(text[start])) ++start;
    }
    inlines(node, start, range.end);
    if (announced && !carried) push(EventKind::End, whole, element);
    cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
  }

  // A table's row: its own line, cut at the pipes that are not escaped.
  void table_row(cmark_node* row, bool header) {
    const int line = cmark_node_get_start_line(row);
    if (line <= 0) {
      cmark_iter_reset(iter.get(), row, CMARK_EVENT_EXIT);
      return;
    }
    const std::size_t index = line_of(line);
    std::size_t begin = line_starts[index];
    const std::size_t end = line_end(index);
    // A table in a block quote: its rows begin after the quote's markers.
    for (std::size_t depth = 0; depth < quote_depth; ++depth) {
      std::size_t k = begin;
      while (k < end && is_blank(text[k])) ++k;
      if (k >= end || text[k] != '>') break;
      begin = k + 1;
    }
    while (begin < end && is_blank(text[begin])) ++begin;
    const Element element{.kind = header ? ElementKind::TableHead : ElementKind::TableRow};
    push(EventKind::Start, {begin, end}, element);

    std::vector<ByteRange> cells;
    auto trimmed = [&](std::size_t from, std::size_t to) {
      while (from < to && is_blank(text[from])) ++from;
      while (to > from && is_blank(text[to - 1])) --to;
      return ByteRange{from, to};
    };
    std::size_t i = begin;
    if (i < end && text[i] == '|') ++i;
    std::size_t cell_start = i;
    while (i < end) {
      if (text[i] == '\\' && i + 1 < end) {
        i += 2;
      } else if (text[i] == '|') {
        cells.push_back(trimmed(cell_start, i));
        cell_start = ++i;
      } else {
        ++i;
      }
    }
    if (const ByteRange last = trimmed(cell_start, end); last.end > last.start) cells.push_back(last);

    std::size_t n = 0;
    for (cmark_node* cell = cmark_node_first_child(row); cell != nullptr; cell = cmark_node_next(cell), ++n) {
      const ByteRange range = n < cells.size() ? cells[n] : ByteRange{end, end};
      push(EventKind::Start, range, {.kind = ElementKind::TableCell});
      inlines(cell, range.start, range.end);
      push(EventKind::End, range, {.kind = ElementKind::TableCell});
    }
    push(EventKind::End, {begin, end}, element);
    cmark_iter_reset(iter.get(), row, CMARK_EVENT_EXIT);
  }

  void enter(cmark_node* node) {
    switch (node_kind(node)) {
      case Node::BlockQuote: {
        const Joint joint = joint_of(node);
        Element element{.kind = ElementKind::BlockQuote};
        const ByteRange range = whole_block(node, range_of(node), element, joint);
        if (!joint.joined) push(EventKind::Start, range, element);
        ++quote_depth;
        break;
      }
      case Node::List: {
        const Joint joint = joint_of(node);
        Element element = list_element(node);
        const ByteRange range = whole_block(node, range_of(node), element, joint);
        if (!joint.joined) push(EventKind::Start, range, element);
        break;
      }
      case Node::Item: {
        const ByteRange range = range_of(node);
        push(EventKind::Start, range, {.kind = ElementKind::Item});
        const char* name = cmark_node_get_type_string(node);
        if (name != nullptr && std::strcmp(name, "tasklist") == 0) {
          task_marker = {.kind = EventKind::TaskMarker,
                         .range = task_marker_range(range),
                         .checked = cmark_gfm_extensions_get_tasklist_item_checked(node)};
          cmark_node* first = cmark_node_first_child(node);
          if (first != nullptr && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) {
            task_item = node;
          } else {
            queue.push_back(task_marker);
          }
        }
        break;
      }
      case Node::CodeBlock: {
        ByteRange range = range_of(node);
        int fence_length = 0;
        int fence_offset = 0;
        char fence_character = 0;
        const bool fenced = cmark_node_get_fenced(node, &fence_length, &fence_offset, &fence_character) != 0;
        if (!fenced) {
          // An indented block begins at its line's indentation, so that no
          // content of it reads as an opening fence.
          while (range.start > 0 && is_blank(text[range.start - 1])) --range.start;
        }
        Element element{.kind = ElementKind::CodeBlock, .fenced = fenced, .info = fenced ? [&] {
          const char* info = cmark_node_get_fence_info(node);
          return as_written(info == nullptr ? std::string_view{} : std::string_view{info});
        }() : std::string_view{}};
        const Joint joint = joint_of(node);
        range = whole_block(node, range, element, joint);
        if (!joint.joined) push(EventKind::Start, range, element);
        block_lines(node, line_of(cmark_node_get_start_line(node)) + (fenced ? 1 : 0), EventKind::Text);
        if (!joint.carried) push(EventKind::End, range, element);
        break;
      }
      case Node::HtmlBlock: {
        // The parser ends a block closed on its first line (a comment)
        // before it starts; its lines say where it ends.
        ByteRange range = range_of(node);
        const std::size_t start_event = queue.size();
        push(EventKind::Start, range, {.kind = ElementKind::HtmlBlock});
        range.end = std::max(
            range.start, block_lines(node, line_of(cmark_node_get_start_line(node)), EventKind::Html));
        queue[start_event].range = range;
        push(EventKind::End, range, {.kind = ElementKind::HtmlBlock});
        break;
      }
      case Node::ThematicBreak:
        push(EventKind::ThematicBreak, range_of(node));
        break;
      case Node::Paragraph:
        leaf_block(node, {.kind = ElementKind::Paragraph}, !in_tight_item(node));
        break;
      case Node::Heading:
        leaf_block(node, {.kind = ElementKind::Heading, .heading_level = cmark_node_get_heading_level(node)}, true);
        break;
      case Node::Table: {
        const Joint joint = joint_of(node);
        Element element{.kind = ElementKind::Table};
        const ByteRange range = whole_block(node, range_of(node), element, joint);
        if (!joint.joined) push(EventKind::Start, range, element);
        break;
      }
      case Node::TableHeader:
        if (cmark_node* table = cmark_node_parent(node); table != nullptr && joint_of(table).joined) {
          // The header read again before the rows of the piece.
          cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
        } else {
          table_row(node, true);
        }
        break;
      case Node::TableRow:
        table_row(node, false);
        break;
      default:
        break;
    }
  }

  void exit(cmark_node* node) {
    switch (node_kind(node)) {
      case Node::BlockQuote: {
        if (quote_depth > 0) --quote_depth;
        const Joint joint = joint_of(node);
        if (!joint.carried) {
          push(EventKind::End, joint.joined ? block_range : range_of(node), {.kind = ElementKind::BlockQuote});
        }
        break;
      }
      case Node::List: {
        const Joint joint = joint_of(node);
        if (joint.carried) break;
        push(EventKind::End, joint.joined ? block_range : range_of(node),
             joint.joined ? block_element : list_element(node));
        break;
      }
      case Node::Item:
        if (task_item == node) {
          queue.push_back(task_marker);
          task_item = nullptr;
        }
        push(EventKind::End, range_of(node), {.kind = ElementKind::Item});
        break;
      case Node::Table: {
        const Joint joint = joint_of(node);
        if (!joint.carried) push(EventKind::End, joint.joined ? block_range : range_of(node), {.kind = ElementKind::Table});
        break;
      }
      default:
        break;
    }
  }
};

namespace {
// The parser's tree of a piece is about 180 times its bytes at worst.
constexpr std::size_t kPieceBytes = 16 * 1024;
}  // namespace

EventSource::EventSource(std::string_view text) : EventSource(text, kPieceBytes) {}
EventSource::EventSource(std::string_view text, std::size_t piece_bytes)
    : state_(std::make_unique<State>(text, piece_bytes)) {}
EventSource::~EventSource() = default;
EventSource::EventSource(EventSource&&) noexcept = default;
EventSource& EventSource::operator=(EventSource&&) noexcept = default;

std::optional<Event> EventSource::next() {
  State& s = *state_;
  while (s.queue.empty()) {
    const cmark_event_type step = cmark_iter_next(s.iter.get());
    if (step == CMARK_EVENT_DONE || step == CMARK_EVENT_NONE) {
      if (!s.next_piece()) return std::nullopt;
      continue;
    }
    cmark_node* node = cmark_iter_get_node(s.iter.get());
    if (node == s.document.get()) continue;
    if (step == CMARK_EVENT_ENTER) {
      s.enter(node);
    } else {
      s.exit(node);
    }
  }
  Event event = s.queue.front();
  s.queue.pop_front();
  event.range = s.on_boundaries(event.range);
  return event;
}

}  // namespace mw::markdown
