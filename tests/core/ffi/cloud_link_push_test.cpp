// A note's tag and workspace links added in the cloud and taken out of it,
// through the C entries, against the hosted-backend emulator.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/ffi/core.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;
using ffi::FfiSyncResult;

using LinkEntry = MwFuture* (*)(MwCore*, MwBuffer, MwBuffer);

// One kind of link: its entries, its cloud table and the texts its calls
// log and fail with.
struct LinkKind {
  std::string_view name;
  LinkEntry add;
  LinkEntry remove;
  std::string_view table;
  std::string_view label_column;
  // The two log texts start with the level word and stop before the fields, which line() appends.
  // The two failure texts are only prefixes, ending in a colon and a space, with the cause
  // expected after them.
  std::string_view added_line;
  std::string_view removed_line;
  std::string_view add_failure;
  std::string_view remove_failure;
};

// The list is built on the first call and shared from then on. Each test loops over it, so a
// further row here puts another kind of link through every check.
const std::vector<LinkKind>& link_kinds() {
  static const std::vector<LinkKind> kinds = {
      {"tag", mw_core_sync_note_tag_to_cloud, mw_core_sync_note_tag_removal_to_cloud, "note_tags", "tag_id",
       "info Synced note tag to Supabase", "info Removed note tag from Supabase",
       "Failed to sync note tag: ", "Failed to remove note tag from Supabase: "},
      {"workspace", mw_core_sync_note_workspace_to_cloud, mw_core_sync_note_workspace_removal_to_cloud,
       "note_workspaces", "workspace_id", "info Synced note workspace to Supabase",
       "info Removed note workspace from Supabase",
       "Failed to sync note workspace: ", "Failed to remove note workspace from Supabase: "},
  };
  return kinds;
}

// The two ids must differ. The removal of an absent link passes unknown_id as the label, and if
// the stored label were the same id, that call would delete the row the test expects to keep.
constexpr std::string_view link_note = unknown_id;
constexpr std::string_view link_label = other_unknown_id;

class FfiCloudLinkPush : public CloudBoundaryTest {
 protected:
  // No notebook is opened: the link calls never read one, so a test that
  // passes here shows they do not.
  void connect() { core_->core->connect_cloud(signed_in_client(), std::string(cloud_email)); }

  // Adding answers with an encoded FfiSyncResult, so it is finished as a buffer, while removing
  // answers with a bare flag that arrives in `number`. Both report success as code 0.
  Finished add(const LinkKind& kind, std::string_view note_id, std::string_view label_id) {
    return finish_buffer(kind.add(core(), text(note_id), text(label_id)));
  }
  Finished remove(const LinkKind& kind, std::string_view note_id, std::string_view label_id) {
    return finish_i8(kind.remove(core(), text(note_id), text(label_id)));
  }

  // That adding the link answered `Outcome`, and that removing the note's
  // link to `label_id` answered `removed_flag`.
  template <class Outcome>
  void expect_added_as(const LinkKind& kind) {
    const Finished added = add(kind, link_note, link_label);
    // The result is decoded only once the code is 0. A failed ASSERT leaves just this helper, so
    // the calling test still runs its later lines.
    ASSERT_EQ(added.code, 0) << added.error().display();
    EXPECT_TRUE(std::holds_alternative<Outcome>(added.value<FfiSyncResult>().value));
  }
  void expect_removed_as(const LinkKind& kind, std::string_view label_id, bool removed_flag) {
    const Finished removed = remove(kind, link_note, label_id);
    ASSERT_EQ(removed.code, 0) << removed.error().display();
    EXPECT_EQ(removed.number, removed_flag ? 1 : 0);
  }

  // The (note, label) pairs of a link table.
  std::vector<std::pair<std::string, std::string>> links(const LinkKind& kind) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& row : emulator_.rows(kind.table)) {
      out.emplace_back(row["note_id"].get<std::string>(), row[std::string(kind.label_column)].get<std::string>());
    }
    return out;
  }

  // The expected text for a tag reads "info Synced note tag to Supabase note_id=<note>
  // tag_id=<label>". The order of the fields and the single spaces matter, as the tests look for
  // this exact line.
  std::string line(std::string_view message, const LinkKind& kind, std::string_view note_id,
                   std::string_view label_id) {
    return std::string(message) + " note_id=" + std::string(note_id) + " " + std::string(kind.label_column) + "=" +
           std::string(label_id);
  }
};

TEST_F(FfiCloudLinkPush, NotConnectedAddingIsSkippedAndRemovingFalseWithoutALogLine) {
  for (const LinkKind& kind : link_kinds()) {
    // Names the kind in any failure below, since both kinds run through the same assertions.
    SCOPED_TRACE(kind.name);
    LogCapture log;
    expect_added_as<FfiSyncResult::Skipped>(kind);
    expect_removed_as(kind, link_label, false);
    EXPECT_TRUE(log.lines().empty()) << log.text();
  }
  // Checked after the loop, so it covers the add and the remove of both kinds: the answers came
  // without a request.
  EXPECT_TRUE(emulator_.journal().requests().empty());
}

TEST_F(FfiCloudLinkPush, ALinkAddedAndRemovedShowsInTheCloudTable) {
  connect();
  for (const LinkKind& kind : link_kinds()) {
    SCOPED_TRACE(kind.name);
    LogCapture log;
    // Neither id is known anywhere: the link still goes up as given.
    expect_added_as<FfiSyncResult::Success>(kind);
    // The whole table is compared, so a second row or swapped ids would fail as well as a missing
    // one.
    EXPECT_EQ(links(kind),
              (std::vector<std::pair<std::string, std::string>>{{std::string(link_note), std::string(link_label)}}));
    EXPECT_TRUE(log.has(line(kind.added_line, kind, link_note, link_label))) << log.text();

    expect_removed_as(kind, link_label, true);
    EXPECT_TRUE(links(kind).empty());
    EXPECT_TRUE(log.has(line(kind.removed_line, kind, link_note, link_label))) << log.text();
  }
}

TEST_F(FfiCloudLinkPush, RemovingALinkTheCloudDoesNotHoldIsTrueAndLeavesTheOthers) {
  connect();
  for (const LinkKind& kind : link_kinds()) {
    SCOPED_TRACE(kind.name);
    expect_added_as<FfiSyncResult::Success>(kind);
    // The label matches no row, though the note does. A delete that filtered on the note alone
    // would empty the table and fail the count below. True therefore means the cloud accepted the
    // request, not that a row went away.
    expect_removed_as(kind, unknown_id, true);
    EXPECT_EQ(links(kind).size(), 1U);
  }
}

TEST_F(FfiCloudLinkPush, ARefusedRequestIsANetworkErrorNamingTheCall) {
  connect();
  for (const LinkKind& kind : link_kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string path = "/rest/v1/" + std::string(kind.table);
    // Both faults are set before either call and are told apart by method: the POST one meets the
    // add, the DELETE one the removal. The path holds the kind's table, so each pass needs its own
    // pair.
    emulator_.add_fault({.method = "POST", .path = path, .nth = 1, .kind = cloud::Fault::Kind::status, .status = 500});
    emulator_.add_fault(
        {.method = "DELETE", .path = path, .nth = 1, .kind = cloud::Fault::Kind::status, .status = 500});
    const Finished added = add(kind, link_note, link_label);
    ASSERT_EQ(added.code, 1);
    EXPECT_EQ(added.error().kind, FfiErrorKind::NetworkError);
    EXPECT_TRUE(added.error().message.starts_with(kind.add_failure)) << added.error().message;
    // A message equal to the prefix would pass the check above, so the length shows that some
    // cause follows it.
    EXPECT_GT(added.error().message.size(), kind.add_failure.size());
    const Finished removed = remove(kind, link_note, link_label);
    ASSERT_EQ(removed.code, 1);
    EXPECT_EQ(removed.error().kind, FfiErrorKind::NetworkError);
    EXPECT_TRUE(removed.error().message.starts_with(kind.remove_failure)) << removed.error().message;
    // The removal was refused too, so it cannot have cleared the table: no row means the refused
    // add stored nothing.
    EXPECT_TRUE(links(kind).empty());
  }
}

}  // namespace
}  // namespace mw::test
