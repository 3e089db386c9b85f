#include "core/proxy/proxy_request.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "core/data/json/codec.hpp"
#include "core/data/json/tape.hpp"
#include "core/proxy/tagged_reading.hpp"

namespace mw::proxy {
namespace {

using json::Reader;
using json::ReadResult;
using json::Token;
using json::TokenKind;

using Variant = ProxyRequest::Variant;
constexpr std::size_t variant_count = ProxyRequest::variant_count;

// ---- reading ----------------------------------------------------------------

constexpr std::string_view envelope = "adjacently tagged enum ProxyRequest";

template <std::size_t I>
ProxyRequest empty_request() {
  return ProxyRequest{Variant(std::in_place_index<I>)};
}

// The "data" value of variant I: an object of its arguments, or null for a
// variant without any.
template <std::size_t I>
ReadResult<ProxyRequest> read_data(Reader& r) {
  using R = std::variant_alternative_t<I, Variant>;
  const Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  if constexpr (json::Record<R>) {
    if (t->kind != TokenKind::BeginObject) {
      return std::unexpected(detail::invalid_any(r, *t, json::RecordInfo<R>::expectation()));
    }
    auto record = json::Codec<R>::read(r);
    if (!record) return std::unexpected(std::move(record.error()));
    return ProxyRequest{Variant(std::in_place_index<I>, std::move(*record))};
  } else {
    if (t->kind != TokenKind::Null) {
      return std::unexpected(
          detail::invalid_any(r, *t, fmt::format("unit variant ProxyRequest::{}", ProxyRequest::method_names[I])));
    }
    r.take();
    return empty_request<I>();
  }
}

struct VariantReading {
  ReadResult<ProxyRequest> (*read_data)(Reader&);
  // The request when "data" is absent; null for a variant with arguments.
  ProxyRequest (*without_data)();
};

constexpr auto readings = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<VariantReading, variant_count>{VariantReading{
      &read_data<I>, json::Record<std::variant_alternative_t<I, Variant>> ? nullptr : &empty_request<I>}...};
}
(std::make_index_sequence<variant_count>{});

// "data" that came before "method": its tokens, read now that the variant is
// known. Its failures name no path and stand where the reader is, just
// behind the "method" value.
ReadResult<ProxyRequest> read_held_data(const Reader& r, std::size_t index, std::size_t begin, std::size_t end) {
  Reader held = Reader::buffered(r.tape(), begin, end);
  auto request = readings[index].read_data(held);
  if (request) return request;
  json::ReadError error = std::move(request.error());
  error.path.clear();
  const json::Position at = json::position_of(r.tape().source(), r.last_end());
  error.line = at.line;
  error.column = at.column;
  return std::unexpected(std::move(error));
}

ReadResult<ProxyRequest> read_object_form(Reader& r) {
  r.take();
  std::optional<std::size_t> method;
  std::optional<ProxyRequest> request;
  bool data_seen = false;
  std::size_t held_begin = 0;
  std::size_t held_end = 0;
  for (;;) {
    const Token* key = r.peek();
    if (!key) return std::unexpected(r.end_failure());
    if (key->kind == TokenKind::EndObject) break;
    r.take();
    const std::string_view name = r.text_of(*key);
    if (name == "method") {
      if (method) return std::unexpected(r.data_failure("duplicate field `method`", key->end));
      {
        auto scope = r.enter_key(name);
        auto index = detail::read_tag(r, ProxyRequest::method_names);
        if (!index) return std::unexpected(std::move(index.error()));
        method = *index;
      }
      if (data_seen) {
        auto read = read_held_data(r, *method, held_begin, held_end);
        if (!read) return std::unexpected(std::move(read.error()));
        request = std::move(*read);
      }
    } else if (name == "data") {
      if (data_seen) return std::unexpected(r.data_failure("duplicate field `data`", key->end));
      data_seen = true;
      auto scope = r.enter_key(name);
      if (method) {
        auto read = readings[*method].read_data(r);
        if (!read) return std::unexpected(std::move(read.error()));
        request = std::move(*read);
      } else {
        held_begin = r.index();
        if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
        held_end = r.index();
      }
    } else {
      auto scope = r.enter_key(name);
      if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
    }
  }
  const Token& close = r.take();
  if (!method) return std::unexpected(r.data_failure("missing field `method`", close.end));
  if (request) return std::move(*request);
  if (!readings[*method].without_data) return std::unexpected(r.data_failure("missing field `data`", close.end));
  return readings[*method].without_data();
}

ReadResult<ProxyRequest> read_array_form(Reader& r) {
  r.take();
  const Token* first = r.peek();
  if (!first) return std::unexpected(r.end_failure());
  if (first->kind == TokenKind::EndArray) {
    return std::unexpected(r.data_failure(fmt::format("invalid length 0, expected {}", envelope), first->end));
  }
  std::size_t index = 0;
  {
    auto scope = r.enter_index(0);
    auto found = detail::read_identifier(r, ProxyRequest::method_names);
    if (!found) return std::unexpected(std::move(found.error()));
    index = *found;
  }
  const Token* second = r.peek();
  if (!second) return std::unexpected(r.end_failure());
  if (second->kind == TokenKind::EndArray) {
    return std::unexpected(r.data_failure(fmt::format("invalid length 1, expected {}", envelope), second->end));
  }
  ReadResult<ProxyRequest> request = [&] {
    auto scope = r.enter_index(1);
    return readings[index].read_data(r);
  }();
  if (!request) return request;
  const Token* close = r.peek();
  if (!close) return std::unexpected(r.end_failure());
  if (close->kind != TokenKind::EndArray) {
    return std::unexpected(r.syntax_failure("trailing characters", r.next_value_start() + 1));
  }
  r.take();
  return request;
}

}  // namespace

std::expected<ProxyRequest, RequestReadError> ProxyRequest::deserialize(std::string_view body) {
  const json::Tape tape = json::Tape::parse(body);
  Reader r(tape);
  const Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  ReadResult<ProxyRequest> request = t->kind == TokenKind::BeginObject  ? read_object_form(r)
                                     : t->kind == TokenKind::BeginArray ? read_array_form(r)
                                                                        : std::unexpected(r.invalid_type(*t, envelope));
  if (!request) return request;
  if (tape.failure()) return std::unexpected(r.end_failure());
  return request;
}

}  // namespace mw::proxy
