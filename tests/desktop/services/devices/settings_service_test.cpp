/*
 * Runs the settings service against an emulated backend and checks both what it returns and what
 * it sends. Each test makes a service over the signed-in fixture's manager or, in the last one,
 * over a manager without a client. Results are compared with the emulator's stored rows and its
 * journal of requests. Failures are put in as faults matched by method and path, and a fault has
 * to be added before the call it should hit. QCoro::waitFor drives each coroutine to its end, so
 * the journal is complete when the next line reads it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "desktop/services/date_formatting.hpp"
#include "desktop/services/settings_service.hpp"
#include "tests/desktop/services/services_fixture.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using Kind = models::MarblewickErrorKind;

// Settings are read from the table's path but written through a function's path, so a fault or a
// journal query has to name the one for its direction.
constexpr std::string_view settings_path = "/rest/v1/user_settings";
constexpr std::string_view upsert_path = "/rest/v1/rpc/upsert_user_settings";
constexpr std::string_view other_user = "0190d3a4-2222-7000-8000-000000000009";

// Sets seventeen preferences, with both true and false among the switches, so a field dropped on
// the way, or a false taken for unset, shows up in an equality check. A new preference needs a
// value here and its key in the expected set of the round-trip test, or it goes unchecked.
models::UserSettings every_preference() {
  models::UserSettings settings;
  settings.theme = "dark";
  settings.show_line_numbers = true;
  settings.show_editor_toolbar = false;
  settings.auto_sync = true;
  settings.git_remote = "git@example.com:ada/notes.git";
  settings.git_branch = "main";
  settings.terminal_enabled = false;
  settings.terminal_position = "bottom";
  settings.terminal_size = 240;
  settings.excluded_directories = "node_modules,.git";
  settings.excluded_extensions = ".tmp,.bak";
  settings.excluded_patterns = "*.swp";
  settings.note_display_mode = "title";
  settings.discovery_default_path = "/home/ada/notes";
  settings.discovery_show_all_files = true;
  settings.autosave_enabled = true;
  settings.autosave_duration = 30;
  return settings;
}

// The ordered JSON type keeps keys in the order of the text, so the result can also be used to
// check order. A caller that does not care about order puts it into a set.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

class SettingsServiceTest : public test_support::SignedInTest {
 protected:
  // Looks the row up by owner, as the table can hold rows of other users. The row is returned as a
  // copy, so a later save does not change it. With no match it records a failure and returns null,
  // and the test runs on from there.
  nlohmann::ordered_json own_row() {
    for (auto& row : emulator_.rows("user_settings")) {
      if (row["user_id"] == user_id_) return row;
    }
    ADD_FAILURE() << "no settings row of the user";
    return {};
  }
};

TEST_F(SettingsServiceTest, WithoutARowOfTheirOwnTheUserHasNoSettingsAndSyncIsOff) {
  // The one row present belongs to somebody else and has sync on, so a leak would show as a light
  // theme or a true switch.
  emulator_.seed(
      "user_settings",
      {{{"user_id", other_user}, {"settings", {{"theme", "light"}, {"autoSync", true}}}, {"sync_enabled", true}}});
  SettingsService service(*manager_);
  const auto settings = QCoro::waitFor(service.get_user_settings());
  ASSERT_TRUE(settings) << settings.error().full_description;
  EXPECT_EQ(*settings, models::UserSettings());
  const auto synced = QCoro::waitFor(service.is_sync_enabled());
  ASSERT_TRUE(synced) << synced.error().full_description;
  EXPECT_FALSE(*synced);
  const auto reads = requests_to("GET", settings_path);
  ASSERT_EQ(reads.size(), 2U);
  // The exact queries show that each read asks for its own column and sends no filter on the user:
  // keeping to the caller's own row is left to the backend.
  EXPECT_EQ(reads[0].raw_query, "select=settings");
  EXPECT_EQ(reads[1].raw_query, "select=sync_enabled");
}

TEST_F(SettingsServiceTest, EveryPreferenceSavedReadsBackAsSaved) {
  SettingsService service(*manager_);
  const auto saved = every_preference();
  ASSERT_TRUE(QCoro::waitFor(service.save_user_settings(saved, true)));
  const auto read = QCoro::waitFor(service.get_user_settings());
  ASSERT_TRUE(read) << read.error().full_description;
  EXPECT_EQ(*read, saved);
  EXPECT_TRUE(QCoro::waitFor(service.is_sync_enabled()).value());

  const auto row = own_row();
  const auto stored = keys_of(row["settings"]);
  // Compared as a set because the order of the stored keys does not matter here, while a missing,
  // extra or misspelt key does. Reading back through the service alone would not notice a key
  // misspelt the same way in both directions.
  EXPECT_EQ(
      std::set<std::string>(stored.begin(), stored.end()),
      (std::set<std::string>{"theme", "showLineNumbers", "showEditorToolbar", "autoSync", "gitRemote", "gitBranch",
                             "terminalEnabled", "terminalPosition", "terminalSize", "excludedDirectories",
                             "excludedExtensions", "excludedPatterns", "noteDisplayMode", "discoveryDefaultPath",
                             "discoveryShowAllFiles", "autosaveEnabled", "autosaveDuration"}));
  // The size has to be stored as a JSON number, not as text.
  EXPECT_EQ(row["settings"]["terminalSize"], 240);

  ASSERT_TRUE(QCoro::waitFor(service.save_user_settings(saved, false)));
  EXPECT_FALSE(QCoro::waitFor(service.is_sync_enabled()).value()) << "the switch is written both ways";
}

TEST_F(SettingsServiceTest, AnUnsetPreferenceIsLeftOutAndStaysUnsetAfterASave) {
  SettingsService service(*manager_);
  ASSERT_TRUE(QCoro::waitFor(service.save_user_settings(every_preference(), true)));
  // The first save filled the row, so if this one were merged into it, the sixteen preferences
  // left unset here would keep their old values.
  models::UserSettings theme_only;
  theme_only.theme = "light";
  ASSERT_TRUE(QCoro::waitFor(service.save_user_settings(theme_only, false)));

  const auto upserts = requests_to("POST", upsert_path);
  ASSERT_EQ(upserts.size(), 2U);
  const auto body = nlohmann::ordered_json::parse(upserts[1].body);
  // Comparing vectors pins the order of the two parameters as well as the absence of a third.
  EXPECT_EQ(keys_of(body), (std::vector<std::string>{"p_settings", "p_sync_enabled"}))
      << "no owner and no time: the backend fills both in";
  EXPECT_EQ(body["p_settings"], (nlohmann::ordered_json{{"theme", "light"}}));
  EXPECT_EQ(body["p_sync_enabled"], false);

  EXPECT_EQ(own_row()["settings"], (nlohmann::json{{"theme", "light"}}));
  const auto read = QCoro::waitFor(service.get_user_settings());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, theme_only) << "a save replaces the stored preferences as a whole";

  // With nothing set, the body still carries an empty object, not null, and the theme stored
  // before is cleared. Index 2 is the third upsert, since the journal still holds the first two.
  ASSERT_TRUE(QCoro::waitFor(service.save_user_settings(models::UserSettings(), false)));
  EXPECT_EQ(nlohmann::ordered_json::parse(requests_to("POST", upsert_path).at(2).body)["p_settings"],
            nlohmann::ordered_json::object());
  EXPECT_EQ(QCoro::waitFor(service.get_user_settings()).value(), models::UserSettings());
}

TEST_F(SettingsServiceTest, EachSaveStampsTheRowWithItsTime) {
  SettingsService service(*manager_);
  // Parses the stored time and formats it again, so the comparison does not depend on how the
  // backend spells it. A time that cannot be parsed records a failure and gives an empty string.
  const auto stamp_of_row = [this] {
    const auto stored = date_formatting::parse(own_row()["updated_at"].get<std::string>());
    EXPECT_TRUE(stored.has_value());
    return stored ? date_formatting::format(*stored) : std::string();
  };
  ASSERT_TRUE(QCoro::waitFor(service.save_user_settings(every_preference(), true)));
  EXPECT_EQ(stamp_of_row(), date_formatting::now_string(manager_->clock()));
  // The clock is moved by hand; without this step both saves would carry the same time and a stale
  // stamp would pass.
  advance(90s);
  ASSERT_TRUE(QCoro::waitFor(service.save_user_settings(every_preference(), false)));
  EXPECT_EQ(stamp_of_row(), date_formatting::now_string(manager_->clock())) << "a second save moves the time";
}

TEST_F(SettingsServiceTest, StoredKeysThisVersionDoesNotKnowAreSkipped) {
  emulator_.seed(
      "user_settings",
      {{{"user_id", user_id_}, {"settings", {{"theme", "light"}, {"fontSize", 14}}}, {"sync_enabled", true}}});
  SettingsService service(*manager_);
  // The stored fontSize must neither fail the read nor show in the result, so only the theme is
  // expected.
  models::UserSettings expected;
  expected.theme = "light";
  EXPECT_EQ(QCoro::waitFor(service.get_user_settings()).value(), expected);
  EXPECT_TRUE(QCoro::waitFor(service.is_sync_enabled()).value());
}

// What a failed read gives: `kind` none for empty settings and a false
// switch, else the error whose payload starts with `starts`.
TEST_F(SettingsServiceTest, AFailedReadIsAFailedFetchOfTheSettingsAndNoRowsIsNone) {
  // Each body answers both reads, which is why the rows carry both columns. A null column, or a
  // bare object in place of an array, counts as unreadable even with status 200. Status 500 gives
  // a database error, while 503 gives a network one.
  struct Case {
    int status;
    const char* body;
    std::optional<Kind> kind;
    const char* starts;
  } const cases[] = {
      {406,
       R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,)"
       R"("message":"JSON object requested, multiple (or no) rows returned"})",
       std::nullopt, ""},
      {200, R"([{"settings":{},"sync_enabled":true},{"settings":{},"sync_enabled":false}])", Kind::database,
       "Multiple settings"},
      {500, R"({"message":"server on fire"})", Kind::database, "Failed to fetch settings: server on fire"},
      {503, R"({"message":"upstream connection reset"})", Kind::network,
       "Failed to fetch settings: upstream connection reset"},
      {200, R"([{"settings":null,"sync_enabled":null}])", Kind::database,
       "Failed to fetch settings: unreadable settings row"},
      {200, R"({"settings":{},"sync_enabled":true})", Kind::database,
       "Failed to fetch settings: unreadable settings row"},
  };
  SettingsService service(*manager_);
  for (const auto& c : cases) {
    // Emptied for each case, so that the count of two below is one GET from each read and would
    // reveal a retry.
    emulator_.journal().clear();
    emulator_.add_fault(
        {.method = "GET", .path = std::string(settings_path), .nth = 1, .status = c.status, .body = c.body});
    const auto settings = QCoro::waitFor(service.get_user_settings());
    // The first read has used up its fault, so the second needs one of its own.
    emulator_.add_fault(
        {.method = "GET", .path = std::string(settings_path), .nth = 1, .status = c.status, .body = c.body});
    const auto synced = QCoro::waitFor(service.is_sync_enabled());
    EXPECT_EQ(requests_to("GET", settings_path).size(), 2U) << "sent once each: " << c.body;
    if (!c.kind) {
      ASSERT_TRUE(settings) << c.body;
      EXPECT_EQ(*settings, models::UserSettings());
      ASSERT_TRUE(synced) << c.body;
      EXPECT_FALSE(*synced);
      continue;
    }
    ASSERT_FALSE(settings) << c.body;
    ASSERT_FALSE(synced) << c.body;
    for (const auto& error : {settings.error().to_error(), synced.error().to_error()}) {
      EXPECT_EQ(error.kind, *c.kind) << c.body << " gave " << error.description();
      EXPECT_TRUE(error.payload.starts_with(c.starts)) << c.body << " gave " << error.description();
    }
  }
}

TEST_F(SettingsServiceTest, AFailedSaveIsTheBackendsOwnFailureSentOnce) {
  // Saves sort failures differently from reads: a 500 is a network error here but a database error
  // when reading, and the backend's message comes through with no prefix.
  struct Case {
    int status;
    const char* body;
    models::MarblewickError error;
  } const cases[] = {
      {500, R"({"message":"server on fire"})", {Kind::network, "server on fire"}},
      {403,
       R"({"code":"42501","message":"permission denied for function upsert_user_settings"})",
       {Kind::permissionDenied, "permission denied for function upsert_user_settings"}},
  };
  SettingsService service(*manager_);
  for (const auto& c : cases) {
    emulator_.journal().clear();
    emulator_.add_fault(
        {.method = "POST", .path = std::string(upsert_path), .nth = 1, .status = c.status, .body = c.body});
    const auto saved = QCoro::waitFor(service.save_user_settings(every_preference(), true));
    ASSERT_FALSE(saved) << c.body;
    // The code is the HTTP status, so the second case gives 403 and not the 42501 in its body.
    EXPECT_EQ(saved.error().code, c.status);
    EXPECT_EQ(saved.error().to_error(), c.error) << saved.error().to_error().description();
    EXPECT_EQ(requests_to("POST", upsert_path).size(), 1U);
  }
  // The faults answered in place of the backend, so neither save may have left a row.
  EXPECT_TRUE(emulator_.rows("user_settings").empty());
}

TEST_F(SettingsServiceTest, ARefusedSessionIsRepairedAndTheRequestSentAgain) {
  SettingsService service(*manager_);
  // Only the first POST is refused. The second one reaches the emulator and stores the row, which
  // the read further down depends on.
  emulator_.add_fault({.method = "POST",
                       .path = std::string(upsert_path),
                       .nth = 1,
                       .status = 401,
                       .body = R"({"code":"PGRST301","message":"JWT expired"})"});
  ASSERT_TRUE(QCoro::waitFor(service.save_user_settings(every_preference(), true)));
  EXPECT_EQ(requests_to("POST", upsert_path).size(), 2U);
  emulator_.add_fault({.method = "GET",
                       .path = std::string(settings_path),
                       .nth = 1,
                       .status = 401,
                       .body = R"({"code":"PGRST301","message":"JWT expired"})"});
  // One check covers both repairs: the read succeeds after its own 401, and its value shows that
  // the repeated save really stored the preferences.
  EXPECT_EQ(QCoro::waitFor(service.get_user_settings()).value(), every_preference());
  EXPECT_EQ(requests_to("GET", settings_path).size(), 2U);
}

TEST_F(SettingsServiceTest, WithoutAClientEveryOperationIsNotInitialized) {
  // A second manager beside the signed-in one. It shares the fixture's clock, sleeper and worker,
  // but this test never gives it a client.
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  SettingsService service(unconfigured);
  // Drops earlier traffic, so the last check speaks for these three calls alone.
  emulator_.journal().clear();
  const auto settings = QCoro::waitFor(service.get_user_settings());
  const auto saved = QCoro::waitFor(service.save_user_settings(every_preference(), true));
  const auto synced = QCoro::waitFor(service.is_sync_enabled());
  ASSERT_FALSE(settings);
  ASSERT_FALSE(saved);
  ASSERT_FALSE(synced);
  for (const auto& error : {settings.error().to_error(), saved.error().to_error(), synced.error().to_error()}) {
    // The whole error is compared, so the payload has to be empty too.
    EXPECT_EQ(error, (models::MarblewickError{Kind::notInitialized, {}}));
  }
  EXPECT_TRUE(emulator_.journal().requests().empty());
}

}  // namespace
}  // namespace mw::services
