#pragma once

// A single-file notebook in a temporary directory for the mirror tests, with
// HOME and MARBLEWICK_CONFIG_DIR pointing into that directory, and a way to
// store mirror rows directly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/local/db.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local::test_support {

namespace fs = std::filesystem;

using ::mw::test::read_file_no_follow;

// An id that no mirror row carries.
inline constexpr const char* kAbsent = "0190a5e0-0000-7000-8000-000000000001";

// The stored form of a path: its canonical text.
inline std::string canonical_text(const fs::path& path) {
  auto text = canonical_path_text(path.string());
  EXPECT_TRUE(text) << text.error();
  return text ? *text : std::string();
}

inline void write_file_making_folders(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class MirrorDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::single_file((dir_ / "db" / "data.redb").string(),
                                  {.paths = test::user_paths(dir_ / "home", dir_ / "config")});
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
  }

  // Stores a mirror row as the back end's creation would, answering its id.
  std::string insert_mirror(const std::string& source, const std::string& target, bool enabled = true,
                            const std::string& user = "local") {
    std::string id = security::generate_uuid_v7();
    auto inserted = db_->storage().execute(sql::insert_into("FileMirror")
                                               .columns({"id", "user_id", "source_path", "target_path", "enabled"})
                                               .values({id, user, source, target, enabled})
                                               .build());
    EXPECT_TRUE(inserted) << inserted.error();
    return id;
  }

  FileMirror mirror(const std::string& id) {
    auto found = fetch_mirror(*db_, {.mirror_id = id});
    EXPECT_TRUE(found) << found.error();
    return found ? *found : FileMirror{};
  }

  std::string canonical(const fs::path& path) { return canonical_text(path); }

  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  std::unique_ptr<Db> db_;
};

}  // namespace mw::local::test_support
