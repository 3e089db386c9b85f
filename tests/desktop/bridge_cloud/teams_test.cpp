// Teams and shared workspaces through the application's core object, which
// the local notebook refuses in a fixed order; and the one caller-facing
// helper that reads the notebook's refusal as "in no shared workspace".

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/bridge/core_failing.hpp"
#include "desktop/bridge/shared_workspaces.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"

namespace mw::bridge {
namespace {

using ffi::FfiError;
using ffi::FfiErrorKind;
using ffi::FfiSharedWorkspaceData;
using test::wait;
using SharedWorkspaces = CoreResult<std::vector<FfiSharedWorkspaceData>>;

// The tests open the notebook themselves, partway through, because the same calls on the same
// `core_` have to fail differently on either side of open_notebook().
class BridgeCloudTeams : public test::CoreHome {
 protected:
  // Each call's failure, as the application sees it.
  struct TeamCall {
    std::string what;
    // Makes the call anew at each invocation. The lambdas hold `this`, so the list must not
    // outlive the fixture.
    std::function<CallError()> fail;
  };

  // Reduces a result of whatever type to its bare error, so that calls with different results fit
  // one table. A success has no error to read; it is recorded as a test failure and answered with
  // NotFound, a kind none of the checks here expects.
  template <class T>
  static CallError failure_of(CoreResult<T> result) {
    EXPECT_FALSE(result) << "the local notebook keeps no teams";
    return result ? CallError(FfiError{FfiErrorKind::NotFound, "it succeeded"}) : result.error();
  }

  // `required` goes into a field that each of the three calls insists on: with "" they stop at the
  // field check, with some text they get past it. The lambdas copy the string, since the reference
  // may be to a temporary that is gone when fail() runs.
  std::vector<TeamCall> calls_with(const std::string& required) {
    return {
        {"create_team", [=, this] { return failure_of(wait(core_.create_team(required, std::nullopt))); }},
        {"create_shared_workspace",
         [=, this] {
           return failure_of(wait(core_.create_shared_workspace("team-1", required, "about", std::nullopt, "🗂")));
         }},
        {"invite_to_team", [=, this] { return failure_of(wait(core_.invite_to_team("team-1", required, true))); }},
    };
  }
  static void expect_todo(const CallError& error) {
    ASSERT_NE(error.core_error(), nullptr) << error.description();
    EXPECT_EQ(error.core_error()->kind, FfiErrorKind::DatabaseError);
    EXPECT_TRUE(error.core_error()->message.starts_with("todo: ")) << error.core_error()->message;
  }
};

// An empty field with the notebook closed breaks two rules at once, and InvalidInput rather than
// NotInitialized shows which is checked first. Filled fields then give NotInitialized while
// closed, and the stub's error once open.
TEST_F(BridgeCloudTeams, AMissingFieldComesBeforeTheNotebookAndTheNotebookBeforeTheStub) {
  const CallError missing(FfiError{FfiErrorKind::InvalidInput, "missing required field"});
  for (const auto& call : calls_with("")) {
    SCOPED_TRACE(call.what);
    EXPECT_EQ(call.fail(), missing) << "before the notebook is open";
  }
  for (const auto& call : calls_with("someone@example.com")) {
    SCOPED_TRACE(call.what);
    // Kept in a variable, as another fail() would go to the core again.
    const CallError closed = call.fail();
    ASSERT_NE(closed.core_error(), nullptr) << closed.description();
    EXPECT_EQ(closed.core_error()->kind, FfiErrorKind::NotInitialized);
  }
  open_notebook();
  for (const auto& call : calls_with("")) {
    SCOPED_TRACE(call.what);
    EXPECT_EQ(call.fail(), missing) << "with the notebook open";
  }
  for (const auto& call : calls_with("someone@example.com")) {
    SCOPED_TRACE(call.what);
    expect_todo(call.fail());
  }
  // The other kinds of argument cross too, and meet the same stub.
  expect_todo(failure_of(wait(core_.update_member_role("team-1", "user-1", ffi::FfiTeamRole::Admin))));
  expect_todo(failure_of(wait(core_.update_team("team-1", std::nullopt, std::nullopt))));
  expect_todo(failure_of(wait(core_.add_note_to_shared_workspace("space-1", "note-1"))));
  // A refused call leaves the object serving the next one.
  EXPECT_TRUE(wait(core_.get_root_directory()));
}

// NotInitialized passes through the helper unchanged, while on an open notebook the same question
// succeeds with an empty list. A caller can thus tell "no workspaces" from "could not ask".
TEST_F(BridgeCloudTeams, TheHelperReadsTheNotebooksRefusalAsNoSharedWorkspace) {
  // Before the notebook is open the failure is no answer about the note.
  const SharedWorkspaces closed = wait(note_shared_workspaces(core_, "note-1"));
  // Ends the test on a success, because error() may be read only from a failed result.
  ASSERT_FALSE(closed);
  ASSERT_NE(closed.error().core_error(), nullptr) << closed.error().description();
  EXPECT_EQ(closed.error().core_error()->kind, FfiErrorKind::NotInitialized);

  open_notebook();
  auto made = wait(core_.create_note(root_, "Plan", note_file("Plan")));
  ASSERT_TRUE(made) << made.error().description();
  // Asked about a note that was just created, so an unknown id cannot be the reason for the empty
  // list.
  const SharedWorkspaces none = wait(note_shared_workspaces(core_, made->id));
  ASSERT_TRUE(none) << none.error().description();
  EXPECT_TRUE(none->empty());
}

// Wraps a ready result in a task that waits for nothing. The parameter is taken by value and so
// lives in the coroutine's own frame.
QCoro::Task<SharedWorkspaces> answering(SharedWorkspaces answer) { co_return answer; }

TEST(NoteSharedWorkspaces, OnlyTheStubsDatabaseErrorMeansNone) {
  const FfiSharedWorkspaceData space{.id = "space-1", .team_id = "team-1", .name = "Launch"};
  const struct {
    std::string what;
    SharedWorkspaces answer;
    SharedWorkspaces expected;
  } cases[] = {
      {"the stub", std::unexpected(CallError(FfiError{FfiErrorKind::DatabaseError, "todo: shared workspaces"})),
       std::vector<FfiSharedWorkspaceData>{}},
      {"another database error", std::unexpected(CallError(FfiError{FfiErrorKind::DatabaseError, "disk I/O error"})),
       std::unexpected(CallError(FfiError{FfiErrorKind::DatabaseError, "disk I/O error"}))},
      {"the prefix not at the start",
       std::unexpected(CallError(FfiError{FfiErrorKind::DatabaseError, "note: todo: later"})),
       std::unexpected(CallError(FfiError{FfiErrorKind::DatabaseError, "note: todo: later"}))},
      {"the prefix under another kind", std::unexpected(CallError(FfiError{FfiErrorKind::NetworkError, "todo: x"})),
       std::unexpected(CallError(FfiError{FfiErrorKind::NetworkError, "todo: x"}))},
      {"no notebook", std::unexpected(CallError(FfiError{FfiErrorKind::NotInitialized, ""})),
       std::unexpected(CallError(FfiError{FfiErrorKind::NotInitialized, ""}))},
      {"a binding failure", std::unexpected(CallError(BindingInternalError(BindingFault::incompleteData))),
       std::unexpected(CallError(BindingInternalError(BindingFault::incompleteData)))},
      {"a cloud answer", std::vector<FfiSharedWorkspaceData>{space}, std::vector<FfiSharedWorkspaceData>{space}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made afresh for each row, so `asked` starts empty. Only the one method the helper needs is
    // overridden; the rest is left to the base.
    struct Answering final : FailingMarblewickCore {
      explicit Answering(SharedWorkspaces answer) : answer(std::move(answer)) {}
      QCoro::Task<SharedWorkspaces> get_note_shared_workspaces(std::string note_id) override {
        asked.push_back(std::move(note_id));
        // Hands out a copy, so the stored answer would still be there for a second call.
        return answering(answer);
      }
      SharedWorkspaces answer;
      std::vector<std::string> asked;
    } core(c.answer);
    EXPECT_EQ(wait(note_shared_workspaces(core, "note-1")), c.expected);
    // A single entry shows that the helper asked once, without a retry, and passed the id on
    // unchanged.
    EXPECT_EQ(core.asked, std::vector<std::string>{"note-1"});
  }
}

}  // namespace
}  // namespace mw::bridge
