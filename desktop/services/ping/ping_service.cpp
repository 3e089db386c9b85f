/*
 * Builds each ping and advance-answer operation as a Request, a function that takes the Supabase
 * client and returns a result, and hands it to the manager's on_client to be run. The builders
 * nest: ping_rows turns a plain HTTP request into one that yields notifications, ping_by_id
 * narrows that to a single ping, and ping_answer runs ping_by_id before its own conditional
 * update. Failures are passed up through the layers as CloudFailure values. Operations that insert
 * a row first await a valid session, because the body names the user.
 */
#include "desktop/services/ping/ping_service.hpp"

#include <chrono>
#include <utility>

#include "core/security/canonical_uuid.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/ping/ping_records.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"

namespace mw::services {

namespace ping {
namespace {

using Kind = models::MarblewickErrorKind;
using supabase::PostgrestQuery;

// Used both after the read and after the write in ping_answer, so the caller gets the same message
// whichever step finds the ping answered.
constexpr std::string_view already_answered = "Notification has already been responded to";

CloudFailure ping_failure(Kind kind, std::string message) {
  return CloudFailure::of(models::MarblewickError{.kind = kind, .payload = std::move(message)});
}

// The notifications a request's reply holds, row by row.
Request<std::vector<models::AgentNotification>> ping_rows(Request<net::HttpResponse> send,
                                                          const platform::Clock& clock) {
  // The request owns `send` but holds the clock by reference, so the clock must outlive the
  // request.
  return [send = std::move(send),
          &clock](supabase::SupabaseClient& client) -> CloudResult<std::vector<models::AgentNotification>> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto rows = notifications_of(reply->body.expose(), clock);
    // Reached only when the body as a whole is no list; single bad rows were already left out, so
    // the result may be shorter than the reply.
    if (!rows) return std::unexpected(unreadable_rows("agent notification rows", rows.error().payload));
    return std::move(*rows);
  };
}

Request<std::vector<models::AgentNotification>> pending_pings(const platform::Clock& clock) {
  // The time limit is fixed when the query is built, not when it is sent. The server applies both
  // filters, so a row that still says pending after its expiry is not returned.
  auto query = PostgrestQuery()
                   .select("*")
                   .eq("status", "pending")
                   .gt("expires_at", date_formatting::format(clock.wall_now()))
                   .order("created_at", supabase::Order::descending);
  return ping_rows(notes::postgrest("GET", notifications_table, std::move(query)), clock);
}

Request<std::optional<models::AgentNotification>> ping_by_id(const std::string& id, const platform::Clock& clock) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  // An id that id_eq does not accept is reported through the returned request, so callers handle
  // it like any other failure.
  if (!query) return refused<std::optional<models::AgentNotification>>(query.error());
  auto rows = ping_rows(notes::postgrest("GET", notifications_table, std::move(*query)), clock);
  return [rows = std::move(rows)](
             supabase::SupabaseClient& client) -> CloudResult<std::optional<models::AgentNotification>> {
    auto found = rows(client);
    if (!found) return std::unexpected(std::move(found.error()));
    // No ping is a success with an empty value here; ping_answer is what turns it into notFound. A
    // row that ping_rows dropped as unreadable ends up here as well.
    if (found->empty()) return std::nullopt;
    return std::move(found->front());
  };
}

// Reads the ping, checks that it may still be answered, then writes `body`
// while it is pending; the rows the write changed tell whether it landed.
Request<void> ping_answer(const std::string& id, std::string body, const platform::Clock& clock) {
  auto lookup = ping_by_id(id, clock);
  auto target = PostgrestQuery().select("id").id_eq("id", id);
  if (!target) return refused<void>(target.error());
  // The update matches only a row that is still pending, so the server decides at the moment of
  // writing. The status read before may be out of date by then, and without this filter the later
  // of two devices would overwrite the first one's answer.
  target->eq("status", "pending");
  auto write = notes::postgrest("PATCH", notifications_table, std::move(*target), notes::rows_back(), std::move(body));
  return [lookup = std::move(lookup), write = std::move(write),
          &clock](supabase::SupabaseClient& client) -> CloudResult<void> {
    auto found = lookup(client);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::unexpected(ping_failure(Kind::notFound, "Notification not found"));
    // An expiry equal to now counts as expired. Because this comes before the status check, a ping
    // answered at 9:50 that expired at 10:00 reports expired at 10:05, not already responded to.
    if (!((*found)->expires_at > date_formatting::model_now(clock))) {
      return std::unexpected(ping_failure(Kind::expired, "Notification has expired"));
    }
    // Dismissed pings and those marked expired get this message too, not only answered ones.
    if ((*found)->status != models::AgentNotificationStatus::pending) {
      return std::unexpected(ping_failure(Kind::invalidState, std::string(already_answered)));
    }
    auto reply = write(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // The ids themselves are not used, but they have to be read: an update that matches no row
    // still succeeds, and only the empty list shows that nothing was written.
    auto changed = rows_of<PingIdRecord>(*reply, "agent notification ids");
    if (!changed) return std::unexpected(std::move(changed.error()));
    // Another device answered between the read and the write.
    if (changed->empty()) return std::unexpected(ping_failure(Kind::invalidState, std::string(already_answered)));
    return {};
  };
}

// The signed-in user's id as inserts name it: lower case.
CloudResult<std::string> ping_user(const SessionInfo& session) {
  // A session whose user id is no UUID fails here, before an insert is built.
  auto id = security::validate_uuid(session.user_id);
  if (!id) return std::unexpected(CloudFailure::of(id.error()));
  return id->text();
}

Request<models::AgentNotification> test_ping(const std::string& user_id, const platform::Clock& clock) {
  // The message and the three choices come from the record's defaults. The body names neither
  // status nor expiry, yet the row that comes back must carry both to be converted.
  const TestPingBody body{.user_id = user_id};
  auto rows = ping_rows(notes::postgrest("POST", notifications_table, PostgrestQuery().select("*"), notes::rows_back(),
                                         json::to_string(body)),
                        clock);
  return [rows = std::move(rows)](supabase::SupabaseClient& client) -> CloudResult<models::AgentNotification> {
    auto created = rows(client);
    if (!created) return std::unexpected(std::move(created.error()));
    // A returned row that does not convert was dropped by ping_rows and also leads to this
    // failure.
    if (created->empty()) return std::unexpected(ping_failure(Kind::notFound, "Agent notification not created"));
    return std::move(created->front());
  };
}

Request<models::QueuedResponse> queued_answer(const std::string& user_id, std::string message,
                                              std::optional<models::Date> expires_at, const platform::Clock& clock) {
  QueuedAnswerBody body{.user_id = user_id, .message = std::move(message)};
  // Without an expiry the key is left out of the body instead of being sent as null.
  if (expires_at) body.expires_at = date_formatting::format(*expires_at);
  auto send =
      notes::postgrest("POST", queue_table, PostgrestQuery().select("*"), notes::rows_back(), json::to_string(body));
  return [send = std::move(send), &clock](supabase::SupabaseClient& client) -> CloudResult<models::QueuedResponse> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto rows = rows_of<QueuedResponseRecord>(*reply, "queued response rows");
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (rows->empty()) return std::unexpected(ping_failure(Kind::notFound, "Queue item not created"));
    return to_queued_response(std::move(rows->front()), clock);
  };
}

Request<std::vector<models::QueuedResponse>> usable_answers(const platform::Clock& clock) {
  // Only the used answers are filtered out by the server. A "greater than" filter on the expiry
  // would also lose the answers without one, since null never compares as greater, so expiry is
  // judged after the reply.
  auto query =
      PostgrestQuery().select("*").is("used_at", supabase::Is::null).order("created_at", supabase::Order::ascending);
  auto send = notes::postgrest("GET", queue_table, std::move(query));
  return [send = std::move(send),
          &clock](supabase::SupabaseClient& client) -> CloudResult<std::vector<models::QueuedResponse>> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto rows = rows_of<QueuedResponseRecord>(*reply, "queued response rows");
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::vector<models::QueuedResponse> responses;
    responses.reserve(rows->size());
    for (auto& row : *rows) responses.push_back(to_queued_response(std::move(row), clock));
    // Now is taken after the reply has arrived: an answer expiring at 10:00:01 is left out when
    // the request went out at 10:00:00 and came back at 10:00:02.
    return usable_in_order(std::move(responses), date_formatting::model_now(clock));
  };
}

Request<void> removed_answer(const std::string& id) {
  auto query = PostgrestQuery().id_eq("id", id);
  // The id filter is what confines the delete to one row; when the id is refused, the function
  // returns before any DELETE is built.
  if (!query) return refused<void>(query.error());
  return notes::reply_unread(notes::postgrest("DELETE", queue_table, std::move(*query)));
}

}  // namespace
}  // namespace ping

QCoro::Task<CloudResult<std::vector<models::AgentNotification>>> PingService::fetch_pending_notifications() {
  // This is no coroutine: the request, time limit included, is built during the call, and the
  // manager's task is returned as it is.
  return manager_.on_client<std::vector<models::AgentNotification>>(ping::pending_pings(manager_.clock()));
}

QCoro::Task<CloudResult<std::optional<models::AgentNotification>>> PingService::fetch_notification(std::string id) {
  return manager_.on_client<std::optional<models::AgentNotification>>(ping::ping_by_id(id, manager_.clock()));
}

QCoro::Task<CloudResult<void>> PingService::respond(std::string notification_id, std::string response,
                                                    std::optional<std::string> device_id) {
  // The status "responded" comes from the record's default, and the device id is left out of the
  // body when there is none.
  const ping::AnswerBody body{.response = std::move(response), .responded_device_id = std::move(device_id)};
  return manager_.on_client<void>(ping::ping_answer(notification_id, json::to_string(body), manager_.clock()));
}

QCoro::Task<CloudResult<void>> PingService::dismiss(std::string notification_id) {
  // Dismissing takes the same path as answering, with the same checks. Its body holds only the
  // status, so the update leaves the row's response as it was.
  return manager_.on_client<void>(
      ping::ping_answer(notification_id, json::to_string(ping::DismissBody{}), manager_.clock()));
}

QCoro::Task<CloudResult<models::AgentNotification>> PingService::send_test_notification() {
  // The session has to come first, since its user id goes into the body; if it fails, nothing is
  // inserted.
  auto session = co_await manager_.ensure_valid_session();
  if (!session) co_return std::unexpected(std::move(session.error()));
  auto user = ping::ping_user(*session);
  if (!user) co_return std::unexpected(std::move(user.error()));
  auto request = ping::test_ping(*user, manager_.clock());
  co_return co_await manager_.on_client<models::AgentNotification>(std::move(request));
}

QCoro::Task<CloudResult<models::QueuedResponse>> PingService::add_queued_response(
    std::string message, std::optional<models::Date> expires_at) {
  // The message and expiry are taken by value and so live in the coroutine across this wait; as
  // references they could dangle by the time the body is built.
  auto session = co_await manager_.ensure_valid_session();
  if (!session) co_return std::unexpected(std::move(session.error()));
  auto user = ping::ping_user(*session);
  if (!user) co_return std::unexpected(std::move(user.error()));
  auto request = ping::queued_answer(*user, std::move(message), expires_at, manager_.clock());
  co_return co_await manager_.on_client<models::QueuedResponse>(std::move(request));
}

QCoro::Task<CloudResult<std::vector<models::QueuedResponse>>> PingService::fetch_queued_responses() {
  // Fetching marks nothing as used, so the same answers come back until they are used, expire or
  // are removed.
  return manager_.on_client<std::vector<models::QueuedResponse>>(ping::usable_answers(manager_.clock()));
}

QCoro::Task<CloudResult<void>> PingService::remove_queued_response(std::string id) {
  return manager_.on_client<void>(ping::removed_answer(id));
}

}  // namespace mw::services
