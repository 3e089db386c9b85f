#pragma once

// Compact JSON written straight into one std::string, driven by the same
// record and enumeration descriptions as Codec<T>::write, and giving the same
// text byte for byte: keys in declaration order, no white space, texts
// escaped as
//   "  \"      \  \\      U+0008 U+0009 U+000A U+000C U+000D  \b \t \n \f \r
//   any other character below U+0020                      \u00xx (lower case)
// and everything else, "/" and U+007F included, as its UTF-8 bytes. A text
// that is not valid UTF-8 gets U+FFFD in place of each ill-formed sequence.
//
//   std::string body;
//   json::write_compact(body, note);   // appends; never fails
//
// Nothing is built besides the appended text.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/data/json/codec.hpp"
#include "core/data/json/describe.hpp"
#include "core/security/secret_string.hpp"

namespace mw::json {

// Appends `text` as a JSON string, quotes included.
void write_string(std::string& out, std::string_view text);

template <class T>
struct Compact;

template <class T>
void write_compact(std::string& out, const T& value) {
  Compact<T>::write(out, value);
}

template <class T>
[[nodiscard]] std::string to_compact(const T& value) {
  std::string out;
  write_compact(out, value);
  return out;
}

template <>
struct Compact<std::string> {
  static void write(std::string& out, const std::string& v) { write_string(out, v); }
};

// A secret has no written form, as for Codec: its field must be never written.
template <>
struct Compact<SecretString> {
  static void write(std::string& out, const SecretString&) = delete;
};

template <>
struct Compact<bool> {
  static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
};

template <class I>
  requires(std::integral<I> && !std::same_as<I, bool>)
struct Compact<I> {
  static void write(std::string& out, I v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
  }
};

template <class T>
struct Compact<std::optional<T>> {
  static void write(std::string& out, const std::optional<T>& v) {
    if (v) {
      Compact<T>::write(out, *v);
    } else {
      out += "null";
    }
  }
};

template <class T>
struct Compact<std::vector<T>> {
  static void write(std::string& out, const std::vector<T>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      Compact<T>::write(out, v[i]);
    }
    out += ']';
  }
};

template <DescribedEnum E>
struct Compact<E> {
  static void write(std::string& out, E v) { write_string(out, EnumInfo<E>::entry(v).json); }
};

template <Record T>
struct Compact<T> {
  using Info = RecordInfo<T>;

  static void write(std::string& out, const T& v) {
    out += '{';
    bool first = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) { (write_field<I>(out, v, first), ...); }
    (std::make_index_sequence<Info::size>{});
    out += '}';
  }

 private:
  template <std::size_t I>
  static void write_field(std::string& out, const T& v, bool& first) {
    constexpr auto f = std::get<I>(Info::desc.fields);
    using M = typename Info::template MemberType<I>;
    if constexpr (!(f.flags & (never_written | not_on_wire))) {
      const M& value = v.*(f.member);
      if constexpr ((f.flags & skip_if_none) != 0) {
        if (!value) return;
      }
      if (!first) out += ',';
      first = false;
      write_string(out, f.name);
      out += ':';
      Compact<M>::write(out, value);
    }
  }
};

}  // namespace mw::json
