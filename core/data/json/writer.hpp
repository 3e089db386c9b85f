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
//   json::write_compact(body, note);               // appends; never fails
//   json::write_compact<Keys::Every>(body, note);  // as proxy answers carry it
//
// Nothing is built besides the appended text.
//
// A record writes its own form (`Keys::Own`: a `skip_if_none` field only
// when it holds a value), or every key it writes at all (`Keys::Every`: an
// absent value as null). Fields that are never written stay unwritten in
// both. A map of texts to values is an object in the map's own order.
//
// Secret fields (describe.hpp) are left out, unless the caller asks for them
// with to_compact_with_secrets, which writes the whole text into wiped memory:
//
//   SecretString body = json::to_compact_with_secrets(RefreshRequest{token});

#include <charconv>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/data/json/codec.hpp"
#include "core/data/json/describe.hpp"
#include "core/data/json/escape.hpp"
#include "core/security/secret_buffer.hpp"
#include "core/security/secret_string.hpp"

namespace mw::json {

// Appends `text` as a JSON string, quotes included. `Out` is std::string or
// SecretBuffer.
template <class Out>
void write_string(Out& out, std::string_view text);
extern template void write_string(std::string& out, std::string_view text);
extern template void write_string(SecretBuffer& out, std::string_view text);

// As write_string, answering whether `text` was well-formed UTF-8 (when it
// was not, the appended text has U+FFFD in place of each ill-formed
// sequence).
template <class Out>
[[nodiscard]] bool write_string_checked(Out& out, std::string_view text);
extern template bool write_string_checked(std::string& out, std::string_view text);
extern template bool write_string_checked(SecretBuffer& out, std::string_view text);

enum class Keys : std::uint8_t {
  Own,    // the record's own form
  Every,  // every written key, absent values as null
};

template <class T, Keys K = Keys::Own>
struct Compact;

template <Keys K = Keys::Own, class T>
void write_compact(std::string& out, const T& value) {
  Compact<T, K>::write(out, value);
}

template <Keys K = Keys::Own, class T>
[[nodiscard]] std::string to_compact(const T& value) {
  std::string out;
  write_compact<K>(out, value);
  return out;
}

// The compact text with the secrets written too, kept in wiped memory all
// the way.
template <Keys K = Keys::Own, class T>
[[nodiscard]] SecretString to_compact_with_secrets(const T& value) {
  SecretBuffer out;
  Compact<T, K>::write(out, value);
  return out.take();
}

template <Keys K>
struct Compact<std::string, K> {
  template <class Out>
  static void write(Out& out, const std::string& v) {
    write_string(out, v);
  }
};

// Only into wiped memory: other writers leave a secret field out.
template <Keys K>
struct Compact<SecretString, K> {
  static void write(SecretBuffer& out, const SecretString& v) { write_string(out, v.expose()); }
};

template <Keys K>
struct Compact<bool, K> {
  template <class Out>
  static void write(Out& out, bool v) {
    if (v) {
      out.append("true", 4);
    } else {
      out.append("false", 5);
    }
  }
};

template <class I, Keys K>
  requires(std::integral<I> && !std::same_as<I, bool>)
struct Compact<I, K> {
  template <class Out>
  static void write(Out& out, I v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
  }
};

template <class T, Keys K>
struct Compact<std::optional<T>, K> {
  template <class Out>
  static void write(Out& out, const std::optional<T>& v) {
    if (v) {
      Compact<T, K>::write(out, *v);
    } else {
      out.append("null", 4);
    }
  }
};

template <class T, Keys K>
struct Compact<std::vector<T>, K> {
  template <class Out>
  static void write(Out& out, const std::vector<T>& v) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.push_back(',');
      Compact<T, K>::write(out, v[i]);
    }
    out.push_back(']');
  }
};

template <class T, Keys K>
struct Compact<std::map<std::string, T>, K> {
  template <class Out>
  static void write(Out& out, const std::map<std::string, T>& v) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) out.push_back(',');
      first = false;
      write_string(out, key);
      out.push_back(':');
      Compact<T, K>::write(out, value);
    }
    out.push_back('}');
  }
};

template <DescribedEnum E, Keys K>
struct Compact<E, K> {
  template <class Out>
  static void write(Out& out, E v) {
    write_string(out, EnumInfo<E>::entry(v).json);
  }
};

// Whether write_string leaves every byte of `key` as it is, as for every
// field name.
constexpr bool is_plain_key(std::string_view key) {
  for (const char c : key) {
    if (!is_plain_byte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

template <Record T, Keys K>
struct Compact<T, K> {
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
      if constexpr (K == Keys::Own && (f.flags & skip_if_none) != 0) {
        if (!value) return;
      }
      if (!first) out.push_back(',');
      first = false;
      if constexpr (is_plain_key(f.name)) {
        // What write_string gives for it, without looking at it again on
        // every record of a list.
        out.push_back('"');
        out.append(f.name.data(), f.name.size());
        out.append("\":", 2);
      } else {
        write_string(out, f.name);
        out.push_back(':');
      }
      Compact<M, K>::write(out, value);
    }
  }
};

}  // namespace mw::json
