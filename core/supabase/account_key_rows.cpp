// The account's encryption key as the cloud records it: one row of the
// user's in "account_keys", holding a check value sealed under the key. It
// is written once, by the set-up that makes the key, and replaced only by a
// rotation that holds the key it replaces; a second set-up's insert meets
// the first row and is refused.

#include <spdlog/spdlog.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/data/json/describe.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {

struct KeyCheckRow {
  std::string key_check;
};
MW_OBJECT_RECORD(KeyCheckRow, MW_FIELD(key_check));

struct KeyOwnerRow {
  std::string user_id;
};
MW_OBJECT_RECORD(KeyOwnerRow, MW_FIELD(user_id));

struct SealedTextRow {
  std::optional<std::string> content;
};
MW_OBJECT_RECORD(SealedTextRow, MW_FIELD(content, json::defaulted));

namespace {

constexpr std::string_view account_keys_table = "account_keys";

Result<std::string> owner_filter(const SupabaseClient& client) {
  auto user = client.user_id();
  if (!user) return std::unexpected(Error::not_authenticated());
  return id_equals(*user);
}

// A hosted project made before keys were recorded answers 404 for the
// table. Sync must go on there: the account's sealed notes tell its key.
bool table_missing(long status) {
  if (status != 404) return false;
  static std::once_flag told;
  std::call_once(told, [] {
    spdlog::warn("The cloud keeps no account keys; the account's key is told by its sealed notes table={}",
                 account_keys_table);
  });
  return true;
}

}  // namespace

Result<std::optional<std::string>> SupabaseClient::fetch_account_key_check() {
  std::lock_guard lock(mutex_);
  auto owner = owner_filter(*this);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto reply = get_with_query(account_keys_table, {{"user_id", *owner}, {"select", "key_check"}});
  if (reply && table_missing(reply->status)) return std::nullopt;
  auto rows = success_rows<KeyCheckRow>(std::move(reply), "read the account's key");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::nullopt;
  return std::optional<std::string>(std::move(rows->front().key_check));
}

Result<bool> SupabaseClient::record_account_key_check(std::string check) {
  std::lock_guard lock(mutex_);
  auto owner = owner_filter(*this);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto reply = post(account_keys_table, JsonBody().with("key_check", check).done());
  if (!reply) return std::unexpected(std::move(reply.error()));
  // The row is there already: another device's set-up came first.
  if (reply->status == 409) return false;
  if (table_missing(reply->status)) return true;
  if (!is_success(reply->status)) {
    log_refusal("Failed to record the account's key", "record_account_key_failed", reply->status, {});
    return std::unexpected(refusal_with_code("Failed to record the account's key", reply->status));
  }
  return true;
}

Result<void> SupabaseClient::replace_account_key_check(std::string_view old_check, std::string new_check) {
  std::lock_guard lock(mutex_);
  auto owner = owner_filter(*this);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto reply = patch_preferring(
      account_keys_table, {{"user_id", *owner}, {"key_check", "eq." + std::string(old_check)}, {"select", "user_id"}},
      JsonBody().with("key_check", new_check).done(), "return=representation");
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (table_missing(reply->status)) return {};
  if (!is_success(reply->status)) {
    log_refusal("Failed to replace the account's key", "replace_account_key_failed", reply->status, {});
    return std::unexpected(refusal_with_code("Failed to replace the account's key", reply->status));
  }
  auto rows = decode_rows<KeyOwnerRow>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::not_found("the account's key as this device holds it"));
  return {};
}

Result<std::optional<std::string>> SupabaseClient::fetch_one_sealed_note_text() {
  std::lock_guard lock(mutex_);
  auto owner = owner_filter(*this);
  if (!owner) return std::unexpected(std::move(owner.error()));
  // One holding a text first: a sealed note's first row holds none.
  auto rows = success_rows<SealedTextRow>(get_with_query("notes", {{"user_id", *owner},
                                                                   {"is_encrypted", "eq.true"},
                                                                   {"select", "content"},
                                                                   {"order", "content.desc.nullslast"},
                                                                   {"limit", "1"}}),
                                          "read a sealed note");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::nullopt;
  return std::optional<std::string>(rows->front().content.value_or(""));
}

}  // namespace mw::supabase
