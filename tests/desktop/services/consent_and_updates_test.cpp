#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/services/auth_service.hpp"
#include "desktop/services/consent_service.hpp"
#include "desktop/services/label_updates.hpp"
#include "tests/desktop/services/services_fixture.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using Kind = models::MarblewickErrorKind;

using test_support::SignedInTest;

// ---- consent --------------------------------------------------------------

using ConsentTest = SignedInTest;

TEST_F(ConsentTest, AcceptingTheTermsRecordsBothDocumentsOnceEvenWhenAcceptedAgain) {
  ConsentService consents(*manager_);
  EXPECT_FALSE(QCoro::waitFor(consents.has_accepted_all_current_terms()).value());
  ASSERT_TRUE(QCoro::waitFor(consents.record_tos_acceptance()));
  ASSERT_TRUE(QCoro::waitFor(consents.record_tos_acceptance())) << "already on record";
  const auto rows = emulator_.rows("user_consents");
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0]["consent_type"], "tos");
  EXPECT_EQ(rows[1]["consent_type"], "privacy_policy");
  EXPECT_EQ(rows[0]["user_id"], user_id_);
  EXPECT_TRUE(QCoro::waitFor(consents.has_accepted_current_tos()).value());
  EXPECT_TRUE(QCoro::waitFor(consents.has_accepted_all_current_terms()).value());
}

TEST_F(ConsentTest, AnOlderVersionIsNotTheCurrentOneAndBothQuestionsAreAsked) {
  emulator_.seed("user_consents", {{{"user_id", user_id_}, {"consent_type", "tos"}, {"version", "2024-01-01"}}});
  ConsentService consents(*manager_);
  emulator_.journal().clear();
  EXPECT_FALSE(QCoro::waitFor(consents.has_accepted_all_current_terms()).value());
  EXPECT_EQ(requests_to("GET", "/rest/v1/user_consents").size(), 2U);
}

TEST_F(ConsentTest, OnlyAUniqueKeyRefusalCountsAsRecorded) {
  ConsentService consents(*manager_);
  struct Case {
    const char* body;
    bool recorded;
  } const cases[] = {
      {R"({"code":"409","message":"UNIQUE constraint failed"})", true},
      {R"({"message":"Duplicate entry"})", true},
      {R"({"code":"23505","message":"conflict"})", true},
      {R"({"message":"server on fire"})", false},
  };
  for (const auto& c : cases) {
    emulator_.add_fault({.method = "POST", .path = "/rest/v1/user_consents", .nth = 1, .status = 409, .body = c.body});
    auto recorded = QCoro::waitFor(consents.record_consent(ConsentType::tos, "2025-01-01"));
    EXPECT_EQ(recorded.has_value(), c.recorded) << c.body;
    if (!c.recorded) {
      EXPECT_EQ(recorded.error().to_error(), (models::MarblewickError{Kind::database, "server on fire"}));
    }
  }
  emulator_.journal().clear();
  emulator_.add_fault({.method = "POST", .path = "/rest/v1/user_consents", .nth = 1, .status = 503});
  EXPECT_FALSE(QCoro::waitFor(consents.record_tos_acceptance()));
  EXPECT_EQ(requests_to("POST", "/rest/v1/user_consents").size(), 1U) << "no policy row after the terms failed";
}

TEST(ConsentTypes, ReadBackFromTheirRawValues) {
  EXPECT_EQ(consent_type_of("tos"), ConsentType::tos);
  EXPECT_EQ(consent_type_of("privacy_policy"), ConsentType::privacy_policy);
  EXPECT_EQ(consent_type_of("TOS"), std::nullopt);
  EXPECT_EQ(raw_value(ConsentType::privacy_policy), "privacy_policy");
}

// ---- tag and workspace updates ---------------------------------------------

class LabelUpdateTest : public SignedInTest {
 protected:
  static constexpr std::string_view tag_id = "0190d3a4-1111-7000-8000-000000000001";
  static constexpr std::string_view workspace_id = "0190d3a4-1111-7000-8000-000000000002";
  void SetUp() override {
    SignedInTest::SetUp();
    emulator_.seed("tags", {{{"id", tag_id}, {"user_id", user_id_}, {"name", "old"}, {"color", "#111111"},
                             {"description", "kept"}}});
    emulator_.seed("workspaces", {{{"id", workspace_id}, {"user_id", user_id_}, {"name", "old"}}});
  }
  std::vector<nlohmann::ordered_json> patch_bodies(std::string_view table) {
    std::vector<nlohmann::ordered_json> bodies;
    for (const auto& request : requests_to("PATCH", "/rest/v1/" + std::string(table))) {
      bodies.push_back(nlohmann::ordered_json::parse(request.body));
    }
    return bodies;
  }
  static std::vector<std::string> keys_of(const nlohmann::ordered_json& body) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    return keys;
  }
};

TEST_F(LabelUpdateTest, ATagUpdateWritesOnlyWhatIsGiven) {
  TagService tags(*manager_);
  ASSERT_TRUE(QCoro::waitFor(tags.update_tag(std::string(tag_id), "renamed", std::nullopt, std::nullopt)));
  ASSERT_TRUE(QCoro::waitFor(tags.update_tag(std::string(tag_id), "renamed", "", "star")));
  const auto bodies = patch_bodies("tags");
  ASSERT_EQ(bodies.size(), 2U);
  EXPECT_EQ(keys_of(bodies[0]), (std::vector<std::string>{"name", "updated_at"}));
  EXPECT_EQ(keys_of(bodies[1]), (std::vector<std::string>{"name", "color", "icon", "updated_at"}));
  EXPECT_EQ(bodies[1]["color"], "") << "an empty colour is written";
  const auto row = emulator_.rows("tags").at(0);
  EXPECT_EQ(row["name"], "renamed");
  EXPECT_EQ(row["description"], "kept");
  EXPECT_EQ(requests_to("PATCH", "/rest/v1/tags")[0].raw_query, "id=eq." + std::string(tag_id));
}

TEST_F(LabelUpdateTest, AWorkspaceUpdateWritesAllFiveKeysAndAMissingRowIsNotFound) {
  WorkspaceService workspaces(*manager_);
  ASSERT_TRUE(QCoro::waitFor(workspaces.update_workspace(std::string(workspace_id), "Work", "desc", "#222222", "folder")));
  EXPECT_EQ(keys_of(patch_bodies("workspaces").at(0)),
            (std::vector<std::string>{"name", "description", "color", "icon", "updated_at"}));
  EXPECT_EQ(emulator_.rows("workspaces").at(0)["icon"], "folder");
  const auto missing = QCoro::waitFor(workspaces.update_workspace("0190d3a4-1111-7000-8000-0000000000ff", "Nowhere",
                                                                  std::nullopt, std::nullopt, std::nullopt));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_error().kind, Kind::notFound);
}

TEST_F(LabelUpdateTest, EveryRunStampsItsOwnTime) {
  TagService tags(*manager_);
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/tags", .nth = 1, .status = 503});
  ASSERT_TRUE(QCoro::waitFor(tags.update_tag(std::string(tag_id), "again", std::nullopt, std::nullopt)));
  const auto bodies = patch_bodies("tags");
  ASSERT_EQ(bodies.size(), 2U);
  EXPECT_EQ(sleeper_.waits(), std::vector<std::chrono::nanoseconds>{1s});
  EXPECT_LT(bodies[0]["updated_at"].get<std::string>(), bodies[1]["updated_at"].get<std::string>());
  EXPECT_TRUE(bodies[1]["updated_at"].get<std::string>().ends_with("Z"));
}

TEST_F(LabelUpdateTest, WithoutAClientAnUpdateRunsOnceAndSaysSo) {
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  TagService tags(unconfigured);
  auto updated = QCoro::waitFor(tags.update_tag(std::string(tag_id), "x", std::nullopt, std::nullopt));
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().to_error().kind, Kind::notInitialized);
  EXPECT_TRUE(sleeper_.waits().empty());
}

}  // namespace
}  // namespace mw::services
