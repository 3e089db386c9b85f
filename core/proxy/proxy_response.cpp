#include "core/proxy/proxy_response.hpp"

#include <fmt/format.h>

#include <span>
#include <type_traits>
#include <utility>

#include "core/data/json/codec.hpp"
#include "core/data/json/map_codec.hpp"
#include "core/data/json/tape.hpp"
#include "core/data/json/writer.hpp"
#include "core/error/debug_text.hpp"
#include "core/proxy/answer_kind.hpp"
#include "core/proxy/tagged_reading.hpp"

namespace mw::proxy {
namespace {

using json::Reader;
using json::ReadResult;
using json::Token;
using json::TokenKind;
using Variant = ResultPayload::Variant;
constexpr std::size_t kind_count = ResultPayload::kind_count;

static_assert(kind_count == 40);

// ---- the kind list ------------------------------------------------------------

enum WithoutValue : bool { Fails, Empty };

constexpr std::array<WithoutValue, kind_count> without_value = {
#define MW_RESULT_KIND(Kind, Missing, ...) Missing,
#include "core/proxy/result_kinds.def"
};

template <class V>
constexpr bool may_be_empty = std::is_void_v<V> || json::IsOptional<V>::value;

#define MW_RESULT_KIND(Kind, Missing, ...)                                         \
  static_assert((Missing == Empty) == may_be_empty<result::Kind::Value>,           \
                "only Unit and the optional kinds come without \"value\": " #Kind);
#include "core/proxy/result_kinds.def"

// Each kind a type of its own, so that no two kinds convert into each other.
constexpr bool kinds_are_distinct = []<std::size_t... I>(std::index_sequence<I...>) {
  std::size_t same = 0;
  (([&] {
     using K = std::variant_alternative_t<I, Variant>;
     same += (std::is_same_v<K, std::variant_alternative_t<I, Variant>> + ...) - 1;
   }()),
   ...);
  return same == 0;
}(std::make_index_sequence<kind_count>{});
static_assert(kinds_are_distinct);

// ---- reading ----------------------------------------------------------------------

constexpr std::string_view response_expectation = "adjacently tagged enum ProxyResponse";
constexpr std::string_view payload_expectation = "adjacently tagged enum ResultPayload";
constexpr std::array<std::string_view, 2> outcome_names = {"Ok", "Err"};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The "value" of kind I.
template <std::size_t I>
ReadResult<ResultPayload> read_kind_value(Reader& r) {
  using K = std::variant_alternative_t<I, Variant>;
  using V = typename K::Value;
  if constexpr (std::is_void_v<V>) {
    // Judged at its first token: an array or object is not looked into.
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::Null) {
      return std::unexpected(detail::invalid_any(r, *t, "unit variant ResultPayload::Unit"));
    }
    r.take();
    return ResultPayload{K{}};
  } else {
    auto value = json::Codec<V>::read(r);
    if (!value) return std::unexpected(std::move(value.error()));
    return ResultPayload{K{std::move(*value)}};
  }
}

// Kind I without a value; only called for the kinds that may be empty.
template <std::size_t I>
ResultPayload empty_payload() {
  return ResultPayload{Variant(std::in_place_index<I>)};
}

struct KindReading {
  ReadResult<ResultPayload> (*read_value)(Reader&);
  ResultPayload (*empty)();  // null: "value" is required
};

constexpr auto kind_readings = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<KindReading, kind_count>{
      KindReading{&read_kind_value<I>, without_value[I] == Empty ? &empty_payload<I> : nullptr}...};
}(std::make_index_sequence<kind_count>{});

// A content that came before its tag: tokens [begin, end) of the tape.
struct Held {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Reads a held content now that its tag is known. Its failures have no
// position of their own and take the reader's, which stands behind the
// tag's value: past the closing brace when the tag ended the object, else
// past the white space after it. Inside a buffered value they stay
// without one, for the enclosing held content to place.
template <class T, class Read>
ReadResult<T> read_held(const Reader& r, const Held& held, Read&& read) {
  Reader buffered = Reader::buffered(r.tape(), held.begin, held.end);
  ReadResult<T> value = read(buffered);
  if (value || r.is_buffered()) return value;
  const std::string_view text = r.tape().source();
  std::size_t at = r.last_end();
  while (at < text.size() && is_space(text[at])) ++at;
  if (at < text.size() && text[at] == '}') ++at;
  const json::Position position = json::position_of(text, at);
  value.error().line = position.line;
  value.error().column = position.column;
  return value;
}

// The two keys of a tagged object and the names its tag takes.
struct TaggedForm {
  std::string_view tag_key;
  std::string_view content_key;
  std::span<const std::string_view> names;
};

// The object form of a tagged value, its opening brace next: the tag and
// the content in either order, other keys skipped. `read_content(Reader&,
// tag)` reads the content; `without_content(tag, close_end)` answers an
// object that has none.
template <class T, class ReadContent, class WithoutContent>
ReadResult<T> read_tagged_object(Reader& r, const TaggedForm& form, ReadContent&& read_content,
                                 WithoutContent&& without_content) {
  r.take();
  std::optional<std::size_t> tag;
  std::optional<T> value;
  bool content_seen = false;
  Held held;
  for (;;) {
    const Token* key = r.peek();
    if (!key) return std::unexpected(r.end_failure());
    if (key->kind == TokenKind::EndObject) break;
    r.take();
    const std::string_view name = r.text_of(*key);
    if (name == form.tag_key) {
      if (tag) return std::unexpected(r.data_failure(fmt::format("duplicate field `{}`", name), key->end));
      auto read = detail::read_tag(r, form.names);
      if (!read) return std::unexpected(std::move(read.error()));
      tag = *read;
      if (content_seen) {
        auto content = read_held<T>(r, held, [&](Reader& buffered) { return read_content(buffered, *tag); });
        if (!content) return std::unexpected(std::move(content.error()));
        value = std::move(*content);
      }
    } else if (name == form.content_key) {
      if (content_seen) return std::unexpected(r.data_failure(fmt::format("duplicate field `{}`", name), key->end));
      content_seen = true;
      if (tag) {
        auto content = read_content(r, *tag);
        if (!content) return std::unexpected(std::move(content.error()));
        value = std::move(*content);
      } else {
        held.begin = r.index();
        if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
        held.end = r.index();
      }
    } else if (auto skipped = r.skip_value(); !skipped) {
      return std::unexpected(std::move(skipped.error()));
    }
  }
  const Token& close = r.take();
  if (!tag) return std::unexpected(r.data_failure(fmt::format("missing field `{}`", form.tag_key), close.end));
  if (value) return std::move(*value);
  return without_content(*tag, close.end);
}

// The array form, [tag, content], its opening bracket next.
template <class T, class ReadContent>
ReadResult<T> read_tagged_array(Reader& r, std::string_view expectation, std::span<const std::string_view> names,
                                ReadContent&& read_content) {
  r.take();
  const Token* first = r.peek();
  if (!first) return std::unexpected(r.end_failure());
  if (first->kind == TokenKind::EndArray) {
    return std::unexpected(r.data_failure(fmt::format("invalid length 0, expected {}", expectation), first->end));
  }
  auto tag = detail::read_identifier(r, names);
  if (!tag) return std::unexpected(std::move(tag.error()));
  const Token* second = r.peek();
  if (!second) return std::unexpected(r.end_failure());
  if (second->kind == TokenKind::EndArray) {
    return std::unexpected(r.data_failure(fmt::format("invalid length 1, expected {}", expectation), second->end));
  }
  ReadResult<T> value = read_content(r, *tag);
  if (!value) return value;
  const Token* close = r.peek();
  if (!close) return std::unexpected(r.end_failure());
  if (close->kind != TokenKind::EndArray) {
    if (r.is_buffered()) {
      return std::unexpected(r.data_failure(
          fmt::format("invalid length {}, expected 2 elements in sequence", 2 + r.count_remaining()), 0));
    }
    return std::unexpected(r.syntax_failure("trailing characters", r.next_value_start() + 1));
  }
  r.take();
  return value;
}

ReadResult<ResultPayload> read_kind_value_of(Reader& r, std::size_t kind) { return kind_readings[kind].read_value(r); }

ReadResult<ResultPayload> read_payload(Reader& r) {
  const Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  if (t->kind == TokenKind::BeginObject) {
    return read_tagged_object<ResultPayload>(
        r, TaggedForm{"type", "value", ResultPayload::kind_names}, read_kind_value_of,
        [&r](std::size_t kind, std::size_t close_end) -> ReadResult<ResultPayload> {
          if (kind_readings[kind].empty) return kind_readings[kind].empty();
          return std::unexpected(r.data_failure("missing field `value`", close_end));
        });
  }
  if (t->kind == TokenKind::BeginArray) {
    return read_tagged_array<ResultPayload>(r, payload_expectation, ResultPayload::kind_names, read_kind_value_of);
  }
  return std::unexpected(r.invalid_type(*t, payload_expectation));
}

ReadResult<ProxyResponse> read_outcome(Reader& r, std::size_t outcome) {
  if (outcome == 1) {
    auto message = json::Codec<std::string>::read(r);
    if (!message) return std::unexpected(std::move(message.error()));
    return ProxyResponse{ProxyResponse::Err{std::move(*message)}};
  }
  auto payload = read_payload(r);
  if (!payload) return std::unexpected(std::move(payload.error()));
  return ProxyResponse{ProxyResponse::Ok{std::move(*payload)}};
}

ReadResult<ProxyResponse> read_response(Reader& r) {
  const Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  if (t->kind == TokenKind::BeginObject) {
    return read_tagged_object<ProxyResponse>(
        r, TaggedForm{"status", "data", outcome_names}, read_outcome,
        [&r](std::size_t, std::size_t close_end) -> ReadResult<ProxyResponse> {
          return std::unexpected(r.data_failure("missing field `data`", close_end));
        });
  }
  if (t->kind == TokenKind::BeginArray) {
    return read_tagged_array<ProxyResponse>(r, response_expectation, outcome_names, read_outcome);
  }
  return std::unexpected(r.invalid_type(*t, response_expectation));
}

}  // namespace

// ---- writing ------------------------------------------------------------------------

void ResultPayload::serialize(EnvelopeWriter& envelope) const {
  std::string& out = envelope.body;
  if (envelope.has_entry) out += ',';
  envelope.has_entry = true;
  out += R"("data":{"type":")";
  out += name();  // the names need no escaping
  out += '"';
  std::visit(
      [&out]<class K>(const K& k) {
        if constexpr (!std::is_void_v<typename K::Value>) {
          out += R"(,"value":)";
          json::write_compact<json::Keys::Every>(out, k.value);
        }
      },
      kind);
  out += '}';
}

void ProxyResponse::serialize(std::string& out) const {
  if (const auto* ok = std::get_if<Ok>(&outcome)) {
    out += R"({"status":"Ok")";
    EnvelopeWriter envelope{out, true};
    ok->payload.serialize(envelope);
  } else {
    out += R"({"status":"Err","data":)";
    json::write_string(out, std::get<Err>(outcome).message);
  }
  out += '}';
}

std::string ProxyResponse::serialize() const {
  std::string out;
  out.reserve(128);
  serialize(out);
  return out;
}

std::expected<ProxyResponse, ResponseReadError> ProxyResponse::deserialize(std::string_view body) {
  const json::Tape tape = json::Tape::parse(body);
  Reader r(tape);
  ReadResult<ProxyResponse> response = read_response(r);
  if (response && tape.failure()) response = std::unexpected(r.end_failure());
  if (!response) response.error().path.clear();
  return response;
}

// ---- debug forms ----------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const ResultPayload& payload) {
  std::string out(payload.name());
  std::visit(
      [&out]<class K>(const K& k) {
        if constexpr (!std::is_void_v<typename K::Value>) {
          out += '(';
          json::Codec<typename K::Value>::debug(k.value, out);
          out += ')';
        }
      },
      payload.kind);
  return os << out;
}

std::ostream& operator<<(std::ostream& os, const ProxyResponse& response) {
  if (const auto* ok = std::get_if<ProxyResponse::Ok>(&response.outcome)) return os << "Ok(" << ok->payload << ')';
  return os << "Err(" << quote_debug(std::get<ProxyResponse::Err>(response.outcome).message) << ')';
}

}  // namespace mw::proxy
