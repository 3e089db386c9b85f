#pragma once

// The note service's tests: the signed-in user's home with the real core
// (its vault) and the emulator, a note service over the fixture's manager,
// and the rows a test starts from, seeded as the user's own.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/services/current_device.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "tests/desktop/services/core_homes.hpp"
#include "tests/support/cloud/http_types.hpp"

namespace mw::services::test_support {

inline constexpr const char* vault_password = "a long vault password";

// This machine's id as a test sets it.
class FixedDevice final : public CurrentDevice {
 public:
  [[nodiscard]] std::optional<std::string> current_device_id() const override { return id; }
  std::optional<std::string> id;
};

template <class T>
std::string failure_text(const CloudResult<T>& result) {
  return result ? std::string("succeeded") : result.error().to_error().description();
}

template <class T>
models::MarblewickError error_of(const CloudResult<T>& result) {
  EXPECT_FALSE(result) << "succeeded";
  return result ? models::MarblewickError{} : result.error().to_error();
}

class NotesTest : public CoreHomesTest {
 protected:
  void SetUp() override {
    CoreHomesTest::SetUp();
    encryption_.emplace(home().core, home().paths);
    service_.emplace(*manager_, *encryption_, device_);
    emulator_.journal().clear();
  }
  void TearDown() override {
    service_.reset();
    encryption_.reset();
    CoreHomesTest::TearDown();
  }

  NoteService& service() { return *service_; }

  void set_up_vault() {
    auto made = wait(home().core.setup_encryption(SecretString(vault_password)));
    ASSERT_TRUE(made) << made.error().description();
    // What the set-up sent, sealing the account's texts, is not the test's.
    emulator_.journal().clear();
  }
  void lock_vault() {
    auto locked = wait(home().core.lock_vault());
    ASSERT_TRUE(locked) << locked.error().description();
  }

  // A row of `table` owned by the signed-in user, the columns given over
  // the table's defaults; its id.
  std::string seed_row(std::string_view table, nlohmann::json columns) {
    columns["user_id"] = user_id_;
    emulator_.seed(table, nlohmann::json::array({columns}));
    const auto rows = emulator_.rows(table);
    return rows.back()["id"].get<std::string>();
  }
  std::string seed_directory(std::string name, std::string parent_id = "root") {
    return seed_row("directories", {{"name", std::move(name)}, {"parent_id", std::move(parent_id)}});
  }
  std::string seed_note(std::string directory_id, std::string name, std::string content = "text") {
    return seed_row("notes",
                    {{"directory_id", std::move(directory_id)}, {"name", std::move(name)}, {"content", content}});
  }

  // The stored row of `table` with `id`.
  test::cloud::Row stored(std::string_view table, const std::string& id) {
    for (const auto& row : emulator_.rows(table)) {
      if (row["id"] == id) return row;
    }
    ADD_FAILURE() << "no row " << id << " in " << table;
    return nullptr;
  }

  FixedDevice device_;
  std::optional<EncryptionService> encryption_;
  std::optional<NoteService> service_;
};

}  // namespace mw::services::test_support
