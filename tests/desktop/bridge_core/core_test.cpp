// The application's core object against the real core: a notebook in a
// temporary home, driven through the generated methods the way the
// desktop drives it.

#include "desktop/bridge/core.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ffi/marblewick_core.h"
#include "desktop/bridge/core_call.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"

namespace mw::bridge {
namespace {

namespace fs = std::filesystem;

using test::wait;

class BridgeCore : public test::CoreHome {
 protected:
  void SetUp() override { open_notebook(); }
};

TEST_F(BridgeCore, NotesRoundTripThroughTheGeneratedMethods) {
  auto created = wait(core_.create_note(root_, "Plan", note_file("Plan")));
  ASSERT_TRUE(created) << created.error().description();
  EXPECT_EQ(created->name, "Plan");
  auto fetched = wait(core_.get_note(created->id));
  ASSERT_TRUE(fetched) << fetched.error().description();
  EXPECT_EQ(*fetched, *created);

  // The core's own error comes back as itself, with the core's message.
  auto refused = wait(core_.create_note(root_, "", note_file("empty")));
  ASSERT_FALSE(refused);
  ASSERT_NE(refused.error().core_error(), nullptr) << refused.error().description();
  EXPECT_FALSE(refused.error().core_error()->message.empty());
}

TEST_F(BridgeCore, ACallThroughTheProtocolIsTheDirectCall) {
  auto created = wait(core_.create_note(root_, "Ideas", note_file("Ideas")));
  ASSERT_TRUE(created);
  MarblewickCoreProtocol& protocol = core_;
  auto through = wait(protocol.list_notes(root_));
  auto direct = wait(core_.list_notes(root_));
  ASSERT_TRUE(through && direct);
  EXPECT_EQ(*through, *direct);
  EXPECT_EQ(through->size(), 1U);
}

// Two notebook calls in flight at once answer in the order they were made:
// the notebook's calls run one at a time, first polled first.
TEST_F(BridgeCore, NotebookCallsCompleteInTheOrderTheyWereMade) {
  std::vector<std::string> finished;
  std::vector<QCoro::Task<void>> running;
  for (const std::string name : {"first", "second", "third"}) {
    running.push_back([](MarblewickCore& core, std::string root, std::string file, std::string name,
                         std::vector<std::string>& finished) -> QCoro::Task<void> {
      auto created = co_await core.create_note(root, name, file);
      finished.push_back(created ? created->name : "failed: " + created.error().description());
    }(core_, root_, note_file(name), name, finished));
  }
  for (auto& task : running) wait(std::move(task));
  EXPECT_EQ(finished, (std::vector<std::string>{"first", "second", "third"}));
}

// The core's callback comes from its own threads; the call goes on where it
// was made.
TEST_F(BridgeCore, AnAwaitedCallResumesOnTheThreadThatMadeIt) {
  QThread* const caller = QThread::currentThread();
  std::atomic<bool> same_thread = false;
  wait([](MarblewickCore& core, QThread* caller, std::atomic<bool>& same) -> QCoro::Task<void> {
    auto listed = co_await core.list_notes("");
    (void)listed;
    same = QThread::currentThread() == caller;
  }(core_, caller, same_thread));
  EXPECT_TRUE(same_thread);
}

// A future the application never polls runs nothing in the core.
TEST_F(BridgeCore, AnUnpolledFutureRunsNothing) {
  ensure_bindings_initialized();
  auto directory = ArgumentBuffer::text(root_);
  auto name = ArgumentBuffer::text("Never");
  auto file = ArgumentBuffer::text(note_file("Never"));
  ASSERT_TRUE(directory && name && file);
  MwFuture* future = mw_core_create_note(core_.clone_pointer(), directory->release(), name->release(), file->release());
  auto listed = wait(core_.list_notes(root_));
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(fs::exists(note_file("Never")));
  mw_future_free_buffer(future);
}

TEST_F(BridgeCore, SynchronousMethodsRunOnAWorkerFromTheGuiThread) {
  EXPECT_TRUE(wait(core_.is_initialized_in_worker()));
  auto status = wait(core_.get_encryption_status_in_worker());
  ASSERT_TRUE(status) << status.error().description();
  EXPECT_FALSE(status->is_configured);
  auto name = wait(core_.generate_unique_note_name_in_worker(notes_dir().string()));
  ASSERT_TRUE(name) << name.error().description();
  EXPECT_FALSE(name->name.empty());
}

TEST(BridgeCoreObject, AnObjectWithoutAHandleRefusesBeforeAnyCoreCall) {
  MarblewickCore none{NoPointer{}};
  auto note = QCoro::waitFor(none.get_note("x"));
  ASSERT_FALSE(note);
  ASSERT_NE(note.error().binding_error(), nullptr);
  EXPECT_EQ(note.error().binding_error()->fault(), BindingFault::unexpectedNullPointer);
  EXPECT_EQ(none.pointer(), nullptr);
}

TEST(BridgeCoreObject, TheLinkedCoreMatchesTheseBindings) { EXPECT_EQ(binding_check(), BindingCheck::ok); }

// Arguments too long for the boundary's length are refused before any
// buffer is made; the view is never read.
TEST(BridgeCoreObject, AnArgumentLongerThanTheBoundaryTakesIsRefused) {
  const char byte = 'a';
  const std::string_view huge(&byte, std::size_t{1} << 31);
  auto argument = ArgumentBuffer::text(huge);
  ASSERT_FALSE(argument);
  ASSERT_NE(argument.error().binding_error(), nullptr);
  EXPECT_EQ(argument.error().binding_error()->fault(), BindingFault::argumentTooLong);
}

}  // namespace
}  // namespace mw::bridge
