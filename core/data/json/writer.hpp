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
//
// Secret fields (describe.hpp) are left out, unless the caller asks for them
// with to_compact_with_secrets, which writes the whole text into wiped memory:
//
//   SecretString body = json::to_compact_with_secrets(RefreshRequest{token});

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
#include "core/security/secret_buffer.hpp"
#include "core/security/secret_string.hpp"

namespace mw::json {

// Appends `text` as a JSON string, quotes included. `Out` is std::string or
// SecretBuffer.
template <class Out>
void write_string(Out& out, std::string_view text);
extern template void write_string(std::string& out, std::string_view text);
extern template void write_string(SecretBuffer& out, std::string_view text);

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

// The compact text with the secrets written too, kept in wiped memory all
// the way.
template <class T>
[[nodiscard]] SecretString to_compact_with_secrets(const T& value) {
  SecretBuffer out;
  Compact<T>::write(out, value);
  return out.take();
}

template <>
struct Compact<std::string> {
  template <class Out>
  static void write(Out& out, const std::string& v) {
    write_string(out, v);
  }
};

// Only into wiped memory: other writers leave a secret field out.
template <>
struct Compact<SecretString> {
  static void write(SecretBuffer& out, const SecretString& v) { write_string(out, v.expose()); }
};

template <>
struct Compact<bool> {
  template <class Out>
  static void write(Out& out, bool v) {
    if (v) {
      out.append("true", 4);
    } else {
      out.append("false", 5);
    }
  }
};

template <class I>
  requires(std::integral<I> && !std::same_as<I, bool>)
struct Compact<I> {
  template <class Out>
  static void write(Out& out, I v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
  }
};

template <class T>
struct Compact<std::optional<T>> {
  template <class Out>
  static void write(Out& out, const std::optional<T>& v) {
    if (v) {
      Compact<T>::write(out, *v);
    } else {
      out.append("null", 4);
    }
  }
};

template <class T>
struct Compact<std::vector<T>> {
  template <class Out>
  static void write(Out& out, const std::vector<T>& v) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.push_back(',');
      Compact<T>::write(out, v[i]);
    }
    out.push_back(']');
  }
};

template <DescribedEnum E>
struct Compact<E> {
  template <class Out>
  static void write(Out& out, E v) {
    write_string(out, EnumInfo<E>::entry(v).json);
  }
};

template <Record T>
struct Compact<T> {
  using Info = RecordInfo<T>;

  template <class Out>
  static void write(Out& out, const T& v) {
    out.push_back('{');
    bool first = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) { (write_field<I>(out, v, first), ...); }
    (std::make_index_sequence<Info::size>{});
    out.push_back('}');
  }

 private:
  template <std::size_t I, class Out>
  static void write_field(Out& out, const T& v, bool& first) {
    constexpr auto f = std::get<I>(Info::desc.fields);
    using M = typename Info::template MemberType<I>;
    constexpr bool secrets_asked = std::is_same_v<Out, SecretBuffer>;
    if constexpr (!(f.flags & (never_written | not_on_wire)) && (secrets_asked || !holds_secret<M>())) {
      const M& value = v.*(f.member);
      if constexpr ((f.flags & skip_if_none) != 0) {
        if (!value) return;
      }
      if (!first) out.push_back(',');
      first = false;
      write_string(out, f.name);
      out.push_back(':');
      Compact<M>::write(out, value);
    }
  }
};

}  // namespace mw::json
