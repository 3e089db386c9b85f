#include "desktop/services/ping/mcp_config_writer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/text/utf8.hpp"

namespace mw::services::ping {
namespace {
// Named, so that these helpers never meet their namesakes when sources are
// compiled together.
namespace config_lines {

// A line and the break that ended it in the file ("" for the last), so that
// an edit keeps the file's own line ends.
struct Line {
  std::string text;
  std::string end;
};
using Lines = std::vector<Line>;

// The bytes of a line break starting at `at` (0 when there is none): CR LF
// as one, the C0 breaks LF, VT, FF and CR, and NEL, LS and PS in UTF-8.
std::size_t line_break_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("\r\n")) return 2;
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte >= 0x0A && byte <= 0x0D) return 1;
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

bool holds_line_break(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (line_break_at(text, at) != 0) return true;
  }
  return false;
}

Lines split_lines(std::string_view text) {
  Lines lines;
  std::size_t begin = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t size = line_break_at(text, at); size != 0) {
      lines.push_back({std::string(text.substr(begin, at - begin)), std::string(text.substr(at, size))});
      at += size;
      begin = at;
    } else {
      ++at;
    }
  }
  lines.push_back({std::string(text.substr(begin)), std::string()});
  return lines;
}

// What a new line ends with: the file's first LF or CR LF, else LF.
std::string line_end_of(const Lines& lines) {
  for (const Line& line : lines) {
    if (line.end == "\n" || line.end == "\r\n") return line.end;
  }
  return "\n";
}

// A new line before `at`, or after the last one when `at` is the end.
void insert_line(Lines& lines, std::size_t at, std::string text, const std::string& end) {
  if (at >= lines.size()) {
    if (!lines.empty()) lines.back().end = end;
    lines.push_back({std::move(text), std::string()});
    return;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
}

std::string join_lines(const Lines& lines) {
  std::string text;
  for (const Line& line : lines) text += line.text + line.end;
  return text;
}

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool is_key_line(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return false;
  const std::string_view rest = line.substr(key.size());
  return rest.starts_with(" = ") || rest.starts_with('=');
}

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// strtod's grammar, which from_chars covers except for a leading "+" and
// the "0x" of hexadecimal numbers; out-of-range values still count, as
// strtod consumes them too.
bool reads_as_number(std::string_view text) {
  if (text.empty() || is_c_space(text.front())) return false;
  std::string_view rest = text;
  if (rest.front() == '+' || rest.front() == '-') rest.remove_prefix(1);
  if (rest.empty() || rest.front() == '+' || rest.front() == '-') return false;
  auto format = std::chars_format::general;
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    rest.remove_prefix(2);
    // "0x" not followed by a digit is strtod's "0" and a stray "x"; from_chars
    // would also take "inf" or "nan" here.
    if (rest.empty() || !(is_hex_digit(rest.front()) || rest.front() == '.')) return false;
    format = std::chars_format::hex;
  }
  double parsed = 0;
  const char* const end = rest.data() + rest.size();
  const auto [stop, error] = std::from_chars(rest.data(), end, parsed, format);
  return (error == std::errc() || error == std::errc::result_out_of_range) && stop == end;
}

// "key" or "table.key": leading dots are skipped, and the text after the
// first dot that follows the table name is the key, dots and all.
std::optional<std::pair<std::string_view, std::string_view>> split_table_key(std::string_view key) {
  const auto first = key.find_first_not_of('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto dot = key.find('.', first);
  if (dot == std::string_view::npos || dot + 1 == key.size()) return std::nullopt;
  return std::pair{key.substr(first, dot - first), key.substr(dot + 1)};
}

void set_table_value(Lines& lines, std::string_view table, std::string_view key, const std::string& key_line) {
  const std::string header = fmt::format("[{}]", table);
  const std::string line_end = line_end_of(lines);
  constexpr std::size_t none = std::string::npos;
  std::size_t start = none;
  std::size_t end = none;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = trim_blanks(lines[i].text);
    if (trimmed == header) {
      // A table declared twice is no valid TOML; the last declaration is the
      // one edited, so its own end is searched again.
      start = i;
      end = none;
    } else if (start != none && end == none && trimmed.starts_with('[') && trimmed.ends_with(']')) {
      end = i;
    }
  }
  if (start == none) {
    if (!lines.empty() && !lines.back().text.empty()) insert_line(lines, lines.size(), std::string(), line_end);
    insert_line(lines, lines.size(), header, line_end);
    insert_line(lines, lines.size(), key_line, line_end);
    return;
  }
  const std::size_t stop = end == none ? lines.size() : end;
  for (std::size_t i = start + 1; i < stop; ++i) {
    if (is_key_line(trim_blanks(lines[i].text), key)) {
      lines[i].text = key_line;
      return;
    }
  }
  insert_line(lines, stop, key_line, line_end);
}

void set_top_level_value(Lines& lines, std::string_view key, const std::string& key_line) {
  for (auto& line : lines) {
    if (is_key_line(line.text, key)) {
      line.text = key_line;
      return;
    }
  }
  insert_line(lines, 0, key_line, line_end_of(lines));
}

Result<void> validate(std::string_view key, std::string_view value) {
  if (key.empty()) return std::unexpected(Error::validation("key is empty"));
  if (!utf8::is_well_formed(key)) return std::unexpected(Error::validation("key is not valid UTF-8"));
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::unexpected(Error::validation("key holds a control character"));
  }
  // NEL, LS or PS would cut the key line in two on the next edit.
  if (holds_line_break(key)) return std::unexpected(Error::validation("key holds a line break"));
  if (!utf8::is_well_formed(value)) return std::unexpected(Error::validation("value is not valid UTF-8"));
  return {};
}

}  // namespace config_lines
}  // namespace

namespace fs = std::filesystem;

McpConfigWriter::McpConfigWriter(fs::path home_directory)
    : config_directory_(std::move(home_directory) / ".config" / "marblewick-ping"),
      config_path_(config_directory_ / "config.toml") {}

const fs::path& McpConfigWriter::config_path() const noexcept { return config_path_; }

std::string McpConfigWriter::format_value(std::string_view value) {
  if (value == "true" || value == "false" || config_lines::reads_as_number(value)) return std::string(value);
  std::string quoted = "\"";
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    switch (c) {
      case '"':
        quoted += "\\\"";
        continue;
      case '\\':
        quoted += "\\\\";
        continue;
      case '\b':
        quoted += "\\b";
        continue;
      case '\t':
        quoted += "\\t";
        continue;
      case '\n':
        quoted += "\\n";
        continue;
      case '\f':
        quoted += "\\f";
        continue;
      case '\r':
        quoted += "\\r";
        continue;
      default:
        break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      quoted += fmt::format("\\u{:04X}", byte);
      continue;
    }
    // NEL, LS and PS are allowed in a TOML string, but this file's lines
    // split at them, so a raw one would break the key line on the next edit.
    if (const std::size_t size = config_lines::line_break_at(value, at); size > 1) {
      const auto point = utf8::decode(value, at);
      quoted += fmt::format("\\u{:04X}", point.value);
      at += size - 1;
      continue;
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

Result<void> McpConfigWriter::set_value(std::string_view key, std::string_view value) const {
  if (auto valid = config_lines::validate(key, value); !valid) return valid;

  std::error_code error;
  fs::create_directories(config_directory_, error);
  if (error) {
    return std::unexpected(Error::file_write(
        fmt::format("create directory {}: {}", display_path(config_directory_), os_error_message(error.value()))));
  }

  // A file that cannot be read as text holds settings of the tool that
  // would be lost; only a missing file starts empty.
  config_lines::Lines lines;
  auto text = security::read_to_string_no_follow(config_path_);
  if (text) {
    lines = config_lines::split_lines(*text);
  } else if (text.error().kind() != ErrorKind::NotFound) {
    return std::unexpected(std::move(text.error()));
  }

  const std::string formatted = format_value(value);
  if (const auto table_key = config_lines::split_table_key(key)) {
    const auto [table, name] = *table_key;
    config_lines::set_table_value(lines, table, name, fmt::format("{} = {}", name, formatted));
  } else {
    config_lines::set_top_level_value(lines, key, fmt::format("{} = {}", key, formatted));
  }

  return security::atomic_write(config_path_, config_lines::join_lines(lines), {.mode = 0600});
}

}  // namespace mw::services::ping
