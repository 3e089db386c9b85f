/*
 * Puts a second signed-in user beside the base fixture's, with both on the same emulator and
 * clock. SetUp stores Bob's tokens before his manager is configured, then builds the encryption
 * service, the note services and the team services, each from the ones before. TearDown releases
 * them in the opposite direction, ahead of the base. The helpers wait for the coroutine to finish,
 * and on an unexpected outcome record a test failure and return a default value, so the test
 * carries on.
 */
#pragma once

// The team service's tests: Ada (the fixture's user) owns the teams; Bob is
// the second user, in an application of his own. Each has a team service
// over a note service of their own manager.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/services/current_device.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "tests/desktop/services/core_homes.hpp"
#include "tests/desktop/services/services_fixture.hpp"

namespace mw::services::test_support {

inline constexpr std::string_view bob_email = "bob@example.com";
inline constexpr std::string_view bob_password = "bob's own password";

// For calls that must fail. An unexpected success is recorded as a failure and gives a default
// error, since a successful result has no error to read.
template <class T>
models::MarblewickError team_error_of(const CloudResult<T>& result) {
  EXPECT_FALSE(result);
  if (result) return {};
  return result.error().to_error();
}

inline std::string upper(std::string text) {
  // The parameter is unsigned char because toupper is undefined for negative values, which a plain
  // char can hold for bytes beyond ASCII.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// No device: the team service's reads never ask for it.
class NoDevice final : public CurrentDevice {
 public:
  [[nodiscard]] std::optional<std::string> current_device_id() const override { return std::nullopt; }
};

class TeamServiceTest : public SignedInTest {
 protected:
  void SetUp() override {
    // The base goes first: Bob is added to its emulator, and his token's expiry is read from its
    // clock.
    SignedInTest::SetUp();
    emulator_.auth().add_user(bob_email, bob_password);
    auto issued = emulator_.auth().sign_in(bob_email, bob_password);
    ASSERT_TRUE(issued);
    bob_id_ = issued->user_id;
    AuthTokens tokens{
        .access_token = SecretString(issued->access_token),
        .refresh_token = SecretString(issued->refresh_token),
        .user_id = issued->user_id,
        .email = issued->email,
        .expires_at = test_support::unix_seconds(clock_) + static_cast<std::uint64_t>(issued->expires_in)};
    // The tokens go into the directory that Bob's manager reads, before configure is called, so
    // that he starts out signed in.
    ASSERT_TRUE(store(bob_dir_.path()).store_tokens(tokens));
    bob_manager_ = std::make_unique<SupabaseClientManager>(
        std::make_unique<DaemonTokenStorage>(nullptr, bob_dir_.path()),
        ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &bob_worker_});
    ASSERT_TRUE(QCoro::waitFor(bob_manager_->configure(
        CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())})));
    // One core and one encryption service serve both users' note services. Only the managers, and
    // so the sessions, differ.
    core_home_.emplace(clock_, core_dir_.path());
    encryption_.emplace(core_home_->core, core_home_->paths);
    ada_notes_.emplace(*manager_, *encryption_, device_);
    bob_notes_.emplace(*bob_manager_, *encryption_, device_);
    ada_ = std::make_unique<CloudTeamService>(*manager_, *ada_notes_);
    bob_ = std::make_unique<CloudTeamService>(*bob_manager_, *bob_notes_);
  }
  void TearDown() override {
    // This also runs when an ASSERT has cut SetUp short. Resetting an empty pointer or optional
    // does nothing, so a half-built fixture is torn down the same way.
    ada_.reset();
    bob_.reset();
    ada_notes_.reset();
    bob_notes_.reset();
    encryption_.reset();
    core_home_.reset();
    SignedInTest::TearDown();
  }

  // A team of Ada's; creating it made her its owner member.
  models::Team ada_team(std::string name = "Crew") {
    auto team = QCoro::waitFor(ada_->create_team(std::move(name), std::nullopt));
    EXPECT_TRUE(team) << (team ? "" : team.error().full_description);
    // EXPECT does not end the function, so a failed creation has to return here before the result
    // is dereferenced.
    if (!team) return {};
    return *team;
  }

  models::TeamInvitation invite_bob(const models::Team& team, models::TeamRole role) {
    auto invitation = QCoro::waitFor(ada_->invite_member(team.id, "  BOB@Example.com ", role));
    EXPECT_TRUE(invitation) << (invitation ? "" : invitation.error().full_description);
    return invitation ? *invitation : models::TeamInvitation{};
  }

  std::vector<nlohmann::json> bodies_of(std::string_view method, std::string_view path) {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : requests_to(method, path)) {
      // Parsing an empty string would throw. A null value keeps the bodies in step with the
      // requests, one for one.
      bodies.push_back(request.body.empty() ? nlohmann::json() : nlohmann::json::parse(request.body));
    }
    return bodies;
  }

  test::TempDir bob_dir_;
  NetworkWorker bob_worker_;
  // Declared after its directory and worker, and therefore destroyed before them.
  std::unique_ptr<SupabaseClientManager> bob_manager_;
  std::string bob_id_;
  test::TempDir core_dir_;
  std::optional<CoreHome> core_home_;
  NoDevice device_;
  std::optional<EncryptionService> encryption_;
  std::optional<NoteService> ada_notes_;
  std::optional<NoteService> bob_notes_;
  std::unique_ptr<CloudTeamService> ada_;
  std::unique_ptr<CloudTeamService> bob_;
};

}  // namespace mw::services::test_support
