/*
 * Reads a version text in one pass from left to right, and orders two versions. The reading is
 * driven by parse(), which moves a Cursor over the text; each step leaves the cursor just past
 * what it accepted, so the steps must follow the order of the text: three numbers, the '-' part,
 * the '+' part, the end. Failures travel as plain strings and become an Error in one place, at the
 * end of parse(). The comparison goes through the same fields in the same order and stops at the
 * first difference.
 */
#include "core/update/semver.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace mw::update {
namespace {

// Compares character codes directly, so no locale plays a part and a char with a negative value is
// simply no digit.
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty identifier as well; identifiers() refuses those before it asks.
bool is_numeric(std::string_view identifier) noexcept {
  return std::all_of(identifier.begin(), identifier.end(), is_digit);
}

// A newline comes out as "byte 0x0a", so control characters and pieces of UTF-8 sequences cannot
// garble a message. The cast keeps bytes from 0x80 up from turning negative.
std::string shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) return fmt::format("'{}'", c);
  return fmt::format("byte 0x{:02x}", byte);
}

class Cursor {
 public:
  // Keeps a view, not a copy: the text must outlive the cursor.
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const noexcept { return at_ == text_.size(); }
  // Has no bounds check; callers ask at_end() first.
  char peek() const noexcept { return text_[at_]; }
  std::size_t position() const noexcept { return at_; }
  void advance() noexcept { ++at_; }

  std::string unexpected(std::string_view expected) const {
    if (at_end()) return fmt::format("unexpected end of input, expected {}", expected);
    return fmt::format("unexpected character {} at position {}, expected {}", shown(peek()), at_, expected);
  }

  std::expected<std::uint64_t, std::string> number(std::string_view name) {
    const std::size_t start = at_;
    std::uint64_t value = 0;
    while (!at_end() && is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Tested before the multiplication, which would wrap silently. With value
      // 1844674407370955161, a digit 5 gives exactly the largest 64-bit number and passes; for a
      // digit 6 the bound drops to 1844674407370955160 and the number is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        return std::unexpected(fmt::format("{} version number is too large", name));
      }
      value = value * 10 + digit;
      advance();
    }
    // No digit was consumed: "1..2" fails here for the minor number, at position 2.
    if (at_ == start) return std::unexpected(unexpected(fmt::format("the {} version number", name)));
    // A lone "0" has length 1 and passes; "01" does not.
    if (at_ - start > 1 && text_[start] == '0') return std::unexpected(fmt::format("leading zero in {} version", name));
    return value;
  }

  // Dot-separated identifiers up to `stop` or the end.
  std::expected<std::vector<std::string>, std::string> identifiers(std::string_view part, std::optional<char> stop,
                                                                   bool numbers_without_leading_zero) {
    // Each round reads one identifier and then decides by the character that ended it. The stop
    // character is left unread for the caller: "rc.1+5" with stop '+' yields "rc" and "1" and
    // leaves the cursor on '+'.
    std::vector<std::string> out;
    while (true) {
      const std::size_t start = at_;
      while (!at_end() && is_identifier_char(peek())) advance();
      const std::string_view identifier = text_.substr(start, at_ - start);
      // A trailing dot also ends up here, because the loop reads again after every dot.
      // "1.0.0-a..b" fails at position 8.
      if (identifier.empty()) return std::unexpected(fmt::format("empty {} identifier at position {}", part, start));
      // Refuses "01" but lets "0" and "01a" through.
      if (numbers_without_leading_zero && identifier.size() > 1 && identifier[0] == '0' && is_numeric(identifier)) {
        return std::unexpected(fmt::format("leading zero in {} identifier at position {}", part, start));
      }
      out.emplace_back(identifier);
      if (at_end() || (stop && peek() == *stop)) return out;
      if (peek() != '.') return std::unexpected(unexpected(fmt::format("a letter, digit, '-' or '.' in the {}", part)));
      advance();
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Identifiers with only digits are compared numerically and sort below those
// with letters or hyphens, which are compared byte by byte.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) noexcept {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // Build identifiers may carry leading zeros; they do not make a number larger.
    while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
    while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
    // Without leading zeros the longer digit string is the larger number, and at equal length byte
    // order is numeric order. Nothing is converted, so digit strings of any length work: "9" is
    // below "10" because 1 < 2.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto order = compare_identifier(a[i], b[i]); order != 0) return order;
  }
  // When one list begins with the whole of the other, the shorter sorts first: "alpha" is below
  // "alpha.1".
  if (const auto order = a.size() <=> b.size(); order != 0) return order;
  // Equal in precedence but spelt differently ("01" and "1" in a build part).
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto order = a[i].compare(b[i]) <=> 0; order != 0) return order;
  }
  return std::strong_ordering::equal;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  // The reading speaks in texts; only its answer is an Error.
  auto read = [&]() -> std::expected<SemVer, std::string> {
    Cursor cursor(text);
    SemVer version;
    const struct {
      std::uint64_t SemVer::*field;
      std::string_view name;
    } numbers[] = {{&SemVer::major_, "major"}, {&SemVer::minor_, "minor"}, {&SemVer::patch_, "patch"}};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
      auto value = cursor.number(numbers[i].name);
      if (!value) return std::unexpected(std::move(value.error()));
      version.*numbers[i].field = *value;
      if (i + 1 < std::size(numbers)) {
        // Only the first two numbers need a dot after them. The end is tested first because peek()
        // may not be called there.
        if (cursor.at_end() || cursor.peek() != '.') {
          return std::unexpected(cursor.unexpected(fmt::format("'.' after the {} version", numbers[i].name)));
        }
        cursor.advance();
      }
    }
    if (!cursor.at_end() && cursor.peek() == '-') {
      cursor.advance();
      auto identifiers = cursor.identifiers("pre-release", '+', true);
      if (!identifiers) return std::unexpected(std::move(identifiers.error()));
      version.pre_release_ = std::move(*identifiers);
    }
    if (!cursor.at_end() && cursor.peek() == '+') {
      cursor.advance();
      // With no stop character a second '+' is an error: "1.0.0+a+b" is refused at it.
      auto identifiers = cursor.identifiers("build metadata", std::nullopt, false);
      if (!identifiers) return std::unexpected(std::move(identifiers.error()));
      version.build_ = std::move(*identifiers);
    }
    if (!cursor.at_end()) return std::unexpected(cursor.unexpected("'-', '+' or the end of the version"));
    return version;
  };
  auto version = read();
  if (!version) return std::unexpected(Error::invalid_version(std::move(version.error())));
  return std::move(*version);
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const noexcept {
  if (const auto order = major_ <=> other.major_; order != 0) return order;
  if (const auto order = minor_ <=> other.minor_; order != 0) return order;
  if (const auto order = patch_ <=> other.patch_; order != 0) return order;
  // A version without a pre-release ranks above the same version with one.
  if (pre_release_.empty() != other.pre_release_.empty()) {
    return pre_release_.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Here both lists are empty or neither is; two empty ones compare equal and leave the decision
  // to the build parts.
  if (const auto order = compare_identifiers(pre_release_, other.pre_release_); order != 0) return order;
  return compare_identifiers(build_, other.build_);
}

}  // namespace mw::update
