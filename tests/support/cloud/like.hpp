#pragma once

// SQL LIKE and ILIKE as the hosted Postgres (UTF-8) runs them, on patterns
// PostgREST has already turned every `*` of into `%`: `%` matches any run
// of characters, `_` exactly one character (a code point, not a byte), and
// a backslash makes the character after it literal (`\%`, `\_`, `\\`).
// ILIKE compares both sides lower-cased code point by code point.

#include <string_view>

namespace mw::test::cloud {

// Whether `pattern` can be matched: false when it ends in a backslash with
// nothing to escape, which Postgres refuses ("LIKE pattern must not end
// with escape character").
[[nodiscard]] bool like_pattern_complete(std::string_view pattern);

// Whether `text` matches the whole of `pattern`; `fold` for ILIKE. Bytes
// that are no UTF-8 count as one character each.
[[nodiscard]] bool like_matches(std::string_view text, std::string_view pattern, bool fold);

}  // namespace mw::test::cloud
