// The core's notebook records, lifted from the core's own bytes, as the
// application's models; the core's errors as the application's error; and
// a model carried through a QVariant as a queued signal carries it.

#include <gtest/gtest.h>

#include <QVariant>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/ffi/wire_types.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/converters.hpp"
#include "desktop/bridge/golden.hpp"
#include "desktop/state/model_metatypes.hpp"
#include "tests/core/ffi/bytes.hpp"
#include "tests/desktop/bridge/boundary.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::bridge {
namespace {

using namespace std::chrono;

using test::through_the_boundary;
using test::utc;

// A resolved conflict whose two times are written differently: one with milliseconds in UTC, the
// other with an offset. The remote device is absent and the base content is empty, which must stay
// distinct after conversion. Tests copy it and change single fields, and it has to stay in step
// with `model_conflict`.
ffi::FfiConflictInfo core_conflict() {
  return ffi::FfiConflictInfo{.id = "c1",
                              .note_id = "n1",
                              .note_name = "Plans",
                              .base_version = 1,
                              .local_version = 2,
                              .remote_version = 3,
                              .base_content = "",
                              .local_content = "local",
                              .remote_content = "remote",
                              .local_device_id = "a",
                              .remote_device_id = std::nullopt,
                              .conflict_path = "/conflicts/c1",
                              .resolved = true,
                              .resolution = "KeepRemote",
                              .created_at = "2024-03-05T10:20:30.123Z",
                              .resolved_at = "2024-03-05T12:20:30+02:00"};
}

models::ConflictInfo model_conflict() {
  return models::ConflictInfo{"c1",
                              "n1",
                              "Plans",
                              1,
                              2,
                              3,
                              "",
                              "local",
                              "remote",
                              "a",
                              std::nullopt,
                              "/conflicts/c1",
                              true,
                              models::ConflictResolution::keepRemote,
                              utc(2024, 3, 5, 10, 20, 30, 123000),
                              utc(2024, 3, 5, 10, 20, 30)};
}

// Reads stored bytes instead of writing a record first, so a change made alike to the writer and
// the reader still shows here.
TEST(ModelConversions, TheGoldenNoteBecomesItsModel) {
  const std::string bytes = test::golden_bytes("a note with every optional present");
  // `golden_bytes` returns an empty string for an unknown name, so a renamed case stops here and
  // not as a puzzling lift error.
  ASSERT_FALSE(bytes.empty());
  auto lifted = Converter<ffi::FfiNote>::lift(bytes);
  ASSERT_TRUE(lifted.has_value()) << lifted.error().description();
  // The ninth value, after the origin, has no counterpart in the core's record and stays empty;
  // the golden case's optionals are the alias "t", the encryption version 1 and the device "d1".
  EXPECT_EQ(to_model(*lifted),
            (models::Note{"n2", "d1", "Todo", utc(2026, 1, 2, 3, 4, 5), utc(2026, 1, 3, 3, 4, 5), 7, "t",
                          models::NoteOrigin::discovered, std::nullopt, true, -2, true, 1, "d1", false}));
}

// Each record is written to bytes, lifted and then converted, so a field lost or swapped at either
// step makes the comparison fail. The expected models are spelled out by hand and not derived from
// the records.
TEST(ModelConversions, EveryNotebookRecordFromCoreBytes) {
  // Here the optionals are absent, where the golden note has them present. The content hash is set
  // although the model has no place for it: it must not disturb the other fields.
  const ffi::FfiNote note{.id = "n1",
                          .directory_id = "d1",
                          .name = "Plan",
                          .created_at = "2024-03-05T10:20:30Z",
                          .updated_at = "2024-03-05T10:20:31.5Z",
                          .version_number = 4,
                          .alias = std::nullopt,
                          .origin = ffi::FfiNoteOrigin::TomlConfig,
                          .is_pinned = false,
                          .sort_order = 9,
                          .is_encrypted = false,
                          .encryption_version = std::nullopt,
                          .last_device_id = std::nullopt,
                          .sync_enabled = false,
                          .content_hash = "hash"};
  // The half second in "10:20:31.5Z" is 500000 microseconds. The two times differ so that swapping
  // them would be noticed.
  const models::Note note_model{"n1",  "d1", "Plan", utc(2024, 3, 5, 10, 20, 30), utc(2024, 3, 5, 10, 20, 31, 500000),
                                4,     std::nullopt, models::NoteOrigin::tomlConfig, std::nullopt, false, 9, false,
                                std::nullopt, std::nullopt, false};
  const ffi::FfiDirectory directory{.id = "d1",
                                    .parent_id = "root",
                                    .name = "Work",
                                    .created_at = "2024-03-05T10:20:30Z",
                                    .updated_at = "2024-03-05T10:20:30Z",
                                    .sort_order = -3};
  // The sixth value is an optional that the core's directory does not carry, so it stays empty;
  // the negative sort order follows it.
  const models::Directory directory_model{"d1",         "root", "Work", utc(2024, 3, 5, 10, 20, 30),
                                          utc(2024, 3, 5, 10, 20, 30), std::nullopt, -3};
  const ffi::FfiTag tag{.id = "t1", .name = "red", .description = std::nullopt, .color = "#f00", .icon = std::nullopt};
  const models::Tag tag_model{"t1", "red", std::nullopt, "#f00", std::nullopt};
  const ffi::FfiWorkspace workspace{.id = "w1", .name = "Home", .description = "d", .color = std::nullopt, .icon = "i"};
  const models::Workspace workspace_model{"w1", "Home", "d", std::nullopt, "i"};
  // Differs from `tag` in id and name, so that the order of a list holding both can be checked.
  const ffi::FfiTag second_tag{.id = "t2", .name = "blue", .description = {}, .color = {}, .icon = {}};

  EXPECT_EQ(to_model(through_the_boundary(note)), note_model);
  EXPECT_EQ(to_model(through_the_boundary(directory)), directory_model);
  // A tree item is a variant: the alternative chosen must survive the trip as well as the record
  // inside it.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiTreeItem{ffi::FfiTreeItem::Note{note}})),
            models::TreeItem::note(note_model));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiTreeItem{ffi::FfiTreeItem::Directory{directory}})),
            models::TreeItem::directory(directory_model));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiDisplayContent{
                .display = "text", .was_hidden = true, .raw_frontmatter = "---\n", .html_comment_hidden = false})),
            (models::DisplayContent{"text", true, "---\n", false}));
  EXPECT_EQ(to_model(through_the_boundary(tag)), tag_model);
  EXPECT_EQ(to_model(through_the_boundary(workspace)), workspace_model);
  // The core's order of tags is kept; none is none.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiNoteTagAssociation{.note_id = "n1", .tags = {second_tag, tag}})),
            (models::NoteTagAssociation{"n1", {models::Tag{"t2", "blue", {}, {}, {}}, tag_model}}));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiNoteTagAssociation{.note_id = "n1", .tags = {}})),
            (models::NoteTagAssociation{"n1", {}}));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiNoteWorkspaceAssociation{.note_id = "n1", .workspaces = {workspace}})),
            (models::NoteWorkspaceAssociation{"n1", {workspace_model}}));
  // The time ends in one microsecond, the smallest step the model's date is checked for here;
  // rounding to milliseconds would lose it.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiNoteVersion{.id = "v1",
                                                              .note_id = "n1",
                                                              .version_number = 2,
                                                              .content = "body",
                                                              .device_id = "dev",
                                                              .created_at = "2024-03-05T10:20:30.000001Z"})),
            (models::NoteVersion{"v1", "n1", 2, "body", "dev", utc(2024, 3, 5, 10, 20, 30, 1)}));
  // The content size is the largest unsigned 64-bit value. It passes unchanged because the model
  // keeps this field unsigned, unlike the sync counts, which are refused above the signed range.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiNoteVersionInfo{.id = "v1",
                                                                  .note_id = "n1",
                                                                  .version_number = 2,
                                                                  .device_id = std::nullopt,
                                                                  .created_at = "2024-03-05T10:20:30Z",
                                                                  .content_size = 18446744073709551615ULL})),
            (models::NoteVersionInfo{"v1", "n1", 2, std::nullopt, utc(2024, 3, 5, 10, 20, 30),
                                     18446744073709551615ULL}));
  EXPECT_EQ(to_model(through_the_boundary(
                ffi::FfiVersionDiff{.from_version = 1, .to_version = 2, .diff = "+x", .additions = 1, .deletions = 0})),
            (models::VersionDiff{1, 2, "+x", 1, 0}));
  EXPECT_EQ(to_model(through_the_boundary(core_conflict())), model_conflict());
  // Zero is a valid payload of a success and must not be taken for a missing one.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiUpdateResult{ffi::FfiUpdateResult::Success{0}})),
            (models::UpdateResult{models::UpdateResult::Success{0}}));
  // The conflict nested in the variant goes through the same conversion as a lone one, times and
  // resolution text included.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiUpdateResult{ffi::FfiUpdateResult::Conflict{core_conflict()}})),
            (models::UpdateResult{models::UpdateResult::Conflict{model_conflict()}}));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiConflictResolution::autoMerge)),
            models::ConflictResolution::autoMerge);
  // The one check in the other direction, from the application's choice to the core's enum.
  EXPECT_EQ(to_ffi(models::ConflictResolution::keepRemote), ffi::FfiConflictResolution::keepRemote);

  // The six counts are all different, so two of them swapped on the way would not go unnoticed.
  const ffi::FfiSyncAllResult sync{.synced = 3,
                                   .skipped = 1,
                                   .failed = 0,
                                   .conflicts_created = 2,
                                   .directories_synced = 5,
                                   .errors = {"a", "b"},
                                   .snapshot_stale = true,
                                   .encrypted_skipped_vault_locked = 4};
  // This conversion can fail, so it yields a model or an error; comparing with a plain model also
  // requires that it succeeded.
  EXPECT_EQ(to_model(through_the_boundary(sync)), (models::SyncAllResult{3, 1, 0, 2, 5, {"a", "b"}, true, 4}));
}

// The core counts in unsigned 64 bits, the model in signed. The two values are the smallest that
// does not fit, 9223372036854775808, and the largest possible, 18446744073709551615, which a bare
// cast would turn into -1.
TEST(ModelConversions, ACountAboveTheModelsRangeIsRefused) {
  for (const std::uint64_t too_many :
       {static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1, std::numeric_limits<std::uint64_t>::max()}) {
    ffi::FfiSyncAllResult sync{};
    // The other counts stay zero, so the refusal can come only from this field, the last of the
    // record.
    sync.encrypted_skipped_vault_locked = too_many;
    auto model = to_model(through_the_boundary(sync));
    ASSERT_FALSE(model.has_value());
    EXPECT_EQ(model.error().kind, models::MarblewickErrorKind::internal);
    // The payload must name the offending field, in camel case and not as the record spells it.
    EXPECT_NE(model.error().payload.find("encryptedSkippedVaultLocked"), std::string::npos) << model.error().payload;
  }
  // The largest signed value still converts, which pins the limit from below: the refusal starts
  // exactly one above it.
  ffi::FfiSyncAllResult at_the_edge{};
  at_the_edge.synced = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(to_model(at_the_edge).value().synced, std::numeric_limits<std::int64_t>::max());
}

// Only letter case is forgiven. An underscore, a leading space or an unknown word gives no
// resolution, as does an absent text.
TEST(ModelConversions, StoredResolutionTextsReadInAnyCase) {
  // An empty `resolution` means the text is expected to be unreadable, not that the conversion
  // fails.
  struct Case {
    std::optional<std::string> text;
    std::optional<models::ConflictResolution> resolution;
  };
  const std::vector<Case> cases = {
      {"KeepLocal", models::ConflictResolution::keepLocal},   {"keepLocal", models::ConflictResolution::keepLocal},
      {"KEEPREMOTE", models::ConflictResolution::keepRemote}, {"AutoMerge", models::ConflictResolution::autoMerge},
      {"keep_local", std::nullopt},                           {" keepremote", std::nullopt},
      {"manual", std::nullopt},                               {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(absent)"));
    // A fresh copy for each row; `resolved` stays true in it, even where the resolution comes out
    // empty.
    auto conflict = core_conflict();
    conflict.resolution = c.text;
    // Unreadable texts convert without a resolution, whatever `resolved` says.
    EXPECT_EQ(to_model(through_the_boundary(conflict)).resolution, c.resolution);
  }
  // The same reading called directly, giving the core's enum: it shows that the rule lies in this
  // function and not just in the record's conversion.
  EXPECT_EQ(conflict_resolution_from_text("KeepLocal"), ffi::FfiConflictResolution::keepLocal);
  EXPECT_EQ(conflict_resolution_from_text("keep_local"), std::nullopt);
}

// `created_at` has a space where the format wants a "T". The conversion still gives a model: only
// the bad field falls back to the distant past, and the good time beside it is kept.
TEST(ModelConversions, UnreadableTimesBecomeTheDistantPastAndAreLogged) {
  auto directory = ffi::FfiDirectory{.id = "d1", .parent_id = "", .name = "n", .created_at = "2024-03-05 10:20:30Z",
                                     .updated_at = "2024-03-05T10:20:30Z", .sort_order = 0};
  // Has to exist before the conversion, or the line it is to catch would be missed.
  test::LogCapture log;
  const auto model = to_model(through_the_boundary(directory));
  EXPECT_EQ(model.created_at, models::distant_past());
  EXPECT_EQ(model.updated_at, utc(2024, 3, 5, 10, 20, 30));
  // Exactly one line, quoting the text as received, so that the bad value can be found.
  EXPECT_EQ(log.lines_containing("Failed to parse ISO8601 date string: 2024-03-05 10:20:30Z.").size(), 1u);
}

// Several core kinds share one application kind: the io and both daemon errors become internal, a
// locked database becomes a database error. An empty message is replaced by a fixed text for a
// missing resource, a locked vault and a running daemon, but stays empty for invalid input.
TEST(ModelConversions, EveryCoreErrorToItsApplicationError) {
  using K = models::MarblewickErrorKind;
  using F = ffi::FfiErrorKind;
  // `description` is held apart from `expected` because it is not always built from the payload: a
  // locked vault and a missing initialization show a sentence of their own.
  struct Case {
    ffi::FfiError error;
    models::MarblewickError expected;
    std::string description;
  };
  const std::vector<Case> cases = {
      {{F::NotFound, ""}, {K::notFound, "Resource not found"}, "Not found: Resource not found"},
      {{F::IoError, "disk"}, {K::internal, "disk"}, "Internal error: disk"},
      {{F::DatabaseError, "db"}, {K::database, "db"}, "Database error: db"},
      {{F::DatabaseLocked, "held"}, {K::database, "held"}, "Database error: held"},
      {{F::EncryptionError, "bad key"}, {K::encryption, "bad key"}, "Encryption error: bad key"},
      {{F::NetworkError, "down"}, {K::network, "down"}, "Network error: down"},
      {{F::InvalidInput, ""}, {K::validation, ""}, "Validation error: "},
      {{F::NotInitialized, ""}, {K::notInitialized, ""}, "marblewick has not been initialized"},
      {{F::PermissionDenied, "no"}, {K::permissionDenied, "no"}, "Permission denied: no"},
      {{F::VaultLocked, ""},
       {K::vaultLocked, "Vault is locked - unlock required"},
       "Encryption vault is locked. Unlock with your password to continue."},
      {{F::DaemonError, "systemctl"}, {K::internal, "systemctl"}, "Internal error: systemctl"},
      {{F::DaemonAlreadyRunning, ""}, {K::internal, "Daemon is already running"}, "Internal error: Daemon is already running"},
  };
  // Twelve rows for twelve kinds: a kind added to the core without a row here stops the test
  // before the loop. It compares counts only, so each row must still name a different kind.
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(ffi::ffi_error_kind_count));
  for (const auto& c : cases) {
    SCOPED_TRACE(ffi::variant_name(c.error.kind));
    // As a failed call hands it over: read from the core's error bytes.
    auto bytes = ffi::write_whole(c.error);
    // Asserted and not just expected, since the next step reads through the result.
    ASSERT_TRUE(bytes.has_value());
    auto lifted = Converter<ffi::FfiError>::lift(*bytes);
    ASSERT_TRUE(lifted.has_value());
    // `CallError` holds either an error the core reported, as here, or a fault of the binding
    // itself, as in the panic test.
    const auto converted = to_model(CallError(*lifted));
    EXPECT_EQ(converted, c.expected);
    EXPECT_EQ(converted.description(), c.description);
  }
}

// A panic's message can contain paths from the user's machine. It goes to the log for diagnosis,
// while the error shown carries a fixed text.
TEST(ModelConversions, APanicShowsAFixedTextAndLogsItsDetail) {
  test::LogCapture log;
  const auto panic = to_model(CallError(BindingInternalError::core_panic("index out of bounds in /home/u/notes")));
  EXPECT_EQ(panic, (models::MarblewickError{models::MarblewickErrorKind::internal, "the core stopped unexpectedly"}));
  // Checks the full description too, since that is a separate string built from the kind and
  // payload.
  EXPECT_EQ(panic.description().find("/home/u"), std::string::npos);
  EXPECT_EQ(log.lines_containing("index out of bounds in /home/u/notes").size(), 1u);

  // A fault found by the binding has no such detail, so its own wording is passed on, after the
  // prefix of internal errors.
  const auto overflow = to_model(CallError(BindingInternalError(BindingFault::bufferOverflow)));
  EXPECT_EQ(overflow.description(), "Internal error: Reading the requested value would read past the end of the buffer");
}

// The variant must give back an equal value of the same type. The row is a workspace with its flag
// set, so losing either the alternative or the flag would fail the comparison.
TEST(ModelConversions, AModelTravelsInAQVariant) {
  const models::TreeItem row = models::TreeItem::workspace(models::Workspace{"w1", "Home", {}, {}, {}}, true);
  const QVariant carried = QVariant::fromValue(row);
  // Checked first because `value` returns a default-constructed object when the type does not
  // match, which would hide the reason.
  ASSERT_TRUE(carried.canConvert<models::TreeItem>());
  EXPECT_EQ(carried.value<models::TreeItem>(), row);
  // A second type, with dates, an enum and absent optionals, shows that this is not special to
  // tree items.
  const auto conflict = QVariant::fromValue(model_conflict());
  EXPECT_EQ(conflict.value<models::ConflictInfo>(), model_conflict());
}

}  // namespace
}  // namespace mw::bridge
