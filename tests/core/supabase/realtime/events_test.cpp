// The realtime event values and their debug texts.

#include "core/supabase/realtime/events.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace mw::supabase::realtime {
namespace {

// Events can only be moved. A copy added by accident, for example by passing an event by value,
// fails to compile.
static_assert(!std::is_copy_constructible_v<RealtimeEvent>);
// A move that cannot throw lets a std::vector of events grow without the risk of being left half
// moved.
static_assert(std::is_nothrow_move_constructible_v<RealtimeEvent>);
// Indices therefore run from 0 to 52. A new alternative has to change this number and, unless it
// goes at the very end, the indices tested below.
static_assert(std::variant_size_v<RealtimeEventVariant> == 53);

// Builds an event from an empty T and returns its place in the variant, so T has to be default
// constructible.
template <class T>
std::size_t index_of() {
  return RealtimeEvent(T{}).index();
}

// Checks chosen places in the order, among them the step from row changes to connection events at
// 41 and 42. An alternative slipped in ahead of Connected would move it to 43, Unknown to 49 and
// the last one to 53.
TEST(RealtimeEvent, KeepsTheVariantOrder) {
  EXPECT_EQ(index_of<events::NoteInsert>(), 0u);
  EXPECT_EQ(index_of<events::NoteVersionInsert>(), 3u);
  EXPECT_EQ(index_of<events::NoteWorkspaceDelete>(), 24u);
  EXPECT_EQ(index_of<events::FileMirrorDelete>(), 41u);
  EXPECT_EQ(index_of<events::Connected>(), 42u);
  EXPECT_EQ(index_of<events::Unknown>(), 48u);
  EXPECT_EQ(index_of<events::TeamMembershipReconciled>(), 52u);
}

TEST(RealtimeEvent, DebugTextsNameTheVariantAndItsFields) {
  struct Case {
    RealtimeEvent event;
    const char* text;
  };
  // A plain array builds each move-only event in place, where a std::vector filled from a braced
  // list would have to copy them. Quotes and line breaks are escaped, so a text always stays on
  // one line. The payload of Unknown is shown only as <object>, which keeps the token inside it
  // out of the text. A partial row shows its key columns and then "..", so unsent columns are not
  // mistaken for empty ones. The field new_ is printed as "new".
  Case cases[] = {
      {events::Connected{}, "Connected"},
      {events::Reconnected{.attempt = 3}, "Reconnected { attempt: 3 }"},
      {events::Disconnected{.reason = "Channel \"x\"\n"}, R"(Disconnected { reason: "Channel \"x\"\n" })"},
      {events::Reconnecting{.attempt = 1}, "Reconnecting { attempt: 1 }"},
      {events::Error{.message = "boom"}, R"(Error { message: "boom" })"},
      {events::SubscriptionConfirmed{.topic = "realtime:public:4"},
       R"(SubscriptionConfirmed { topic: "realtime:public:4" })"},
      {events::FullSyncRequired{.reason = "lost", .dropped_count = 7},
       R"(FullSyncRequired { reason: "lost", dropped_count: 7 })"},
      {events::TeamMembershipLost{.team_id = "t", .team_name = std::nullopt},
       R"(TeamMembershipLost { team_id: "t", team_name: None })"},
      {events::TeamMembershipGained{.team_id = "t", .team_name = "Core"},
       R"(TeamMembershipGained { team_id: "t", team_name: "Core" })"},
      {events::TeamMembershipReconciled{.lost_count = 1, .gained_count = 2},
       "TeamMembershipReconciled { lost_count: 1, gained_count: 2 }"},
      {events::Unknown{.table = "x", .event_type = "TRUNCATE", .payload = {{"new", {{"token", "secret"}}}}},
       R"(Unknown { table: Some("x"), event_type: Some("TRUNCATE"), payload: <object> })"},
      {events::NoteTagDelete{.old = {.row = {.note_id = "n", .tag_id = "t", .assigned_at = "a"}}},
       R"(NoteTagDelete { old: NoteTagRecord { note_id: "n", tag_id: "t", assigned_at: "a", deleted_at: None } })"},
      {events::NoteTagDelete{.old = {.row = {.note_id = "n", .tag_id = "t"}, .partial = true}},
       R"(NoteTagDelete { old: NoteTagRecord { note_id: "n", tag_id: "t", .. } })"},
      {events::DirectoryUpdate{.old = {.row = {.id = "d"}, .partial = true},
                               .new_ = {.id = "d",
                                        .parent_id = "root",
                                        .user_id = "u",
                                        .name = "Inbox",
                                        .created_at = "c",
                                        .updated_at = "u2"}},
       R"(DirectoryUpdate { old: DirectoryRecord { id: "d", .. }, new: DirectoryRecord { id: "d", )"
       R"(parent_id: "root", user_id: "u", name: "Inbox", created_at: "c", updated_at: "u2", deleted_at: None } })"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.event), c.text);
}

// Unset optional fields print as None and set ones as Some(...), while plain strings print bare.
TEST(RealtimeEvent, ShowsANoteWithItsWholeBody) {
  NoteRecord note{.id = "n",
                  .directory_id = "d",
                  .user_id = "u",
                  .name = "Plan",
                  .content = "line one\nline \"two\"",
                  .version_number = -1,
                  .last_device_id = std::nullopt,
                  .is_encrypted = true,
                  .encryption_version = 2,
                  .origin = "",
                  .alias = std::nullopt,
                  .created_at = "c",
                  .updated_at = "u"};
  // The empty origin prints as "" and not None, because it is a plain string. The fields not named
  // above, deleted_at, is_pinned and sync, print as None.
  EXPECT_EQ(debug_text(events::NoteInsert{.record = note}),
            R"(NoteInsert { record: NoteRecord { id: "n", directory_id: "d", user_id: "u", name: "Plan", )"
            R"(content: Some("line one\nline \"two\""), version_number: -1, last_device_id: None, )"
            R"(is_encrypted: true, encryption_version: Some(2), origin: "", alias: None, created_at: "c", )"
            R"(updated_at: "u", deleted_at: None, is_pinned: None, sync: None } })");
}

TEST(RealtimeEvent, NeverShowsAnInvitationToken) {
  // Gives the text of one invitation in which only the token varies, so any difference between two
  // results comes from the token.
  auto text_with = [](std::optional<std::string> token) {
    TeamInvitationRecord invitation{.id = "i",
                                    .team_id = "t",
                                    .email = "ada@example.org",
                                    .token = token ? std::optional(SecretString(*token)) : std::nullopt,
                                    .invited_by = "u",
                                    .role = "member",
                                    .status = "pending",
                                    .expires_at = "e",
                                    .created_at = "c",
                                    .responded_at = std::nullopt};
    return debug_text(events::TeamInvitationInsert{.record = std::move(invitation)});
  };
  const std::string one = text_with("zq-4f1a9c");
  // Equal texts for a short, a long and an empty token show that neither the characters nor the
  // length come through.
  EXPECT_EQ(one, text_with("another-secret-entirely"));
  EXPECT_EQ(one, text_with(""));
  // The two halves of the token are searched for separately, so a text that showed just its start
  // or its end would fail too.
  EXPECT_EQ(one.find("zq"), std::string::npos);
  EXPECT_EQ(one.find("4f1a9c"), std::string::npos);
  // Only the token is hidden. The other fields stay readable.
  EXPECT_NE(one.find(R"(email: "ada@example.org")"), std::string::npos);
  EXPECT_NE(one.find("token: Some(<redacted>)"), std::string::npos);
  // A missing token still reads differently from a hidden one. The search includes the next
  // field's name so that the None found is the token's.
  EXPECT_NE(text_with(std::nullopt).find("token: None, invited_by"), std::string::npos);
}

}  // namespace
}  // namespace mw::supabase::realtime
