#include "core/data/json/pretty_writer.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include "core/data/json/writer.hpp"
#include "core/text/utf8.hpp"

namespace mw::json {

namespace {

// For each ASCII byte inside a text, its escape in a JSON string written
// into another JSON string: the inner escape's backslash doubled and its
// quote or backslash escaped once more. Empty for a byte that stays as it is.
const auto twice_escaped = [] {
  std::array<std::string_view, 128> table{};
  static constexpr char hex[] = "0123456789abcdef";
  static std::array<std::array<char, 7>, 0x20> controls{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    controls[c] = {'\\', '\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
    table[c] = std::string_view(controls[c].data(), controls[c].size());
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

// The length of the leading run of `text` that is written as it stands:
// ASCII from U+0020 up, without quote or backslash. Eight bytes at a time,
// since most texts of an answer (ids, times, names) are nothing else.
std::size_t plain_run(const char* text, std::size_t size) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    const std::uint64_t control = (word - ones * 0x20) & ~word;
    const std::uint64_t quote = ((word ^ (ones * '"')) - ones) & ~(word ^ (ones * '"'));
    const std::uint64_t backslash = ((word ^ (ones * '\\')) - ones) & ~(word ^ (ones * '\\'));
    if (((control | quote | backslash) & highs) != 0 || (word & highs) != 0) break;
  }
  for (; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
  }
  return i;
}

// Appends `text` as the inside of a JSON string holding the JSON string
// `"text"` (its quotes not included); answers whether it was well-formed.
bool append_twice_escaped(std::string& out, std::string_view text) {
  bool well_formed = true;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t run = 0;
  std::size_t i = plain_run(text.data(), size);
  while (i < size) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x80) {
      const std::string_view escape = twice_escaped[byte];
      if (escape.empty()) {
        ++i;
        continue;
      }
      out.append(text.data() + run, i - run);
      out.append(escape);
      run = ++i;
      continue;
    }
    const utf8::CodePoint c = utf8::decode(text, i);
    if (!c.well_formed()) {
      well_formed = false;
      out.append(text.data() + run, i - run);
      out.append("\xEF\xBF\xBD", 3);
      run = c.end();
    }
    i = c.end();
  }
  out.append(text.data() + run, size - run);
  return well_formed;
}

}  // namespace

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
    out_.append(2 * levels_.size(), ' ');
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
  out_.append(2 * levels_.size(), ' ');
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
  well_formed_ = append_twice_escaped(out_, text) && well_formed_;
  quote();
}

}  // namespace mw::json
