#pragma once

// Checks applied to texts before they are stored, put into a query or used
// as keys: names, descriptions, note content, UUID texts, id lists for a
// PostgREST `in` filter, HTML-comment ids and file paths used as index keys.
//
// Every check is a pure function: it reads only its arguments and touches no
// file, lock or shared state, so any of them may run on any thread at the
// same time. A refusal is always `Error::validation(message)` (display text
// "validation error: " + message); the checks run in a fixed order and the
// first one that fails decides the message.
//
// Where a message says "characters", a length counts what a reader sees as
// one character: an extended grapheme cluster (Unicode Standard Annex 29,
// through ICU's character break iterator), so a letter with its accents, a
// flag or an emoji sequence is one, and forty three-byte letters are forty.
// Limits the messages give in bytes count bytes. Texts are read as UTF-8;
// character classes come from the ICU Unicode tables:
//   white space    the White_Space property (trimming removes it at both ends);
//   alphanumeric   the Alphabetic property or a numeric general category
//                  (Nd, Nl, No), letters and digits of every script;
//   control        the code points 0 to 31 and 127 to 159.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::security {

// Whether `text` is well-formed UTF-8 (no stray, overlong or truncated
// sequences, no encoded surrogates).
[[nodiscard]] bool is_well_formed_utf8(std::string_view text);

// The number of extended grapheme clusters of `text`; ill-formed UTF-8
// counts one per ill-formed sequence. The copies made for counting are
// wiped, so a secret may be counted.
[[nodiscard]] std::size_t count_grapheme_clusters(std::string_view text);
// The first `count` grapheme clusters of `text` (all of a shorter one),
// cut where count_grapheme_clusters's clusters end; empty when ICU fails.
[[nodiscard]] std::string first_grapheme_clusters(std::string_view text, std::size_t count);

// A field of at most n characters holds at most this many bytes per
// character: the longest clusters in use (emoji sequences, conjuncts with
// their marks) stay well below it, and a text of a few characters cannot
// grow without bound through combining marks.
inline constexpr std::size_t max_bytes_per_character = 32;

// Whether `text` is longer than `max_characters` characters (grapheme
// clusters), or longer than max_bytes_per_character bytes per allowed
// character: the length rule of validate_string, for checks with messages
// of their own.
[[nodiscard]] bool exceeds_character_limit(std::string_view text, std::size_t max_characters);
// Nothing, or Validation "{field} is not valid UTF-8": for stored texts
// that have no other rule (a label's colour or icon, a directory's new
// name), so that every stored text reads back as text.
[[nodiscard]] Result<void> validate_utf8(std::string_view value, std::string_view field);

// Inclusive upper limit of note content, in bytes.
inline constexpr std::size_t max_note_content_length = 10'000'000;
// Longest id accepted from an HTML-comment metadata block, in bytes.
inline constexpr std::size_t max_html_comment_id_length = 36;

// The arguments of `validate_string` for one kind of field: the name its
// messages show, the minimum length after trimming, the maximum length and
// whether control characters are allowed.
struct StringField {
  std::string_view name;
  std::size_t min_length;
  std::size_t max_length;
  bool control_characters_allowed;
};

inline constexpr StringField note_name_field{"note name", 1, 255, false};
inline constexpr StringField directory_name_field{"directory name", 1, 255, false};
inline constexpr StringField workspace_description_field{"workspace description", 0, 500, true};
inline constexpr StringField device_name_field{"device name", 1, 100, false};
inline constexpr StringField platform_field{"platform", 1, 50, false};
inline constexpr StringField tag_name_field{"tag name", 1, 100, false};
inline constexpr StringField workspace_name_field{"workspace name", 1, 100, false};

// Returns `value` unchanged (untrimmed), or fails with the first of:
//   "{field} contains null byte"          U+0000 anywhere, also when control
//                                          characters are allowed;
//   "{field} is not valid UTF-8"          an ill-formed byte sequence;
//   "{field} cannot be empty"             shorter than `min_length` once
//                                          trimmed of white space, whatever
//                                          the minimum;
//   "{field} exceeds maximum size of {max * 32} bytes (got {bytes})"
//                                          more than max_bytes_per_character
//                                          bytes per allowed character;
//   "{field} exceeds maximum length of {max} characters (got {len})"
//                                          more than `max_length` characters
//                                          (grapheme clusters) untrimmed;
//   "{field} contains invalid control characters"
//                                          unless allowed, a control character
//                                          other than TAB, LF and CR.
[[nodiscard]] Result<std::string> validate_string(std::string value, std::string_view field, std::size_t min_length,
                                                  std::size_t max_length, bool control_characters_allowed);

// Whether `text` is well-formed, not empty, and every character of it
// alphanumeric (letters and digits of every script; no sign, no space).
[[nodiscard]] bool is_alphanumeric_text(std::string_view text);

// `validate_string` with the arguments of `field`.
[[nodiscard]] Result<std::string> validate_string(std::string value, const StringField& field);

// Returns `content` unchanged, or fails with the first of
//   "note content exceeds maximum length of 10000000 bytes" (names the limit,
//       not the size; exactly 10000000 bytes pass),
//   "note content " and note_text_fault's reason.
// Empty content and control characters are accepted.
[[nodiscard]] Result<std::string> validate_note_content(std::string content);

// Why `bytes` are no note's text, at the first byte at fault: "holds a NUL
// byte at offset N" (a binary file, or one in UTF-16) or "is not valid UTF-8
// at byte N" (offsets from 0); nothing for a text, which may be empty, hold
// control characters or begin with a byte-order mark. The one rule of a
// note's text: a write refuses such a text, and every reader of a note's
// file (the store, the indexer, discovery, registration) such a file, each
// saying why with this reason.
[[nodiscard]] std::optional<std::string> note_text_fault(std::string_view bytes);

// Returns `name` unchanged, or fails with the error of `validate_string` for
// `tag_name_field`, then with "tag name contains invalid character '{c}':
// only alphanumeric, hyphen, and underscore allowed" for the first character
// that is not alphanumeric, "-" or "_" ({c} is that character itself).
[[nodiscard]] Result<std::string> validate_tag_name(std::string name);

// As `validate_tag_name` for `workspace_name_field`, with the space (U+0020)
// also allowed, leading and trailing ones included and kept: "workspace name
// contains invalid character '{c}': only alphanumeric, hyphen, underscore,
// and space allowed".
[[nodiscard]] Result<std::string> validate_workspace_name(std::string name);

// Accepts a UUID written, in any mix of letter case, as
//   32 hexadecimal digits,
//   the hyphenated form (groups of 8, 4, 4, 4 and 12 digits),
//   the hyphenated form between "{" and "}", or
//   "urn:uuid:" followed by the hyphenated form,
// and returns it as a `Uuid` holding the canonical text: the hyphenated form
// in lower case ("550e8400-e29b-41d4-a716-446655440000"), whichever form came
// in. That canonical text is what callers store, compare and join into paths
// and filters, so two spellings of one id always give one key. This is the
// only way to make a `Uuid` from a text. Any 128-bit value
// passes (version and variant bits are ignored; the nil UUID passes). No
// white space is trimmed. Otherwise fails with "invalid UUID format: expected
// format like '550e8400-e29b-41d4-a716-446655440000', got '{input}'",
// quoting the input as given (ill-formed UTF-8 in it shown as U+FFFD).
[[nodiscard]] Result<Uuid> validate_uuid(std::string_view text);
// Whether `validate_uuid` accepts `text`, for a check that keeps no Uuid:
// nothing is allocated.
[[nodiscard]] bool is_uuid(std::string_view text) noexcept;

// Checks each value in order with `validate_uuid` and joins the canonical
// texts with "," (no blanks, quotes or parentheses; the caller wraps the
// result in "in.(" and ")"). An empty list gives the empty text. The first
// invalid value's error is returned unchanged.
[[nodiscard]] Result<std::string> encode_postgrest_in_values(std::span<const std::string> values);

// The path's bytes as UTF-8 text (each ill-formed sequence replaced by
// U+FFFD), converted to Unicode Normalization Form C; compatibility
// characters stay as they are. Paths that differ only in composed versus
// decomposed characters give the same text, so this is the key under which
// paths are indexed and compared. Never fails.
[[nodiscard]] std::string normalize_path_unicode(const std::filesystem::path& path);

// `text` with A to Z lowered and every other byte as it is.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Whether `a` and `b` are equal once A to Z are lowered in both.
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// `text` with the full Unicode lower-case mapping (root locale; "ẞ" becomes
// "ß", "İ" becomes "i̇"), the one form in which names are compared ignoring
// letter case. Ill-formed UTF-8 becomes U+FFFD. Never fails.
[[nodiscard]] std::string lower_case_full(std::string_view text);

// Fails when `length` (of an id read from an HTML comment, in bytes) exceeds
// 36: "HTML comment ID exceeds maximum length of 36 characters (got {len}):
// IDs must be valid UUIDs". Looks at the length only.
[[nodiscard]] Result<void> validate_html_comment_id_length(std::size_t length);

}  // namespace mw::security
