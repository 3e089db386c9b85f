#pragma once

// Reading, writing and debug forms of every value a record can hold, driven
// by the descriptions of describe.hpp.
//
// Codec<T>::read(Reader&)  -> ReadResult<T>: reads one value and leaves the
//                             reader right behind it; fails as a whole.
// Codec<T>::write(const T&) -> Json: never fails.
// Codec<T>::debug(const T&, std::string&): a developer's view; secrets are
//                             redacted.
//
// Secrets (SecretString, see describe.hpp) have no form in the Json value:
// its strings are not wiped. Record fields that hold one are left out of it.

#include <fmt/format.h>

#include <bitset>
#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/data/json/reader.hpp"
#include "core/security/secret_string.hpp"

namespace mw::json {

using Json = nlohmann::ordered_json;

template <class T>
struct Codec;

// "unknown variant `x`, expected one of `a`, `b`, `c`" (two names read
// "expected `a` or `b`").
std::string unknown_variant(std::string_view found, std::span<const std::string_view> accepted);
// The same for a key that a strict record does not know: "unknown field
// `x`, expected one of `a`, `b`, `c`".
std::string unknown_field(std::string_view found, std::span<const std::string_view> accepted);

inline ReadResult<const Token*> next_token(Reader& r) {
  const Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  return t;
}

// ---- scalars ---------------------------------------------------------------

template <>
struct Codec<std::string> {
  static constexpr std::string_view expected = "a string";
  static ReadResult<std::string> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::String) return std::unexpected(r.invalid_type(*t, expected));
    r.take();
    return std::string(r.text_of(*t));
  }
  static Json write(const std::string& v) { return v; }
  static void debug(const std::string& v, std::string& out) { out += quote_debug(v); }
};

// Copied from the tape straight into the secret's buffer; a value of the
// wrong type is named by its kind alone, never shown.
template <>
struct Codec<SecretString> {
  static constexpr std::string_view expected = "a string";
  static ReadResult<SecretString> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::String) return std::unexpected(r.invalid_type_unshown(*t, expected));
    r.take();
    return SecretString::copy_of(r.text_of(*t));
  }
  // The Json value is not wiped memory: secrets are written only by the
  // compact writer, when asked (writer.hpp).
  static Json write(const SecretString&) = delete;
  static void debug(const SecretString&, std::string& out) { out += "<redacted>"; }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view expected = "a boolean";
  static ReadResult<bool> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::True && t->kind != TokenKind::False) {
      return std::unexpected(r.invalid_type(*t, expected));
    }
    r.take();
    return t->kind == TokenKind::True;
  }
  static Json write(bool v) { return v; }
  static void debug(bool v, std::string& out) { out += v ? "true" : "false"; }
};

template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else static_assert(sizeof(I) == 0, "no JSON form for this integer type");
}

template <class I>
  requires(std::integral<I> && !std::same_as<I, bool>)
struct Codec<I> {
  static constexpr std::string_view expected = integer_name<I>();
  static ReadResult<I> read(Reader& r) { return read(r, expected); }
  // As read, with another name of the type in failures.
  static ReadResult<I> read(Reader& r, std::string_view expected) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    switch (t->kind) {
      case TokenKind::Unsigned:
        if (t->number.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
          return std::unexpected(r.invalid_value(*t, expected));
        }
        r.take();
        return static_cast<I>(t->number.u);
      case TokenKind::Signed:
        if constexpr (std::is_unsigned_v<I>) {
          return std::unexpected(r.invalid_value(*t, expected));
        } else {
          if (t->number.i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
            return std::unexpected(r.invalid_value(*t, expected));
          }
          r.take();
          return static_cast<I>(t->number.i);
        }
      default:
        return std::unexpected(r.invalid_type(*t, expected));
    }
  }
  static Json write(I v) {
    if constexpr (std::is_unsigned_v<I>) {
      return static_cast<std::uint64_t>(v);
    } else {
      return static_cast<std::int64_t>(v);
    }
  }
  static void debug(I v, std::string& out) { out += fmt::format("{}", v); }
};

// ---- containers ------------------------------------------------------------

template <class T>
struct Codec<std::optional<T>> {
  static ReadResult<std::optional<T>> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind == TokenKind::Null) {
      r.take();
      return std::optional<T>();
    }
    auto value = Codec<T>::read(r);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>(std::move(*value));
  }
  static Json write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
  static void debug(const std::optional<T>& v, std::string& out) {
    if (!v) {
      out += "None";
      return;
    }
    out += "Some(";
    Codec<T>::debug(*v, out);
    out += ')';
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view expected = "a sequence";
  static ReadResult<std::vector<T>> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::BeginArray) return std::unexpected(r.invalid_type(*t, expected));
    r.take();
    std::vector<T> out;
    for (std::size_t i = 0;; ++i) {
      const Token* next = r.peek();
      if (!next) return std::unexpected(r.end_failure());
      if (next->kind == TokenKind::EndArray) {
        r.take();
        return out;
      }
      auto scope = r.enter_index(i);
      auto element = Codec<T>::read(r);
      if (!element) return std::unexpected(std::move(element.error()));
      out.push_back(std::move(*element));
    }
  }
  static Json write(const std::vector<T>& v) {
    Json out = Json::array();
    for (const T& element : v) out.push_back(Codec<T>::write(element));
    return out;
  }
  static void debug(const std::vector<T>& v, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      Codec<T>::debug(v[i], out);
    }
    out += ']';
  }
};

// ---- enumerations ----------------------------------------------------------

template <DescribedEnum E>
struct EnumInfo {
  static constexpr auto desc = describe_enum(Tag<E>{});
  static constexpr std::size_t size = desc.entries.size();
  static constexpr auto json_names = [] {
    std::array<std::string_view, size> names{};
    for (std::size_t i = 0; i < size; ++i) names[i] = desc.entries[i].json;
    return names;
  }();

  static const EnumEntry<E>* by_json(std::string_view text) {
    for (const auto& entry : desc.entries) {
      if (entry.json == text) return &entry;
    }
    return nullptr;
  }
  static const EnumEntry<E>& entry(E value) {
    for (const auto& entry : desc.entries) {
      if (entry.value == value) return entry;
    }
    return desc.entries[0];  // unreachable for a value of the enumeration
  }
};

// Reads an externally tagged value: a string naming a variant without data,
// or an object with one entry whose key names the variant and whose value
// carries the data. Calls `on_variant(index, Reader&)` with the reader at the
// data (or, for the string form, with `has_data` false), and returns its
// result.
//
// On the JSON path a value that is neither a string nor an object, or an
// object without exactly one entry, is malformed ("expected value"); on the
// buffered path these are type and value failures.
template <class T, class OnVariant>
ReadResult<T> read_tagged(Reader& r, std::span<const std::string_view> names, OnVariant&& on_variant) {
  auto find = [&](std::string_view name) -> std::size_t {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return names.size();
  };
  const Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  if (t->kind == TokenKind::String) {
    r.take();
    const std::size_t index = find(r.text_of(*t));
    if (index == names.size()) {
      return std::unexpected(r.data_failure(unknown_variant(r.text_of(*t), names), t->end));
    }
    return on_variant(index, r, false);
  }
  if (t->kind != TokenKind::BeginObject) {
    if (r.is_buffered()) return std::unexpected(r.invalid_type(*t, "string or map"));
    return std::unexpected(r.syntax_failure("expected value", r.next_value_start() + 1));
  }
  if (r.is_buffered()) {
    r.take();
    if (r.count_remaining() != 1) {
      return std::unexpected(r.data_failure("invalid value: map, expected map with a single key", 0));
    }
  } else {
    r.take();
  }
  const Token* key = r.peek();
  if (!key) return std::unexpected(r.end_failure());
  if (key->kind == TokenKind::EndObject) return std::unexpected(r.syntax_failure("expected value", key->end));
  r.take();
  const std::size_t index = find(r.text_of(*key));
  if (index == names.size()) {
    return std::unexpected(r.data_failure(unknown_variant(r.text_of(*key), names), key->end));
  }
  ReadResult<T> result = on_variant(index, r, true);
  if (!result) return result;
  const Token* close = r.peek();
  if (!close) return std::unexpected(r.end_failure());
  if (close->kind != TokenKind::EndObject) return std::unexpected(r.syntax_failure("expected value", r.last_end()));
  r.take();
  return result;
}

// The data of a variant without data, when it came in the object form: null,
// or (on the buffered path) an empty object.
[[nodiscard]] ReadResult<void> read_unit(Reader& r);

template <DescribedEnum E>
struct Codec<E> {
  using Info = EnumInfo<E>;
  static ReadResult<E> read(Reader& r) {
    return read_tagged<E>(r, Info::json_names, [](std::size_t index, Reader& reader, bool has_data) -> ReadResult<E> {
      if (has_data) {
        if (auto unit = read_unit(reader); !unit) return std::unexpected(std::move(unit.error()));
      }
      return Info::desc.entries[index].value;
    });
  }
  static Json write(E v) { return std::string(Info::entry(v).json); }
  static void debug(E v, std::string& out) { out += Info::entry(v).name; }
};

// ---- records ---------------------------------------------------------------

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Whether a value of type T holds a secret somewhere: a SecretString, or an
// optional, list or record holding one. A hand-written codec whose values
// hold secrets says so with `static constexpr bool holds_secret = true`.
template <class T>
constexpr bool holds_secret() {
  if constexpr (std::is_same_v<T, SecretString>) {
    return true;
  } else if constexpr (IsOptional<T>::value) {
    return holds_secret<typename T::value_type>();
  } else if constexpr (IsVector<T>::value) {
    return holds_secret<typename T::value_type>();
  } else if constexpr (Record<T>) {
    return std::apply(
        [](const auto&... f) { return (holds_secret<typename std::remove_cvref_t<decltype(f)>::Member>() || ...); },
        describe_record(Tag<T>{}).fields);
  } else if constexpr (requires { Codec<T>::holds_secret; }) {
    return Codec<T>::holds_secret;
  } else {
    return false;
  }
}

// The tape a value of type T is read from.
template <class T>
constexpr TapeMemory tape_memory_for() {
  return holds_secret<T>() ? TapeMemory::Wiped : TapeMemory::Plain;
}

template <Record T>
struct RecordInfo {
  static constexpr auto desc = describe_record(Tag<T>{});
  static constexpr std::size_t size = decltype(desc)::size;

  template <std::size_t I>
  using MemberType = typename std::tuple_element_t<I, std::remove_cvref_t<decltype(desc.fields)>>::Member;

  static constexpr auto names = [] {
    std::array<std::string_view, size> out{};
    std::apply([&](const auto&... f) { std::size_t i = 0; ((out[i++] = f.name), ...); }, desc.fields);
    return out;
  }();
  static constexpr auto flags = [] {
    std::array<unsigned, size> out{};
    std::apply([&](const auto&... f) { std::size_t i = 0; ((out[i++] = f.flags), ...); }, desc.fields);
    return out;
  }();
  static constexpr auto aliases = [] {
    std::array<std::string_view, size> out{};
    std::apply([&](const auto&... f) { std::size_t i = 0; ((out[i++] = f.alias), ...); }, desc.fields);
    return out;
  }();
  // The keys on the wire, in declaration order (aliases left out).
  static constexpr auto wire_names = [] {
    std::array<std::string_view, size> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (!(flags[i] & not_on_wire)) out[n++] = names[i];
    }
    return std::pair{out, n};
  }();
  static constexpr auto optional = [] {
    std::array<bool, size> out{};
    std::apply(
        [&](const auto&... f) {
          std::size_t i = 0;
          ((out[i++] = IsOptional<typename std::remove_cvref_t<decltype(f)>::Member>::value), ...);
        },
        desc.fields);
    return out;
  }();

  static std::string expectation() { return fmt::format("struct {}", desc.name); }
  static std::string length_expectation() {
    return fmt::format("struct {} with {} element{}", desc.name, size, size == 1 ? "" : "s");
  }
  static std::size_t index_of(std::string_view key) {
    for (std::size_t i = 0; i < size; ++i) {
      if ((names[i] == key || (!aliases[i].empty() && aliases[i] == key)) && !(flags[i] & not_on_wire)) return i;
    }
    return size;
  }
};

template <Record T>
struct Codec<T> {
  using Info = RecordInfo<T>;
  static constexpr std::size_t N = Info::size;

  static ReadResult<T> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind == TokenKind::BeginObject) return read_object(r);
    if (t->kind == TokenKind::BeginArray && !Info::desc.objects_only) return read_array(r);
    return std::unexpected(r.invalid_type(*t, Info::expectation()));
  }

  static Json write(const T& v) {
    Json out = Json::object();
    write_fields(v, out, std::make_index_sequence<N>{});
    return out;
  }

  static void debug(const T& v, std::string& out) {
    out += Info::desc.name;
    out += " { ";
    debug_fields(v, out, std::make_index_sequence<N>{});
    out += " }";
  }

 private:
  template <std::size_t I>
  static ReadResult<void> read_field(Reader& r, T& out) {
    const auto& f = std::get<I>(Info::desc.fields);
    using M = typename Info::template MemberType<I>;
    auto value = [&r] {
      if constexpr ((Info::flags[I] & usize) != 0) {
        static_assert(std::is_unsigned_v<M>, "usize needs an unsigned integer field");
        return Codec<M>::read(r, "usize");
      } else {
        return Codec<M>::read(r);
      }
    }();
    if (!value) return std::unexpected(std::move(value.error()));
    out.*(f.member) = std::move(*value);
    return {};
  }

  template <std::size_t... I>
  static ReadResult<void> read_field_at(std::size_t index, Reader& r, T& out, std::index_sequence<I...>) {
    static constexpr std::array<ReadResult<void> (*)(Reader&, T&), N> readers{&read_field<I>...};
    return readers[index](r, out);
  }

  static bool required(std::size_t i) {
    return !(Info::flags[i] & (defaulted | not_on_wire)) && !Info::optional[i];
  }

  static ReadResult<T> read_object(Reader& r) {
    r.take();
    T out{};
    std::bitset<N> seen;
    for (;;) {
      const Token* key = r.peek();
      if (!key) return std::unexpected(r.end_failure());
      if (key->kind == TokenKind::EndObject) {
        r.take();
        for (std::size_t i = 0; i < N; ++i) {
          if (!seen[i] && required(i)) {
            return std::unexpected(r.data_failure(fmt::format("missing field `{}`", Info::names[i]), key->end));
          }
        }
        return out;
      }
      r.take();
      const std::string_view name = r.text_of(*key);
      const std::size_t index = Info::index_of(name);
      if (index == N) {
        if constexpr (Info::desc.strict) {
          const auto& [accepted, count] = Info::wire_names;
          return std::unexpected(
              r.data_failure(unknown_field(name, std::span(accepted.data(), count)), key->end));
        }
        auto scope = r.enter_key(name);
        if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
        continue;
      }
      if (seen[index]) {
        return std::unexpected(r.data_failure(fmt::format("duplicate field `{}`", Info::names[index]), key->end));
      }
      seen[index] = true;
      auto scope = r.enter_key(name);
      if (auto read = read_field_at(index, r, out, std::make_index_sequence<N>{}); !read) {
        return std::unexpected(std::move(read.error()));
      }
    }
  }

  static ReadResult<T> read_array(Reader& r) {
    r.take();
    T out{};
    bool ended = false;
    std::size_t close_end = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (!ended) {
        const Token* t = r.peek();
        if (!t) return std::unexpected(r.end_failure());
        if (t->kind == TokenKind::EndArray) {
          r.take();
          ended = true;
          close_end = t->end;
        }
      }
      if (Info::flags[i] & not_on_wire) continue;
      if (ended) {
        if (Info::flags[i] & defaulted) continue;
        return std::unexpected(
            r.data_failure(fmt::format("invalid length {}, expected {}", i, Info::length_expectation()), close_end));
      }
      auto scope = r.enter_index(i);
      if (auto read = read_field_at(i, r, out, std::make_index_sequence<N>{}); !read) {
        return std::unexpected(std::move(read.error()));
      }
    }
    if (ended) return out;
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::EndArray) {
      if (r.is_buffered()) {
        const std::size_t total = N + r.count_remaining();
        const std::string expected =
            r.is_value_tree() ? "fewer elements in array" : fmt::format("{} element{} in sequence", N, N == 1 ? "" : "s");
        return std::unexpected(r.data_failure(fmt::format("invalid length {}, expected {}", total, expected), 0));
      }
      return std::unexpected(r.syntax_failure("trailing characters", r.next_value_start() + 1));
    }
    r.take();
    return out;
  }

  template <std::size_t... I>
  static void write_fields(const T& v, Json& out, std::index_sequence<I...>) {
    (write_field<I>(v, out), ...);
  }

  template <std::size_t I>
  static void write_field(const T& v, Json& out) {
    constexpr auto f = std::get<I>(Info::desc.fields);
    using M = typename Info::template MemberType<I>;
    if constexpr (!(f.flags & (never_written | not_on_wire)) && !holds_secret<M>()) {
      const M& value = v.*(f.member);
      if constexpr ((f.flags & skip_if_none) != 0) {
        static_assert(IsOptional<M>::value, "skip_if_none needs an optional field");
        if (!value) return;
      }
      out[std::string(f.name)] = Codec<M>::write(value);
    }
  }

  template <std::size_t... I>
  static void debug_fields(const T& v, std::string& out, std::index_sequence<I...>) {
    (debug_field<I>(v, out), ...);
  }

  template <std::size_t I>
  static void debug_field(const T& v, std::string& out) {
    constexpr auto f = std::get<I>(Info::desc.fields);
    if constexpr (I > 0) out += ", ";
    out += f.name;
    out += ": ";
    if constexpr ((f.flags & redacted) != 0) {
      out += "<redacted>";
    } else {
      Codec<typename Info::template MemberType<I>>::debug(v.*(f.member), out);
    }
  }
};

}  // namespace mw::json
