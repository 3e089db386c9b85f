#include "core/ffi/core.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/local/db.hpp"
#include "tests/core/ffi/polling.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::ffi {
namespace {

using namespace std::chrono_literals;

using test::answered;
using test::run_to_end;

class CoreObject : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::shared_ptr<MarblewickCore> owned_ = MarblewickCore::make(test::user_paths(dir_ / "home", dir_ / "config"));
  MarblewickCore& core_ = *owned_;

  static std::unique_ptr<local::LocalBackend> memory_notebook() {
    auto db = local::Db::memory();
    EXPECT_TRUE(db) << db.error().display();
    return std::make_unique<local::LocalBackend>(std::move(*db));
  }
};

TEST_F(CoreObject, ANewObjectHasNoNotebook) {
  EXPECT_FALSE(core_.is_initialized());
  EXPECT_EQ(core_.get_pending_sync_count(), 0U);
  auto call = core_.notebook_call([](local::LocalBackend&) { return CallOutcome{}; });
  const CallOutcome outcome = run_to_end(*call);
  EXPECT_EQ(outcome.code, CallCode::error);
  WireReader reader(outcome.bytes);
  auto error = FfiError::read(reader);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->display(), "Backend not initialized");
}

TEST_F(CoreObject, TheDataDirectoryIsTheHomesUntilANotebookNamesItsOwn) {
  EXPECT_EQ(*core_.data_dir(), dir_ / "home" / ".marblewick");
  auto adopted = core_.adopt_notebook(memory_notebook(), dir_ / "elsewhere");
  ASSERT_EQ(run_to_end(*adopted).code, CallCode::success);
  EXPECT_EQ(*core_.data_dir(), dir_ / "elsewhere");
}

TEST_F(CoreObject, IsInitializedIsFalseWhileACallHoldsTheNotebook) {
  ASSERT_EQ(run_to_end(*core_.adopt_notebook(memory_notebook(), dir_ / "data")).code, CallCode::success);
  EXPECT_TRUE(core_.is_initialized());

  std::promise<void> entered;
  std::promise<void> release;
  auto held = release.get_future().share();
  auto call = core_.notebook_call([&entered, held](local::LocalBackend&) {
    entered.set_value();
    held.wait();
    return CallOutcome{};
  });
  std::promise<std::int8_t> answer;
  auto code = answer.get_future();
  call->poll(answered, reinterpret_cast<std::uint64_t>(&answer));
  entered.get_future().wait();
  EXPECT_FALSE(core_.is_initialized());
  release.set_value();
  EXPECT_EQ(code.get(), 0);
  EXPECT_EQ(call->complete().code, CallCode::success);
  EXPECT_TRUE(core_.is_initialized());
}

TEST_F(CoreObject, ACallOutlivesTheApplicationsReferenceToTheObject) {
  ASSERT_EQ(run_to_end(*core_.adopt_notebook(memory_notebook(), dir_ / "data")).code, CallCode::success);
  std::weak_ptr<MarblewickCore> watch = owned_;
  auto call = core_.notebook_call([](local::LocalBackend& notebook) {
    return CallOutcome{CallCode::success, notebook.root_id(), 0};
  });
  owned_.reset();
  EXPECT_FALSE(watch.expired()) << "the call holds the object";
  const CallOutcome outcome = run_to_end(*call);
  EXPECT_EQ(outcome.code, CallCode::success);
  EXPECT_FALSE(outcome.bytes.empty());
  call.reset();
  EXPECT_TRUE(test::eventually([&] { return watch.expired(); })) << "and lets it go with the call";
}

}  // namespace
}  // namespace mw::ffi
