// Realtime rows of tags and workspaces applied through the C entries, on a
// single-file notebook in a temporary home. Every case runs for both kinds.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ffi/realtime/label_kinds.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

// What the shared cases need to know about one kind: its Kind operations, the C entry that takes
// its rows, and whether the notebook accepts the kind's default name.
struct TagRows {
  using Kind = ffi::realtime::TagRealtimeKind;
  static constexpr auto entry = &mw_core_process_tag_realtime_event;
  // A tag's name may hold no space, so the notebook refuses "New Tag".
  static constexpr bool takes_default_name = false;
};
struct WorkspaceRows {
  using Kind = ffi::realtime::WorkspaceRealtimeKind;
  static constexpr auto entry = &mw_core_process_workspace_realtime_event;
  static constexpr bool takes_default_name = true;
};

// The cases are written once against `Rows` and reach the notebook through Kind. A new kind needs
// a struct like the two above and a place in RealtimeLabelKinds.
template <class Rows>
class FfiRealtimeLabels : public BoundaryTest {
 protected:
  using Kind = typename Rows::Kind;
  using Data = typename Kind::Data;

  void SetUp() override { adopt_notebook(dir_ / "data"); }

  // Gives back the raw outcome, for cases that expect a refusal; the others go through
  // expect_applied.
  Finished apply(std::string_view event_type, std::string_view payload) {
    return finish_void(Rows::entry(core(), text(event_type), text(payload)));
  }
  // Code 0 says only that the row was read and dealt with. A creation or update the notebook
  // refuses also ends in 0, so cases must check the label or the log as well.
  void expect_applied(std::string_view event_type, std::string_view payload) {
    const Finished finished = apply(event_type, payload);
    EXPECT_EQ(finished.code, 0) << event_type << " " << payload << ": " << finished.error().display();
  }

  // Gives nullopt whenever Kind::read fails, so an absent label and a failed read look the same
  // here.
  std::optional<Data> label(const std::string& id) {
    std::optional<Data> found;
    on_notebook([&](local::LocalBackend& notebook) {
      if (auto read = Kind::read(notebook, id)) found = *read;
    });
    return found;
  }

  // Builds a whole log line about this case's label: level "debug" and message "Created workspace
  // from realtime event" give "debug Created workspace from realtime event workspace_id=" and the
  // id.
  std::string line(std::string_view level, std::string_view message) {
    return std::string(level) + " " + std::string(message) + " " + std::string(Kind::noun) + "_id=" + id_;
  }

  // GoogleTest builds a new fixture object for each test, so each case works on an id of its own.
  const std::string id_ = security::generate_uuid_v7();
};

using RealtimeLabelKinds = ::testing::Types<TagRows, WorkspaceRows>;
// GoogleTest puts this name in place of the type's index in the suite name, so a failure shows
// which kind it belongs to.
struct RealtimeLabelKindNames {
  template <class Rows>
  static std::string GetName(int) {
    return std::string(Rows::Kind::noun);
  }
};
TYPED_TEST_SUITE(FfiRealtimeLabels, RealtimeLabelKinds, RealtimeLabelKindNames);

TYPED_TEST(FfiRealtimeLabels, AnInsertWithOnlyAnIdAsksForTheDefaultNameUnderThatId) {
  LogCapture log;
  // The `this->` is required throughout the typed cases: the base class depends on the type
  // parameter, and its members are not found by bare name.
  this->expect_applied("INSERT", R"({"id":")" + this->id_ + R"(","user_id":"u","created_at":"2024-01-01"})");

  const std::string noun(TypeParam::Kind::noun);
  const auto made = this->label(this->id_);
  // For tags the default name is tried and refused: the call still succeeds, no label appears, and
  // one warning tells of it.
  if (!TypeParam::takes_default_name) {
    EXPECT_EQ(made, std::nullopt);
    // Only the start of the line is matched, since the notebook's own error text follows "error=".
    EXPECT_EQ(log.lines_starting("warning Failed to create " + noun + " from realtime event " + noun + "_id=" +
                                 this->id_ + " error=")
                  .size(),
              1U)
        << log.text();
    return;
  }
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, TypeParam::Kind::default_name);
  EXPECT_EQ(made->color, std::nullopt);
  EXPECT_EQ(made->description, std::nullopt);
  // The whole log is compared, so a successful creation may write this line and nothing else.
  EXPECT_EQ(log.lines(), std::vector<std::string>{this->line("debug", "Created " + noun + " from realtime event")});
}

TYPED_TEST(FfiRealtimeLabels, AnInsertSetsOnlyTheFieldsTheRowGives) {
  // A null icon counts as one not given: the row is accepted and the label has no icon.
  this->expect_applied("INSERT", R"({"id":")" + this->id_ +
                                     R"(","name":"Work","color":"#ff0000","description":"Things","icon":null})");

  const auto made = this->label(this->id_);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "Work");
  EXPECT_EQ(made->color, "#ff0000");
  EXPECT_EQ(made->description, "Things");
  EXPECT_EQ(made->icon, std::nullopt);
}

TYPED_TEST(FfiRealtimeLabels, AnEmptyNameIsTheRowsOwnAndTheRefusedCreationOnlyWarns) {
  LogCapture log;
  this->expect_applied("INSERT", R"({"id":")" + this->id_ + R"(","name":""})");

  // For workspaces this is the telling check. Their default name would have been accepted, so a
  // missing label proves that the empty name was not replaced by it.
  EXPECT_EQ(this->label(this->id_), std::nullopt);
  const std::string noun(TypeParam::Kind::noun);
  EXPECT_EQ(log.lines_starting("warning Failed to create " + noun + " from realtime event " + noun + "_id=" +
                               this->id_ + " error=")
                .size(),
            1U);
}

TYPED_TEST(FfiRealtimeLabels, AnUpdateChangesTheGivenFieldsAndIgnoresDeletedAt) {
  this->expect_applied("INSERT", R"({"id":")" + this->id_ + R"(","name":"Work","color":"#ff0000"})");
  // The row leaves out the colour, which must survive, and carries a deletion time, which for
  // labels must not turn the UPDATE into a removal as it does for notes and links.
  this->expect_applied("UPDATE", R"({"id":")" + this->id_ + R"(","name":"Play","deleted_at":"2024-01-02"})");

  const auto changed = this->label(this->id_);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->name, "Play");
  EXPECT_EQ(changed->color, "#ff0000");
}

TYPED_TEST(FfiRealtimeLabels, AnUpdateWithOnlyAnIdDoesNothingAndSaysNothing) {
  this->expect_applied("INSERT", R"({"id":")" + this->id_ + R"(","name":"Work"})");
  // The capture starts after the INSERT, whose own "Created" line would otherwise break the check
  // for an empty log.
  LogCapture log;
  this->expect_applied("UPDATE", R"({"id":")" + this->id_ + R"("})");

  EXPECT_EQ(this->label(this->id_)->name, "Work");
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

TYPED_TEST(FfiRealtimeLabels, AnUpdateOfAnUnknownLabelOnlyWarns) {
  LogCapture log;
  // No INSERT came before, so the id is unknown. The update must not create the label, nor fail
  // the call.
  this->expect_applied("UPDATE", R"({"id":")" + this->id_ + R"(","name":"Play"})");

  const std::string noun(TypeParam::Kind::noun);
  EXPECT_EQ(log.lines_starting("warning Failed to update " + noun + " from realtime event " + noun + "_id=" +
                               this->id_ + " error=")
                .size(),
            1U);
}

TYPED_TEST(FfiRealtimeLabels, ADeleteRemovesTheLabel) {
  this->expect_applied("INSERT", R"({"id":")" + this->id_ + R"(","name":"Work"})");
  LogCapture log;
  this->expect_applied("DELETE", R"({"id":")" + this->id_ + R"("})");

  EXPECT_EQ(this->label(this->id_), std::nullopt);
  EXPECT_TRUE(log.has(this->line("debug", "Deleted " + std::string(TypeParam::Kind::noun) + " from realtime event")));
}

TYPED_TEST(FfiRealtimeLabels, EventTypesInOtherLetterCasesAreWarnedAboutAndChangeNothing) {
  this->expect_applied("INSERT", R"({"id":")" + this->id_ + R"(","name":"Work"})");
  // Two real event types in the wrong case and one that does not exist. The row's name differs
  // from the stored one, so a row applied by mistake would show.
  for (const std::string_view event_type : {"insert", "Delete", "MOVE"}) {
    LogCapture log;
    this->expect_applied(event_type, R"({"id":")" + this->id_ + R"(","name":"Play"})");
    EXPECT_TRUE(log.has("warning Unknown " + std::string(TypeParam::Kind::table) +
                        " realtime event type event_type=" + std::string(event_type)))
        << log.text();
  }
  // Still being there under the old name rules out both a removal by "Delete" and a renaming by
  // "insert" or "MOVE".
  EXPECT_EQ(this->label(this->id_)->name, "Work");
}

TYPED_TEST(FfiRealtimeLabels, AnUnreadableRowIsRefused) {
  const std::string prefix = "Invalid " + std::string(TypeParam::Kind::table) + " JSON payload: ";
  // In turn: valid JSON that is no object, an object without an id, a complete object with a word
  // after it, and an object cut short.
  for (const std::string_view payload : {"null", R"({"name":"Work"})", R"({"id":"a"} word)", "{"}) {
    const Finished finished = this->apply("INSERT", payload);
    ASSERT_EQ(finished.code, 1) << payload;
    EXPECT_EQ(finished.error().kind, FfiErrorKind::InvalidInput) << payload;
    EXPECT_TRUE(finished.error().message.starts_with(prefix)) << finished.error().message;
  }
}

using FfiRealtimeWorkspaceRows = FfiRealtimeLabels<WorkspaceRows>;

TEST_F(FfiRealtimeWorkspaceRows, AFailedDescriptionOnCreationIsWarnedAboutAndKeepsTheWorkspace) {
  // A workspace's description has a length limit a tag's has not.
  LogCapture log;
  // At 501 characters the description is refused while the name is fine, so only the step after
  // the creation fails.
  expect_applied("INSERT", R"({"id":")" + id_ + R"(","name":"Work","description":")" + std::string(501, 'd') +
                               R"("})");

  const auto made = label(id_);
  // The creation is not undone when the description cannot be set; the workspace stays, without
  // one.
  ASSERT_TRUE(made);
  EXPECT_EQ(made->description, std::nullopt);
  const auto lines = log.lines();
  // An ASSERT, since the lines are indexed below and a shorter log would be read past its end.
  ASSERT_EQ(lines.size(), 2U) << log.text();
  EXPECT_TRUE(lines[0].starts_with(
      "warning Workspace created but failed to set description/icon from realtime workspace_id=" + id_ + " error="))
      << lines[0];
  // The debug line follows the warning, so the creation is still reported as done.
  EXPECT_EQ(lines[1], "debug Created workspace from realtime event workspace_id=" + id_);
}

// A separate fixture because FfiRealtimeLabels adopts a notebook in SetUp, and these cases need
// there to be none.
class FfiRealtimeLabelsWithoutNotebook : public BoundaryTest {};

// The row is read first, so an unreadable one is refused as such; any
// readable one, whatever its event type, needs the notebook.
TEST_F(FfiRealtimeLabelsWithoutNotebook, AnUnreadableRowComesBeforeTheMissingNotebook) {
  const std::string id = security::generate_uuid_v7();
  for (const auto& [entry, table] : {std::pair{&mw_core_process_tag_realtime_event, "tags"},
                                     std::pair{&mw_core_process_workspace_realtime_event, "workspaces"}}) {
    const Finished unreadable = finish_void(entry(core(), text("INSERT"), text("{")));
    ASSERT_EQ(unreadable.code, 1) << table;
    EXPECT_EQ(unreadable.error().kind, FfiErrorKind::InvalidInput) << table;
    EXPECT_TRUE(unreadable.error().message.starts_with("Invalid " + std::string(table) + " JSON payload: "));
    // With a notebook, "insert" would only be warned about. Here it fails like the rest, so the
    // notebook is asked for before the event type is judged.
    for (const std::string_view event_type : {"INSERT", "UPDATE", "DELETE", "insert"}) {
      const Finished finished = finish_void(entry(core(), text(event_type), text(R"({"id":")" + id + R"("})")));
      ASSERT_EQ(finished.code, 1) << table << " " << event_type;
      EXPECT_EQ(finished.error().kind, FfiErrorKind::NotInitialized) << table << " " << event_type;
    }
  }
}

}  // namespace
}  // namespace mw::test
