// The YAML scalar forms that every front matter writer of the system uses.

#include "core/metadata/frontmatter.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace mw {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Words a YAML reader may take for a boolean or a null.
bool is_reserved_word(std::string_view text) {
  static constexpr std::array<std::string_view, 13> words = {"y",    "n",     "no",   "on",   "yes",   "off",  "true",
                                                             "null", "false", ".inf", ".nan", "-.inf", "+.inf"};
  return text == "~" || std::ranges::find(words, ascii_lower(text)) != words.end();
}

bool is_time_like(std::string_view text) {
  return text.find(':') != std::string_view::npos &&
         std::ranges::all_of(text, [](char c) { return is_digit(c) || c == ':'; });
}

bool is_prefixed_integer(std::string_view text) {
  if (text.size() < 3 || text[0] != '0') return false;
  const std::string_view digits = text.substr(2);
  switch (text[1]) {
    case 'b': return std::ranges::all_of(digits, [](char c) { return c == '0' || c == '1'; });
    case 'o': return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '7'; });
    case 'x': return std::ranges::all_of(digits, [](unsigned char c) { return std::isxdigit(c) != 0; });
    default: return false;
  }
}

// What a decimal floating-point parse accepts: "1", "-2.5", ".5", "5.",
// "1e9", "+inf", "NaN".
bool is_float_like(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  const std::string lower = ascii_lower(text);
  if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == text.size();
}

bool has_special_character(std::string_view text) {
  if (text.find_first_of("#\n\r\t\"'\\,[]{}\x7F") != std::string_view::npos) return true;
  for (std::string_view wide : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    if (text.find(wide) != std::string_view::npos) return true;
  }
  return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
}

bool needs_quotes(std::string_view text) {
  if (text.empty()) return true;
  if (text.find(": ") != std::string_view::npos || has_special_character(text)) return true;
  if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return true;
  if (std::string_view("!%&*-:>?@[`{|").find(text.front()) != std::string_view::npos) return true;
  return is_reserved_word(text) || is_time_like(text) || is_prefixed_integer(text) || is_float_like(text);
}

}  // namespace

std::string quote_yaml_string(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  return "\"" + frontmatter::escape_yaml_string(text) + "\"";
}

namespace {

// Writes `node` as it was read: quoted scalars stay quoted (the emitter on
// its own would write the text "007" as a plain number) and flow
// collections stay flow. False when the value is nested too deeply to trust.
bool emit_as_read(YAML::Emitter& out, const YAML::Node& node, int depth) {
  if (depth > 64) return false;
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      if (node.Tag() == "!") {
        out << YAML::DoubleQuoted << node.Scalar();
      } else if (node.Tag() == "?") {
        out << node.Scalar();
      } else {
        out << node;
      }
      return true;
    case YAML::NodeType::Sequence:
      if (node.Style() == YAML::EmitterStyle::Flow) out << YAML::Flow;
      out << YAML::BeginSeq;
      for (const YAML::Node& item : node) {
        if (!emit_as_read(out, item, depth + 1)) return false;
      }
      out << YAML::EndSeq;
      return true;
    case YAML::NodeType::Map:
      if (node.Style() == YAML::EmitterStyle::Flow) out << YAML::Flow;
      out << YAML::BeginMap;
      for (const auto& pair : node) {
        out << YAML::Key;
        if (!emit_as_read(out, pair.first, depth + 1)) return false;
        out << YAML::Value;
        if (!emit_as_read(out, pair.second, depth + 1)) return false;
      }
      out << YAML::EndMap;
      return true;
    default:
      out << node;
      return true;
  }
}

bool is_block_collection(const YAML::Node& node) {
  return (node.IsMap() || node.IsSequence()) && node.Style() != YAML::EmitterStyle::Flow && node.size() > 0;
}

}  // namespace

void push_extra_fields(std::vector<std::string>& lines, const std::map<std::string, YAML::Node>& extra_fields) {
  for (const auto& [key, value] : extra_fields) {
    std::string written;
    try {
      YAML::Emitter emitter;
      if (!emit_as_read(emitter, value, 0) || !emitter.good()) continue;
      written = emitter.c_str();
    } catch (const YAML::Exception&) {
      continue;
    }
    if (!security::is_well_formed_utf8(written)) continue;
    const std::string_view text = security::trim_white_space(written);
    if (text.empty()) continue;

    // A key that would not read back plain (": ", a leading indicator) is
    // written quoted, so it comes back as the same key.
    const std::string key_text = quote_yaml_string(key);
    // A block collection of one entry is one line too, but "key: k: v"
    // would not parse: it always goes below its key.
    if (text.find('\n') == std::string_view::npos && !is_block_collection(value)) {
      lines.push_back(key_text + ": " + std::string(text));
      continue;
    }
    std::string block = key_text + ":";
    std::size_t from = 0;
    while (from <= text.size()) {
      std::size_t lf = text.find('\n', from);
      if (lf == std::string_view::npos) lf = text.size();
      std::string_view line = text.substr(from, lf - from);
      if (line.ends_with('\r')) line.remove_suffix(1);
      block += "\n  ";
      block += line;
      from = lf + 1;
    }
    lines.push_back(std::move(block));
  }
}

}  // namespace mw
