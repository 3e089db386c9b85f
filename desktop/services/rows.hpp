#pragma once

// The rows a table read answers, decoded as the services read them: a list
// of records of which every one must decode (extra columns are ignored),
// or exactly one row, counted before any is decoded as the server's
// single-object mode counts them, so that the single-row mappers read the
// answer as the server's own refusal would read.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/data/json/json.hpp"
#include "core/net/http_client.hpp"
#include "desktop/services/cloud_failure.hpp"

namespace mw::services {

// A reply the records could not be read from; `what` names them ("device
// rows"), `why` says what was wrong.
[[nodiscard]] CloudFailure unreadable_rows(std::string_view what, std::string_view why);

// The server's refusal of a single-object read that finds `count` rows.
[[nodiscard]] CloudFailure not_exactly_one_row(std::size_t count);

template <class Row>
CloudResult<std::vector<Row>> rows_of(const net::HttpResponse& reply, std::string_view what) {
  auto rows = json::read<std::vector<Row>>(reply.body.expose());
  if (!rows) return std::unexpected(unreadable_rows(what, rows.error().brief()));
  return std::move(*rows);
}

template <class Row>
CloudResult<Row> one_row_of(const net::HttpResponse& reply, std::string_view what) {
  const auto rows = nlohmann::json::parse(reply.body.expose(), nullptr, false);
  if (!rows.is_array()) return std::unexpected(unreadable_rows(what, "the reply is no list of rows"));
  if (rows.size() != 1) return std::unexpected(not_exactly_one_row(rows.size()));
  auto row = json::read<Row>(rows.front().dump());
  if (!row) return std::unexpected(unreadable_rows(what, row.error().brief()));
  return std::move(*row);
}

}  // namespace mw::services
