#pragma once

// A filled-in value of any described record, for tests that must cover every
// record without writing each one out: texts that need escaping (a quote, a
// backslash, control characters, non-ASCII), integers at their extremes,
// every enumeration value in turn, lists of two, nested records filled the
// same way. Optional fields hold a value when `present`, none otherwise;
// fields that are never written keep their default.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/data/json/codec.hpp"

namespace mw::test {

template <class T>
T sample_value(std::size_t seed, bool present);

namespace detail {

// Fields that never travel keep their default, so what is written reads back
// equal.
template <class T, std::size_t I>
void fill_field(T& out, std::size_t seed, bool present) {
  using Info = json::RecordInfo<T>;
  constexpr auto field = std::get<I>(Info::desc.fields);
  if constexpr (!(field.flags & (json::never_written | json::not_on_wire))) {
    out.*(field.member) = sample_value<typename Info::template MemberType<I>>(seed, present);
  }
}

template <class T>
struct Sample {
  static T make(std::size_t seed, bool present) {
    if constexpr (std::is_same_v<T, std::string>) {
      static const char* const texts[] = {
          "plain",
          "quote \" backslash \\ slash /",
          "line\nfeed\ttab\r\b\f",
          "\x01 and \x1f and \x7f",
          "caf\xc3\xa9 \xf0\x9f\x98\x80",
          "",
      };
      return std::string(texts[seed % std::size(texts)]) + std::to_string(seed);
    } else if constexpr (std::is_same_v<T, bool>) {
      return seed % 2 == 0;
    } else if constexpr (std::is_integral_v<T>) {
      switch (seed % 3) {
        case 0:
          return std::numeric_limits<T>::min();
        case 1:
          return std::numeric_limits<T>::max();
        default:
          return static_cast<T>(seed);
      }
    } else if constexpr (json::DescribedEnum<T>) {
      constexpr auto& entries = json::EnumInfo<T>::desc.entries;
      return entries[seed % entries.size()].value;
    } else if constexpr (json::Record<T>) {
      T out{};
      using Info = json::RecordInfo<T>;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fill_field<T, I>(out, seed * 7 + I, present), ...);
      }(std::make_index_sequence<Info::size>{});
      return out;
    } else {
      static_assert(std::is_empty_v<T>, "no sample for this type");
      return T{};
    }
  }
};

template <class T>
struct Sample<std::optional<T>> {
  static std::optional<T> make(std::size_t seed, bool present) {
    if (!present) return std::nullopt;
    return sample_value<T>(seed, present);
  }
};

template <class T>
struct Sample<std::vector<T>> {
  static std::vector<T> make(std::size_t seed, bool present) {
    return {sample_value<T>(seed, present), sample_value<T>(seed + 1, present)};
  }
};

}  // namespace detail

template <class T>
T sample_value(std::size_t seed, bool present) {
  return detail::Sample<T>::make(seed, present);
}

}  // namespace mw::test
