#pragma once

// The conflict service's tests: the note service's fixture with a conflict
// service over its manager, note service and vault, and conflict rows seeded
// as the user's own.

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "desktop/services/notes/conflict_service.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"

namespace mw::services::test_support {

inline QCoro::Task<std::optional<CloudResult<models::UpdateResult>>> held_resolution(
    QCoro::Task<CloudResult<models::UpdateResult>> task) {
  co_return co_await std::move(task);
}

// A resolution's outcome; waited for through an optional, since an update
// result has no empty state to wait in.
inline CloudResult<models::UpdateResult> wait_resolution(QCoro::Task<CloudResult<models::UpdateResult>>&& task) {
  return *QCoro::waitFor(held_resolution(std::move(task)));
}

class ConflictsTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    conflicts_.emplace(*manager_, service(), *encryption_);
  }
  void TearDown() override {
    conflicts_.reset();
    NotesTest::TearDown();
  }

  ConflictService& conflicts() { return *conflicts_; }

  // A conflict on `note_id`, unresolved unless `columns` say otherwise.
  std::string seed_conflict(const std::string& note_id, nlohmann::json columns = nlohmann::json::object()) {
    nlohmann::json row = {{"note_id", note_id},          {"base_version", 1},        {"local_version", 2},
                          {"remote_version", 2},         {"base_content", "base\n"}, {"local_content", "local\n"},
                          {"remote_content", "remote\n"}};
    for (const auto& [key, value] : columns.items()) row[key] = value;
    return seed_row("conflicts", std::move(row));
  }

  std::optional<ConflictService> conflicts_;
};

}  // namespace mw::services::test_support
