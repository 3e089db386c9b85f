#pragma once

// Reading the hosted backend's replies into its row records. A list reply
// is one JSON array of rows, a single-record reply one object; either is
// read whole, with nothing but white space after it. Rows are objects only
// (their records are MW_OBJECT_RECORDs): keys in any order, unknown keys
// skipped, a repeated key refused.
//
// A failure is `Network` "error decoding response body", whose HttpError
// keeps the reader's own text, with its position, as the cause. For a
// record that holds a secret the cause is the reader's brief form, which
// never quotes a value of the text.

#include <string_view>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/error/error.hpp"

namespace mw::supabase {

[[nodiscard]] Error decode_failure(const json::ReadError& error, bool quote_values);

template <class T>
[[nodiscard]] Result<T> decode_record(std::string_view body) {
  auto value = json::read<T>(body);
  if (!value) return std::unexpected(decode_failure(value.error(), !json::holds_secret<T>()));
  return std::move(*value);
}

template <class T>
[[nodiscard]] Result<std::vector<T>> decode_rows(std::string_view body) {
  return decode_record<std::vector<T>>(body);
}

}  // namespace mw::supabase
