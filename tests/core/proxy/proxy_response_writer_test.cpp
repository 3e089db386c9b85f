// The server's writing of an answer: the exact bytes of the envelope and of
// each kind's value, and every kind read back equal from what it wrote.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/map_codec.hpp"
#include "core/proxy/answer_kind.hpp"
#include "core/proxy/proxy_response.hpp"
#include "tests/core/proxy/result_samples.hpp"
#include "tests/support/sample_values.hpp"

namespace mw::proxy {
namespace {

// Compares what an answer serializes to with literals spelled out in full, then reads answers of
// each kind back. written wraps a payload in an Ok response and serializes it, while answer joins
// the expected envelope by hand, so the two sides share no code. The round-trip tests name no
// kinds: they build one sample for each alternative of ResultPayload::Variant, from a seed and a
// flag for the optional values. The last test looks only at which kind name a request type maps
// to.
std::string written(ResultPayload payload) { return ProxyResponse{ProxyResponse::Ok{std::move(payload)}}.serialize(); }

// Puts type and value in verbatim, so a text value must arrive with its own quotes. Unit cannot be
// built with this, because its answer has no value key at all.
std::string answer(std::string type, std::string value) {
  return R"({"status":"Ok","data":{"type":")" + type + R"(","value":)" + value + "}}";
}

TEST(ProxyResponseWriter, EnvelopeAndScalarKinds) {
  // Whole strings are compared, so key order and the absence of spaces count too. An empty
  // optional kind writes "value":null, whereas Unit leaves the key out. The workspaces map is
  // given n2 before n1 and must come out sorted. The numbers include both ends: INT64_MIN, and
  // UINT64_MAX, which neither a signed 64-bit integer nor a double could carry exactly.
  const std::vector<std::pair<ResultPayload, std::string>> cases = {
      {{result::Unit{}}, R"({"status":"Ok","data":{"type":"Unit"}})"},
      {{result::OptionalPath{}}, answer("OptionalPath", "null")},
      {{result::OptionalDeviceId{}}, answer("OptionalDeviceId", "null")},
      {{result::OptionalAppRelease{}}, answer("OptionalAppRelease", "null")},
      {{result::OptionalDeviceVersion{}}, answer("OptionalDeviceVersion", "null")},
      {{result::OptionalUserSettings{}}, answer("OptionalUserSettings", "null")},
      {{result::OptionalPath{"notes/a b.md"}}, answer("OptionalPath", R"("notes/a b.md")")},
      {{result::Bool{true}}, answer("Bool", "true")},
      {{result::VersionNumber{-3}}, answer("VersionNumber", "-3")},
      {{result::VersionNumber{INT64_MIN}}, answer("VersionNumber", "-9223372036854775808")},
      {{result::Id{""}}, answer("Id", R"("")")},
      {{result::Notes{}}, answer("Notes", "[]")},
      {{result::AllNoteTags{}}, answer("AllNoteTags", "{}")},
      {{result::AllNoteWorkspaces{{result::AllNoteWorkspaces::Value{{"n2", {}}, {"n1", {}}}}}}, answer("AllNoteWorkspaces", R"({"n1":[],"n2":[]})")},
      {{result::UpdateResultData{UpdateResult{UpdateResult::Success{7}}}},
       answer("UpdateResultData", R"({"Success":{"new_version":7}})")},
      {{result::VersionDiffData{VersionDiff{.from_version = 1,
                                            .to_version = 2,
                                            .diff = "",
                                            .additions = UINT64_MAX,
                                            .deletions = 0}}},
       answer("VersionDiffData",
              R"({"from_version":1,"to_version":2,"diff":"","additions":18446744073709551615,"deletions":0})")},
  };
  // written takes its payload by value, so the case keeps its own for the failure message.
  for (const auto& [payload, text] : cases) EXPECT_EQ(written(payload), text) << payload;

  // An error's data is the bare string, not an object with type and value, and an empty text still
  // writes the key.
  EXPECT_EQ(ProxyResponse{ProxyResponse::Err{"Resource not found"}}.serialize(),
            R"({"status":"Err","data":"Resource not found"})");
  EXPECT_EQ(ProxyResponse{ProxyResponse::Err{""}}.serialize(), R"({"status":"Err","data":""})");
}

TEST(ProxyResponseWriter, TextsTakeOnlyTheirEscapes) {
  const std::string text = "\" \\ \n \t \x01 \x1b \b \f \r / \x7f caf\xc3\xa9";
  EXPECT_EQ(written({result::Text{text}}),
            answer("Text", "\"\\\" \\\\ \\n \\t \\u0001 \\u001b \\b \\f \\r / \x7f caf\xc3\xa9\""));
}

// The payload entry goes into an envelope the handler has begun: a comma
// only after an entry, and the envelope then holds one.
TEST(ProxyResponseWriter, AppendsTheDataEntryToTheEnvelope) {
  std::string body = R"({"status":"Ok")";
  // The true says that the body already holds an entry, so the next one starts with a comma. The
  // writer appends to body in place and leaves the envelope's closing brace to the caller.
  EnvelopeWriter envelope{body, true};
  ResultPayload{result::Bool{false}}.serialize(envelope);
  body += '}';
  EXPECT_EQ(body, R"({"status":"Ok","data":{"type":"Bool","value":false}})");
  EXPECT_TRUE(envelope.has_entry);

  std::string bare = "{";
  // Without the flag the envelope counts as empty, and the entry follows the brace directly. The
  // one closing brace in the expected text belongs to data; the envelope is still open.
  EnvelopeWriter first{bare};
  ResultPayload{result::Unit{}}.serialize(first);
  EXPECT_EQ(bare, R"({"data":{"type":"Unit"})");
  EXPECT_TRUE(first.has_entry);
}

// Answers carry every key a record writes, an absent value as null, even
// where the record's own form leaves the key out; never the invitation's
// secret.
TEST(ProxyResponseWriter, RecordsWriteEveryKey) {
  // The fields not set here show the defaults of a fresh Note, such as origin "created" and sync
  // true, so a changed default fails this test just as a changed key order does.
  Note note;
  note.id = "n";
  note.directory_id = "d";
  note.name = "A plan";
  note.created_at = "c";
  note.updated_at = "u";
  EXPECT_EQ(written({result::Note{note}}),
            answer("Note", R"({"id":"n","directory_id":"d","name":"A plan","created_at":"c","updated_at":"u",)"
                           R"("version_number":0,"last_device_id":null,"is_encrypted":false,)"
                           R"("encryption_version":null,"alias":null,"origin":"created","content_hash":null,)"
                           R"("is_pinned":false,"sort_order":0,"sync":true})"));
  // The record's own form is unchanged.
  EXPECT_EQ(json::to_string(note).find("content_hash"), std::string::npos);

  // A file_size of -1 is written as it stands, neither clamped nor turned into null. The fields
  // left out of the initializer come out as null or false.
  AppRelease release{.id = "r",
                     .version = "1.2.0",
                     .platform = AppPlatform::Linux,
                     .download_url = "https://example.org/a",
                     .checksum_sha256 = "c",
                     .signature_ed25519 = "s",
                     .file_size = -1,
                     .released_at = "t"};
  EXPECT_EQ(written({result::OptionalAppRelease{release}}),
            answer("OptionalAppRelease",
                   R"({"id":"r","version":"1.2.0","platform":"linux","arch":null,"download_url":"https://example.org/a",)"
                   R"("checksum_sha256":"c","signature_ed25519":"s","release_notes":null,"min_required_version":null,)"
                   R"("is_critical":false,"is_yanked":false,"file_size":-1,"released_at":"t"})"));

  // No setting is given, yet the nested object is written with its keys set to null, not as null
  // itself or as an empty object.
  UserSettingsRecord settings{.user_id = "u", .sync_enabled = true, .updated_at = "t"};
  EXPECT_EQ(written({result::OptionalUserSettings{settings}}),
            answer("OptionalUserSettings",
                   R"({"user_id":"u","settings":{"theme":null,"show_line_numbers":null,"show_editor_toolbar":null,)"
                   R"("auto_sync":null,"git_remote":null,"git_branch":null,"terminal_enabled":null,)"
                   R"("terminal_position":null,"terminal_size":null,"excluded_directories":null,)"
                   R"("excluded_extensions":null,"excluded_patterns":null,"note_display_mode":null,)"
                   R"("discovery_default_path":null,"discovery_show_all_files":null,"autosave_enabled":null,)"
                   R"("autosave_duration":null},"sync_enabled":true,"updated_at":"t"})"));
  // The top of the unsigned 16-bit range must come out whole. The comma in the searched text rules
  // out a longer number that merely begins with these digits.
  settings.settings.terminal_size = 65535;
  EXPECT_NE(written({result::OptionalUserSettings{settings}}).find(R"("terminal_size":65535,)"), std::string::npos);

  TeamInvitation invitation;
  invitation.id = "i";
  invitation.team_id = "t";
  invitation.email = "a@example.org";
  // A recognisable value, so that the later search for hunter2 finds it under whatever key it
  // might be written.
  invitation.token = SecretString("hunter2-token");
  invitation.expires_at = "e";
  invitation.created_at = "c";
  const std::string body = written({result::Invitation{invitation}});
  EXPECT_EQ(body, answer("Invitation", R"({"id":"i","team_id":"t","email":"a@example.org","invited_by":null,)"
                                       R"("role":"member","status":"Pending","expires_at":"e","created_at":"c",)"
                                       R"("responded_at":null})"));
  EXPECT_EQ(body.find("hunter2"), std::string::npos);

  // The false asks for a sample without optional values. The brace searched for right after null
  // shows that github_metadata closes its object.
  ConflictInfo conflict = mw::test::sample_value<ConflictInfo>(3, false);
  const std::string conflict_body = written({result::ConflictData{conflict}});
  EXPECT_NE(conflict_body.find(R"("github_metadata":null})"), std::string::npos) << conflict_body;
}

// ---- every kind, written and read back ---------------------------------------

using mw::test::sample_of;

template <std::size_t I>
ResultPayload sample_payload(std::size_t seed, bool present) {
  using K = std::variant_alternative_t<I, ResultPayload::Variant>;
  if constexpr (std::is_void_v<typename K::Value>) {
    return ResultPayload{K{}};
  } else {
    K kind;
    kind.value = sample_of<typename K::Value>(seed, present);
    return ResultPayload{std::move(kind)};
  }
}

// Expands the indices from 0 to kind_count - 1 into one initializer each, so a payload's position
// is its variant index. The seed grows along with it: from seed 5, index 0 gets 5 and index 3 gets
// 8, so neighbours with the same value type are built from different seeds.
std::vector<ResultPayload> every_kind(std::size_t seed, bool present) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::vector<ResultPayload>{sample_payload<I>(seed + I, present)...};
  }(std::make_index_sequence<ResultPayload::kind_count>{});
}

TEST(ProxyResponseRoundTrip, EveryKindReadsBackAsWritten) {
  for (const bool present : {true, false}) {
    // The kind at index i is built from seeds i and i + 1, one even and one odd.
    for (std::size_t seed : {0u, 1u}) {
      const std::vector<ResultPayload> payloads = every_kind(seed, present);
      // every_kind follows the variant by itself, so this literal is what notices a kind added or
      // dropped; it has to change with the variant.
      ASSERT_EQ(payloads.size(), 40u);
      for (std::size_t i = 0; i < payloads.size(); ++i) {
        const ProxyResponse response{ProxyResponse::Ok{payloads[i]}};
        SCOPED_TRACE(std::string(payloads[i].name()) + (present ? " with optional values" : " without"));
        // The variant picks its alternative by the kind's type, and that must agree with the slot
        // the sample was built for.
        EXPECT_EQ(payloads[i].kind.index(), i);
        const std::string body = response.serialize();
        // A writer and a reader that agreed on a wrong name would still read back equal, so the
        // name is checked on its own. The closing quote keeps Notes from passing for Note.
        EXPECT_TRUE(body.starts_with(R"({"status":"Ok","data":{"type":")" + std::string(payloads[i].name()) + '"'))
            << body;
        const auto read = ProxyResponse::deserialize(body);
        // This has to stop the test on a failed read, because *read below needs a value.
        ASSERT_TRUE(read) << read.error().to_string() << "\n" << body;
        EXPECT_EQ(*read, response) << body;
      }
    }
  }
}

// With every optional value present, an answer's value is, byte for byte,
// the document writer's text of the same value.
TEST(ProxyResponseRoundTrip, ValuesMatchTheDocumentWriter) {
  // Absent values would break the comparison: an answer writes null where json::to_string may
  // leave the key out, as it does for a note's content_hash.
  const std::vector<ResultPayload> payloads = every_kind(5, true);
  for (const ResultPayload& payload : payloads) {
    SCOPED_TRACE(std::string(payload.name()));
    std::visit(
        [&]<class K>(const K& kind) {
          if constexpr (!std::is_void_v<typename K::Value>) {
            const std::string body = written(payload);
            const std::string head = R"({"status":"Ok","data":{"type":")" + std::string(payload.name()) + R"(","value":)";
            // A failure here leaves only the lambda, and the loop goes on with the next kind. It
            // also guards the substr below, which throws when head is longer than body.
            ASSERT_TRUE(body.starts_with(head)) << body;
            // The 2 stands for the braces closing data and the envelope. For a Bool the body ends
            // in "value":true}}, and cutting head and both braces leaves true.
            EXPECT_EQ(body.substr(head.size(), body.size() - head.size() - 2), json::to_string(kind.value));
          }
        },
        payload.kind);
  }
}

// The kind each request is answered with holds what the operation gives.
TEST(ProxyResponseKinds, RequestsNameTheirAnswers) {
  // The name is that of the answer's kind, not of the request: RootId gives Id. Only types are
  // involved, so no server or request is built.
  EXPECT_EQ(AnswerKind<RootId>::name, "Id");
  EXPECT_EQ(AnswerKind<ops::FetchNoteContent>::name, "Text");
  EXPECT_EQ(AnswerKind<Sync>::name, "Unit");
  EXPECT_EQ(AnswerKind<ops::FetchNotePath>::name, "OptionalPath");
  EXPECT_EQ(AnswerKind<CurrentDeviceId>::name, "OptionalDeviceId");
  EXPECT_EQ(AnswerKind<ops::FetchWorkspace>::name, "Workspace");
  EXPECT_EQ(AnswerKind<ops::FetchNoteTags>::name, "Tags");
  EXPECT_EQ(AnswerKind<ops::FetchNoteWorkspaces>::name, "Workspaces");
  EXPECT_EQ(AnswerKind<ops::SyncSince>::name, "SyncDelta");
  EXPECT_EQ(AnswerKind<ops::UpdateNoteContentVersioned>::name, "UpdateResultData");
}

}  // namespace
}  // namespace mw::proxy
