#include "core/data/json/pretty_writer.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include "core/data/json/escape.hpp"
#include "core/data/json/writer.hpp"

namespace mw::json {

namespace {

// For each ASCII byte inside a text, its escape in a JSON string written
// into another JSON string: the inner escape's backslash doubled and its
// quote or backslash escaped once more. Empty for a byte that stays as it is.
constexpr auto twice_escaped_controls = [] {
  constexpr char hex[] = "0123456789abcdef";
  std::array<std::array<char, 7>, 0x20> controls{};
  for (std::size_t c = 0; c < 0x20; ++c) controls[c] = {'\\', '\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
  return controls;
}();

constexpr EscapeTable twice_escaped = [] {
  EscapeTable table{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    table[c] = std::string_view(twice_escaped_controls[c].data(), twice_escaped_controls[c].size());
  }
  table['\b'] = R"(\\b)";
  table['\t'] = R"(\\t)";
  table['\n'] = R"(\\n)";
  table['\f'] = R"(\\f)";
  table['\r'] = R"(\\r)";
  table['"'] = R"(\\\")";
  table['\\'] = R"(\\\\)";
  return table;
}();
static_assert(fits_escape_bound(twice_escaped));

// A comma, a line break in either form and the indentation of the usual
// depths, of which a new line takes what it needs in one copy.
constexpr std::size_t most_indented = 64;

template <std::size_t N>
constexpr std::array<char, N - 1 + most_indented> comma_break_and_spaces(const char (&line_break)[N]) {
  std::array<char, N - 1 + most_indented> text{};
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = i + 1 < N ? line_break[i] : ' ';
  return text;
}

constexpr auto plain_breaks = comma_break_and_spaces(",\n");
constexpr auto embedded_breaks = comma_break_and_spaces(",\\n");

// A new line indented by `width`, after a comma when `comma`.
void append_new_line(std::string& out, PrettyWriter::Form form, bool comma, std::size_t width) {
  const std::string_view breaks = form == PrettyWriter::Form::Embedded
                                      ? std::string_view(embedded_breaks.data(), embedded_breaks.size())
                                      : std::string_view(plain_breaks.data(), plain_breaks.size());
  const std::size_t head = breaks.size() - most_indented;  // the comma and the break
  const std::size_t from = comma ? 0 : 1;
  if (width <= most_indented) {
    out.append(breaks.data() + from, head - from + width);
    return;
  }
  out.append(breaks.data() + from, head - from);
  out.append(width, ' ');
}

}  // namespace

bool is_plain_text(std::string_view text) noexcept { return plain_run(text.data(), text.size()) == text.size(); }

void PrettyWriter::key(std::string_view name) {
  next_item();
  quoted(name);
  out_.append(": ", 2);
  after_key_ = true;
}

void PrettyWriter::string(std::string_view text) {
  next_item();
  quoted(text);
}

void PrettyWriter::integer(std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  scalar(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void PrettyWriter::unsigned_integer(std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  scalar(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void PrettyWriter::open(char bracket) {
  next_item();
  out_.push_back(bracket);
  levels_.push_back(Level{});
}

void PrettyWriter::close(char bracket) {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) append_new_line(out_, form_, false, 2 * (depth_ + levels_.size()));
  out_.push_back(bracket);
}

void PrettyWriter::scalar(std::string_view text) {
  next_item();
  out_.append(text);
}

void PrettyWriter::next_item() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  append_new_line(out_, form_, !level.empty, 2 * (depth_ + levels_.size()));
  level.empty = false;
}

void PrettyWriter::plain_key(std::string_view name) {
  next_item();
  // The quoted name and its colon as one copy: an answer writes thousands.
  const std::string_view mark = form_ == Form::Embedded ? std::string_view("\\\"") : std::string_view("\"");
  char buffer[64];
  if (name.size() + 2 * mark.size() + 2 <= sizeof buffer) {
    char* to = buffer;
    const auto put = [&](std::string_view piece) {
      std::memcpy(to, piece.data(), piece.size());
      to += piece.size();
    };
    put(mark);
    put(name);
    put(mark);
    put(": ");
    out_.append(buffer, static_cast<std::size_t>(to - buffer));
  } else {
    quote();
    out_.append(name);
    quote();
    out_.append(": ", 2);
  }
  after_key_ = true;
}

void PrettyWriter::quoted(std::string_view text) {
  if (plain_run(text.data(), text.size()) == text.size()) {
    quote();
    out_.append(text);
    quote();
    return;
  }
  if (form_ == Form::Plain) {
    well_formed_ = write_string_checked(out_, text) && well_formed_;
    return;
  }
  quote();
  well_formed_ = append_escaped(out_, text, twice_escaped) && well_formed_;
  quote();
}

}  // namespace mw::json
