#include "core/security/validation.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"

namespace mw::security {
namespace {

Error refuse_as_invalid(std::string message) { return Error::validation(std::move(message)); }

struct BreakIteratorClose {
  void operator()(UBreakIterator* iterator) const noexcept { ubrk_close(iterator); }
};

// A UTF-16 copy of a text, wiped when it goes.
struct WipedUtf16 {
  std::vector<UChar> units;
  ~WipedUtf16() {
    if (!units.empty()) OPENSSL_cleanse(units.data(), units.size() * sizeof(UChar));
  }
};

bool is_name_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// TAB, LF and CR are ordinary in names pasted from editors.
bool is_forbidden_control(UChar32 c) {
  const bool control = (c >= 0 && c <= 31) || (c >= 127 && c <= 159);
  return control && c != '\t' && c != '\n' && c != '\r';
}

// Byte length of `text` without the white space at both ends.
std::size_t trimmed_length(std::string_view text) {
  const std::size_t length = text.size();
  std::size_t first = length;
  std::size_t last_end = 0;
  for (const utf8::CodePoint& c : utf8::code_points(text)) {
    if (is_name_white_space(c.value)) continue;
    if (first == length) first = c.offset;
    last_end = c.end();
  }
  return first == length ? 0 : last_end - first;
}

bool has_forbidden_control(std::string_view text) {
  return std::ranges::any_of(utf8::code_points(text),
                             [](const utf8::CodePoint& c) { return is_forbidden_control(c.value); });
}

// The first character outside the name's alphabet, as its own UTF-8 bytes;
// empty when every character is allowed. `text` is well-formed UTF-8.
std::string_view first_disallowed(std::string_view text, bool space_allowed) {
  for (const utf8::CodePoint& c : utf8::code_points(text)) {
    if (utf8::is_alphanumeric(c.value) || c.value == '-' || c.value == '_' || (space_allowed && c.value == ' '))
      continue;
    return text.substr(c.offset, c.size);
  }
  return {};
}

}  // namespace

bool is_alphanumeric_text(std::string_view text) {
  return !text.empty() && std::ranges::all_of(utf8::code_points(text),
                                              [](const utf8::CodePoint& c) { return utf8::is_alphanumeric(c.value); });
}

namespace {

Result<std::string> validate_name(std::string name, const StringField& field, bool space_allowed,
                                  std::string_view allowed_text) {
  auto checked = validate_string(std::move(name), field);
  if (!checked) return checked;
  const std::string_view bad = first_disallowed(*checked, space_allowed);
  if (!bad.empty()) {
    return std::unexpected(refuse_as_invalid(
        fmt::format("{} contains invalid character '{}': only {} allowed", field.name, bad, allowed_text)));
  }
  return checked;
}

// ---- UUIDs -----------------------------------------------------------------

constexpr std::string_view uuid_example = "550e8400-e29b-41d4-a716-446655440000";
constexpr std::string_view urn_prefix = "urn:uuid:";

// ASCII folding is the whole of lower-casing here: no other character folds
// to a hexadecimal digit or a letter of the URN prefix, so any other
// character fails the shape whatever its case.
// Without a branch per letter, so that a loop over a text runs many bytes
// at once.
char ascii_lower(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return static_cast<char>(byte | (static_cast<unsigned char>(byte - 'A') < 26 ? 0x20 : 0));
}

// Each byte's lower-case hexadecimal digit, or 0 for a byte that is none.
constexpr std::array<char, 256> hex_digit_of = [] {
  std::array<char, 256> table{};
  for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = c;
  for (char c = 'a'; c <= 'f'; ++c) table[static_cast<unsigned char>(c)] = c;
  for (char c = 'A'; c <= 'F'; ++c) table[static_cast<unsigned char>(c)] = static_cast<char>(c - 'A' + 'a');
  return table;
}();

// Where each of the 32 digits stands in the canonical text.
constexpr std::array<std::uint8_t, 32> canonical_place = [] {
  std::array<std::uint8_t, 32> places{};
  std::uint8_t at = 0;
  for (std::size_t digit = 0; digit < places.size(); ++digit) {
    if (at == 8 || at == 13 || at == 18 || at == 23) ++at;
    places[digit] = at++;
  }
  return places;
}();

// Writes the canonical form of `text`'s 32 digits into `canonical`, which
// holds 36 characters with its hyphens in place; `text` holds the digits
// either bare or with hyphens at the four group boundaries. False on any
// other shape. Ids are checked on every request, so this copies nothing.
bool canonical_digits(std::string_view text, bool hyphenated, char* canonical) {
  if (text.size() != (hyphenated ? 36U : 32U)) return false;
  // One test at the end rather than a branch per digit.
  bool all_digits = true;
  if (hyphenated) {
    for (const std::size_t at : canonical_place) {
      const char c = hex_digit_of[static_cast<unsigned char>(text[at])];
      all_digits &= c != 0;
      canonical[at] = c;
    }
    return all_digits && text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-';
  }
  for (std::size_t digit = 0; digit < canonical_place.size(); ++digit) {
    const char c = hex_digit_of[static_cast<unsigned char>(text[digit])];
    all_digits &= c != 0;
    canonical[canonical_place[digit]] = c;
  }
  return all_digits;
}

bool has_prefix_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (ascii_lower(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

// Writes the canonical text of a UUID in any accepted spelling into
// `canonical` (36 bytes, its hyphens already there); false for any other
// text.
bool write_canonical_uuid(std::string_view text, char* canonical) {
  bool ok = false;
  switch (text.size()) {
    case 32:
      ok = canonical_digits(text, false, canonical);
      break;
    case 36:
      ok = canonical_digits(text, true, canonical);
      break;
    case 38:
      ok = text.front() == '{' && text.back() == '}' && canonical_digits(text.substr(1, 36), true, canonical);
      break;
    case 45:
      ok = has_prefix_ignoring_case(text, urn_prefix) &&
           canonical_digits(text.substr(urn_prefix.size()), true, canonical);
      break;
    default:
      break;
  }
  return ok;
}

// The canonical text of a UUID in any accepted spelling, or nothing.
std::optional<std::string> canonical_uuid(std::string_view text) {
  std::string canonical(36, '-');
  if (!write_canonical_uuid(text, canonical.data())) return std::nullopt;
  return canonical;
}

// ---- normalisation ---------------------------------------------------------

// Null when ICU fails, which happens only when memory runs out or the text
// is beyond ICU's 32-bit lengths.
std::optional<std::string> nfc_utf8(std::string_view bytes) {
  if (bytes.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) / 3) {
    return std::nullopt;
  }
  const auto input_length = static_cast<int32_t>(bytes.size());

  // Each input byte yields at most one UTF-16 unit.
  std::vector<UChar> utf16(bytes.size() + 1);
  int32_t utf16_length = 0;
  int32_t substitutions = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, bytes.data(), input_length,
                       0xFFFD, &substitutions, &status);
  if (U_FAILURE(status)) return std::nullopt;

  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;
  const int32_t normal_prefix = unorm2_spanQuickCheckYes(nfc, utf16.data(), utf16_length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  if (normal_prefix == utf16_length && substitutions == 0) return std::string(bytes);

  std::vector<UChar> normal;
  int32_t normal_length = utf16_length;
  if (normal_prefix < utf16_length) {
    // NFC may grow a text (some characters never recompose), so size twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
      normal.resize(static_cast<std::size_t>(normal_length) + 1);
      status = U_ZERO_ERROR;
      normal_length = unorm2_normalize(nfc, utf16.data(), utf16_length, normal.data(),
                                       static_cast<int32_t>(normal.size()), &status);
      if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
    if (U_FAILURE(status)) return std::nullopt;
  } else {
    normal.swap(utf16);
  }

  // Each UTF-16 unit yields at most three UTF-8 bytes.
  std::string out(3 * static_cast<std::size_t>(normal_length) + 1, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, normal.data(), normal_length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

}  // namespace

bool is_well_formed_utf8(std::string_view text) { return utf8::is_well_formed(text); }

namespace {

std::size_t max_bytes_for(std::size_t max_characters) {
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  return max_characters > most / max_bytes_per_character ? most : max_characters * max_bytes_per_character;
}

}  // namespace

bool exceeds_character_limit(std::string_view text, std::size_t max_characters) {
  if (text.size() > max_bytes_for(max_characters)) return true;
  // Every byte is at most one character, so a short text needs no count.
  return text.size() > max_characters && count_grapheme_clusters(text) > max_characters;
}

std::size_t count_grapheme_clusters(std::string_view text) {
  // ICU counts in 32-bit lengths; a longer text is not counted at all.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return 0;
  // Converted into a buffer of our own (ill-formed bytes become U+FFFD), so
  // that ICU reads the text in place and keeps no copy of it; the copy is
  // wiped, as the text may be a secret.
  WipedUtf16 utf16;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return 0;
  utf16.units.resize(static_cast<std::size_t>(length));
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.units.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status)) return 0;

  status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, BreakIteratorClose> iterator(
      ubrk_open(UBRK_CHARACTER, "", utf16.units.data(), length, &status));
  if (U_FAILURE(status) || !iterator) return 0;
  std::size_t count = 0;
  ubrk_first(iterator.get());
  while (ubrk_next(iterator.get()) != UBRK_DONE) ++count;
  return count;
}

std::string first_grapheme_clusters(std::string_view text, std::size_t count) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  UErrorCode status = U_ZERO_ERROR;
  // Read in place as UTF-8, so the breaks are byte offsets of `text`.
  std::unique_ptr<UText, decltype(&utext_close)> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
  if (U_FAILURE(status)) return {};
  std::unique_ptr<UBreakIterator, BreakIteratorClose> breaks(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
  if (U_FAILURE(status) || !breaks) return {};
  ubrk_setUText(breaks.get(), utext.get(), &status);
  if (U_FAILURE(status)) return {};
  std::int32_t end = ubrk_first(breaks.get());
  for (std::size_t n = 0; n < count; ++n) {
    const std::int32_t next = ubrk_next(breaks.get());
    if (next == UBRK_DONE) break;
    end = next;
  }
  return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

Result<void> validate_utf8(std::string_view value, std::string_view field) {
  // Later layers (SQLite text, JSON writers) assume text; refuse bytes that
  // are not text before they are stored.
  if (!is_well_formed_utf8(value)) {
    return std::unexpected(refuse_as_invalid(fmt::format("{} is not valid UTF-8", field)));
  }
  return {};
}

Result<std::string> validate_string(std::string value, std::string_view field, std::size_t min_length,
                                    std::size_t max_length, bool control_characters_allowed) {
  if (value.find('\0') != std::string::npos) {
    return std::unexpected(refuse_as_invalid(fmt::format("{} contains null byte", field)));
  }
  if (auto text = validate_utf8(value, field); !text) return std::unexpected(std::move(text.error()));
  if (trimmed_length(value) < min_length) {
    return std::unexpected(refuse_as_invalid(fmt::format("{} cannot be empty", field)));
  }
  // Bytes first: a character may be many code points, but a name of a few
  // characters that is megabytes long is no name.
  const std::size_t max_bytes = max_bytes_for(max_length);
  if (value.size() > max_bytes) {
    return std::unexpected(
        refuse_as_invalid(fmt::format("{} exceeds maximum size of {} bytes (got {})", field, max_bytes, value.size())));
  }
  // Every byte is at most one character, so a short text needs no count.
  if (value.size() > max_length) {
    if (const std::size_t length = count_grapheme_clusters(value); length > max_length) {
      return std::unexpected(refuse_as_invalid(
          fmt::format("{} exceeds maximum length of {} characters (got {})", field, max_length, length)));
    }
  }
  if (!control_characters_allowed && has_forbidden_control(value)) {
    return std::unexpected(refuse_as_invalid(fmt::format("{} contains invalid control characters", field)));
  }
  return value;
}

Result<std::string> validate_string(std::string value, const StringField& field) {
  return validate_string(std::move(value), field.name, field.min_length, field.max_length,
                         field.control_characters_allowed);
}

Result<std::string> validate_note_content(std::string content) {
  if (content.size() > max_note_content_length) {
    return std::unexpected(
        refuse_as_invalid(fmt::format("note content exceeds maximum length of {} bytes", max_note_content_length)));
  }
  if (const auto fault = note_text_fault(content)) {
    return std::unexpected(refuse_as_invalid(fmt::format("note content {}", *fault)));
  }
  return content;
}

std::optional<std::string> note_text_fault(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  // The first fault in the file is named, whichever kind it is: a NUL is
  // well-formed UTF-8, so only the bytes before it need the slow walk.
  const std::string_view before = bytes.substr(0, nul);
  if (!is_well_formed_utf8(before)) {
    for (const utf8::CodePoint& c : utf8::code_points(before)) {
      if (!c.well_formed()) return fmt::format("is not valid UTF-8 at byte {}", c.offset);
    }
  }
  if (nul != std::string_view::npos) return fmt::format("holds a NUL byte at offset {}", nul);
  return std::nullopt;
}

Result<std::string> validate_tag_name(std::string name) {
  return validate_name(std::move(name), tag_name_field, false, "alphanumeric, hyphen, and underscore");
}

Result<std::string> validate_workspace_name(std::string name) {
  return validate_name(std::move(name), workspace_name_field, true, "alphanumeric, hyphen, underscore, and space");
}

bool is_uuid(std::string_view text) noexcept {
  char canonical[36];
  return write_canonical_uuid(text, canonical);
}

Result<Uuid> validate_uuid(std::string_view text) {
  std::optional<std::string> canonical = canonical_uuid(text);
  if (!canonical) {
    // An error text must stay text even when the input is not.
    return std::unexpected(refuse_as_invalid(
        fmt::format("invalid UUID format: expected format like '{}', got '{}'", uuid_example, display_lossy(text))));
  }
  return Uuid(std::move(*canonical));
}

Result<std::string> encode_postgrest_in_values(std::span<const std::string> values) {
  std::string joined;
  for (const std::string& value : values) {
    auto id = validate_uuid(value);
    if (!id) return std::unexpected(std::move(id.error()));
    if (!joined.empty()) joined += ',';
    joined += id->text();
  }
  return joined;
}

std::string normalize_path_unicode(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (auto normal = nfc_utf8(bytes)) return std::move(*normal);
  // Still a text, only not normalised: the function promises a key, never
  // a failure.
  return display_lossy(bytes);
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// ICU fails only when it cannot allocate; the text is then empty.
std::string lower_case_full(std::string_view text) { return utf8::to_lower(text).value_or(std::string()); }

Result<void> validate_html_comment_id_length(std::size_t length) {
  if (length > max_html_comment_id_length) {
    return std::unexpected(refuse_as_invalid(
        fmt::format("HTML comment ID exceeds maximum length of {} characters (got {}): IDs must be valid UUIDs",
                    max_html_comment_id_length, length)));
  }
  return {};
}

}  // namespace mw::security
