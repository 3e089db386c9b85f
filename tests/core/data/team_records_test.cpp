// JSON forms of teams, members, invitations and shared workspaces, the role
// and invitation-status enumerations, and the user settings records.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/data/team.hpp"
#include "core/data/user_settings.hpp"
#include "tests/core/data/record_test_support.hpp"

namespace mw {
namespace {

using test::Case;
using test::ErrorText;
using test::Fields;
using test::fails;
using test::fails_syntax;
using test::writes;

// The error text of a failed parse, or a marker when it parsed.
template <class E>
std::string parse_error(std::string_view text) {
  // A text that is wrongly accepted comes back as a marker naming the value, such as <parsed
  // Owner>, so the failed comparison shows what it was taken for. The error is read only when the
  // parse failed.
  const auto parsed = from_str<E>(text);
  return parsed ? std::string("<parsed ") + std::string(display_name(*parsed)) + ">" : *parsed.error().text();
}

// The tail shared by the expected "unknown variant" messages for roles. These are compared as
// exact text, so the order of the names and the backquotes matter as much as the names.
const std::string kRoleList = "expected one of `owner`, `admin`, `member`";
// Lists the capitalised JSON names. The lower-case names that to_text gives are refused in JSON,
// which InvitationStatusForms checks.
const std::string kStatusList = "expected one of `Pending`, `Accepted`, `Declined`, `Expired`";

// ---- teams, members, shared workspaces ----------------------------------------

const Fields kTeam = {
    {"id", R"("team-1")"},
    {"name", R"("Writers")"},
    {"description", R"("The writing team")"},
    {"owner_id", R"("user-1")"},
    {"created_at", R"("2025-01-01T00:00:00Z")"},
    {"updated_at", R"("2025-02-01T00:00:00Z")"},
};

// The order here is the order the array form is read in, so moving an entry changes what array()
// means and not just how object() looks.
const Fields kMember = {
    {"team_id", R"("team-1")"},
    {"user_id", R"("user-2")"},
    {"role", R"("admin")"},
    {"joined_at", R"("2025-01-02T00:00:00Z")"},
};

// Four of the nine entries may be missing: description, color, icon and created_by. They sit among
// the required ones, so array_of(n) cuts by place and not by whether a key is required.
const Fields kSharedWorkspace = {
    {"id", R"("sw-1")"},
    {"team_id", R"("team-1")"},
    {"name", R"("Drafts")"},
    {"description", R"("Shared drafts")"},
    {"color", R"("#00aa00")"},
    {"icon", R"("folder")"},
    {"created_by", R"("user-1")"},
    {"created_at", R"("2025-01-03T00:00:00Z")"},
    {"updated_at", R"("2025-01-04T00:00:00Z")"},
};

// Built from kTeam and kMember, which must stay above it: objects at namespace scope in one source
// file are initialised in the order they are defined. The second member differs in user and role,
// so a swapped or doubled element would show in the written text.
const Fields kTeamWithMembers = {
    {"team", kTeam.object()},
    {"members", "[" + kMember.object() + "," + kMember.with("user_id", R"("user-1")").with("role", R"("owner")").object() +
                    "]"},
};

// with() replaces the role where it stands, so the key order inside the membership stays that of
// kMember.
const Fields kAcceptResult = {
    {"team", kTeam.object()},
    {"membership", kMember.with("role", R"("member")").object()},
};

// Each sample must hold every field of its record in declaration order, because check_shape takes
// both the array form and the element count in the messages from it. Required keys are listed in
// the same order, since the first one is the key expected to be reported when several are missing.
// For TeamData, description is left out of the list, so removing all the required keys leaves an
// object with description alone, and the failure must name id.
TEST(TeamRecords, ShareTheRecordForm) {
  test::check_shape<TeamData>({
      .name = "TeamData",
      .sample = kTeam,
      .required = {"id", "name", "owner_id", "created_at", "updated_at"},
  });
  // Four fields, all required: the array with three values must fail with "invalid length 3,
  // expected struct TeamMember with 4 elements".
  test::check_shape<TeamMember>({
      .name = "TeamMember",
      .sample = kMember,
      .required = {"team_id", "user_id", "role", "joined_at"},
  });
  // With nine fields, a tenth value gives two different failures: the text path stops with
  // "trailing characters", while the buffered path counts the elements and reports "invalid length
  // 10, expected 9 elements in sequence".
  test::check_shape<SharedWorkspaceData>({
      .name = "SharedWorkspaceData",
      .sample = kSharedWorkspace,
      .required = {"id", "team_id", "name", "created_at", "updated_at"},
  });
  // Both fields are required, so removing them one after the other ends in {}, and the missing key
  // reported is team.
  test::check_shape<TeamWithMembers>({
      .name = "TeamWithMembers",
      .sample = kTeamWithMembers,
      .required = {"team", "members"},
  });
  // The names under .required must match keys of the sample exactly: without() ignores a key it
  // does not find, and the case would then read successfully where a failure is expected.
  test::check_shape<InvitationAcceptResult>({
      .name = "InvitationAcceptResult",
      .sample = kAcceptResult,
      .required = {"team", "membership"},
  });
}

// Optional keys are written as null when they have no value, so a record read from fewer keys is
// written back with more of them.
TEST(TeamRecords, TeamAndSharedWorkspaceCases) {
  // The last two cases differ in where the failure is placed. An absent owner_id belongs to the
  // record, so the path is empty; a null owner_id is found while reading the field, so the path is
  // owner_id.
  test::run_cases<TeamData>({
      {"a null description reads as absent", kTeam.with("description", "null").object(),
       writes(kTeam.with("description", "null").object())},
      {"without description", kTeam.without("description").object(),
       writes(kTeam.with("description", "null").object())},
      {"without owner_id", kTeam.without("owner_id").object(), fails("missing field `owner_id`")},
      {"an owner given as null", kTeam.with("owner_id", "null").object(),
       fails("invalid type: null, expected a string", "owner_id")},
  });
  // Nine keys less the four optional ones leave the five that SharedWorkspaceData requires.
  const Fields five = kSharedWorkspace.without("description").without("color").without("icon").without("created_by");
  // The expected text is spelled out by hand so that the position of each null among the written
  // keys is checked too. In the array form no value may be left off: eight of nine fail, although
  // four of the fields are optional in an object.
  test::run_cases<SharedWorkspaceData>({
      {"five required keys give nine written, four null", five.object(),
       writes(R"({"id":"sw-1","team_id":"team-1","name":"Drafts","description":null,"color":null,"icon":null,)"
              R"("created_by":null,"created_at":"2025-01-03T00:00:00Z","updated_at":"2025-01-04T00:00:00Z"})")},
      {"eight values", kSharedWorkspace.array_of(8),
       fails("invalid length 8, expected struct SharedWorkspaceData with 9 elements")},
  });
}

// Roles in JSON are matched exactly, with no trimming and no change of case, and the message
// quotes the refused text as it came.
TEST(TeamRecords, MemberRoles) {
  const Fields& m = kMember;
  // A role may also come as an object with the role as its key and null as its value, but it is
  // written back as a plain string. For null and 0 the two paths differ in category as well as
  // message: the text path gives a syntax failure, the buffered path a data failure. That is why
  // these two cases carry a second expectation.
  test::run_cases<TeamMember>({
      {"owner", m.with("role", R"("owner")").object(), writes(m.with("role", R"("owner")").object())},
      {"member", m.with("role", R"("member")").object(), writes(m.with("role", R"("member")").object())},
      {"a capital letter is refused", m.with("role", R"("Admin")").object(),
       fails("unknown variant `Admin`, " + kRoleList, "role")},
      {"a trailing space is refused", m.with("role", R"("owner ")").object(),
       fails("unknown variant `owner `, " + kRoleList, "role")},
      {"one-entry object with null", m.with("role", R"({"owner":null})").object(),
       writes(m.with("role", R"("owner")").object())},
      {"null role", m.with("role", "null").object(), fails_syntax("expected value", "role"),
       fails("invalid type: null, expected string or map", "role")},
      {"a role index", m.with("role", "0").object(), fails_syntax("expected value", "role"),
       fails("invalid type: integer `0`, expected string or map", "role")},
  });
}

// No partial record is given when a nested part fails; the path in the error leads to the
// innermost place that was reached.
TEST(TeamRecords, NestedFailuresFailTheWhole) {
  // A missing key is reported at the object that lacks it, so the path is members[0] and not
  // members[0].joined_at. A bad value is reported at its own field, as in members[1].role, with
  // indexes counted from zero. The last case mixes nothing but arrays on input, yet the written
  // text has keys at each level, since writing does not depend on the form that was read.
  test::run_cases<TeamWithMembers>({
      {"no members", kTeamWithMembers.with("members", "[]").object(),
       writes(kTeamWithMembers.with("members", "[]").object())},
      {"without members", kTeamWithMembers.without("members").object(), fails("missing field `members`")},
      {"a member without joined_at", kTeamWithMembers.with("members", "[" + kMember.without("joined_at").object() + "]").object(),
       fails("missing field `joined_at`", "members[0]")},
      {"the second member has a bad role",
       kTeamWithMembers.with("members", "[" + kMember.object() + "," + kMember.with("role", R"("boss")").object() + "]")
           .object(),
       fails("unknown variant `boss`, " + kRoleList, "members[1].role")},
      {"a team without owner", kTeamWithMembers.with("team", kTeam.without("owner_id").object()).object(),
       fails("missing field `owner_id`", "team")},
      {"a team given as text", kTeamWithMembers.with("team", R"("team-1")").object(),
       fails("invalid type: string \"team-1\", expected struct TeamData", "team")},
      {"members given as null", kTeamWithMembers.with("members", "null").object(),
       fails("invalid type: null, expected a sequence", "members")},
      {"the array form with nested array forms", "[" + kTeam.array() + ",[" + kMember.array() + "]]",
       writes(kTeamWithMembers.with("members", "[" + kMember.object() + "]").object())},
  });
  // The path uses the key of the outer record, membership, and not the name of the nested type.
  test::run_cases<InvitationAcceptResult>({
      {"without membership", kAcceptResult.without("membership").object(), fails("missing field `membership`")},
      {"a membership with a bad role", kAcceptResult.with("membership", kMember.with("role", R"("Owner")").object()).object(),
       fails("unknown variant `Owner`, " + kRoleList, "membership.role")},
  });
  // The position is that of the last character of the refused value: column 43 is the closing
  // quote of "Admin".
  test::check_error_texts<TeamMember>({
      {R"({"team_id":"t","user_id":"u","role":"Admin","joined_at":"j"})",
       "role: unknown variant `Admin`, expected one of `owner`, `admin`, `member` at line 1 column 43"},
  });
  test::check_error_texts<TeamWithMembers>({
      {"{\"team\": {\"id\": \"t\"},\n \"members\": []}", "team: missing field `name` at line 1 column 20"},
  });
}

// ---- enumerations ------------------------------------------------------------

TEST(TeamEnumerations, RoleForms) {
  // For roles one spelling serves both JSON and plain text, so a row needs just two strings; the
  // display name alone has a capital.
  struct Row {
    TeamRole value;
    std::string text;
    std::string display;
  };
  const Row rows[] = {
      {TeamRole::Owner, "owner", "Owner"},
      {TeamRole::Admin, "admin", "Admin"},
      {TeamRole::Member, "member", "Member"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The JSON form is the text form inside quotes, which is why the expected string is built from
    // row.text.
    EXPECT_EQ(json::to_string(row.value), '"' + row.text + '"');
    EXPECT_EQ(to_text(row.value), row.text);
    EXPECT_EQ(display_name(row.value), row.display);
    // The parse result is compared with the value directly, so a failed parse counts as a mismatch
    // and needs no separate check.
    EXPECT_EQ(from_str<TeamRole>(row.text), row.value);
    // read_both gives an empty optional when either path fails, and that is unequal to any role,
    // so this line also fails then.
    EXPECT_EQ(test::read_both<TeamRole>('"' + row.text + '"'), row.value);
  }
}

TEST(TeamEnumerations, InvitationStatusForms) {
  // Unlike a role, a status has two spellings. The JSON form and the display name share the
  // capitalised one, while to_text and from_str use the lower-case one.
  struct Row {
    InvitationStatus value;
    std::string json;  // capitalised
    std::string text;  // lower case, as cloud rows hold it
  };
  const Row rows[] = {
      {InvitationStatus::Pending, "Pending", "pending"},
      {InvitationStatus::Accepted, "Accepted", "accepted"},
      {InvitationStatus::Declined, "Declined", "declined"},
      {InvitationStatus::Expired, "Expired", "expired"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(json::to_string(row.value), '"' + row.json + '"');
    EXPECT_EQ(to_text(row.value), row.text);
    // Compared with row.json because the display name and the JSON name are the same word.
    EXPECT_EQ(display_name(row.value), row.json);
    EXPECT_EQ(from_str<InvitationStatus>(row.text), row.value);
    EXPECT_EQ(test::read_both<InvitationStatus>('"' + row.json + '"'), row.value);
    // Neither form accepts the other.
    EXPECT_EQ(parse_error<InvitationStatus>(row.json), "unknown invitation status: " + row.json);
    // The reverse direction: the plain text spelling, put in quotes as JSON, must be refused with
    // the list of capitalised names.
    const auto lower = json::read<InvitationStatus>('"' + row.text + '"');
    // Stops the test before error() is asked of a result that holds a value.
    ASSERT_FALSE(lower.has_value());
    EXPECT_EQ(lower.error().message, "unknown variant `" + row.text + "`, " + kStatusList);
  }
}

// The message repeats the input unchanged, without trimming or changing its case. "Owner" fails
// for roles even though it is a display name, because from_str takes the lower-case text form.
TEST(TeamEnumerations, TextParseFailures) {
  struct Row {
    std::string text;
    std::string role_error;
    std::string status_error;
  };
  const Row rows[] = {
      {"Owner", "unknown team role: Owner", "unknown invitation status: Owner"},
      {"PENDING", "unknown team role: PENDING", "unknown invitation status: PENDING"},
      {"owner ", "unknown team role: owner ", "unknown invitation status: owner "},
      {"", "unknown team role: ", "unknown invitation status: "},
  };
  for (const Row& row : rows) {
    // The quotes around the text make a trailing space visible in the failure output.
    SCOPED_TRACE("text: '" + row.text + "'");
    EXPECT_EQ(parse_error<TeamRole>(row.text), row.role_error);
    EXPECT_EQ(parse_error<InvitationStatus>(row.text), row.status_error);
  }
}

// These functions return a plain value with no sign that the text was not recognised. An unknown
// role becomes Member and an unknown status becomes Pending, where from_str would report an error;
// a caller that must tell the cases apart needs from_str.
TEST(TeamEnumerations, StoredTextsFallBackSilently) {
  EXPECT_EQ(stored_team_role("owner"), TeamRole::Owner);
  EXPECT_EQ(stored_team_role("admin"), TeamRole::Admin);
  // The match is exact: one trailing space is enough to turn an owner into a member.
  EXPECT_EQ(stored_team_role("owner "), TeamRole::Member);
  EXPECT_EQ(stored_team_role("Admin"), TeamRole::Member);
  EXPECT_EQ(stored_invitation_status("expired"), InvitationStatus::Expired);
  EXPECT_EQ(stored_invitation_status("declined"), InvitationStatus::Declined);
  // The capitalised JSON spelling is not a stored spelling, so an accepted invitation stored that
  // way would read as pending.
  EXPECT_EQ(stored_invitation_status("Accepted"), InvitationStatus::Pending);
  EXPECT_EQ(stored_invitation_status("revoked"), InvitationStatus::Pending);
}

// ---- invitations and their token ---------------------------------------------

constexpr std::string_view kToken = "tok-7f3a9c-SECRET";

// The token stands at index 3, between email and invited_by. The array form depends on that place
// even though the token itself is optional and is left out when writing.
const Fields kInvitation = {
    {"id", R"("inv-1")"},
    {"team_id", R"("team-1")"},
    {"email", R"("ada@example.com")"},
    {"token", '"' + std::string(kToken) + '"'},
    {"invited_by", R"("user-1")"},
    {"role", R"("admin")"},
    {"status", R"("Accepted")"},
    {"expires_at", R"("2025-04-01T00:00:00Z")"},
    {"created_at", R"("2025-03-01T00:00:00Z")"},
    {"responded_at", R"("2025-03-02T00:00:00Z")"},
};

TEST(InvitationRecord, SharesTheRecordForm) {
  // Ten fields are read but nine are written, so the expected text must be given here instead of
  // being taken from the sample. The array form still needs all ten values.
  test::check_shape<TeamInvitation>({
      .name = "TeamInvitation",
      .sample = kInvitation,
      .written = kInvitation.without("token").object(),
      .required = {"id", "team_id", "email", "role", "status", "expires_at", "created_at"},
  });
}

TEST(InvitationRecord, Cases) {
  const Fields& i = kInvitation;
  // What a complete invitation looks like when written: the nine keys other than token, in their
  // usual order.
  const std::string nine = i.without("token").object();
  // In the shifted array case, nine values remain. "user-1" is taken as the token at index 3,
  // "admin" as the inviter at index 4, and "Accepted" lands on the role at index 5, where it is
  // refused. The failure therefore names a role and not the length. When role and status are both
  // missing, declaration order decides which is reported. The wrong-type token message says
  // "integer" without the number, unlike the message for an ordinary text field such as
  // git_remote.
  test::run_cases<TeamInvitation>({
      {"without token, inviter and answer",
       i.without("token").without("invited_by").without("responded_at").object(),
       writes(i.without("token").with("invited_by", "null").with("responded_at", "null").object())},
      {"a null token", i.with("token", "null").object(), writes(nine)},
      // A secret's place names what it found by its kind alone.
      {"a token of the wrong type", i.with("token", "5").object(),
       fails("invalid type: integer, expected a string", "token")},
      {"pending", i.with("status", R"("Pending")").object(), writes(i.without("token").with("status", R"("Pending")").object())},
      {"the lower-case text form is refused", i.with("status", R"("pending")").object(),
       fails("unknown variant `pending`, " + kStatusList, "status")},
      {"status as a one-entry object", i.with("status", R"({"Expired":null})").object(),
       writes(i.without("token").with("status", R"("Expired")").object())},
      {"without status", i.without("status").object(), fails("missing field `status`")},
      {"without role and status the first missing is role", i.without("status").without("role").object(),
       fails("missing field `role`")},
      {"the array form keeps the token's place: without it the values shift", i.without("token").array(),
       fails("unknown variant `Accepted`, " + kRoleList, "[5]")},
      {"the array form with a null token", i.with("token", "null").array(), writes(nine)},
  });
}

TEST(InvitationRecord, TokenIsReadButNeverWritten) {
  // The token is reached by key in the usual order, by key in reverse order, and by place in the
  // array form; the checks below must hold for each.
  for (const std::string& input : {kInvitation.object(), kInvitation.reversed().object(), kInvitation.array()}) {
    SCOPED_TRACE(input);
    const auto invitation = test::read_both<TeamInvitation>(input);
    ASSERT_TRUE(invitation.has_value());
    ASSERT_TRUE(invitation->token.has_value());
    // expose() gives the token's real text, which shows that reading keeps it whole and that its
    // absence from the output comes from writing.
    EXPECT_EQ(invitation->token->expose(), kToken);

    const std::string written = json::to_string(*invitation);
    EXPECT_EQ(written, kInvitation.without("token").object());
    // Checks that the key itself is gone; a token written as null or as a mask would fail here
    // too.
    EXPECT_FALSE(json::to_json(*invitation).contains("token"));
    EXPECT_EQ(json::to_json(*invitation).size(), 9u);

    // A round trip through JSON loses the token: the written text is accepted, but the invitation
    // read from it has none. Code that needs the token afterwards has to keep it separately.
    const auto back = test::read_both<TeamInvitation>(written);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->token.has_value());
  }
}

TEST(InvitationRecord, TokenNeverAppearsInAnyForm) {
  const auto read = test::read_both<TeamInvitation>(kInvitation.object());
  ASSERT_TRUE(read.has_value());
  const TeamInvitation& invitation = *read;
  // Without a token in the value, the searches below would succeed without proving anything.
  ASSERT_TRUE(invitation.token.has_value());
  std::ostringstream streamed;
  streamed << invitation;
  // Lists and optionals are included because they are written through their own element handling,
  // which must not bypass the rule for a single invitation.
  const std::vector<TeamInvitation> list = {invitation, invitation};
  const std::optional<TeamInvitation> maybe = invitation;

  // Covers JSON writing, the JSON value, the debug text and the stream output, as well as
  // PrintToString, which is how GoogleTest shows values in failure messages.
  const std::string forms[] = {
      json::to_string(invitation),
      json::to_json(invitation).dump(),
      json::debug_string(invitation),
      streamed.str(),
      testing::PrintToString(invitation),
      json::to_string(list),
      json::debug_string(list),
      json::to_string(maybe),
      json::debug_string(maybe),
  };
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    EXPECT_EQ(form.find(kToken), std::string::npos);
    // Searches for the middle piece of the token as well, so a shortened form that shows just part
    // of it fails even though the whole token is not found.
    EXPECT_EQ(form.find("7f3a9c"), std::string::npos);
  }
  // The debug form still shows the other fields.
  EXPECT_NE(json::debug_string(invitation).find("ada@example.com"), std::string::npos);

  // A failure while reading an invitation does not quote its token either.
  const auto repeated = json::read<TeamInvitation>(kInvitation.plus("token", R"("other")").object());
  // plus() adds a second token at the end, where with() would have replaced the first, so the
  // input really holds the key twice.
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error().message, "duplicate field `token`");
  // The full error text is searched, with path and position, and not just the message.
  EXPECT_EQ(repeated.error().to_string().find(kToken), std::string::npos);
}

// ---- user settings -------------------------------------------------------------

const Fields kSettings = {
    {"theme", R"("midnight")"},
    {"show_line_numbers", "true"},
    {"show_editor_toolbar", "false"},
    {"auto_sync", "true"},
    {"git_remote", R"("origin")"},
    {"git_branch", R"("main")"},
    {"terminal_enabled", "false"},
    {"terminal_position", R"("bottom")"},
    {"terminal_size", "50"},
    {"excluded_directories", R"("node_modules, .git,target")"},
    {"excluded_extensions", R"(".log,tmp")"},
    {"excluded_patterns", R"("**/draft-*")"},
    {"note_display_mode", R"("filename")"},
    {"discovery_default_path", R"("~/notes")"},
    {"discovery_show_all_files", "true"},
    {"autosave_enabled", "true"},
    {"autosave_duration", "90"},
};

// The keys follow declaration order, because this is compared as exact text. It must begin with
// the theme entry: one case below cuts the first 13 characters and puts another theme in their
// place.
const std::string kAllNullSettings =
    R"({"theme":null,"show_line_numbers":null,"show_editor_toolbar":null,"auto_sync":null,"git_remote":null,)"
    R"("git_branch":null,"terminal_enabled":null,"terminal_position":null,"terminal_size":null,)"
    R"("excluded_directories":null,"excluded_extensions":null,"excluded_patterns":null,"note_display_mode":null,)"
    R"("discovery_default_path":null,"discovery_show_all_files":null,"autosave_enabled":null,"autosave_duration":null})";

// The settings are nested as an object, not as a string holding JSON; the latter is refused in
// StoredRecord.
const Fields kSettingsRecord = {
    {"user_id", R"("user-1")"},
    {"settings", kSettings.object()},
    {"sync_enabled", "true"},
    {"updated_at", R"("2025-03-01T09:30:05.123456+00:00")"},
};

TEST(UserSettingsRecords, ShareTheRecordForm) {
  // No key is required, so check_shape adds no missing-key cases here; an empty object is valid
  // and is covered in Preferences.
  test::check_shape<UserSettings>({.name = "UserSettings", .sample = kSettings});
  test::check_shape<UserSettingsRecord>({
      .name = "UserSettingsRecord",
      .sample = kSettingsRecord,
      .required = {"user_id", "settings", "sync_enabled", "updated_at"},
  });
}

// Every preference may be absent from an object, but the array form still needs exactly seventeen
// values, even if they are all null.
TEST(UserSettingsRecords, Preferences) {
  const Fields& s = kSettings;
  // A key with different case counts as unknown and is skipped, so "Theme" sets nothing. A
  // repeated key fails even when its first value was null, so what counts is that the key was
  // seen, not that it had a value. For the unknown theme, {"theme":null is 13 characters long, so
  // substr(13) starts at the comma before show_line_numbers and the new theme joins on in front of
  // it.
  test::run_cases<UserSettings>({
      {"an empty object writes seventeen nulls", "{}", writes(kAllNullSettings)},
      {"seventeen nulls in the array form", test::array_of_nulls(17), writes(kAllNullSettings)},
      {"sixteen values", test::array_of_nulls(16), fails("invalid length 16, expected struct UserSettings with 17 elements")},
      {"eighteen values", test::array_of_nulls(18), fails_syntax("trailing characters"),
       fails("invalid length 18, expected 17 elements in sequence")},
      {"a null theme is absent", R"({"theme":null})", writes(kAllNullSettings)},
      {"keys match case-sensitively", R"({"Theme":"dark"})", writes(kAllNullSettings)},
      {"an unknown theme is kept", R"({"theme":"Dark"})", writes(R"({"theme":"Dark")" + kAllNullSettings.substr(13))},
      {"any position text is kept", s.with("terminal_position", R"("left")").object(),
       writes(s.with("terminal_position", R"("left")").object())},
      {"git_branch twice", R"({"git_branch":"main","git_branch":"dev"})", fails("duplicate field `git_branch`")},
      {"git_branch twice after null", R"({"git_branch":null,"theme":"dark","git_branch":"dev"})",
       fails("duplicate field `git_branch`")},
      {"a flag as a string", R"({"show_line_numbers":"true"})",
       fails("invalid type: string \"true\", expected a boolean", "show_line_numbers")},
      {"a flag as a number", R"({"auto_sync":1})", fails("invalid type: integer `1`, expected a boolean", "auto_sync")},
      {"a text as a number", R"({"git_remote":1})", fails("invalid type: integer `1`, expected a string", "git_remote")},
  });
}

// Both counts must fit 0 to 65535, and a number outside is refused, not wrapped: 70000 cut to
// sixteen bits would have become 4464.
TEST(UserSettingsRecords, SixteenBitCounts) {
  const Fields& s = kSettings;
  // An integer out of range is an "invalid value", while a fraction or a string is an "invalid
  // type". In the array form the path is an index, and terminal_size, the ninth field, is [8].
  test::run_cases<UserSettings>({
      {"zero", s.with("terminal_size", "0").object(), writes(s.with("terminal_size", "0").object())},
      {"largest", s.with("autosave_duration", "65535").object(), writes(s.with("autosave_duration", "65535").object())},
      {"one above the largest", s.with("autosave_duration", "65536").object(),
       fails("invalid value: integer `65536`, expected u16", "autosave_duration")},
      {"far above", s.with("terminal_size", "70000").object(),
       fails("invalid value: integer `70000`, expected u16", "terminal_size")},
      {"negative", s.with("autosave_duration", "-1").object(),
       fails("invalid value: integer `-1`, expected u16", "autosave_duration")},
      {"a fraction", s.with("terminal_size", "60.5").object(),
       fails("invalid type: floating point `60.5`, expected u16", "terminal_size")},
      {"a string of digits", s.with("autosave_duration", R"("60")").object(),
       fails("invalid type: string \"60\", expected u16", "autosave_duration")},
      {"in the array form", s.with("terminal_size", "70000").array(),
       fails("invalid value: integer `70000`, expected u16", "[8]")},
  });
}

TEST(UserSettingsRecords, StoredRecord) {
  const Fields& r = kSettingsRecord;
  // Null settings fail, but {} is accepted and gives seventeen absent preferences. A failure
  // inside the settings fails the whole record, with settings in front of the field in the path; a
  // wrong array length belongs to the settings as a whole, so the path ends there. The updated_at
  // text is not read as a date, so its spaces and loose format come back unchanged.
  test::run_cases<UserSettingsRecord>({
      {"extra columns are skipped", r.front("id", "42").plus("created_at", R"("2025-01-01T00:00:00Z")").object(),
       writes(r.object())},
      {"without sync_enabled", r.without("sync_enabled").object(), fails("missing field `sync_enabled`")},
      {"null settings", r.with("settings", "null").object(),
       fails("invalid type: null, expected struct UserSettings", "settings")},
      {"empty settings", r.with("settings", "{}").object(), writes(r.with("settings", kAllNullSettings).object())},
      {"settings in the array form", r.with("settings", test::array_of_nulls(17)).object(),
       writes(r.with("settings", kAllNullSettings).object())},
      {"settings as text", r.with("settings", R"("{}")").object(),
       fails("invalid type: string \"{}\", expected struct UserSettings", "settings")},
      {"a bad preference fails the record", r.with("settings", R"({"terminal_size":70000})").object(),
       fails("invalid value: integer `70000`, expected u16", "settings.terminal_size")},
      {"short settings array", r.with("settings", test::array_of_nulls(3)).object(),
       fails("invalid length 3, expected struct UserSettings with 17 elements", "settings")},
      {"null sync_enabled", r.with("sync_enabled", "null").object(),
       fails("invalid type: null, expected a boolean", "sync_enabled")},
      {"null updated_at", r.with("updated_at", "null").object(),
       fails("invalid type: null, expected a string", "updated_at")},
      {"updated_at kept character for character", r.with("updated_at", R"(" 2025-3-1 9:30 +0100 ")").object(),
       writes(r.with("updated_at", R"(" 2025-3-1 9:30 +0100 ")").object())},
  });
  // Column 48 is the last digit of 70000. The record also lacks sync_enabled and updated_at, but
  // the bad number is met first and ends the reading.
  test::check_error_texts<UserSettingsRecord>({
      {R"({"user_id":"u","settings":{"terminal_size":70000}})",
       "settings.terminal_size: invalid value: integer `70000`, expected u16 at line 1 column 48"},
  });
}

// Checks the values in memory, which a comparison of written text alone would not show.
TEST(UserSettingsRecords, ReadValues) {
  const auto settings = test::read_both<UserSettings>(kSettings.object());
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->theme, "midnight");
  // The sample gives false explicitly, and it must stay distinct from a preference that is absent.
  EXPECT_EQ(settings->show_editor_toolbar, false);
  EXPECT_EQ(settings->terminal_size, 50);
  // The list is kept as one string: it is not split at the commas, and the space after the first
  // comma stays.
  EXPECT_EQ(settings->excluded_directories, "node_modules, .git,target");
  EXPECT_EQ(settings->autosave_duration, 90);

  // Reading {} gives the same value as a default-constructed UserSettings, so a default that sets
  // some preference would break this.
  EXPECT_EQ(test::read_both<UserSettings>("{}"), UserSettings{});
}

}  // namespace
}  // namespace mw
