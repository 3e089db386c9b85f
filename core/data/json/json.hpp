#pragma once

// Entry points for the JSON forms of records and enumerations.
//
//   auto note = mw::json::read<mw::Note>(text);      // ReadResult<Note>
//   std::string out = mw::json::to_string(*note);     // compact, declaration order
//
// Reading takes the whole text as one value: anything but white space after
// it is "trailing characters".

#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include "core/data/json/codec.hpp"
#include "core/data/json/tape.hpp"
#include "core/error/error.hpp"

namespace mw::json {

// A T that holds a secret is read from a wiped tape (tape.hpp).
template <class T>
[[nodiscard]] ReadResult<T> read(std::string_view text) {
  const Tape tape = Tape::parse(text, tape_memory_for<T>());
  Reader reader(tape);
  auto value = Codec<T>::read(reader);
  if (!value) return value;
  if (tape.failure()) return std::unexpected(reader.end_failure());
  return value;
}

// Reads `text` as a buffered value would be read: parsed first, then decoded
// with the buffered path's rules and without positions. A malformed text
// fails as it does for `read`.
template <class T>
[[nodiscard]] ReadResult<T> read_buffered(std::string_view text) {
  const Tape tape = Tape::parse(text, tape_memory_for<T>());
  if (tape.failure()) return std::unexpected(Reader(tape).end_failure());
  Reader reader = Reader::buffered(tape, 0, tape.tokens().size());
  return Codec<T>::read(reader);
}

template <class T>
[[nodiscard]] Json to_json(const T& value) {
  return Codec<T>::write(value);
}

// Compact JSON; invalid UTF-8 in a text is written as U+FFFD.
template <class T>
[[nodiscard]] std::string to_string(const T& value) {
  return Codec<T>::write(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <class T>
[[nodiscard]] std::string debug_string(const T& value) {
  std::string out;
  Codec<T>::debug(value, out);
  return out;
}

}  // namespace mw::json

namespace mw {

// The text form that the stores keep.
template <json::DescribedEnum E>
[[nodiscard]] std::string_view to_text(E value) {
  return json::EnumInfo<E>::entry(value).text;
}

// The variant's name, as shown to users ("TomlConfig").
template <json::DescribedEnum E>
[[nodiscard]] std::string_view display_name(E value) {
  return json::EnumInfo<E>::entry(value).name;
}

// Parses a text form: the whole text, exactly, case-sensitive. Fails with
// Validation, its text the enumeration's error text followed by the input
// unchanged.
template <json::DescribedEnum E>
[[nodiscard]] Result<E> from_str(std::string_view text) {
  for (const auto& entry : json::EnumInfo<E>::desc.entries) {
    if (entry.text == text) return entry.value;
  }
  return std::unexpected(Error::validation(std::string(json::EnumInfo<E>::desc.parse_error) + std::string(text)));
}

template <class T>
  requires json::Record<T> || json::DescribedEnum<T>
std::ostream& operator<<(std::ostream& os, const T& value) {
  return os << json::debug_string(value);
}

}  // namespace mw
