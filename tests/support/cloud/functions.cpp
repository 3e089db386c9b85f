// The emulator's standard remote procedures and edge functions: small
// stand-ins that answer with the shapes the client reads, built on the same
// tables and row-level security as the REST interface.

#include "tests/support/cloud/rpc_support.hpp"

#include <algorithm>
#include <cctype>
#include <expected>

namespace mw::test::cloud {
namespace {

// Ten minutes in microseconds, 600'000'000. A code aged exactly that still counts; `verify_otp`
// refuses it from the next microsecond on.
constexpr Micros code_lifetime = 10 * 60 * 1'000'000LL;
// The fifth wrong guess uses the code up: four answer "INVALID_OTP", the fifth "MAX_ATTEMPTS", and
// after that none is found.
constexpr int code_attempts = 5;

Statement answer(int status, const nlohmann::ordered_json& body) { return {Reply::json(status, body), {}}; }

Statement function_error(int status, std::string_view message, std::string_view code = {}) {
  nlohmann::ordered_json body;
  body["error"] = message;
  if (!code.empty()) body["code"] = code;
  return answer(status, body);
}

// A time as a filter operand, with no "+" for the query decoding to turn
// into a space.
std::string operand_time(Micros instant) {
  std::string text = format_timestamp(instant);
  // The last six characters are the width of an offset such as "+00:00"; "Z" says the same without
  // the plus sign.
  return text.substr(0, text.size() - 6) + "Z";
}

bool arch_fits(const Row& release, const nlohmann::json& arch) {
  // A null on either side matches anything: a release without an arch suits every client, and a
  // client that names none is offered every release.
  return arch.is_null() || release["arch"].is_null() || release["arch"] == arch;
}

Statement latest_release(const Call& call) {
  const auto body = json_object_body(call.request);
  if (!body) return bad_rpc_body();
  const nlohmann::json arch = body->value("p_arch", nlohmann::json());
  const Row* best = nullptr;
  for (const auto& [seq, row] : call.db.data(*find_table("app_releases")).rows()) {
    // An absent parameter is read as null and so matches only rows holding null there, whereas an
    // absent `p_arch` matches all.
    if (row["platform"] != body->value("p_platform", nlohmann::json()) ||
        row["channel"] != body->value("p_channel", nlohmann::json()) || row["is_yanked"] == true ||
        !arch_fits(row, arch)) {
      continue;
    }
    // Compared as instants, not as text. With `>=`, of two releases of the same time the one met
    // later wins.
    if (best == nullptr || compare_values(ColumnType::timestamptz, row["released_at"], (*best)["released_at"]) >= 0) {
      best = &row;
    }
  }
  // No fitting release is still a success: status 200 with a JSON null as the body.
  return answer(200, best != nullptr ? *best : nlohmann::ordered_json(nullptr));
}

Statement version_yanked(const Call& call) {
  const auto body = json_object_body(call.request);
  if (!body) return bad_rpc_body();
  const nlohmann::json arch = body->value("p_arch", nlohmann::json());
  bool yanked = false;
  for (const auto& [seq, row] : call.db.data(*find_table("app_releases")).rows()) {
    // One yanked row that matches is enough, and a version the table does not know answers false.
    yanked = yanked || (row["version"] == body->value("p_version", nlohmann::json()) &&
                        row["platform"] == body->value("p_platform", nlohmann::json()) && arch_fits(row, arch) &&
                        row["is_yanked"] == true);
  }
  return answer(200, yanked);
}

Statement upsert_user_settings(const Call& call) {
  if (!call.caller.is_user()) return rpc_denied("upsert_user_settings");
  const auto body = json_object_body(call.request);
  if (!body) return bad_rpc_body();
  nlohmann::json row;
  // The owner is the signed-in caller, whatever the body says, so nobody can write another user's
  // settings through here.
  row["user_id"] = call.caller.user_id;
  row["settings"] = body->value("p_settings", nlohmann::json());
  row["sync_enabled"] = body->value("p_sync_enabled", nlohmann::json());
  // "merge-duplicates" turns the insert into an update when the user already has a row. Only the
  // reply is replaced afterwards; the changes stay in `done` for the realtime subscribers, and an
  // error reply passes through as it is.
  Statement done = rest(call, "user_settings", "POST", "", row.dump(),
                        {{"Prefer", "resolution=merge-duplicates"}, {"Content-Type", "application/json"}});
  if (done.reply.status < 300) done.reply = Reply::empty(204);
  return done;
}

Statement cleanup_notifications(const Call& call) {
  if (!call.caller.is_user()) return rpc_denied("cleanup_expired_agent_notifications");
  // Deletes through the REST path with the caller's own rights, so row-level security limits which
  // rows go. The cutoff is the emulator's clock, so a test can expire notifications by setting it.
  Statement done =
      rest(call, "agent_notifications", "DELETE", "expires_at=lt." + operand_time(call.db.clock().now()), "");
  // The number of changes the delete committed is the count answered.
  if (done.reply.status < 300) done.reply = Reply::json(200, static_cast<std::int64_t>(done.changes.size()));
  return done;
}

// Codes of the two verification functions, shared by them.
struct Codes {
  // `sent_at` is taken from the database's clock, and `attempts` counts the wrong guesses against
  // this one code.
  struct Live {
    SentCode sent;
    Micros sent_at = 0;
    int attempts = 0;
  };
  std::mutex mutex;
  std::vector<Live> live;
};

bool known_type(const std::string& type) { return type == "signup" || type == "password_reset" || type == "login"; }

Statement send_otp(Codes& codes, const Call& call) {
  const auto body = json_object_body(call.request);
  if (!body) return function_error(400, "Invalid JSON body");
  const std::string email = text_member(*body, "email");
  const std::string type = text_member(*body, "verification_type");
  if (email.empty()) return function_error(400, "Email is required");
  if (!known_type(type)) return function_error(400, "Invalid verification type");
  SentCode sent{email, type, random_code()};
  {
    std::lock_guard lock(codes.mutex);
    // A new code replaces the earlier one for the same email and type and starts with no failed
    // attempts. So there is at most one live entry per pair, which the lookup in `verify_otp`
    // relies on. A "login" code leaves a "signup" code for the same email alone.
    std::erase_if(codes.live, [&](const Codes::Live& live) {
      return live.sent.email == email && live.sent.verification_type == type;
    });
    codes.live.push_back({sent, call.db.clock().now(), 0});
  }
  // The code is not part of the reply; a test gets it from the emulator's `sent_codes()`.
  call.emulator.record_code(std::move(sent));
  nlohmann::ordered_json reply;
  reply["success"] = true;
  reply["message"] = "Verification code sent";
  return answer(200, reply);
}

Statement verify_otp(Codes& codes, const Call& call) {
  const auto body = json_object_body(call.request);
  if (!body) return function_error(400, "Invalid JSON body");
  const std::string email = text_member(*body, "email");
  const std::string type = text_member(*body, "verification_type");
  const std::string otp = text_member(*body, "otp");
  if (email.empty() || otp.empty()) return function_error(400, "Email and code are required");
  if (!known_type(type)) return function_error(400, "Invalid verification type");
  {
    std::lock_guard lock(codes.mutex);
    // Looked up by email and type alone, so that a wrong code can be counted against the entry it
    // was meant for.
    const auto live = std::find_if(codes.live.begin(), codes.live.end(), [&](const Codes::Live& l) {
      return l.sent.email == email && l.sent.verification_type == type;
    });
    if (live == codes.live.end()) {
      return function_error(404, "No verification code found. Please request a new one.", "NOT_FOUND");
    }
    // Age is checked before the code itself: a correct code that came too late answers
    // "OTP_EXPIRED" and costs no attempt.
    if (call.db.clock().now() - live->sent_at > code_lifetime) {
      codes.live.erase(live);
      return function_error(400, "Verification code expired. Please request a new one.", "OTP_EXPIRED");
    }
    if (live->sent.code != otp) {
      if (++live->attempts >= code_attempts) {
        codes.live.erase(live);
        return function_error(429, "Too many attempts. Please request a new code.", "MAX_ATTEMPTS");
      }
      return function_error(400, "Invalid verification code", "INVALID_OTP");
    }
    // A code works once; repeating the same request answers "NOT_FOUND".
    codes.live.erase(live);
  }
  nlohmann::ordered_json reply;
  reply["success"] = true;
  // A signup ends with a pending token and no session; the other two types open a session for an
  // existing user and answer its tokens.
  if (type == "signup") {
    const std::string password = text_member(*body, "password");
    if (password.empty()) return function_error(400, "Password is required");
    (void)call.emulator.auth().add_user(email, password);
    reply["pending_token"] = random_uuid();
    reply["email"] = email;
    return answer(200, reply);
  }
  // Password reset and login prove the email by the code alone. An email without an account is
  // noticed only here, after the code was accepted.
  const auto session = call.emulator.auth().open_session(email);
  if (!session) return function_error(404, "User not found", "USER_NOT_FOUND");
  reply["access_token"] = session->access_token;
  reply["refresh_token"] = session->refresh_token;
  reply["token_type"] = "bearer";
  reply["expires_in"] = session->expires_in;
  reply["user"] = {{"id", session->user_id}, {"email", session->email}};
  return answer(200, reply);
}

Statement send_bug_report(const Call& call) {
  const auto body = json_object_body(call.request);
  if (!body) return function_error(400, "Invalid JSON body");
  if (text_member(*body, "subject").empty() || text_member(*body, "description").empty()) {
    return function_error(400, "Subject and description are required");
  }
  // The whole body is kept, not just the two required fields, so a test can inspect whatever else
  // the client sent.
  call.emulator.record_bug_report(*body);
  nlohmann::ordered_json reply;
  reply["success"] = true;
  return answer(200, reply);
}

Statement create_notification(const Call& call) {
  if (!call.caller.is_user()) return function_error(401, "Unauthorized");
  const auto body = json_object_body(call.request);
  if (!body) return function_error(400, "Invalid JSON body");
  if (text_member(*body, "message").empty()) return function_error(400, "message is required");
  nlohmann::json row;
  // Only these members are copied: others in the body, an id or owner for instance, never reach
  // the table. A missing one is left out of the row, not sent as null.
  for (const char* key : {"message", "options", "input_type", "title", "descriptions", "default_selection",
                          "default_value", "mode", "questions"}) {
    if (body->contains(key)) row[key] = (*body)[key];
  }
  // The representation is asked for because the answer needs the new row's `id` and `status`; it
  // comes back as an array, of which the single inserted row is the first.
  Statement done = rest(call, "agent_notifications", "POST", "", row.dump(),
                        {{"Prefer", "return=representation"}, {"Content-Type", "application/json"}});
  if (done.reply.status >= 300) return function_error(500, "Failed to create notification");
  const auto created = nlohmann::json::parse(done.reply.body).at(0);
  nlohmann::ordered_json reply;
  reply["notification_id"] = created["id"];
  reply["status"] = created["status"];
  // Only the reply changes shape; the insert's changes stay in `done` and still reach the realtime
  // subscribers.
  done.reply = Reply::json(200, reply);
  return done;
}

// The signed-in caller's "p_device_id"; else the refusal.
std::expected<std::string, Statement> device_id_parameter(const Call& call, std::string_view procedure) {
  // Sign-in is checked before the body, so an anonymous caller learns nothing about its
  // parameters. The id comes back in canonical form, which lets callers put it into a filter
  // without escaping.
  if (!call.caller.is_user()) return std::unexpected(rpc_denied(procedure));
  const auto body = json_object_body(call.request);
  if (!body) return std::unexpected(bad_rpc_body());
  return uuid_member(*body, "p_device_id");
}

// Removes the caller's note paths of one device; answers how many went.
Statement clear_device_mappings(const Call& call) {
  auto id = device_id_parameter(call, "clear_device_mappings");
  if (!id) return std::move(id.error());
  // Runs with the caller's rights, so row-level security decides which mappings of that device can
  // go. A device without any answers 0.
  Statement done = rest(call, "device_note_mappings", "DELETE", "device_id=eq." + *id, "");
  if (done.reply.status < 300) done.reply = Reply::json(200, static_cast<std::int64_t>(done.changes.size()));
  return done;
}

// `text` as one query value: every byte but the unreserved ones escaped,
// so it cannot end the value or start another pair.
std::string form_value(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // As unsigned, a byte above 127 stays a valid argument for `isalnum` and a valid index into
    // `digits`. "a&b" becomes "a%26b": "&" is 0x26, so the high half picks "2" and the low half
    // "6".
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out += {'%', digits[byte >> 4], digits[byte & 15]};
    }
  }
  return out;
}

// Removes the caller's devices that `filter` (a query on "devices") picks,
// with their note paths; answers whether any went.
Statement remove_devices(const Call& call, const std::string& filter) {
  // `filter` joins the query as it is, so its values must already be escaped or canonical. The
  // devices are listed first because their ids are needed to find the note paths.
  Statement found = rest(call, "devices", "GET", "select=id&" + filter, "");
  if (found.reply.status >= 300) return found;
  // The answer stays false if the filter picked nothing; that is no error.
  Statement done{Reply::json(200, false), {}};
  for (const auto& device : nlohmann::json::parse(found.reply.body)) {
    const std::string id = device["id"].get<std::string>();
    Statement mappings = rest(call, "device_note_mappings", "DELETE", "device_id=eq." + id, "");
    Statement removed = rest(call, "devices", "DELETE", "id=eq." + id, "");
    if (removed.reply.status >= 300) return removed;
    for (auto* changed : {&mappings, &removed}) {
      // Each `rest` call returns only its own changes. They are gathered here, note paths before
      // their device, so that subscribers hear of all of them.
      done.changes.insert(done.changes.end(), changed->changes.begin(), changed->changes.end());
    }
    done.reply = Reply::json(200, true);
  }
  return done;
}

// One of the caller's devices by its id.
Statement deregister_device(const Call& call) {
  auto id = device_id_parameter(call, "deregister_device");
  if (!id) return std::move(id.error());
  return remove_devices(call, "id=eq." + *id);
}

// The caller's device of that platform and name, the texts bound as values.
Statement deregister_device_by_info(const Call& call) {
  if (!call.caller.is_user()) return rpc_denied("deregister_device_by_info");
  const auto body = json_object_body(call.request);
  if (!body) return bad_rpc_body();
  const auto platform = body->find("p_platform");
  const auto name = body->find("p_device_name");
  if (platform == body->end() || !platform->is_string() || name == body->end() || !name->is_string()) {
    return bad_rpc_body();
  }
  // Both texts come from the client and may hold "&" or "="; escaped, a name like "a&id=eq.1"
  // stays one value and cannot add a filter.
  return remove_devices(call, "platform=eq." + form_value(platform->get<std::string>()) + "&name=eq." +
                                  form_value(name->get<std::string>()));
}

// The caller's devices not seen for at least `p_days_inactive` whole days
// (an integer), with how many days that is.
Statement get_orphaned_devices(const Call& call) {
  if (!call.caller.is_user()) return rpc_denied("get_orphaned_devices");
  const auto body = json_object_body(call.request);
  if (!body) return bad_rpc_body();
  const auto days = body->find("p_days_inactive");
  // A fraction such as 1.5, or a number sent as text, is refused like a missing parameter.
  if (days == body->end() || !days->is_number_integer()) return bad_rpc_body();
  constexpr Micros day = 24LL * 60 * 60 * 1'000'000;
  const Micros now = call.db.clock().now();
  nlohmann::ordered_json orphaned = nlohmann::ordered_json::array();
  for (const auto& [seq, row] : call.db.data(*find_table("devices")).rows()) {
    // This reads the table directly, not through `rest`, so this comparison is what keeps other
    // users' devices out. Devices with no readable `last_seen` are passed over.
    if (row["user_id"] != call.caller.user_id || !row["last_seen"].is_string()) continue;
    const auto seen = parse_timestamp(row["last_seen"].get<std::string>());
    if (!seen) continue;
    // The division drops the part day: a device last seen 2 days and 23 hours ago counts as 2, so
    // it is listed for a threshold of 2 but not for 3.
    const std::int64_t inactive = (now - *seen) / day;
    if (inactive < days->get<std::int64_t>()) continue;
    orphaned.push_back({{"device_id", row["id"]},
                        {"device_name", row["name"]},
                        {"platform", row["platform"]},
                        {"last_active_at", row["last_seen"]},
                        {"days_inactive", inactive}});
  }
  return answer(200, orphaned);
}

}  // namespace

Statement bad_rpc_body() {
  return {db_error_reply(DbError{.status = 400, .code = "PGRST102", .message = "Empty or invalid json"}), {}};
}

Statement rpc_denied(std::string_view procedure) {
  return {db_error_reply(DbError{
              .status = 401, .code = "42501", .message = "permission denied for function " + std::string(procedure)}),
          {}};
}

Statement invalid_uuid(std::string_view text) {
  return {db_error_reply(DbError{.status = 400,
                                 .code = "22P02",
                                 .message = "invalid input syntax for type uuid: \"" + std::string(text) + "\""}),
          {}};
}

std::expected<std::string, Statement> uuid_member(const nlohmann::json& body, const char* key) {
  const auto member = body.find(key);
  // A missing or non-text member is a bad body; text that is no UUID gets the database's own
  // syntax error, quoting it.
  if (member == body.end() || !member->is_string()) return std::unexpected(bad_rpc_body());
  auto id = canonical_uuid(member->get<std::string>());
  if (!id) return std::unexpected(invalid_uuid(member->get<std::string>()));
  return std::move(*id);
}

Statement rest(const Call& call, std::string_view table, std::string method, std::string raw_query, std::string body,
               std::vector<Header> headers) {
  // Builds the request in memory and runs it directly, inside the database lock the handler
  // already holds. It acts as the original caller, so row-level security applies. `table` must
  // name an existing table, since the lookup is not checked.
  Request request{.method = std::move(method),
                  .path = "/rest/v1/" + std::string(table),
                  .raw_query = std::move(raw_query),
                  .headers = std::move(headers),
                  .body = std::move(body)};
  return run_rest(call.db, *find_table(table), request, call.caller);
}

std::vector<std::pair<std::string, Handler>> standard_rpcs() {
  std::vector<std::pair<std::string, Handler>> all{
      {"get_latest_release", latest_release},           {"check_version_yanked", version_yanked},
      {"upsert_user_settings", upsert_user_settings},   {"cleanup_expired_agent_notifications", cleanup_notifications},
      {"deregister_device", deregister_device},         {"deregister_device_by_info", deregister_device_by_info},
      {"clear_device_mappings", clear_device_mappings}, {"get_orphaned_devices", get_orphaned_devices}};
  for (auto& procedure : note_rpcs()) all.push_back(std::move(procedure));
  return all;
}

std::vector<std::pair<std::string, Handler>> standard_functions() {
  // One store shared by the two handlers, so `verify-otp` finds what `send-otp` issued. It lives
  // as long as either handler does, and each call of this function makes a new one.
  auto codes = std::make_shared<Codes>();
  return {{"send-otp", [codes](const Call& call) { return send_otp(*codes, call); }},
          {"verify-otp", [codes](const Call& call) { return verify_otp(*codes, call); }},
          {"send-bug-report", send_bug_report},
          {"create-agent-notification", create_notification}};
}

}  // namespace mw::test::cloud
