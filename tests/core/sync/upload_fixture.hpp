#pragma once

// The daemon's cloud sync (cloud_sync_fixture.hpp) with helpers for local
// changes going into the cloud: note files written under the watch root,
// cloud notes seeded as stored, and the journal read back as request lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/security/integrity.hpp"
#include "tests/core/sync/cloud_sync_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::sync::testing {

using test::read_file;

// A mirror of the local notebook from `source` to `target`, switched off
// when not `enabled`; an empty one after a failure (reported).
inline FileMirror make_mirror(local::LocalBackend& db, const std::filesystem::path& source,
                              const std::filesystem::path& target, bool enabled = true) {
  auto created = db.create_mirror({.source_path = source.string(), .target_path = target.string()});
  if (!created) {
    ADD_FAILURE() << created.error().display();
    return {};
  }
  if (!enabled) {
    EXPECT_TRUE(db.update_mirror({.mirror_id = created->id, .enabled = false}));
  }
  return *created;
}

class UploadTest : public CloudSync {
 protected:
  void SetUp() override {
    CloudSync::SetUp();
    emulator.journal().clear();
  }

  // A note file with a front matter naming `id` and `extra` lines of its
  // block, then `body`.
  static std::string note_text(std::string_view id, std::string_view body, std::string_view extra = "") {
    return "---\nmarblewick:\n  id: " + std::string(id) + "\n" + std::string(extra) + "---\n" + std::string(body);
  }

  std::filesystem::path write_file(const std::filesystem::path& relative, std::string_view text) {
    const auto path = projects / relative;
    std::filesystem::create_directories(path.parent_path());
    test::write_file(path, text);
    return path;
  }

  // A cloud note under `id` holding `body` at version 1 with its hash.
  void seed_note(const std::string& id, std::string_view body, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json row = {{"id", id},
                          {"directory_id", root()},
                          {"user_id", user_id()},
                          {"name", "seeded"},
                          {"content", body},
                          {"content_hash", security::compute_content_hash(body)},
                          {"version_number", 1}};
    row.update(extra);
    emulator.seed("notes", nlohmann::json::array({row}));
  }

  std::string new_id() {
    static int counter = 0;
    char text[40];
    std::snprintf(text, sizeof text, "0190f3c1-0000-7000-8000-%012d", ++counter);
    return text;
  }

  // The request lines that changed something (not GET), in order, and
  // every line: both leave the journal as it is.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& entry : emulator.journal().requests()) out.push_back(supabase::testing::request_line(entry));
    return out;
  }
  std::vector<std::string> writes() {
    std::vector<std::string> out;
    for (const auto& entry : emulator.journal().requests()) {
      if (entry.method != "GET") out.push_back(supabase::testing::request_line(entry));
    }
    return out;
  }

  std::vector<test::cloud::Row> rows_where(std::string_view table, std::string_view column, std::string_view value) {
    std::vector<test::cloud::Row> out;
    for (auto& row : emulator.rows(table)) {
      if (row[std::string(column)] == std::string(value)) out.push_back(std::move(row));
    }
    return out;
  }
};

}  // namespace mw::sync::testing
