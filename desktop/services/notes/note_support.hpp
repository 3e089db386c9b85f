#pragma once

// What the note service's operations share: the name rule, the sealing
// and opening of content through the vault with the errors the service
// gives for them, and the requests its reads and writes are made of.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/supabase/postgrest_query.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"

namespace mw::services::notes {

// The longest name, in user-perceived characters.
inline constexpr std::size_t max_name_length = 255;

// The rule of `NoteService::validate_name`.
[[nodiscard]] std::expected<void, models::MarblewickError> check_name(std::string_view name);

[[nodiscard]] CloudFailure failure_of(models::MarblewickErrorKind kind, std::string message = {});

// ---- content ----------------------------------------------------------------

// The text a new note is stored with.
struct StoredText {
  std::string text;
  bool is_encrypted = false;
};

// Sealed while the vault is unlocked, plain while no vault is set up;
// vaultLocked while one is set up and locked, since storing the text plain
// then would put in the clear what the user keeps sealed.
[[nodiscard]] QCoro::Task<CloudResult<StoredText>> text_for_new_note(EncryptionService& encryption,
                                                                     std::string content);
// For a note stored sealed: vaultLocked while locked, encryptionFailed
// with the vault's words otherwise.
[[nodiscard]] QCoro::Task<CloudResult<std::string>> seal(EncryptionService& encryption, std::string content);
// `stored`, the text of a sealed note: vaultLocked while locked;
// decryptionFailed "Invalid base64 encoded content" for text that is no
// standard Base64 (no white space taken), else with the vault's words.
[[nodiscard]] QCoro::Task<CloudResult<std::string>> open(EncryptionService& encryption, std::string stored);
// The hash the cloud keeps of `text` sealed: the vault key's (as the
// core's push sends it); vaultLocked while locked.
[[nodiscard]] QCoro::Task<CloudResult<std::string>> keyed_hash(EncryptionService& encryption, std::string text);

// ---- requests ---------------------------------------------------------------

// The clock's now as the tables store times.
[[nodiscard]] std::string now_text(const SupabaseClientManager& manager);
// `time` as a filter value, in the same form.
[[nodiscard]] std::string time_text(models::Date time);

// A request of `query` on `table` with `headers`, its reply a failure
// when refused.
[[nodiscard]] Request<net::HttpResponse> postgrest(std::string method, std::string_view table,
                                                   supabase::PostgrestQuery query,
                                                   supabase::PostgrestHeaders headers = {},
                                                   std::optional<std::string> body = std::nullopt);

// The rows a GET of `query` answers, every one decoded.
template <class Row>
Request<std::vector<Row>> read_rows(std::string_view table, supabase::PostgrestQuery query, std::string what) {
  auto send = postgrest("GET", table, std::move(query));
  return [send = std::move(send),
          what = std::move(what)](supabase::SupabaseClient& client) -> CloudResult<std::vector<Row>> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return rows_of<Row>(*reply, what);
  };
}

// The one object a single-object request answers (PostgREST refuses any
// other number of rows with PGRST116).
template <class Row>
Request<Row> read_object(std::string method, std::string_view table, supabase::PostgrestQuery query,
                         supabase::PostgrestHeaders headers, std::optional<std::string> body, std::string what) {
  headers.single_object = true;
  auto send = postgrest(std::move(method), table, std::move(query), std::move(headers), std::move(body));
  return [send = std::move(send), what = std::move(what)](supabase::SupabaseClient& client) -> CloudResult<Row> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto row = json::read<Row>(reply->body.expose());
    if (!row) return std::unexpected(unreadable_rows(what, row.error().brief()));
    return std::move(*row);
  };
}

// A single-object GET.
template <class Row>
Request<Row> read_one(std::string_view table, supabase::PostgrestQuery query, std::string what) {
  return read_object<Row>("GET", table, std::move(query), {}, std::nullopt, std::move(what));
}

// POST "/rest/v1/rpc/<name>" with `params`, its answer as `T`.
template <class T>
Request<T> call_procedure(std::string name, std::string params) {
  return [name = std::move(name), params = std::move(params)](supabase::SupabaseClient& client) -> CloudResult<T> {
    return answer_of<T>(client.post_rpc(name, params), name + " answer");
  };
}

// Headers asking for the rows a write changed.
[[nodiscard]] supabase::PostgrestHeaders rows_back();

// `send` with its reply not read.
[[nodiscard]] Request<void> reply_unread(Request<net::HttpResponse> send);

// The version row `version` of the note, its answer not read.
[[nodiscard]] Request<void> guarded_version_insert(std::string note_id, std::int64_t version, std::string content,
                                                   std::optional<std::string> device_id);

// Whether the live note `id` still had version `read_version` when `body`
// went in.
[[nodiscard]] Request<bool> guarded_content_patch(const std::string& id, std::int64_t read_version, std::string body);

// Whether the note holds `version` with `content`: then an update whose
// answer was lost did land (a resend of it finds the version moved on and
// changes nothing). No other writer can have made that version, since its
// version row is the caller's.
[[nodiscard]] Request<bool> update_landed(const std::string& id, std::int64_t version, std::string content);

// `failure` as the caller gets it when the operation maps it. The
// application's own failures (no client, a session that cannot be
// repaired, a cancelled wait) reach the caller as they are.
[[nodiscard]] CloudFailure fetch_failure(const CloudFailure& failure, std::string_view entity, std::string_view id);
[[nodiscard]] CloudFailure write_failure(const CloudFailure& failure, std::string_view entity,
                                         std::string_view operation);
// As fetch_failure and write_failure for a label's reads and creation,
// where a request the server never answered also reaches the caller as it
// is: the connection's messages ("Empty reply from server") lack the words
// the mappers look for and would read as a database failure.
[[nodiscard]] CloudFailure answered_fetch_failure(const CloudFailure& failure, std::string_view entity,
                                                  std::string_view id);
[[nodiscard]] CloudFailure answered_write_failure(const CloudFailure& failure, std::string_view entity,
                                                  std::string_view operation);

// An ilike pattern that matches `name` and, but for a `*`, only texts equal
// to it with letter case ignored. PostgREST turns every `*` of a pattern
// into `%`, an escaped one too, so a `*` is sent as `_`, one character of
// any kind, and the caller checks the rows against the name.
[[nodiscard]] std::string literal_name_pattern(std::string_view name);

// A note's stored text as the editor shows it: without the metadata block
// the user need not see; a block that does not read hides nothing.
[[nodiscard]] models::DisplayContent display_form(const std::string& text);

}  // namespace mw::services::notes
