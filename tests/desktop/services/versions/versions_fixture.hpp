#pragma once

// The version service's tests: the note service's fixture with a version
// service over the same manager, vault and device, and notes seeded with
// their version rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/services/notes/version_service.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"

namespace mw::services::test_support {

class VersionsTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    versions_.emplace(*manager_, service(), *encryption_, device_, sleeper_);
    folder_ = seed_directory("Work");
    emulator_.journal().clear();
  }
  void TearDown() override {
    versions_.reset();
    NotesTest::TearDown();
  }

  VersionService& versions() { return *versions_; }

  // A note at `version` holding `content`, without version rows.
  std::string seed_versioned_note(std::int64_t version, const std::string& content, bool encrypted = false) {
    return seed_row("notes", {{"directory_id", folder_},
                              {"name", "History"},
                              {"content", content},
                              {"version_number", version},
                              {"is_encrypted", encrypted}});
  }
  // One version row of `note_id`; its id.
  std::string seed_version(const std::string& note_id, std::int64_t number, const std::string& content,
                           nlohmann::json more = nlohmann::json::object()) {
    more["note_id"] = note_id;
    more["version_number"] = number;
    more["content"] = content;
    return seed_row("note_versions", std::move(more));
  }

  // The version rows of `note_id` as stored, in the table's order.
  std::vector<test::cloud::Row> version_rows(const std::string& note_id) {
    std::vector<test::cloud::Row> found;
    for (const auto& row : emulator_.rows("note_versions")) {
      if (row["note_id"] == note_id) found.push_back(row);
    }
    return found;
  }

  std::string seal(const std::string& text) {
    auto sealed = wait(encryption_->encrypt(text));
    EXPECT_TRUE(sealed) << (sealed ? "" : sealed.error().description());
    return sealed ? *sealed : std::string();
  }

  static Sent version_read(const std::string& id) {
    return {"GET", "/rest/v1/note_versions", "select=*&id=eq." + id, ""};
  }
  static Sent flag_read(const std::string& note_id) {
    return {"GET", "/rest/v1/notes", "select=is_encrypted&id=eq." + note_id, ""};
  }
  static Sent live_version_read(const std::string& note_id) {
    return {"GET", "/rest/v1/notes", "select=id,version_number&id=eq." + note_id + "&deleted_at=is.null", ""};
  }

  std::string folder_;
  std::optional<VersionService> versions_;
};

}  // namespace mw::services::test_support
