#pragma once

// The proxy server's answer to one request: the body of one response.
//
//   {"status":"Ok","data":{"type":"Note","value":{...}}}  a result
//   {"status":"Ok","data":{"type":"Unit"}}                 a success without one
//   {"status":"Err","data":"Resource not found"}           the server's refusal
//
// A result is one of the 40 kinds of core/proxy/result_kinds.def, in its
// order. Each kind is a type of its own holding one value, so kinds whose
// values have one type (`Id` and `Text`, `OptionalPath` and
// `OptionalDeviceId`) still never mix:
//
//   ResultPayload payload{result::Notes{notes}};
//   if (const auto* notes = payload.get_if<result::Notes>()) ...

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/data/json/reader.hpp"
#include "core/data/records.hpp"

namespace mw::proxy {

namespace result {

template <class V>
struct Holding {
  using Value = V;
  V value;
  bool operator==(const Holding&) const = default;
};

template <>
struct Holding<void> {
  using Value = void;
  bool operator==(const Holding&) const = default;
};

#define MW_RESULT_KIND(Kind, Missing, ...)                 \
  struct Kind : Holding<__VA_ARGS__> {                     \
    static constexpr std::string_view name = #Kind;        \
    bool operator==(const Kind&) const = default;          \
  };
#include "core/proxy/result_kinds.def"

}  // namespace result

namespace detail {
template <class Ignored, class... Kinds>
using KindVariant = std::variant<Kinds...>;
}  // namespace detail

// An answer being written: its body, and whether its object already holds an
// entry (so that the next one needs a comma).
struct EnvelopeWriter {
  std::string& body;
  bool has_entry = false;
};

struct ResultPayload {
  using Variant = detail::KindVariant<void
#define MW_RESULT_KIND(Kind, ...) , result::Kind
#include "core/proxy/result_kinds.def"
                                      >;

  static constexpr std::size_t kind_count = std::variant_size_v<Variant>;

  // The "type" text of each kind, by index.
  static constexpr std::array<std::string_view, kind_count> kind_names = {
#define MW_RESULT_KIND(Kind, ...) #Kind,
#include "core/proxy/result_kinds.def"
  };

  Variant kind;

  std::string_view name() const noexcept { return kind_names[kind.index()]; }

  template <class K>
  bool holds() const noexcept {
    return std::holds_alternative<K>(kind);
  }
  // The value of kind K, or null for a payload of another kind.
  template <class K>
  const typename K::Value* get_if() const noexcept {
    const K* found = std::get_if<K>(&kind);
    return found ? &found->value : nullptr;
  }
  template <class K>
  typename K::Value* get_if() noexcept {
    K* found = std::get_if<K>(&kind);
    return found ? &found->value : nullptr;
  }

  // Appends the envelope's "data" entry, {"type":…,"value":…}, to the
  // object `envelope` is writing: a comma first when it holds an entry, and
  // it holds one afterwards. Compact; records with every key ("null" for an
  // absent value), never an invitation's token; maps in their own order;
  // `Unit` without "value". Never fails.
  void serialize(EnvelopeWriter& envelope) const;

  bool operator==(const ResultPayload&) const = default;
};

// Failures of reading an answer: the message, at the line and column where
// it came to light; no path.
using ResponseReadError = json::ReadError;

struct ProxyResponse {
  struct Ok {
    ResultPayload payload;
    bool operator==(const Ok&) const = default;
  };
  struct Err {
    std::string message;
    bool operator==(const Err&) const = default;
  };

  std::variant<Ok, Err> outcome;

  // Appends the whole answer, {"status":…,"data":…}; never fails.
  void serialize(std::string& out) const;
  [[nodiscard]] std::string serialize() const;

  // Reads one whole body. Either level takes its two keys in either order,
  // other keys skipped, the tag also as {"Name":null}, or the two-element
  // array [tag, content]; a result without "value" is `Unit` or an optional
  // kind with none. A content that comes before its tag is kept as it
  // stands in the text and read once the tag is known: its failures stand
  // where the reader is then, just behind the tag's value (past the closing
  // brace when the tag ends the object). Only a buffered array takes a
  // kind's index (0 to 39) in place of its name. White space only around
  // the answer; at most 127 arrays and objects open at once.
  [[nodiscard]] static std::expected<ProxyResponse, ResponseReadError> deserialize(std::string_view body);

  bool operator==(const ProxyResponse&) const = default;
};

// Debug forms: "Notes([Note { id: \"n\", ... }])", "Ok(Unit)", "Err(\"x\")";
// secrets redacted.
std::ostream& operator<<(std::ostream& os, const ResultPayload& payload);
std::ostream& operator<<(std::ostream& os, const ProxyResponse& response);

}  // namespace mw::proxy
