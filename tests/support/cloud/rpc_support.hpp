#pragma once

// What the emulator's remote procedures share: their refusals in
// PostgREST's words, uuid parameters read strictly, and REST statements run
// inside a procedure as its caller.

#include "tests/support/cloud/emulator.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mw::test::cloud {

// A body that is no JSON object, or lacks a parameter of the right type.
[[nodiscard]] Statement bad_rpc_body();
// A caller who is not signed in.
[[nodiscard]] Statement rpc_denied(std::string_view procedure);
// Text sent for a uuid parameter that is not one.
[[nodiscard]] Statement invalid_uuid(std::string_view text);

// The member `key` of a procedure's body as the uuid it must be, in
// canonical form so that it cannot reach a query as text; else the refusal.
[[nodiscard]] std::expected<std::string, Statement> uuid_member(const nlohmann::json& body, const char* key);

// Runs a REST request on a table inside a handler, as the call's caller.
[[nodiscard]] Statement rest(const Call& call, std::string_view table, std::string method, std::string raw_query,
                             std::string body, std::vector<Header> headers = {});

// The procedures on notes and directories (functions_notes.cpp).
[[nodiscard]] std::vector<std::pair<std::string, Handler>> note_rpcs();

}  // namespace mw::test::cloud
