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

// Indentation for the usual depths, appended as one copy.
constexpr std::string_view indent_spaces = "                                                                ";

void append_indent(std::string& out, std::size_t width) {
  if (width <= indent_spaces.size()) {
    out.append(indent_spaces.data(), width);
  } else {
    out.append(width, ' ');
  }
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
  if (!empty) {
    line_break();
    append_indent(out_, 2 * (depth_ + levels_.size()));
  }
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
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  line_break();
  append_indent(out_, 2 * (depth_ + levels_.size()));
}

void PrettyWriter::line_break() {
  if (form_ == Form::Embedded) {
    out_.append("\\n", 2);
  } else {
    out_.push_back('\n');
  }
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
