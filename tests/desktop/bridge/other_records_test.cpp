// The core's records beyond the notebook, from the core's own bytes, as the
// application's models; and the models that go back as the boundary's
// records, byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/ffi/wire_types.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/bridge/converters.hpp"
#include "tests/core/ffi/bytes.hpp"
#include "tests/desktop/bridge/boundary.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::bridge {
namespace {

using mw::test::through_the_boundary;
using mw::test::utc;

// t0 and t1 differ, so a conversion that swaps two time fields of a record fails its comparison.
// They must stay above model_team, whose initializer copies them during start-up in order of
// definition.
const models::Date t0 = utc(2024, 3, 5, 10, 20, 30);
const models::Date t1 = utc(2024, 3, 5, 10, 20, 31, 500000);
constexpr const char* t0_text = "2024-03-05T10:20:30Z";
// The same instant as t1, written with an offset and a fraction: 12:20:31.5 at +02:00 is
// 10:20:31.5 UTC, and the half second is the 500000 passed to utc. Records using this text
// therefore also check that the offset is applied.
constexpr const char* t1_text = "2024-03-05T12:20:31.5+02:00";

// Writes t0 as the creation time and t1 as the update time; model_team is its expected conversion,
// so a value changed here has to change there too.
ffi::FfiTeamData core_team() {
  return ffi::FfiTeamData{.id = "t1", .name = "Writers", .description = std::nullopt, .owner_id = "u1",
                          .created_at = t0_text, .updated_at = t1_text};
}
const models::Team model_team{"t1", "Writers", std::nullopt, "u1", t0, t1};

// Team and joining time are fixed, so callers vary just the user and the role; the expected
// members below repeat "t1" and the instant t1 for that reason.
ffi::FfiTeamMember core_member(std::string user_id, ffi::FfiTeamRole role) {
  return ffi::FfiTeamMember{.team_id = "t1", .user_id = std::move(user_id), .role = role, .joined_at = t1_text};
}

TEST(ModelConversionsDevices, DevicesAndNotePaths) {
  // The model is filled by position, with the last-seen time ahead of the creation time, hence t1
  // before t0.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiDevice{
                .id = "dev", .name = "Laptop", .platform = "linux", .last_seen = t1_text, .created_at = t0_text})),
            (models::Device{"dev", "Laptop", "linux", t1, t0}));
  // A time that does not read stays unknown rather than a made-up instant.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiDevice{
                .id = "dev", .name = "Laptop", .platform = "linux", .last_seen = "yesterday", .created_at = ""})),
            (models::Device{"dev", "Laptop", "linux", std::nullopt, std::nullopt}));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiNoteMapping{
                .device_id = "dev", .note_id = "n1", .local_path = "/notes/a.md", .last_synced = t0_text})),
            (models::NoteMapping{"dev", "n1", "/notes/a.md", t0}));
}

// Nested records are covered as well as flat ones: a team inside its member list and inside an
// accepted invitation has to convert exactly as it does alone.
TEST(ModelConversionsTeams, TeamsMembersInvitationsAndSharedWorkspaces) {
  EXPECT_EQ(to_model(through_the_boundary(core_team())), model_team);
  // Members keep the core's order; an empty list stays empty.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiTeamWithMembers{
                .team = core_team(),
                .members = {core_member("u2", ffi::FfiTeamRole::Member), core_member("u1", ffi::FfiTeamRole::Owner),
                            core_member("u3", ffi::FfiTeamRole::Admin)}})),
            (models::TeamWithMembers{model_team,
                                     {{"t1", "u2", models::TeamRole::member, t1},
                                      {"t1", "u1", models::TeamRole::owner, t1},
                                      {"t1", "u3", models::TeamRole::admin, t1}}}));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiTeamWithMembers{.team = core_team(), .members = {}})),
            (models::TeamWithMembers{model_team, {}}));

  // Pairs a status on the core's side with the model's, so the mapping is spelled out case by case
  // instead of resting on both enumerations having the same order.
  struct StatusCase {
    ffi::FfiInvitationStatus core;
    models::InvitationStatus model;
  };
  for (const auto& c : std::vector<StatusCase>{{ffi::FfiInvitationStatus::Pending, models::InvitationStatus::pending},
                                               {ffi::FfiInvitationStatus::Accepted, models::InvitationStatus::accepted},
                                               {ffi::FfiInvitationStatus::Declined, models::InvitationStatus::declined},
                                               {ffi::FfiInvitationStatus::Expired, models::InvitationStatus::expired}}) {
    // An invitation nobody has answered: responded_at is absent and must stay absent whatever the
    // status says, since the conversion does not derive one from the other.
    const ffi::FfiTeamInvitation invitation{.id = "i1",
                                            .team_id = "t1",
                                            .email = "ann@example.com",
                                            .role = ffi::FfiTeamRole::Admin,
                                            .status = c.core,
                                            .invited_by = "u1",
                                            .expires_at = t1_text,
                                            .created_at = t0_text,
                                            .responded_at = std::nullopt};
    // The model takes the inviter before the role and the status, unlike the core's record, and
    // then the expiry t1 before the creation time t0.
    EXPECT_EQ(to_model(through_the_boundary(invitation)),
              (models::TeamInvitation{"i1", "t1", "ann@example.com", "u1", models::TeamRole::admin, c.model, t1, t0,
                                      std::nullopt}));
  }
  // The reverse of the loop's invitations: the inviter is absent and the answer time is present.
  // Just the answer time is compared here.
  ffi::FfiTeamInvitation answered{.id = "i2", .team_id = "t1", .email = "bo@example.com", .role = ffi::FfiTeamRole::Member,
                                  .status = ffi::FfiInvitationStatus::Accepted, .invited_by = std::nullopt,
                                  .expires_at = t1_text, .created_at = t0_text, .responded_at = t1_text};
  EXPECT_EQ(to_model(through_the_boundary(answered)).responded_at, std::optional<models::Date>(t1));

  // The membership is a single member beside the team, not a list, and carries the role given on
  // joining.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiInvitationAcceptResult{
                .team = core_team(), .membership = core_member("u4", ffi::FfiTeamRole::Member)})),
            (models::InvitationAcceptResult{model_team, {"t1", "u4", models::TeamRole::member, t1}}));
  // Absent and empty are kept apart: the colour is std::nullopt on both sides, while the empty
  // creator comes back as an empty text.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiSharedWorkspaceData{.id = "s1",
                                                                      .team_id = "t1",
                                                                      .name = "Drafts",
                                                                      .description = "shared",
                                                                      .color = std::nullopt,
                                                                      .icon = "star",
                                                                      .created_by = "",
                                                                      .created_at = t0_text,
                                                                      .updated_at = t1_text})),
            (models::SharedWorkspace{"s1", "t1", "Drafts", "shared", std::nullopt, "star", "", t0, t1}));
}

TEST(ModelConversionsMirrors, MirrorsTheirCopiesAndPathRoles) {
  // A mirror that has not synced but has failed: last_synced stays absent while last_error carries
  // its text, so neither field is inferred from the other.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiFileMirror{.id = "m1",
                                                             .user_id = "u1",
                                                             .source_path = "/notes/a.md",
                                                             .target_path = "/backup/a.md",
                                                             .enabled = true,
                                                             .last_synced = std::nullopt,
                                                             .last_error = "disk full",
                                                             .created_at = t0_text,
                                                             .updated_at = t1_text})),
            (models::FileMirror{"m1", "u1", "/notes/a.md", "/backup/a.md", true, std::nullopt, "disk full", t0, t1}));
  // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value. The byte count arrives
  // unchanged, so the model's field has to remain unsigned and 64 bits wide.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiMirrorSyncResult{
                .mirror_id = "m1", .success = true, .error = std::nullopt, .bytes_written = 18446744073709551615ULL})),
            (models::MirrorSyncResult{"m1", true, std::nullopt, 18446744073709551615ULL}));

  // Here the bytes are looked up by the name of a golden case, so the name must match the table's
  // text exactly; the assertion guards the dereference that follows.
  auto target = Converter<ffi::FfiMirrorPathStatus>::lift(mw::test::golden_bytes("a mirror target whose source is a"));
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(to_model(*target), (models::MirrorPathStatus{models::MirrorPathStatus::IsTarget{"a"}}));
  // The payload must travel with the case: the count 3 has to reach the model's IsSource, not just
  // the choice of alternative.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiMirrorPathStatus{ffi::FfiMirrorPathStatus::IsSource{3}})),
            (models::MirrorPathStatus{models::MirrorPathStatus::IsSource{3}}));
  // A default-constructed status is the NotMirrored case, which has no payload to compare.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiMirrorPathStatus{})),
            (models::MirrorPathStatus{models::MirrorPathStatus::NotMirrored{}}));
}

// Platform and architecture are converted independently, and an absent architecture must not turn
// into some default one.
TEST(ModelConversionsReleases, ReleasesWithTheirPlatformsAndArchitectures) {
  // One row holds both sides of a release's platform and architecture; the remaining fields of the
  // release are the same for each row.
  struct Case {
    ffi::FfiAppPlatform platform;
    std::optional<ffi::FfiAppArch> arch;
    models::AppPlatform model_platform;
    std::optional<models::AppArch> model_arch;
  };
  // The rows take in five platforms and three architectures, with iOS and the terminal platform
  // going without an architecture.
  const std::vector<Case> cases = {
      {ffi::FfiAppPlatform::MacOs, ffi::FfiAppArch::X8664, models::AppPlatform::macOS, models::AppArch::x86_64},
      {ffi::FfiAppPlatform::Ios, std::nullopt, models::AppPlatform::iOS, std::nullopt},
      {ffi::FfiAppPlatform::Linux, ffi::FfiAppArch::Aarch64, models::AppPlatform::linux, models::AppArch::aarch64},
      {ffi::FfiAppPlatform::Windows, ffi::FfiAppArch::Universal, models::AppPlatform::windows,
       models::AppArch::universal},
      {ffi::FfiAppPlatform::Tui, std::nullopt, models::AppPlatform::tui, std::nullopt},
  };
  for (const auto& c : cases) {
    // The platform differs from row to row, so its text is enough to tell which one failed.
    SCOPED_TRACE(to_text(c.model_platform));
    // The size is -1 on purpose: the field is signed on both sides, and a conversion through an
    // unsigned type would show up as a huge number. The two flags differ so that swapping them is
    // noticed.
    const ffi::FfiAppRelease release{.id = "r1",
                                     .version = "1.2.0",
                                     .platform = c.platform,
                                     .arch = c.arch,
                                     .download_url = "https://example.com/r1",
                                     .checksum_sha256 = "abc",
                                     .signature_ed25519 = "sig",
                                     .release_notes = "Fixes",
                                     .min_required_version = std::nullopt,
                                     .is_critical = true,
                                     .is_yanked = false,
                                     .file_size = -1,
                                     .released_at = t0_text};
    EXPECT_EQ(to_model(through_the_boundary(release)),
              (models::AppRelease{"r1", "1.2.0", c.model_platform, c.model_arch, "https://example.com/r1", "abc",
                                  "sig", "Fixes", std::nullopt, true, false, -1, t0}));
  }
  // The last check has a time and the last update has none, so an absent time must not be filled
  // from its neighbour.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiDeviceVersion{.device_id = "dev",
                                                                .current_version = "1.1.0",
                                                                .last_check = t1_text,
                                                                .last_update = std::nullopt,
                                                                .update_channel = ffi::FfiUpdateChannel::Beta,
                                                                .auto_update = true})),
            (models::DeviceVersion{"dev", "1.1.0", t1, std::nullopt, models::UpdateChannel::beta, true}));
  // Beta has gone through the bytes inside the device record above; the other two channels are
  // converted directly, without a trip over the boundary.
  EXPECT_EQ(to_model(ffi::FfiUpdateChannel::Alpha), models::UpdateChannel::alpha);
  EXPECT_EQ(to_model(ffi::FfiUpdateChannel::Stable), models::UpdateChannel::stable);
}

// Settings travel in both directions, so each shape is checked through to_model and back through
// ffi_value: all fields absent, all present, and one alone.
TEST(ModelConversionsUserSettings, SettingsAndTheirRowKeepAbsentFieldsAbsent) {
  auto absent = Converter<ffi::FfiUserSettings>::lift(mw::test::golden_bytes("user settings with every field absent"));
  ASSERT_TRUE(absent.has_value());
  // A default-constructed model has no field set, so a conversion that filled in a default value
  // for any of them would fail here.
  EXPECT_EQ(to_model(*absent), models::UserSettings{});

  // All seventeen fields are given by position, so a field added or moved in the struct shifts the
  // values after it. The false flags and the final 0 are present values and must not be taken for
  // absent ones; 65535 is the largest unsigned 16-bit number.
  const ffi::FfiUserSettings every{"dark",   true,   false, true, "origin", "main", true,  "bottom", 65535,
                                   "build",  ".tmp", "*.bak", "list", "/notes", false, false, 0};
  const models::UserSettings every_model{"dark",  true,   false, true, "origin", "main", true,  "bottom", 65535,
                                         "build", ".tmp", "*.bak", "list", "/notes", false, false, 0};
  EXPECT_EQ(to_model(through_the_boundary(every)), every_model);
  // Compares against the record the model came from, so a field dropped on the way back is caught
  // even when to_model reads it correctly.
  EXPECT_EQ(ffi_value(every_model), every);

  // With one field set, a conversion that writes the theme into another field, or gives the others
  // a value, breaks the equality in one direction or the other.
  ffi::FfiUserSettings theme_only;
  theme_only.theme = "light";
  models::UserSettings theme_model;
  theme_model.theme = "light";
  // The row wraps the settings with its owner, a sync flag and a time. The time is parsed to t0,
  // while the nested settings follow the same rules as settings on their own.
  const ffi::FfiUserSettingsRecord row{.user_id = "u1", .settings = theme_only, .sync_enabled = true,
                                       .updated_at = t0_text};
  const auto converted = to_model(through_the_boundary(row));
  EXPECT_EQ(converted, (models::UserSettingsRecord{"u1", theme_model, true, t0}));
  // The settings taken out of the converted row still go back to the record they started from.
  EXPECT_EQ(ffi_value(converted.settings), theme_only);
}

TEST(ModelConversionsErrorLog, TheTimestampStaysTheLogsText) {
  // The capture has to exist before the conversions run, or a line they log would be missed by the
  // check at the end.
  mw::test::LogCapture log;
  // One text without a zone, one that is no time at all and an empty one: each comes back
  // character for character because the field is not parsed.
  for (const char* timestamp : {"2024-03-05 10:20:30", "yesterday", ""}) {
    EXPECT_EQ(to_model(through_the_boundary(ffi::FfiErrorLogEntry{
                  .timestamp = timestamp, .error_type = "sync", .message = "failed", .context = "push"})),
              (models::ErrorLogEntry{timestamp, "sync", "failed", "push"}));
  }
  // A conversion that tried to read these texts as times and logged its failure would leave a line
  // here.
  EXPECT_TRUE(log.lines().empty());
}

TEST(ModelConversionsObsidianImport, ProbesFilesAndResults) {
  // 4294967295, or 2^32 - 1. Read into a signed 32-bit count it would come out as -1, so the
  // models need a wider type for these counts.
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  // The file count sits at the limit and the folder count is small, which also tells the two apart
  // if they are swapped.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiVaultInfo{
                .path = "/v", .is_valid = true, .file_count = most, .folder_count = 3, .error = std::nullopt})),
            (models::VaultInfo{"/v", true, 4294967295LL, 3, std::nullopt}));
  // The size uses the full unsigned 64-bit range while the link count widens from 32 bits. The
  // three flags are true, false, true, so confusing the middle one with a neighbour is visible.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiObsidianFile{.path = "/v/a.md",
                                                               .relative_path = "a.md",
                                                               .size_bytes = 18446744073709551615ULL,
                                                               .preview = "Intro",
                                                               .wiki_link_count = most,
                                                               .embed_count = 2,
                                                               .has_comments = true,
                                                               .has_callouts = false,
                                                               .has_marblewick_meta = true})),
            (models::ObsidianFile{"/v/a.md", "a.md", 18446744073709551615ULL, "Intro", 4294967295LL, 2, true, false,
                                  true}));
  // The errors are listed as b.md, then a.md, and must keep that order. The warning count is given
  // separately from the warnings and is copied, not worked out from the list.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiImportResult{
                .success_count = most,
                .warning_count = 0,
                .errors = {{.file_path = "b.md", .message = "unreadable"}, {.file_path = "a.md", .message = "too big"}},
                .warnings = {},
                .links_converted = 7,
                .embeds_converted = most})),
            (models::ObsidianImportResult{4294967295LL,
                                          0,
                                          {{"b.md", "unreadable"}, {"a.md", "too big"}},
                                          {},
                                          7,
                                          4294967295LL}));
  // The result above has no warnings, so this one supplies an entry; just that list is compared,
  // path first and message second.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiImportResult{
                         .success_count = 1, .warning_count = 1, .errors = {},
                         .warnings = {{.file_path = "c.md", .message = "callout"}}, .links_converted = 0,
                         .embeds_converted = 0}))
                .warnings,
            (std::vector<models::ImportWarning>{{"c.md", "callout"}}));
}

// This direction compares bytes instead of records, since a reader and a writer that shared the
// same mistake would still agree with each other.
TEST(ModelConversionsBack, TheFourModelsGiveTheBytesTheCoreExpects) {
  // Setting one field shows that the absent ones are still written out and that 30 lands in its
  // own place among them.
  models::UserSettings autosave;
  autosave.autosave_duration = 30;
  EXPECT_EQ(ffi::write_whole(ffi_value(autosave)).value(),
            mw::test::golden_bytes("user settings with only an autosave duration of 30"));
  EXPECT_EQ(ffi::write_whole(ffi_value(models::UserSettings{})).value(),
            mw::test::golden_bytes("user settings with every field absent"));
  // The injection method is a separate argument because the options model does not hold it; it is
  // added when the boundary's record is built.
  EXPECT_EQ(ffi::write_whole(ffi_value(models::ObsidianImportOptions{false, false, false},
                                       ffi::FfiInjectionMethod::HtmlComment))
                .value(),
            mw::test::golden_bytes("import options tracking by HTML comment"));
  // Three flags take one byte each, 01 00 01, and the method follows as a four-byte case number, 1
  // for Frontmatter.
  EXPECT_EQ(mw::test::hex_of(ffi::write_whole(ffi_value(models::ObsidianImportOptions{true, false, true},
                                                        ffi::FfiInjectionMethod::Frontmatter))
                                 .value()),
            "01 00 01 00 00 00 01");
  EXPECT_EQ(mw::test::hex_of(ffi::write_whole(ffi_value(models::ObsidianScanOptions{
                                                  {"md", "mdx"}, {".obsidian/**"}, 10485760, 200}))
                                 .value()),
            "00 00 00 02 00 00 00 02 6D 64 00 00 00 03 6D 64 78 "
            "00 00 00 01 00 00 00 0C 2E 6F 62 73 69 64 69 61 6E 2F 2A 2A "
            "00 00 00 00 00 A0 00 00 00 00 00 C8");
  struct RoleCase {
    models::TeamRole role;
    std::string hex;
  };
  // Roles are numbered from 1 in the order owner, admin, member; a changed number would make the
  // other side read a different role.
  for (const auto& c : std::vector<RoleCase>{{models::TeamRole::owner, "00 00 00 01"},
                                             {models::TeamRole::admin, "00 00 00 02"},
                                             {models::TeamRole::member, "00 00 00 03"}}) {
    EXPECT_EQ(mw::test::hex_of(ffi::write_whole(ffi_value(c.role)).value()), c.hex) << to_text(c.role);
    // Back again without bytes, so the two role mappings are checked to be inverses of each other.
    EXPECT_EQ(to_model(ffi_value(c.role)), c.role);
  }
}

}  // namespace
}  // namespace mw::bridge
