/*
 * Writes and looks up consent rows in the backend, one request per document and version. Each
 * operation packs its request into a closure, which the client manager runs with a client, and the
 * closure turns the reply into a result or a CloudFailure. Writing and reading must agree on the
 * texts from `raw_value` and on the exact version string, since a lookup matches both by equality.
 */
#include "desktop/services/consent_service.hpp"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include <utility>

#include "core/supabase/client.hpp"
#include "core/supabase/postgrest_query.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;

// A unique-key refusal: the consent is on record already.
bool is_duplicate(const CloudFailure& failure) {
  // Both texts are searched, because the code may stand in a field of the body that the readable
  // message does not quote. The space keeps a word from forming across the join.
  return mentions_any(failure.localized_description + " " + failure.full_description, {"unique", "duplicate", "23505"});
}

}  // namespace

std::string_view raw_value(ConsentType type) noexcept {
  // These texts are stored in the rows, so changing one would hide the consents already recorded.
  // A new enumerator needs its own branch, or it would be written as "privacy_policy".
  return type == ConsentType::tos ? "tos" : "privacy_policy";
}

std::optional<ConsentType> consent_type_of(std::string_view raw) noexcept {
  // The match is exact and case-sensitive; an unknown text gives nothing instead of a default
  // document.
  if (raw == "tos") return ConsentType::tos;
  if (raw == "privacy_policy") return ConsentType::privacy_policy;
  return std::nullopt;
}

QCoro::Task<CloudResult<void>> ConsentService::record_consent(ConsentType type, std::string version) {
  std::function<CloudResult<void>(supabase::SupabaseClient&)> insert =
      [type, version = std::move(version)](supabase::SupabaseClient& client) -> CloudResult<void> {
    const nlohmann::ordered_json body{{"consent_type", raw_value(type)}, {"version", version}};
    // "return=minimal" asks PostgREST not to send the inserted row back; only success or refusal
    // matters here.
    auto reply = reply_of(client.post_preferring("user_consents", body.dump(), "return=minimal"));
    if (reply) return {};
    // Makes recording repeatable: a second call for the same document and version succeeds as the
    // first did.
    if (is_duplicate(reply.error())) {
      spdlog::info("Consent already on record type={} version={}", raw_value(type), version);
      return {};
    }
    // Rewrapped as an application error: the readable text survives, but the status does not, and
    // the code becomes 0.
    return std::unexpected(
        CloudFailure::of(models::MarblewickError{Kind::database, reply.error().localized_description}));
  };
  co_return co_await manager_.on_client(std::move(insert));
}

QCoro::Task<CloudResult<void>> ConsentService::record_tos_acceptance() {
  auto terms = co_await record_consent(ConsentType::tos, std::string(tos_version));
  // If only the second write fails, the terms stay recorded; calling again is harmless, since the
  // duplicate counts as success.
  if (!terms) co_return terms;
  co_return co_await record_consent(ConsentType::privacy_policy, std::string(privacy_policy_version));
}

QCoro::Task<CloudResult<bool>> ConsentService::has_accepted(ConsentType type, std::string_view version) {
  std::function<CloudResult<bool>(supabase::SupabaseClient&)> query =
      [type, version = std::string(version)](supabase::SupabaseClient& client) -> CloudResult<bool> {
    // Only the id is requested, as the question is whether a row exists.
    auto reply = reply_of(client.get_with_query(
        "user_consents",
        supabase::PostgrestQuery().select("id").eq("consent_type", raw_value(type)).eq("version", version).pairs()));
    if (!reply) return std::unexpected(std::move(reply.error()));
    const auto rows = nlohmann::json::parse(reply->body.expose(), nullptr, false);
    // Also catches text that is not JSON, since a discarded value is no array.
    if (!rows.is_array()) return std::unexpected(CloudFailure::of(models::MarblewickError{Kind::database, "Unreadable consent rows"}));
    for (const auto& row : rows) {
      const auto id = row.find("id");
      if (id == row.end() || !id->is_string()) {
        return std::unexpected(CloudFailure::of(models::MarblewickError{Kind::database, "Unreadable consent rows"}));
      }
    }
    // An empty array is a valid "no", not a failure.
    return !rows.empty();
  };
  co_return co_await manager_.on_client(std::move(query));
}

QCoro::Task<CloudResult<bool>> ConsentService::has_accepted_current_tos() {
  // The view is kept by a task that outlives this call, which works because the constant has
  // static storage.
  return has_accepted(ConsentType::tos, tos_version);
}

QCoro::Task<CloudResult<bool>> ConsentService::has_accepted_current_privacy_policy() {
  return has_accepted(ConsentType::privacy_policy, privacy_policy_version);
}

QCoro::Task<CloudResult<bool>> ConsentService::has_accepted_all_current_terms() {
  auto terms = co_await has_accepted_current_tos();
  // Only a failure ends the check early; an answer of false still lets the second request run.
  if (!terms) co_return terms;
  auto policy = co_await has_accepted_current_privacy_policy();
  if (!policy) co_return policy;
  co_return *terms && *policy;
}

}  // namespace mw::services
