// Conflicts of both places through the C entries, against the emulator: a
// stale save makes one in the notebook, a push over another device's edit
// one in the cloud. Both are listed while connected, each saying where it
// lives; the notebook's also while offline; and each is resolved where it
// lives, the other place left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

using ffi::FfiConflictInfo;
using ffi::FfiConflictLocation;
using ffi::FfiConflictResolution;
using ffi::FfiSyncResult;
using Placed = std::vector<std::pair<std::string, FfiConflictLocation>>;

// The helpers fall into two groups: cloud_conflict() and notebook_conflict() each make one
// conflict and hand back its record, and the rest ask a C entry and boil its answer down to (id,
// location) pairs or a bool. A test calls connect() itself, so it can make the notebook's conflict
// while still offline; cloud_conflict() pushes and therefore needs the connection first.
class FfiConflictPlaces : public CloudTreeTest {
 protected:
  // The base set-up runs first because the registration already goes through core(). A fatal
  // failure here makes gtest skip the test body.
  void SetUp() override {
    CloudTreeTest::SetUp();
    const Finished device = finish_buffer(mw_core_register_device(core(), text("Laptop A"), text("linux")));
    ASSERT_EQ(device.code, 0) << device.error().display();
  }

  // A failed call is recorded as a test failure and a default result is returned, so the value is
  // unpacked only when the code is 0.
  FfiSyncResult push(const std::string& id) {
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    return pushed.code == 0 ? pushed.value<FfiSyncResult>() : FfiSyncResult{};
  }
  // A note pushed, edited in the cloud by another device and here in its
  // file; the next push meets the other edit as the cloud's conflict.
  FfiConflictInfo cloud_conflict(std::string_view name) {
    // The order of steps makes the conflict: the first push gives both sides the same base, the
    // other client's edit then moves the cloud on, and only after that does the second push arrive
    // with its own change.
    const std::string id = note_in(root_, name, "base\n");
    EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(id).value));
    auto other = signed_in_client();
    edit_cloud_text(*other, id, "theirs\n");
    // The local edit goes straight into the file, under the same note id, so the push has to pick
    // it up from there.
    write_file(notes_ / (std::string(name) + ".md"), cloud_tree_note_file(id, "mine\n"));
    const FfiSyncResult met = push(id);
    const auto* conflict = std::get_if<FfiSyncResult::Conflict>(&met.value);
    EXPECT_NE(conflict, nullptr) << "the push over the other edit conflicts";
    return conflict != nullptr ? conflict->conflict : FfiConflictInfo{};
  }
  // Two versioned saves from one base: the second is the notebook's conflict.
  FfiConflictInfo notebook_conflict(std::string_view name) {
    // Both saves name base version 1. The first is accepted and moves the note past 1, so the
    // second, still naming 1, is stale.
    const std::string id = note_in(root_, name, "first\n");
    const auto save = [&](std::string_view content) {
      const Finished saved =
          finish_buffer(mw_core_update_note_content_versioned(core(), text(id), text(content), 1));
      EXPECT_EQ(saved.code, 0) << saved.error().display();
      return saved.code == 0 ? saved.value<ffi::FfiUpdateResult>() : ffi::FfiUpdateResult{};
    };
    EXPECT_TRUE(std::holds_alternative<ffi::FfiUpdateResult::Success>(save("one save\n").value));
    const ffi::FfiUpdateResult second = save("another save\n");
    const auto* conflict = std::get_if<ffi::FfiUpdateResult::Conflict>(&second.value);
    EXPECT_NE(conflict, nullptr) << "the second save from the same base conflicts";
    return conflict != nullptr ? conflict->conflict : FfiConflictInfo{};
  }

  // Sorting by id makes the lists comparable whatever order the entry returns: (b, Cloud), (a,
  // Notebook) becomes (a, Notebook), (b, Cloud). An expected list with more than one pair has to
  // be sorted the same way.
  static Placed placed(std::vector<FfiConflictInfo> conflicts) {
    Placed out;
    for (const FfiConflictInfo& conflict : conflicts) out.emplace_back(conflict.id, conflict.location);
    std::ranges::sort(out);
    return out;
  }
  // After a failed call the list is empty, which would look like no conflicts; the check on the
  // code is what fails the test then.
  Placed unresolved() {
    const Finished listed = finish_buffer(mw_core_get_unresolved_conflicts(core()));
    EXPECT_EQ(listed.code, 0) << listed.error().display();
    return listed.code == 0 ? placed(listed.value<std::vector<FfiConflictInfo>>()) : Placed{};
  }
  Placed of_note(const std::string& note_id) {
    const Finished listed = finish_buffer(mw_core_get_note_conflicts(core(), text(note_id)));
    EXPECT_EQ(listed.code, 0) << listed.error().display();
    return listed.code == 0 ? placed(listed.value<std::vector<FfiConflictInfo>>()) : Placed{};
  }
  std::pair<std::string, FfiConflictLocation> one(const std::string& id) {
    const Finished found = finish_buffer(mw_core_get_conflict(core(), text(id)));
    EXPECT_EQ(found.code, 0) << found.error().display();
    if (found.code != 0) return {};
    const auto conflict = found.value<FfiConflictInfo>();
    return {conflict.id, conflict.location};
  }
  bool has_unresolved(const std::string& note_id) {
    const Finished checked = finish_i8(mw_core_has_unresolved_conflicts(core(), text(note_id)));
    EXPECT_EQ(checked.code, 0) << checked.error().display();
    return checked.number != 0;
  }
  // This reads the flag from the notebook's own record, so the answer can't come from the cloud.
  // ASSERT_TRUE leaves only the lambda, and resolved then stays false.
  bool resolved_in_notebook(const std::string& id) {
    bool resolved = false;
    on_notebook([&](local::LocalBackend& notebook) {
      auto stored = notebook.fetch_conflict({.conflict_id = id});
      ASSERT_TRUE(stored) << stored.error().display();
      resolved = stored->resolved;
    });
    return resolved;
  }
};

TEST_F(FfiConflictPlaces, BothPlacesAreListedWhileConnectedAndTheNotebooksWhileOffline) {
  const FfiConflictInfo here = notebook_conflict("Plan");
  EXPECT_EQ(here.location, FfiConflictLocation::Notebook);
  // This one-pair list is the expected answer three times: before connecting, while the cloud has
  // no conflicts, and after disconnecting.
  const Placed offline{{here.id, FfiConflictLocation::Notebook}};
  EXPECT_EQ(unresolved(), offline);

  connect();
  EXPECT_EQ(unresolved(), offline) << "a connected cloud without conflicts hides none of the notebook's";
  EXPECT_EQ(of_note(here.note_id), offline);
  EXPECT_TRUE(has_unresolved(here.note_id));
  EXPECT_EQ(one(here.id), offline.front());

  const FfiConflictInfo there = cloud_conflict("Report");
  EXPECT_EQ(there.location, FfiConflictLocation::Cloud);
  // Which of the two ids sorts first isn't known beforehand, so the expected list is sorted as
  // placed() sorts the answer.
  Placed both{{here.id, FfiConflictLocation::Notebook}, {there.id, FfiConflictLocation::Cloud}};
  std::ranges::sort(both);
  EXPECT_EQ(unresolved(), both);
  EXPECT_EQ(of_note(there.note_id), (Placed{{there.id, FfiConflictLocation::Cloud}}));
  EXPECT_EQ(one(there.id), std::pair(there.id, FfiConflictLocation::Cloud));
  EXPECT_TRUE(has_unresolved(there.note_id));

  // Without the connection the cloud's conflict drops out of the list, and the notebook's is still
  // there.
  core_->core->disconnect_cloud();
  EXPECT_EQ(unresolved(), offline);
}

TEST_F(FfiConflictPlaces, EachIsResolvedWhereItLivesAndTheOtherPlaceIsLeftAlone) {
  const FfiConflictInfo here = notebook_conflict("Plan");
  connect();
  const FfiConflictInfo there = cloud_conflict("Report");
  // A helper that fails returns a default record, so the ids are checked before they are used to
  // resolve anything.
  ASSERT_FALSE(here.id.empty());
  ASSERT_FALSE(there.id.empty());

  // Connecting and making the cloud's conflict sent writes of their own. Clearing the journal
  // leaves just the requests that follow, so the loop below judges the local resolution.
  emulator_.journal().clear();
  const Finished local = finish_void(
      mw_core_resolve_conflict(core(), text(here.id), value(FfiConflictResolution::keepLocal)));
  ASSERT_EQ(local.code, 0) << local.error().display();
  EXPECT_TRUE(resolved_in_notebook(here.id));
  EXPECT_EQ(cloud_row("conflicts", there.id)["resolved"], false);
  // Reads are allowed, and an empty journal passes as well; a request with another method fails.
  for (const auto& request : emulator_.journal().requests()) {
    EXPECT_EQ(request.method, "GET") << "nothing written to the cloud: " << request.path;
  }

  const Finished cloud = finish_void(
      mw_core_resolve_conflict(core(), text(there.id), value(FfiConflictResolution::keepRemote)));
  ASSERT_EQ(cloud.code, 0) << cloud.error().display();
  EXPECT_EQ(cloud_row("conflicts", there.id)["resolved"], true);
  // The file held "mine\n" since cloud_conflict(); keeping the remote side replaces that with
  // "theirs\n" under the same note id.
  EXPECT_EQ(read_file(notes_ / "Report.md"), cloud_tree_note_file(there.note_id, "theirs\n"));
  // The client is still connected, so the empty list speaks for both places.
  EXPECT_EQ(unresolved(), Placed{});
}

}  // namespace
}  // namespace mw::test
