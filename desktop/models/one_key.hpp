#pragma once

// The JSON form of a model enumeration with payloads: an object with one
// key, the case's name, holding an object with the payload. Keys that name
// no case are passed over; none or more than one case key fails with
// "Invalid number of keys found, expected one." at the object's path.
//
// A type takes this form by holding its cases in `value` (a std::variant of
// records, or of empty structs for cases without payload, whose object is
// not looked at) and naming them, in the variant's order, in `case_names`.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/data/json/codec.hpp"
#include "core/data/json/writer.hpp"

namespace mw::json {

template <class T>
concept OneKeyUnion = requires(const T& v) {
  T::case_names;
  v.value.index();
};

inline constexpr std::string_view one_key_failure = "Invalid number of keys found, expected one.";

template <OneKeyUnion T>
struct Codec<T> {
  using Value = decltype(T::value);
  static constexpr std::size_t cases = std::variant_size_v<Value>;
  static_assert(std::size(T::case_names) == cases);

  static ReadResult<T> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::BeginObject) return std::unexpected(r.invalid_type(*t, "an object with one case key"));
    r.take();
    std::optional<T> found;
    for (;;) {
      const Token* key = r.peek();
      if (!key) return std::unexpected(r.end_failure());
      if (key->kind == TokenKind::EndObject) {
        r.take();
        if (!found) return std::unexpected(r.data_failure(std::string(one_key_failure), key->end));
        return std::move(*found);
      }
      r.take();
      const std::string_view name = r.text_of(*key);
      const std::size_t index = case_index(name);
      if (index < cases && found) return std::unexpected(r.data_failure(std::string(one_key_failure), key->end));
      auto scope = r.enter_key(name);
      if (index == cases) {
        if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
        continue;
      }
      auto value = read_case(index, r, std::make_index_sequence<cases>{});
      if (!value) return std::unexpected(std::move(value.error()));
      found = std::move(*value);
    }
  }

  static Json write(const T& v) {
    return std::visit(
        [&](const auto& payload) {
          using P = std::remove_cvref_t<decltype(payload)>;
          Json out = Json::object();
          if constexpr (std::is_empty_v<P>) {
            out[std::string(T::case_names[v.value.index()])] = Json::object();
          } else {
            out[std::string(T::case_names[v.value.index()])] = Codec<P>::write(payload);
          }
          return out;
        },
        v.value);
  }

  static void debug(const T& v, std::string& out) {
    std::visit(
        [&](const auto& payload) {
          using P = std::remove_cvref_t<decltype(payload)>;
          out += T::case_names[v.value.index()];
          if constexpr (!std::is_empty_v<P>) {
            out += '(';
            Codec<P>::debug(payload, out);
            out += ')';
          }
        },
        v.value);
  }

  static std::size_t case_index(std::string_view name) {
    for (std::size_t i = 0; i < cases; ++i) {
      if (T::case_names[i] == name) return i;
    }
    return cases;
  }

 private:
  template <std::size_t I>
  static ReadResult<T> read_one(Reader& r) {
    using P = std::variant_alternative_t<I, Value>;
    if constexpr (std::is_empty_v<P>) {
      const Token* t = r.peek();
      if (!t) return std::unexpected(r.end_failure());
      if (t->kind != TokenKind::BeginObject) return std::unexpected(r.invalid_type(*t, "an object"));
      if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
      T out{};
      out.value.template emplace<I>();
      return out;
    } else {
      auto payload = Codec<P>::read(r);
      if (!payload) return std::unexpected(std::move(payload.error()));
      T out{};
      out.value.template emplace<I>(std::move(*payload));
      return out;
    }
  }

  template <std::size_t... I>
  static ReadResult<T> read_case(std::size_t index, Reader& r, std::index_sequence<I...>) {
    ReadResult<T> result = std::unexpected(ReadError{});
    ((index == I ? (void)(result = read_one<I>(r)) : void()), ...);
    return result;
  }
};

template <OneKeyUnion T, Keys K>
struct Compact<T, K> {
  template <class Out>
  static void write(Out& out, const T& v) {
    std::visit(
        [&](const auto& payload) {
          using P = std::remove_cvref_t<decltype(payload)>;
          out.push_back('{');
          write_string(out, T::case_names[v.value.index()]);
          out.push_back(':');
          if constexpr (std::is_empty_v<P>) {
            out.append("{}", 2);
          } else {
            Compact<P, K>::write(out, payload);
          }
          out.push_back('}');
        },
        v.value);
  }
};

}  // namespace mw::json
