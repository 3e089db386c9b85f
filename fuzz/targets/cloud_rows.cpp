// The hosted backend's row decoders and the replies of its auth service,
// its edge functions and GitHub's device flow: whatever decodes writes back,
// secrets included, to a text that decodes to an equal value and writes
// again byte for byte; without a secret the compact writer and the JSON
// tree writer give that text alike. The two readers of a token reply agree.
// The replies read into plain results (a reset session, a refusal, a pending
// token) are written back by hand and read again the same.
//
// Input: one byte picks the decoder, "A" to "Z" then "a" to "z" the entries
// of `decoders` in order (any other byte counts modulo their number); the
// rest is the reply's body.

#include "fuzz/targets/fuzz_target.hpp"

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "core/data/user_settings.hpp"
#include "core/supabase/account.hpp"
#include "core/supabase/auth_records.hpp"
#include "core/supabase/device_flow.hpp"
#include "core/supabase/rows/conflict_rows.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/device_rows.hpp"
#include "core/supabase/rows/directory_rows.hpp"
#include "core/supabase/rows/label_rows.hpp"
#include "core/supabase/rows/mirror_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/release_rows.hpp"
#include "core/supabase/rows/shared_workspace_rows.hpp"
#include "core/supabase/rows/sync_rows.hpp"
#include "core/supabase/rows/team_rows.hpp"
#include "core/supabase/rows/update_rows.hpp"
#include "core/supabase/rows/version_rows.hpp"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace mw;
using namespace mw::supabase;

template <class T>
struct Comparable : std::bool_constant<std::equality_comparable<T>> {};
template <class T>
struct Comparable<std::vector<T>> : Comparable<T> {};
template <class T>
struct Comparable<std::optional<T>> : Comparable<T> {};

template <class T>
std::string written(const T& value) {
  return std::string(json::to_compact_with_secrets(value).expose());
}

template <class T, class Decode>
void check_round_trip(const T& value, Decode decode) {
  const std::string text = written(value);
  if constexpr (!json::holds_secret<T>()) MW_FUZZ_CHECK(json::to_string(value) == text);
  auto again = decode(text);
  MW_FUZZ_CHECK(again.has_value());
  if constexpr (Comparable<T>::value) MW_FUZZ_CHECK(*again == value);
  MW_FUZZ_CHECK(written(*again) == text);
}

template <class Row>
void rows(std::string_view body) {
  const auto decoded = decode_rows<Row>(body);
  if (decoded) check_round_trip(*decoded, [](std::string_view text) { return decode_rows<Row>(text); });
}

template <class T>
void reply(std::string_view body) {
  const auto decoded = json::read<T>(body);
  if (decoded) check_round_trip(*decoded, [](std::string_view text) { return json::read<T>(text); });
}

void release(std::string_view body) {
  const auto decoded = decode_record<std::optional<AppReleaseRow>>(body);
  if (decoded) {
    check_round_trip(*decoded, [](std::string_view text) { return decode_record<std::optional<AppReleaseRow>>(text); });
  }
}

void token_reply(std::string_view body) {
  const auto brief = read_auth_response(body);
  const auto decoded = decode_record<AuthResponse>(body);
  MW_FUZZ_CHECK(brief.has_value() == decoded.has_value());
  if (!decoded) return;
  MW_FUZZ_CHECK(*brief == *decoded);
  check_round_trip(*decoded, [](std::string_view text) { return read_auth_response(text); });
}

void user(std::string_view body) {
  const auto decoded = read_user(body);
  if (decoded) check_round_trip(*decoded, [](std::string_view text) { return read_user(text); });
}

void pasted_session(std::string_view body) {
  const auto decoded = read_token(body);
  if (!decoded) return;
  check_round_trip(*decoded, [](std::string_view text) { return read_token(text); });
  MW_FUZZ_CHECK(from_auth_tokens(to_auth_tokens(*decoded)) == *decoded);
}

std::string text_of(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void reset_session(std::string_view body) {
  const auto session = account::read_reset_session(body);
  if (!session) return;
  nlohmann::json out = nlohmann::json::object();
  if (session->access_token) out["access_token"] = std::string(session->access_token->expose());
  if (session->refresh_token) out["refresh_token"] = std::string(session->refresh_token->expose());
  if (session->user_id) out["user"] = {{"id", *session->user_id}};
  const auto again = account::read_reset_session(text_of(out));
  MW_FUZZ_CHECK(again.has_value());
  MW_FUZZ_CHECK(again->access_token == session->access_token && again->refresh_token == session->refresh_token &&
                again->user_id == session->user_id);
}

void pending_token(std::string_view body) {
  const auto pending = account::has_pending_token(body);
  if (!pending) return;
  const auto again = account::has_pending_token(*pending ? R"({"pending_token":"p"})" : "{}");
  MW_FUZZ_CHECK(again.has_value() && *again == *pending);
}

void refusal(std::string_view body) {
  const account::FunctionRefusal refused = account::read_refusal(body);
  if (!refused.json) {
    MW_FUZZ_CHECK(!refused.error && !refused.code);
    return;
  }
  nlohmann::json out = nlohmann::json::object();
  if (refused.error) out["error"] = *refused.error;
  if (refused.code) out["code"] = *refused.code;
  const account::FunctionRefusal again = account::read_refusal(text_of(out));
  MW_FUZZ_CHECK(again.json && again.error == refused.error && again.code == refused.code);
}

using Decoder = void (*)(std::string_view);

constexpr Decoder decoders[] = {
    &rows<NoteRow>,                               // A
    &rows<ContentRow>,                            // B
    &rows<VersionedContentRow>,                   // C
    &rows<IdOnly>,                                // D
    &rows<PinState>,                              // E
    &rows<SyncRow>,                               // F
    &rows<ConflictRow>,                           // G
    &rows<ConflictVersionRow>,                    // H
    &rows<DeviceRow>,                             // I
    &rows<DeviceNoteMappingRow>,                  // J
    &rows<DirectoryRow>,                          // K
    &rows<NoteWorkspaceRow>,                      // L
    &rows<TagRow>,                                // M
    &rows<WorkspaceRow>,                          // N
    &rows<LinkedLabelId<TagData>>,                // O
    &rows<LinkedLabelId<WorkspaceData>>,          // P
    &rows<LinkedNoteId>,                          // Q
    &rows<NoteLabelLink<TagData>>,                // R
    &rows<NoteLabelLink<WorkspaceData>>,          // S
    &rows<FileMirrorRow>,                         // T
    &rows<AppReleaseRow>,                         // U
    &rows<DeviceVersionRow>,                      // V
    &rows<SharedWorkspaceRow>,                    // W
    &rows<SharedWorkspaceNoteMapping>,            // X
    &rows<NoteSharedWorkspaceMapping>,            // Y
    &rows<HashRow>,                               // Z
    &rows<DeletedAtRow>,                          // a
    &rows<NoteUploadState>,                       // b
    &rows<NoteSyncState>,                         // c
    &rows<TeamRow>,                               // d
    &rows<TeamMemberRow>,                         // e
    &rows<TeamInvitationRow>,                     // f
    &rows<NoteVersionState>,                      // g
    &rows<NoteVersionRow>,                        // h
    &rows<VersionNumRow>,                         // i
    &rows<SnapshotNumbersRow>,                    // j
    &rows<SnapshotContentRow>,                    // k
    &rows<NoteIdVersionRow>,                      // l
    &rows<UserSettingsRecord>,                    // m
    &release,                                     // n: the latest release, or null
    &token_reply,                                 // o
    &user,                                        // p
    &pasted_session,                              // q
    &reply<SignUpRefusal>,                        // r
    &reply<DeviceFlowResponse>,                   // s
    &reply<TokenPollResponse>,                    // t
    &reset_session,                               // u
    &pending_token,                               // v
    &refusal,                                     // w
};

std::size_t decoder_of(unsigned char selector) {
  constexpr std::size_t count = std::size(decoders);
  if (selector >= 'A' && selector <= 'Z') return static_cast<std::size_t>(selector - 'A') % count;
  if (selector >= 'a' && selector <= 'z') return static_cast<std::size_t>(selector - 'a' + 26) % count;
  return selector % count;
}

}  // namespace

MW_FUZZ_TARGET(cloud_rows) {
  if (size == 0) return 0;
  decoders[decoder_of(data[0])](fuzz::as_text(data + 1, size - 1));
  return 0;
}
