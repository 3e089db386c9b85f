/*
 * Edits arrays in the settings table of a TOML text and leaves the bytes outside each edit as they
 * were. Parsing keeps the text beside the toml++ tree read from it; the edits turn positions from
 * that tree into byte offsets and queue replacements, changing neither text nor tree. So queued
 * offsets refer to the text as parsed, queries do not see queued edits, and a key can be edited
 * only once. Rendering applies the queue to a copy, parses the result and returns it only if it
 * equals the original tree with the intended arrays put in.
 */
#include "core/config/toml_edit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <map>
#include <sstream>
#include <toml++/toml.h>
#include <utility>

#include "core/text/utf8.hpp"

namespace mw::config {

namespace {

// Tree lookups use this constant, but the header check and the lines written for a new key spell
// the name out themselves, so a rename has to reach those places too.
constexpr std::string_view settings_key = "settings";

// ---- positions -------------------------------------------------------------

// toml++ reports positions as 1-based lines and columns counted in code
// points (a CR counts as one); edits need byte offsets.
class LineIndex {
 public:
  // Records the byte offset of each line's first character: "a\nb" gives {0, 2}. Only a view of
  // the text is kept, so the text must outlive the index.
  explicit LineIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }

  // A column just past the last character of a line is accepted, because toml++ gives the end of a
  // value as the position after it. In "ab\n" column 3 is offset 2, while column 4 gives nullopt.
  std::optional<std::size_t> offset(const toml::source_position& where) const {
    if (where.line == 0 || where.line > starts_.size() || where.column == 0) return std::nullopt;
    // Positions asked for in order along one line go on from the last one,
    // so that a line of many list elements is walked once, not once for
    // each element.
    if (where.line != line_ || where.column < column_) {
      line_ = where.line;
      column_ = 1;
      at_ = starts_[where.line - 1];
    }
    // Steps by whole code points: in "é = 1" column 3 is offset 3, because "é" takes two bytes.
    // When the line ends too early, column_ and at_ still belong together, so a later call can go
    // on from them.
    for (; column_ < where.column; ++column_) {
      if (at_ >= text_.size() || text_[at_] == '\n') return std::nullopt;
      at_ = utf8::boundary_at_or_after(text_, at_ + 1);
    }
    return at_;
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
  // Where the last position asked for lies: its line, column and offset.
  mutable toml::source_index line_ = 0;
  mutable toml::source_index column_ = 0;
  mutable std::size_t at_ = 0;
};

bool before(const toml::source_position& a, const toml::source_position& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// ---- shapes ----------------------------------------------------------------

// An array filled by `[[key]]` headers is a list of tables to the reader,
// not an array value that can be rewritten in place.
bool is_header_array(const toml::array& array) {
  // An empty array has no such element and counts as a plain one, so values can still be written
  // between its brackets. The same holds for an array of inline tables.
  return std::any_of(array.begin(), array.end(), [](const toml::node& element) {
    const auto* table = element.as_table();
    return table != nullptr && !table->is_inline();
  });
}

// Tells apart how a node is written, not only what it holds: an inline table cannot take a new
// line of its own, and a header array has no brackets to splice into.
TomlShape shape_of(const toml::node* node) {
  if (node == nullptr) return TomlShape::Missing;
  if (const auto* table = node->as_table()) return table->is_inline() ? TomlShape::InlineTable : TomlShape::Table;
  if (const auto* array = node->as_array()) return is_header_array(*array) ? TomlShape::Other : TomlShape::Array;
  return TomlShape::Other;
}

// ---- array tokens ----------------------------------------------------------

enum class Piece { Space, Newline, Comma, Comment, Element };

// The text is a view into the editor's stored text. Removal only sets `dropped`, so token indices
// gathered earlier stay valid while more tokens are dropped.
struct Token {
  Piece piece;
  std::string_view text;
  bool dropped = false;
};

// The text between "[" and "]" as tokens. Between elements TOML allows only
// spaces, tabs, line breaks, commas and comments.
std::optional<std::vector<Token>> tokenize(std::string_view inner,
                                           const std::vector<std::pair<std::size_t, std::size_t>>& elements) {
  // For the inner text `"a", "b"` with elements (0,3) and (5,8) this gives Element, Comma, Space,
  // Element. Every byte lands in some token, so joining them all gives the input back.
  std::vector<Token> tokens;
  auto trivia = [&](std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      std::size_t start = i;
      if (c == ' ' || c == '\t') {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        tokens.push_back({Piece::Space, text.substr(start, i - start)});
      } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
        // CR LF becomes a single token, so a line break is kept, dropped or copied as a unit.
        i += c == '\r' ? 2 : 1;
        tokens.push_back({Piece::Newline, text.substr(start, i - start)});
      } else if (c == ',') {
        ++i;
        tokens.push_back({Piece::Comma, text.substr(start, 1)});
      } else if (c == '#') {
        i = text.find('\n', i);
        if (i == std::string_view::npos) i = text.size();
        // The comment stops before the CR of a CR LF, which leaves both bytes to the Newline token
        // that follows.
        if (i > start && text[i - 1] == '\r') --i;
        tokens.push_back({Piece::Comment, text.substr(start, i - start)});
      } else {
        // Anything else here means the element ranges do not fit the text; the edit is then
        // refused instead of cutting in the wrong place.
        return false;
      }
    }
    return true;
  };
  std::size_t cursor = 0;
  for (auto [begin, end] : elements) {
    // Elements must come in text order without overlap. The check also keeps the unsigned
    // subtraction below from wrapping.
    if (begin < cursor || end < begin || end > inner.size()) return std::nullopt;
    if (!trivia(inner.substr(cursor, begin - cursor))) return std::nullopt;
    tokens.push_back({Piece::Element, inner.substr(begin, end - begin)});
    cursor = end;
  }
  if (!trivia(inner.substr(cursor))) return std::nullopt;
  return tokens;
}

// Dropped tokens do not count, so the answer reflects the array as it will be written.
bool has(const std::vector<Token>& tokens, Piece piece) {
  return std::any_of(tokens.begin(), tokens.end(), [&](const Token& t) { return !t.dropped && t.piece == piece; });
}

std::optional<std::size_t> last_element(const std::vector<Token>& tokens) {
  for (std::size_t i = tokens.size(); i-- > 0;) {
    if (!tokens[i].dropped && tokens[i].piece == Piece::Element) return i;
  }
  return std::nullopt;
}

// The first kept comma after `from` and before the next kept element.
std::optional<std::size_t> comma_after(const std::vector<Token>& tokens, std::size_t from) {
  // Line breaks and comments are passed over, because TOML lets the comma stand on a later line
  // than its element.
  for (std::size_t i = from + 1; i < tokens.size(); ++i) {
    if (tokens[i].dropped) continue;
    if (tokens[i].piece == Piece::Element) return std::nullopt;
    if (tokens[i].piece == Piece::Comma) return i;
  }
  return std::nullopt;
}

void drop_spaces_after(std::vector<Token>& tokens, std::size_t from) {
  // Stops at the first kept token that is not a space, so a comment or line break after the comma
  // survives.
  for (std::size_t i = from + 1; i < tokens.size() && (tokens[i].dropped || tokens[i].piece == Piece::Space); ++i) {
    tokens[i].dropped = true;
  }
}

std::string join(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& token : tokens) {
    if (!token.dropped) out.append(token.text);
  }
  return out;
}

// The inner text of the array without the elements at `positions`.
std::string without(std::vector<Token> tokens, std::span<const std::size_t> positions) {
  // Positions count elements, while the tokens also hold commas and spaces; this list maps one to
  // the other. Each position must be below the element count, which remove_elements checks before
  // it calls.
  std::vector<std::size_t> element_tokens;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].piece == Piece::Element) element_tokens.push_back(i);
  }
  const auto last = last_element(tokens);
  // Has to be read before anything is dropped, since removing the last element changes which comma
  // comes last.
  const bool trailing_comma = last && comma_after(tokens, *last);
  std::vector<bool> emptied_line(tokens.size(), false);

  for (std::size_t position : positions) {
    const std::size_t at = element_tokens[position];
    tokens[at].dropped = true;
    emptied_line[at] = true;
    // Removing position 1 from `"a", "b", "c"` drops `"b"`, its comma and the space after it,
    // which leaves `"a", "c"`.
    if (auto comma = comma_after(tokens, at)) {
      bool adjacent = true;
      // Spaces before the comma go only if nothing else lies between. With a comment or line break
      // there, they belong to that layout and stay.
      for (std::size_t i = at + 1; i < *comma; ++i) adjacent = adjacent && tokens[i].piece == Piece::Space;
      if (adjacent) {
        for (std::size_t i = at + 1; i < *comma; ++i) tokens[i].dropped = true;
      }
      tokens[*comma].dropped = true;
      drop_spaces_after(tokens, *comma);
    } else {
      // The last element has no comma of its own: the spaces before it go.
      for (std::size_t i = at; i-- > 0;) {
        // Tokens dropped in earlier rounds are stepped over, so removing several elements at the
        // end also reaches the space before the first of them.
        if (tokens[i].dropped) continue;
        if (tokens[i].piece != Piece::Space) break;
        tokens[i].dropped = true;
      }
    }
  }

  // An array written without a trailing comma stays without one.
  if (!trailing_comma) {
    // Removing position 2 from `"a", "b", "c"` leaves `"a", "b",` at this point; the comma after
    // `"b"` goes here.
    if (auto kept = last_element(tokens)) {
      if (auto comma = comma_after(tokens, *kept)) {
        tokens[*comma].dropped = true;
      }
    }
  }

  // A line that held only removed elements goes as a whole; the line after
  // "[" and the one before "]" lose their spaces only.
  std::size_t line_start = 0;
  bool first_line = true;
  // Runs one step past the last token so that the final line, which has no Newline token inside
  // the brackets, is handled too.
  for (std::size_t i = 0; i <= tokens.size(); ++i) {
    const bool line_end = i == tokens.size() || tokens[i].piece == Piece::Newline;
    if (!line_end) continue;
    bool touched = false;
    bool blank = true;
    for (std::size_t j = line_start; j < i; ++j) {
      touched = touched || emptied_line[j];
      if (!tokens[j].dropped && tokens[j].piece != Piece::Space) blank = false;
    }
    // Lines that were blank before the edit are untouched and stay. Removing `"a"` from "\n
    // "a",\n  "b",\n" drops the second line with its line break and leaves "\n  "b",\n".
    if (touched && blank) {
      for (std::size_t j = line_start; j < i; ++j) tokens[j].dropped = true;
      if (!first_line && i < tokens.size()) tokens[i].dropped = true;
    }
    first_line = false;
    line_start = i + 1;
  }

  // With only spaces or commas left, the array becomes `[]`. A comment or line break keeps the
  // remaining layout.
  if (!has(tokens, Piece::Element) && !has(tokens, Piece::Comment) && !has(tokens, Piece::Newline)) return "";
  return join(tokens);
}

// The inner text of the array with `quoted` appended.
std::string with(std::vector<Token> tokens, const std::vector<std::string>& quoted) {
  if (quoted.empty()) return join(tokens);
  const auto last = last_element(tokens);
  const bool multi_line = has(tokens, Piece::Newline);
  std::string newline = "\n";
  for (const Token& token : tokens) {
    // The last line break in the array decides how added lines end, so an array with CR LF gets CR
    // LF.
    if (token.piece == Piece::Newline) newline = std::string(token.text);
  }

  if (!last) {
    // Without a line break there can be no comment either, so only spaces are lost: `[ ]` becomes
    // `["x"]`.
    if (!multi_line) return fmt::format("{}", fmt::join(quoted, ", "));
    // Lines go before the indentation of "]", indented like the first
    // comment when there is one.
    std::size_t final_newline = 0;
    // At least one Newline token exists here because multi_line is true, so the index found is a
    // real one.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].piece == Piece::Newline) final_newline = i;
    }
    std::string indent;
    if (final_newline + 1 < tokens.size() && tokens[final_newline + 1].piece == Piece::Space) {
      indent = tokens[final_newline + 1].text;
    }
    indent += "  ";
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
      if (tokens[i].piece == Piece::Space && tokens[i + 1].piece == Piece::Comment &&
          (i == 0 || tokens[i - 1].piece == Piece::Newline)) {
        indent = tokens[i].text;
        break;
      }
    }
    std::string lines;
    // Each value gets a comma, the last one included: appending `"x"` to an array whose inner text
    // is "\n" gives "\n  "x",\n".
    for (const std::string& value : quoted) lines += indent + value + "," + newline;
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      out.append(tokens[i].text);
      if (i == final_newline) out += lines;
    }
    return out;
  }

  const auto comma = comma_after(tokens, *last);
  std::optional<std::size_t> line_end;
  for (std::size_t i = *last + 1; i < tokens.size(); ++i) {
    if (tokens[i].piece == Piece::Newline) {
      line_end = i;
      break;
    }
  }
  std::optional<std::size_t> line_start;
  for (std::size_t i = *last; i-- > 0;) {
    if (tokens[i].piece == Piece::Newline) {
      line_start = i + 1;
      break;
    }
  }
  // New lines are used only when the last element has a line break on both sides and its comma, if
  // any, is on its own line. A comma further down would end up after the inserted values and break
  // the syntax.
  const bool own_lines = multi_line && line_end && line_start && (!comma || *comma < *line_end);

  std::string out;
  if (own_lines) {
    // New lines copy the indentation of the last element's line; a line that starts with no space
    // gives none.
    std::string indent;
    if (tokens[*line_start].piece == Piece::Space) indent = tokens[*line_start].text;
    std::string lines;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      // The last new value gets a comma only if the array had a trailing one, so its style is
      // kept.
      lines += indent + quoted[i] + (i + 1 < quoted.size() || comma ? "," : "") + newline;
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      out.append(tokens[i].text);
      // The old last element needs a comma now. It goes directly behind the element, ahead of a
      // comment on that line, where it would otherwise become part of the comment.
      if (i == *last && !comma) out += ",";
      if (i == *line_end) out += lines;
    }
    return out;
  }
  // Values go in right behind the last element and before an existing trailing comma: `"a",` with
  // `"b"` becomes `"a", "b",`.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    out.append(tokens[i].text);
    if (i == *last) {
      for (const std::string& value : quoted) out += ", " + value;
    }
  }
  return out;
}

// ---- the settings header ---------------------------------------------------

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether the text at `offset` is the header `[settings]` itself (any
// quoting of the key), not `[settings.x]` or a dotted key that made it.
bool is_settings_header(std::string_view text, std::size_t offset) {
  // Both "[[settings]]" and a position that is not on a bracket are refused here.
  if (offset >= text.size() || text[offset] != '[' || text.substr(offset).starts_with("[[")) return false;
  std::size_t close = text.find(']', offset);
  if (close == std::string_view::npos) return false;
  std::string_view key = trim_blanks(text.substr(offset + 1, close - offset - 1));
  return key == "settings" || key == "\"settings\"" || key == "'settings'";
}

// The end of the last value written in the `[settings]` body: its own
// keys and those of dotted keys in it, not of `[settings.x]` tables.
void body_end(const toml::table& table, std::string_view text, const LineIndex& lines,
              toml::source_position& end) {
  // A toml++ table is ordered by key, not by place in the text, so each value is compared and the
  // furthest end is kept.
  for (const auto& [key, node] : table) {
    if (const auto* child = node.as_table(); child != nullptr && !child->is_inline()) {
      auto at = lines.offset(child->source().begin);
      // A child whose source begins with "[" was made by its own header and lies outside this
      // body; another one came from dotted keys, and its values count.
      if (at && *at < text.size() && text[*at] != '[') body_end(*child, text, lines, end);
      continue;
    }
    if (const auto* array = node.as_array(); array != nullptr && is_header_array(*array)) continue;
    if (before(end, node.source().end)) end = node.source().end;
  }
}

}  // namespace

// ---- the editor ------------------------------------------------------------

struct TomlEditor::State {
  // Kept apart so that offsets and toml++ columns both count from the first character after the
  // mark; render puts it back.
  std::string bom;
  std::string text;
  // The tree as first parsed. Edits look up positions in it and render uses it as the base for the
  // expected result, so no edit may change it.
  toml::table root;
  std::string newline = "\n";

  // Replaces bytes [begin, end) of the stored text; begin equal to end is a plain insertion.
  struct Splice {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };
  std::vector<Splice> splices;
  // What each edited key must hold once the edited text is read again.
  std::map<std::string, toml::array, std::less<>> expected;

  const toml::table* settings() const { return root.get_as<toml::table>(settings_key); }

  const toml::array* array(std::string_view key) const {
    const toml::table* table = settings();
    if (table == nullptr) return nullptr;
    const auto* node = table->get(key);
    // A missing key has the shape Missing, so the node is dereferenced only when it exists. Arrays
    // filled by headers give a null result as well.
    return shape_of(node) == TomlShape::Array ? node->as_array() : nullptr;
  }

  Result<void> claim(std::string_view key, toml::array after) {
    // A second edit of a key would be worked out from the text before the first, so it is refused.
    // The claim is made before the text is placed and stays even if placing fails.
    if (expected.contains(key)) return std::unexpected(Error::config(fmt::format("{} was edited already", key)));
    expected.emplace(std::string(key), std::move(after));
    return {};
  }

  // The byte range of `array` from "[" to past "]" and its inner tokens.
  Result<std::pair<std::pair<std::size_t, std::size_t>, std::vector<Token>>> tokens_of(
      std::string_view key, const toml::array& array) const {
    auto failure = [&] { return std::unexpected(Error::config(fmt::format("cannot place the array {}", key))); };
    LineIndex lines(text);
    auto begin = lines.offset(array.source().begin);
    auto end = lines.offset(array.source().end);
    // Needs at least "[]" and brackets at both ends, which checks the converted positions against
    // the real text before anything is cut.
    if (!begin || !end || *end <= *begin + 1 || text[*begin] != '[' || text[*end - 1] != ']') return failure();
    std::vector<std::pair<std::size_t, std::size_t>> elements;
    for (const toml::node& element : array) {
      auto from = lines.offset(element.source().begin);
      auto to = lines.offset(element.source().end);
      if (!from || !to || *from <= *begin || *to >= *end) return failure();
      // Offsets become relative to the inner text. In `x = ["a"]` the array spans 4 to 9 and the
      // element 5 to 8, which gives (0,3).
      elements.emplace_back(*from - *begin - 1, *to - *begin - 1);
    }
    std::string_view inner = std::string_view(text).substr(*begin + 1, *end - *begin - 2);
    auto tokens = tokenize(inner, elements);
    if (!tokens) return failure();
    return std::pair{std::pair{*begin, *end}, std::move(*tokens)};
  }
};

// The special members are defined here because destroying the unique_ptr needs the full State. A
// moved-from editor has no state and may only be assigned to or destroyed.
TomlEditor::TomlEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}
TomlEditor::TomlEditor(TomlEditor&&) noexcept = default;
TomlEditor& TomlEditor::operator=(TomlEditor&&) noexcept = default;
TomlEditor::~TomlEditor() = default;

Result<TomlEditor> TomlEditor::parse(std::string text) {
  auto state = std::make_unique<State>();
  if (std::string_view(text).starts_with(utf8::byte_order_mark)) {
    state->bom = utf8::byte_order_mark;
    text.erase(0, utf8::byte_order_mark.size());
  }
  state->text = std::move(text);
  try {
    // Parses the stored copy, not the argument, so that tree positions and the offsets worked out
    // later refer to the same bytes.
    state->root = toml::parse(state->text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(Error::config(fmt::format("failed to parse TOML: {} at line {}, column {}",
                                                     error.description(), error.source().begin.line,
                                                     error.source().begin.column)));
  } catch (const std::exception& error) {
    return std::unexpected(Error::config(fmt::format("failed to parse TOML: {}", error.what())));
  }
  // The first line break decides the style of added lines; a text without one gets "\n".
  if (std::size_t first = state->text.find('\n'); first != std::string::npos && first > 0 &&
                                                   state->text[first - 1] == '\r') {
    state->newline = "\r\n";
  }
  return TomlEditor(std::move(state));
}

TomlShape TomlEditor::settings_shape() const { return shape_of(state_->root.get(settings_key)); }

TomlShape TomlEditor::settings_entry_shape(std::string_view key) const {
  const toml::table* table = state_->settings();
  // Missing also covers a settings key that is absent or is no table; settings_shape tells these
  // cases apart.
  return table == nullptr ? TomlShape::Missing : shape_of(table->get(key));
}

std::vector<std::optional<std::string>> TomlEditor::settings_strings(std::string_view key) const {
  std::vector<std::optional<std::string>> out;
  if (const toml::array* array = state_->array(key)) {
    for (const toml::node& element : *array) {
      const auto* value = element.as_string();
      // A value that is no string gives nullopt instead of being left out, so an index here is
      // also the position the removing and replacing calls expect.
      out.push_back(value != nullptr ? std::optional<std::string>(value->get()) : std::nullopt);
    }
  }
  return out;
}

Result<void> TomlEditor::append_strings(std::string_view key, std::span<const std::string> values) {
  State& s = *state_;
  const TomlShape table_shape = settings_shape();
  // A missing table is fine, since one can be added. An inline table is refused because its keys
  // cannot go on lines of their own.
  if (table_shape != TomlShape::Missing && table_shape != TomlShape::Table) {
    return std::unexpected(Error::config("settings is not a table"));
  }
  const TomlShape entry_shape = settings_entry_shape(key);
  if (entry_shape != TomlShape::Missing && entry_shape != TomlShape::Array) {
    return std::unexpected(Error::config(fmt::format("{} is not an array", key)));
  }
  // Builds the array that render will look for: the present elements, then the new values.
  // Duplicates are not filtered out.
  toml::array after;
  if (const toml::array* array = s.array(key)) after = *array;
  for (const std::string& value : values) after.push_back(value);
  if (auto claimed = s.claim(key, std::move(after)); !claimed) return claimed;

  std::vector<std::string> quoted;
  quoted.reserve(values.size());
  for (const std::string& value : values) quoted.push_back(quote(value));

  if (const toml::array* array = s.array(key)) {
    // The array stays as written when there is nothing to add; a missing key with no values is
    // still created below as `key = []`.
    if (values.empty()) return {};
    auto placed = s.tokens_of(key, *array);
    if (!placed) return std::unexpected(std::move(placed.error()));
    auto [range, tokens] = std::move(*placed);
    s.splices.push_back({range.first + 1, range.second - 1, with(std::move(tokens), quoted)});
    return {};
  }

  // The key is written without quotes, so it must be a valid bare TOML key. The line carries its
  // own line break.
  std::string line = fmt::format("{} = [{}]{}", key, fmt::join(quoted, ", "), s.newline);
  LineIndex lines(s.text);
  const toml::table* settings = s.settings();
  std::optional<std::size_t> header;
  if (settings != nullptr) header = lines.offset(settings->source().begin);
  // A table made by dotted keys ("settings.exclude = [...]") begins at its
  // first key, not at a "[": it gets one more dotted key, as a `[settings]`
  // header after it would define the table twice.
  const bool dotted = header && *header < s.text.size() && s.text[*header] != '[';
  if (dotted) line = "settings." + line;
  if (settings == nullptr || !header || (!dotted && !is_settings_header(s.text, *header))) {
    // No `[settings]` header to write under: a table of that name goes at
    // the end (after `[settings.x]` tables that is still the same table).
    std::string block;
    if (!s.text.empty() && !s.text.ends_with('\n')) block += s.newline;
    // Leaves one blank line before the new header: after "a = 1" both line breaks are added, after
    // "a = 1\n" only this one. An empty text gets neither.
    if (!s.text.empty() && !s.text.ends_with(s.newline + s.newline) && s.text != s.newline) block += s.newline;
    block += "[settings]" + s.newline + line;
    s.splices.push_back({s.text.size(), s.text.size(), std::move(block)});
    return {};
  }
  // Starts from the end toml++ gives for the table itself, so a `[settings]` without keys gets the
  // line below its header.
  toml::source_position end = settings->source().end;
  body_end(*settings, s.text, lines, end);
  auto after_value = lines.offset(end);
  if (!after_value) return std::unexpected(Error::config("cannot place the settings table"));
  // Searches from the end of the last value, so a comment behind it on the same line stays with
  // it.
  std::size_t line_end = s.text.find('\n', *after_value);
  if (line_end == std::string::npos) {
    // The last value's line has no line break, so one has to come before the new key.
    s.splices.push_back({s.text.size(), s.text.size(), s.newline + line});
  } else {
    s.splices.push_back({line_end + 1, line_end + 1, line});
  }
  return {};
}

Result<void> TomlEditor::remove_elements(std::string_view key, std::span<const std::size_t> positions) {
  State& s = *state_;
  const toml::array* array = s.array(key);
  if (array == nullptr) return std::unexpected(Error::config(fmt::format("{} is not an array", key)));
  // Sorting and removing duplicates means each element is dropped once, and checking the largest
  // position covers them all.
  std::vector<std::size_t> sorted(positions.begin(), positions.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (!sorted.empty() && sorted.back() >= array->size()) {
    return std::unexpected(Error::config(fmt::format("{} has no element {}", key, sorted.back())));
  }
  toml::array after = *array;
  // Erases from the back so that the positions still to come keep their meaning: for {0, 2},
  // element 2 goes first.
  for (std::size_t i = sorted.size(); i-- > 0;) after.erase(after.begin() + static_cast<std::ptrdiff_t>(sorted[i]));
  if (auto claimed = s.claim(key, std::move(after)); !claimed) return claimed;
  if (sorted.empty()) return {};
  auto placed = s.tokens_of(key, *array);
  if (!placed) return std::unexpected(std::move(placed.error()));
  auto [range, tokens] = std::move(*placed);
  s.splices.push_back({range.first + 1, range.second - 1, without(std::move(tokens), sorted)});
  return {};
}

Result<void> TomlEditor::replace_elements(std::string_view key, std::span<const std::size_t> positions,
                                          std::string_view value) {
  State& s = *state_;
  const toml::array* array = s.array(key);
  if (array == nullptr) return std::unexpected(Error::config(fmt::format("{} is not an array", key)));
  // One flag per element, so a repeated position has no further effect.
  std::vector<bool> replaced(array->size(), false);
  for (std::size_t position : positions) {
    if (position >= array->size()) return std::unexpected(Error::config(fmt::format("{} has no element {}", key, position)));
    replaced[position] = true;
  }
  toml::array after = *array;
  for (std::size_t i = 0; i < replaced.size(); ++i) {
    if (replaced[i]) after.replace(after.begin() + static_cast<std::ptrdiff_t>(i), std::string(value));
  }
  if (auto claimed = s.claim(key, std::move(after)); !claimed) return claimed;
  if (positions.empty()) return {};
  auto placed = s.tokens_of(key, *array);
  if (!placed) return std::unexpected(std::move(placed.error()));
  auto [range, tokens] = std::move(*placed);
  const std::string quoted = quote(value);
  std::string inner;
  std::size_t element = 0;
  for (const Token& token : tokens) {
    // The counter moves on Element tokens only, because `&&` skips the right side for others; it
    // therefore follows the array index.
    const bool swap = token.piece == Piece::Element && replaced[element++];
    inner.append(swap ? std::string_view(quoted) : token.text);
  }
  s.splices.push_back({range.first + 1, range.second - 1, std::move(inner)});
  return {};
}

Result<std::string> TomlEditor::render() const {
  const State& s = *state_;
  std::vector<State::Splice> splices = s.splices;
  // Applied from the back of the text to the front, since a replacement of another length would
  // shift the offsets behind it.
  std::sort(splices.begin(), splices.end(), [](const auto& a, const auto& b) { return a.begin > b.begin; });
  std::string text = s.text;
  for (const State::Splice& splice : splices) text.replace(splice.begin, splice.end - splice.begin, splice.text);

  toml::table reread;
  try {
    reread = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(Error::config(fmt::format("edited text is not valid TOML: {} at line {}, column {}",
                                                     error.description(), error.source().begin.line,
                                                     error.source().begin.column)));
  } catch (const std::exception& error) {
    return std::unexpected(Error::config(fmt::format("edited text is not valid TOML: {}", error.what())));
  }
  toml::table wanted = s.root;
  // The edit may have added the table itself, so the expected tree needs one before the arrays can
  // go in.
  if (!s.expected.empty() && wanted.get(settings_key) == nullptr) wanted.insert(settings_key, toml::table{});
  if (auto* settings = wanted.get_as<toml::table>(settings_key)) {
    for (const auto& [key, array] : s.expected) settings->insert_or_assign(key, array);
  }
  // The comparison covers the whole tree, so a splice that changed some other key is refused too.
  // Comments and spacing are not part of the tree and are not compared.
  if (reread != wanted) return std::unexpected(Error::config("edited text does not hold the intended change"));
  return s.bom + text;
}

std::string TomlEditor::quote(std::string_view value) {
  // Lets toml++ write a table with one key and cuts off the key, so escaping and the choice of
  // quotes follow the library.
  toml::table holder{{"k", std::string(value)}};
  std::ostringstream out;
  out << toml::toml_formatter{holder};
  std::string line = out.str();
  constexpr std::string_view prefix = "k = ";
  return line.starts_with(prefix) ? line.substr(prefix.size()) : line;
}

}  // namespace mw::config
