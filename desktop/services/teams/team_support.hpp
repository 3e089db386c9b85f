#pragma once

// What the team service's two halves share: the checks every operation
// starts with, the team read that several operations make, and the
// requests whose answer is the number of rows they changed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/supabase/postgrest_query.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"

namespace mw::services::teams {

[[nodiscard]] CloudFailure failure_of(models::MarblewickErrorKind kind, std::string message);

// notInitialized without a configured client.
[[nodiscard]] std::optional<CloudFailure> unconfigured(const SupabaseClientManager& manager);

// The signed-in user, the id in canonical form; authentication "Not
// logged in" without a session.
struct SignedInUser {
  std::string id;
  std::string email;
};
[[nodiscard]] CloudResult<SignedInUser> signed_in_user(const SupabaseClientManager& manager);

// `id` in canonical form, or its validation failure.
[[nodiscard]] CloudResult<std::string> canonical_id(std::string_view id);
// Whether two ids name the same user, however each was written.
[[nodiscard]] bool same_id(std::string_view a, std::string_view b);

// The team `id` as one object; a failure mapped as a fetch of "team".
[[nodiscard]] Request<models::Team> one_team(const std::string& id, const platform::Clock& clock);
[[nodiscard]] CloudFailure team_read_failure(const CloudFailure& failure, std::string_view id);

// A PATCH (with `body`) or DELETE of `query` asking back the key columns
// `Row` holds (`keys`) of the rows it changed: their number.
template <class Row>
Request<std::size_t> changed_rows(std::string method, std::string_view table, supabase::PostgrestQuery query,
                                  std::string_view keys, std::optional<std::string> body = std::nullopt) {
  query.select(keys);
  auto send = notes::postgrest(std::move(method), table, std::move(query), notes::rows_back(), std::move(body));
  return [send = std::move(send)](supabase::SupabaseClient& client) -> CloudResult<std::size_t> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto rows = rows_of<Row>(*reply, "changed team rows");
    if (!rows) return std::unexpected(std::move(rows.error()));
    return rows->size();
  };
}

// `count` rows changed, or notFound `message` for none.
[[nodiscard]] CloudResult<void> some_changed(const CloudResult<std::size_t>& count, std::string message);

}  // namespace mw::services::teams
