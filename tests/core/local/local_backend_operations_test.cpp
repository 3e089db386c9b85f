// Every operation of the interface answers on the local database: served, or
// with the fixed answer of a feature that needs the cloud.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/local/local_backend.hpp"
#include "tests/support/operation_calls.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local {
namespace {

void expect_every_operation_answers(CoreBackend& backend) {
  for (const auto& op : test::every_operation()) {
    SCOPED_TRACE(std::string(op.name));
    const std::optional<std::string> outcome = op.call(backend);
    if (outcome) {
      EXPECT_EQ(outcome->find("not available yet"), std::string::npos) << *outcome;
    }
    test::expect_cloud_only_answer(op, outcome);
  }
}

// Default requests carry empty ids and paths: each operation refuses or
// answers them, and none reaches outside the test's own directory.
TEST(LocalBackendOperations, EveryOperationAnswersOnBothStorages) {
  test::TempDir dir;
  test::ScopedEnv home("HOME", dir.path().string());
  test::ScopedEnv data("MARBLEWICK_CONFIG_DIR", (dir / "config").string());

  auto file_db =
      Db::single_file((dir / "data" / "data.redb").string(), {.paths = test::user_paths(dir.path(), dir / "config")});
  ASSERT_TRUE(file_db) << file_db.error();
  LocalBackend on_file(std::move(*file_db));
  expect_every_operation_answers(on_file);

  auto memory_db = Db::memory({.paths = test::user_paths(dir.path(), dir / "config")});
  ASSERT_TRUE(memory_db) << memory_db.error();
  LocalBackend in_memory(std::move(*memory_db));
  expect_every_operation_answers(in_memory);
}

}  // namespace
}  // namespace mw::local
